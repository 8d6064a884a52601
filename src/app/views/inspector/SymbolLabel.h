#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class LineClampedLabel;
class QLabel;

// A symbol before a text, both in one colour: the small titled labels of the
// inspector and the overview page. The text is always plain; with a line
// limit it is cut with "…" after that many lines.
class SymbolLabel final : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                QWidget* parent = nullptr, int maxLines = 0);

    void setText(const QString& text);
    QString text() const;
    QString symbol() const { return m_symbol; }

private:
    QString m_symbol;
    QLabel* m_icon;
    QLabel* m_text = nullptr;
    LineClampedLabel* m_clamped = nullptr;
};
