/*
 * Turns a text into a "length / limit" label and recolours it, with each new text passing through
 * setCountedText().
 */
#include "views/editors/LengthCounter.h"

#include "support/AccessibleRole.h"
#include "support/AmbrelTheme.h"
#include "support/Text.h"
#include "views/editors/EditorStyle.h"


LengthCounter::LengthCounter(int limit, QWidget* parent) : QLabel(parent), m_limit(limit) {
    setTextFormat(Qt::PlainText);
    setFont(EditorStyle::counterFont());
    // Starts from the empty text, so a limit of 120 shows "0 / 120" in the secondary colour before
    // anything is typed.
    setCountedText(QString());
}

void LengthCounter::setField(QWidget* field) { AccessibleRole::setShownFor(this, field); }

QString LengthCounter::counterText(qsizetype length, int limit) {
    // Plain digits, no grouping, whatever the locale.
    return QString::number(length) + QStringLiteral(" / ") + QString::number(limit);
}

void LengthCounter::setCountedText(const QString& text) {
    const qsizetype length = Text::graphemeCount(text);
    // Reaching the limit is still allowed: with 120, a length of 120 stays secondary and 121 turns
    // red.
    m_overLimit = length > m_limit;
    setText(counterText(length, m_limit));
    applyColor();
}

void LengthCounter::applyColor() {
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText,
                    m_overLimit ? EditorStyle::overLimitColor() : AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
    setPalette(colors);
}
