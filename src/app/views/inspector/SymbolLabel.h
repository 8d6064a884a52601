#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;

// A symbol before a text, both in one colour: the small titled labels of the
// inspector and the overview page. The text is always plain.
class SymbolLabel final : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QString symbol() const { return m_symbol; }
    // At most this many lines, then cut; 0 leaves the text unlimited.
    void setMaximumLines(int lines);

private:
    QString m_symbol;
    QLabel* m_icon;
    QLabel* m_text;
};
