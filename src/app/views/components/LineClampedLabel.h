#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <optional>

// Plain text in at most N lines, cut with "…"; the whole text is the tool tip
// when asked for. It never interprets markup. Emits clicked() on a left click,
// so it can stand for the press target of a title.
class LineClampedLabel final : public QWidget {
    Q_OBJECT
public:
    explicit LineClampedLabel(int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The whole text as the tool tip (escaped), or no tool tip.
    void setWholeTextToolTip(bool enabled);
    void setTextColor(const QColor& color);
    int maxLines() const { return m_maxLines; }
    // The lines as painted at the current width.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void refreshToolTip();

    int m_maxLines;
    QString m_text;
    bool m_wholeTextToolTip = false;
    std::optional<QColor> m_color;
};
