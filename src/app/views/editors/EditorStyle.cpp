/*
 * Builds the fonts, warning colour and hint label the editor forms share, each derived on every
 * call from the current theme, with nothing cached.
 */
#include "views/editors/EditorStyle.h"

#include "support/AmbrelTheme.h"

#include <QLabel>
#include <QPushButton>

namespace EditorStyle {

QFont headingFont() {
    QFont font = AmbrelTheme::font(AmbrelTheme::TextStyle::title);
    font.setPointSizeF(font.pointSizeF() - 3);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont counterFont() {
    QFont font = AmbrelTheme::font(AmbrelTheme::TextStyle::caption);
    // The floor keeps the counter readable: a 6.5-point caption would drop to 5.5 and gets 6
    // instead.
    font.setPointSizeF(qMax(6.0, font.pointSizeF() - 1));
    return font;
}

QColor overLimitColor() {
    return AmbrelTheme::current() == AmbrelAppearance::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

QLabel* hint(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    // The palette is copied, changed in one role and set back, so the label's other colours stay
    // as they were.
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
    label->setPalette(colors);
    return label;
}

} // namespace EditorStyle
