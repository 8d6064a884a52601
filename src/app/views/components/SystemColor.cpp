/*
 * Maps each named colour to a fixed shade for the dark or light appearance, and to the word used
 * for it in text. The secondary colour has no shade of its own here and is taken from the theme.
 */
#include "views/components/SystemColor.h"

namespace SystemColors {

QColor color(SystemColor name, AmbrelAppearance appearance) {
    const bool dark = appearance == AmbrelAppearance::dark;
    // There is no default case, so a compiler can warn when a new name lacks a shade. Blue, for
    // example, gives 10, 132, 255 in dark and 0, 122, 255 otherwise.
    switch (name) {
    case SystemColor::blue: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case SystemColor::purple: return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case SystemColor::orange: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case SystemColor::teal: return dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
    case SystemColor::pink: return dark ? QColor(255, 55, 95) : QColor(255, 45, 85);
    case SystemColor::indigo: return dark ? QColor(94, 92, 230) : QColor(88, 86, 214);
    case SystemColor::green: return dark ? QColor(50, 215, 75) : QColor(40, 167, 69);
    case SystemColor::red: return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case SystemColor::secondary: return AmbrelTheme::color(AmbrelTheme::Color::secondaryText, appearance);
    }
    // Reached only by a value outside the enumeration, which gets an invalid QColor.
    return {};
}

// Reads the appearance on each call; a caller that keeps the result keeps the old shade after a
// switch.
QColor color(SystemColor name) { return color(name, AmbrelTheme::current()); }

QString name(SystemColor color) {
    switch (color) {
    case SystemColor::blue: return QStringLiteral("blue");
    case SystemColor::purple: return QStringLiteral("purple");
    case SystemColor::orange: return QStringLiteral("orange");
    case SystemColor::teal: return QStringLiteral("teal");
    case SystemColor::pink: return QStringLiteral("pink");
    case SystemColor::indigo: return QStringLiteral("indigo");
    case SystemColor::green: return QStringLiteral("green");
    case SystemColor::red: return QStringLiteral("red");
    case SystemColor::secondary: return QStringLiteral("secondary");
    }
    return {};
}

} // namespace SystemColors
