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
    // Fill of a prominent button under white text.
    accentFill,
    // Accent-coloured text (link-like buttons) on window and card backgrounds.
    accentText,
    // Text of a button that deletes.
    destructiveText,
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
// The WCAG contrast ratio of two colours (1 to 21); a translucent foreground
// is laid over the background first, a translucent background over `base`.
double contrastRatio(const QColor& foreground, const QColor& background, const QColor& base = Qt::white);
// `color` laid over the opaque `base`.
QColor composited(const QColor& color, const QColor& base);

// The desktop's colour-scheme preference, read once (light when unknown).
AmbrelAppearance desktopAppearance();

} // namespace AmbrelTheme
