#pragma once

#include <QColor>

class QWidget;

// How a window's background is drawn from a transparency percentage. Linux
// has no behind-window blur: a translucent window is a see-through fill that
// only a compositing desktop can show, so without one (or when the user asks
// for less transparency) the window stays opaque.
class WindowBackgroundBridge {
public:
    struct Values {
        int transparencyPercent = 0;
        bool reduceTransparency = false;
        bool floatsAboveOtherWindows = false;
        // No title-bar material on Linux: the desktop draws the title bar.
        bool unifiesTitlebarMaterial = false;
        friend bool operator==(const Values&, const Values&) = default;
    };

    struct Configuration {
        bool opaque = true;
        // Opacity of the window fill, 0..1; 1 when opaque.
        double fillAlpha = 1.0;
        bool floats = false;
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    static int clampedPercent(int percent);
    // Strong for small percentages, dropping fast near 100; 0 at 100.
    static double materialAlpha(int percent);
    static Configuration configuration(const Values& values, bool compositorAvailable);

    // Configures a top-level window. A window that is to become translucent
    // must get this before it is first shown (X11 picks the visual then).
    // Values equal to the last applied ones change nothing.
    static void apply(QWidget* window, const Values& values, bool compositorAvailable);
    // The colour the window should fill its background with.
    static QColor fillColor(const QWidget* window);
    // Has the X server fill an opaque window with `colour` from the moment
    // it is mapped, so its first frame is never black while the first paint
    // is on its way. Call it once the native window exists, before mapping
    // (in showEvent). Does nothing on other platforms.
    static void fillBeforeFirstPaint(QWidget* window, const QColor& colour);
};
