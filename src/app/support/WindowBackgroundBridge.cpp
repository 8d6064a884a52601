/*
 * Turns transparency settings into window attributes and a fill colour. configuration() works out
 * the result without touching a window; apply() puts it on the window and leaves the fill's alpha
 * in a dynamic property, which fillColor() reads back for painting. The state is kept on each
 * window, none in this class. fillBeforeFirstPaint() stands apart and talks to the X server
 * directly.
 */
#include "support/WindowBackgroundBridge.h"

#include "support/AmbrelTheme.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <cmath>
#include <xcb/xcb.h>

namespace {
constexpr const char* alphaProperty = "ambrelWindowFillAlpha";
constexpr const char* valuesProperty = "ambrelWindowValues";
} // namespace

int WindowBackgroundBridge::clampedPercent(int percent) { return std::min(100, std::max(0, percent)); }

// The exponent below 1 keeps the fill strong for long: 10 % gives about 0.96, 50 % about 0.78, 90
// % about 0.45.
double WindowBackgroundBridge::materialAlpha(int percent) {
    const int p = clampedPercent(percent);
    if (p >= 100)
        return 0.0;
    return std::pow(1.0 - p / 100.0, 0.35);
}

WindowBackgroundBridge::Configuration WindowBackgroundBridge::configuration(const Values& values,
                                                                          bool compositorAvailable) {
    Configuration result;
    result.floats = values.floatsAboveOtherWindows;
    const int p = clampedPercent(values.transparencyPercent);
    // The result starts opaque with alpha 1, so returning early leaves a plain window; `floats` is
    // set before this and holds either way.
    if (values.reduceTransparency || p == 0 || !compositorAvailable)
        return result;
    result.opaque = false;
    result.fillAlpha = materialAlpha(p);
    return result;
}

void WindowBackgroundBridge::apply(QWidget* window, const Values& values, bool compositorAvailable) {
    if (!window)
        return;
    // Holds every input used below, the compositor's presence included, so a compositor starting
    // or stopping gets past the early return. A new setting that matters here must join the key.
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(values.transparencyPercent)
                            .arg(values.reduceTransparency)
                            .arg(values.floatsAboveOtherWindows)
                            .arg(compositorAvailable);
    if (window->property(valuesProperty).toString() == key)
        return;
    window->setProperty(valuesProperty, key);
    const Configuration config = configuration(values, compositorAvailable);
    window->setAttribute(Qt::WA_TranslucentBackground, !config.opaque);
    window->setAttribute(Qt::WA_NoSystemBackground, !config.opaque);
    window->setAutoFillBackground(config.opaque);
    window->setProperty(alphaProperty, config.fillAlpha);
    const bool floats = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (floats != config.floats) {
        // Read first, because changing a window flag hides the window; without show() a visible
        // one would vanish.
        const bool visible = window->isVisible();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, config.floats);
        if (visible)
            window->show();
    }
    window->update();
}

QColor WindowBackgroundBridge::fillColor(const QWidget* window) {
    QColor color = AmbrelTheme::color(AmbrelTheme::Color::windowBackground);
    // A window that apply() never reached has no such property, and the theme colour keeps its own
    // alpha.
    const QVariant alpha = window ? window->property(alphaProperty) : QVariant();
    if (alpha.isValid())
        color.setAlphaF(float(alpha.toDouble()));
    return color;
}

void WindowBackgroundBridge::fillBeforeFirstPaint(QWidget* window, const QColor& colour) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || window->testAttribute(Qt::WA_TranslucentBackground))
        return;
    // internalWinId() is 0 while there is no native window and, unlike winId(), does not create
    // one.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->internalWinId())
        return;
    // An opaque window has the screen's TrueColor visual: 8 bits per channel.
    const quint32 pixel = colour.rgb() & 0xFFFFFFu;
    xcb_change_window_attributes(x11->connection(), xcb_window_t(window->internalWinId()), XCB_CW_BACK_PIXEL, &pixel);
}
