/*
 * Chooses a fill and a text colour for each kind of button and writes them into a given button.
 * look() is a pure lookup in the theme, while apply() asks it twice, for the enabled and the
 * disabled state, and stores both in the palette. The colours are those of the appearance at the
 * time of the call, so apply() has to run again after a switch.
 */
#include "support/ButtonStyle.h"

#include <QAbstractButton>

namespace ButtonStyle {

Look look(Kind kind, AmbrelAppearance appearance, bool enabled) {
    const auto c = [appearance](AmbrelTheme::Color name) { return AmbrelTheme::color(name, appearance); };
    const QColor disabledText = c(AmbrelTheme::Color::tertiaryText);
    switch (kind) {
    case Kind::standard:
        return {c(AmbrelTheme::Color::controlBackground), enabled ? c(AmbrelTheme::Color::primaryText) : disabledText};
    case Kind::prominent:
        // Disabled, the fill drops to the faint neutral of an inactive control.
        if (!enabled)
            return {AmbrelTheme::composited(c(AmbrelTheme::Color::quaternaryFill), c(AmbrelTheme::Color::windowBackground)),
                    disabledText};
        return {c(AmbrelTheme::Color::accentFill), Qt::white};
    case Kind::link:
        return {c(AmbrelTheme::Color::windowBackground), enabled ? c(AmbrelTheme::Color::accentText) : disabledText};
    case Kind::destructive:
        return {c(AmbrelTheme::Color::controlBackground),
                enabled ? c(AmbrelTheme::Color::destructiveText) : disabledText};
    }
    return {};
}

void apply(QAbstractButton* button, Kind kind) {
    const AmbrelAppearance appearance = AmbrelTheme::current();
    const Look on = look(kind, appearance, true);
    const Look off = look(kind, appearance, false);
    QPalette palette = button->palette();
    // Both groups get the same colours, so the button doesn't change when its window loses the
    // focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::ButtonText, on.text);
        palette.setColor(group, QPalette::WindowText, on.text);
        if (kind == Kind::prominent)
            palette.setColor(group, QPalette::Button, on.fill);
    }
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, off.text);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, off.text);
    if (kind == Kind::prominent)
        palette.setColor(QPalette::Disabled, QPalette::Button, off.fill);
    button->setPalette(palette);
    if (kind != Kind::prominent)
        return;
    // The selectors match QPushButton and its subclasses. Disabled text is written with its alpha,
    // as in #4d3c3c43 for the light appearance, since a plain name() would make it opaque. The
    // pressed fill divides the brightness by 1.15, so a blue of 204 becomes about 177.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                                         " padding: 4px 14px; }"
                                         "QPushButton:pressed { background: %3; }"
                                         "QPushButton:disabled { background: %4; color: %5; }")
                              .arg(on.fill.name(), on.text.name(), on.fill.darker(115).name(), off.fill.name(),
                                   off.text.name(QColor::HexArgb)));
}

} // namespace ButtonStyle
