#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

// A capsule holding an optional symbol and a short text, filled with a
// colour at low opacity; the badges of the small views are all this shape.
class BadgeCapsule final : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QFont font;
        QColor foreground;
        QColor fill;
        int horizontalPadding = 6;
        int verticalPadding = 2;
    };

    explicit BadgeCapsule(QWidget* parent = nullptr);
    // An empty symbol draws the text alone.
    void setContent(const QString& text, const QString& symbol, const Style& style);
    QString text() const { return m_text; }
    QString symbol() const { return m_symbol; }
    const Style& style() const { return m_style; }

    // The same capsule for views that paint their rows themselves.
    static QSize sizeFor(const QString& text, const QString& symbol, const Style& style);
    static void paint(QPainter& painter, const QRect& rect, const QString& text, const QString& symbol,
                      const Style& style, qreal devicePixelRatio);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:

    QString m_text;
    QString m_symbol;
    Style m_style;
};
