#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

enum class AmbrelAppearance { light, dark };

// The application's named colours and text styles for both appearances. The
// widgets ask here instead of hard-coding colours, so a switch of appearance
// repaints everything consistently.
namespace AmbrelTheme {

enum class Color {
    accent,
    primaryText,
    secondaryText,
    tertiaryText,
    separator,
    windowBackground,
    controlBackground,
    cardMaterial,
    quaternaryFill,
    sidebarSelection,
    warning,
};

enum class TextStyle { title, headline, body, callout, caption, footnote };

QColor color(Color name, AmbrelAppearance appearance);
QColor color(Color name); // in the current appearance
QFont font(TextStyle style);

// The appearance in effect; starts from the desktop's preference.
AmbrelAppearance current();
// Sets and applies the appearance to the application palette.
void apply(AmbrelAppearance appearance);
QPalette palette(AmbrelAppearance appearance);

// The desktop's colour-scheme preference, read once (light when unknown).
AmbrelAppearance desktopAppearance();

} // namespace AmbrelTheme
