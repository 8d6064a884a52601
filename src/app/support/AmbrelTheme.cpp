/*
 * Turns named colours and text styles into Qt values for a light or dark appearance, and works out
 * how translucent colours look and contrast. One static optional holds the appearance last
 * applied; while it is empty, current() falls back to the desktop's preference. The colour lookup
 * without an appearance goes through current(), so it follows a new choice only once apply() has
 * run. palette() draws on the same colour table, and apply() hands its result to the whole
 * application.
 */
#include "support/AmbrelTheme.h"

#include "platform/DesktopSettings.h"

#include <QApplication>
#include <QFontDatabase>
#include <algorithm>
#include <cmath>

namespace {

// Empty until apply() first runs. Being local to the function, the value is built on first use,
// whatever the order of static initialisation.
std::optional<AmbrelAppearance>& chosen() {
    static std::optional<AmbrelAppearance> value;
    return value;
}

} // namespace

namespace AmbrelTheme {

// Several entries carry an alpha as their fourth number, so what shows depends on the surface
// beneath; composited() gives the opaque result where one is needed.
QColor color(Color name, AmbrelAppearance appearance) {
    const bool dark = appearance == AmbrelAppearance::dark;
    switch (name) {
    case Color::accent: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case Color::primaryText: return dark ? QColor(255, 255, 255, 230) : QColor(0, 0, 0, 217);
    case Color::secondaryText: return dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153);
    case Color::tertiaryText: return dark ? QColor(235, 235, 245, 77) : QColor(60, 60, 67, 77);
    case Color::separator: return dark ? QColor(84, 84, 88, 153) : QColor(60, 60, 67, 74);
    case Color::windowBackground: return dark ? QColor(30, 30, 30) : QColor(236, 236, 236);
    case Color::controlBackground: return dark ? QColor(44, 44, 46) : QColor(255, 255, 255);
    case Color::cardMaterial: return dark ? QColor(58, 58, 60, 170) : QColor(255, 255, 255, 180);
    case Color::quaternaryFill: return dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 13);
    case Color::sidebarSelection: return dark ? QColor(255, 255, 255, 36) : QColor(0, 0, 0, 26);
    case Color::warning: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    // Darker than the accent in light and lighter in dark, so text reaches
    // 4.5:1 against what it sits on.
    case Color::accentFill: return dark ? QColor(10, 100, 220) : QColor(0, 98, 204);
    case Color::accentText: return dark ? QColor(100, 175, 255) : QColor(0, 98, 204);
    case Color::destructiveText: return dark ? QColor(255, 150, 140) : QColor(196, 36, 30);
    }
    // Reached only for a value outside the enum, and the QColor is then invalid. With no default
    // case, a compiler that checks enum switches can report a name added without a colour.
    return {};
}

QColor color(Color name) { return color(name, current()); }

QFont font(TextStyle style) {
    // The family comes from the application font; only the size and, for two styles, the weight
    // are set here. Sizes run from 20 points for title down to 10 for caption, one below footnote.
    QFont font = QApplication::font();
    const qreal base = 13;
    switch (style) {
    case TextStyle::title: font.setPointSizeF(base + 7); font.setWeight(QFont::Bold); break;
    case TextStyle::headline: font.setPointSizeF(base); font.setWeight(QFont::DemiBold); break;
    case TextStyle::body: font.setPointSizeF(base); break;
    case TextStyle::callout: font.setPointSizeF(base - 1); break;
    case TextStyle::caption: font.setPointSizeF(base - 3); break;
    case TextStyle::footnote: font.setPointSizeF(base - 2); break;
    }
    return font;
}

AmbrelAppearance desktopAppearance() {
    return DesktopSettings::prefersDark() ? AmbrelAppearance::dark : AmbrelAppearance::light;
}

AmbrelAppearance current() { return chosen().value_or(desktopAppearance()); }

QPalette palette(AmbrelAppearance appearance) {
    const auto c = [appearance](Color name) { return color(name, appearance); };
    QPalette p;
    const QColor text = c(Color::primaryText);
    p.setColor(QPalette::Window, c(Color::windowBackground));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, c(Color::controlBackground));
    p.setColor(QPalette::AlternateBase, c(Color::windowBackground));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, c(Color::controlBackground));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, c(Color::controlBackground));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, c(Color::tertiaryText));
    p.setColor(QPalette::Highlight, c(Color::accent));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, c(Color::accent));
    p.setColor(QPalette::Mid, c(Color::separator));
    // The two-argument setColor above fills every colour group, the disabled one included, so
    // these overrides have to come after it.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c(Color::tertiaryText));
    return p;
}

// Mixes each channel by the top colour's alpha and ignores the base's own alpha. Black at alpha 13
// over grey 236 gives 236 * (1 - 13/255), about 224.
QColor composited(const QColor& color, const QColor& base) {
    const qreal a = color.alphaF();
    const auto mix = [a](qreal top, qreal bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(float(mix(color.redF(), base.redF())), float(mix(color.greenF(), base.greenF())),
                            float(mix(color.blueF(), base.blueF())));
}

double contrastRatio(const QColor& foreground, const QColor& background, const QColor& base) {
    const QColor under = composited(background, base);
    const QColor over = composited(foreground, under);
    const auto luminance = [](const QColor& c) {
        // Channels are made linear before they are weighted: 10/255 (about 0.0392) still takes the
        // straight branch, 11/255 the power curve.
        const auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double a = luminance(over);
    const double b = luminance(under);
    // The lighter luminance goes on top, so the ratio is never below 1: white on black and black
    // on white both give 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

void apply(AmbrelAppearance appearance) {
    // Stored before the palette is set, since widgets that react to the palette change may ask
    // current() for their colours. Without an application object only the choice is kept.
    chosen() = appearance;
    if (qApp)
        QApplication::setPalette(palette(appearance));
}

} // namespace AmbrelTheme
