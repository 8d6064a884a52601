#pragma once

#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// Keeps a window within its screen's available area (without panels), at
// every scale: a window larger than the area opens at the area's size, one
// that was moved or left off it (another screen, a smaller one) comes back,
// and a window that has never been shown opens centred. A minimum size is
// kept, unless the area itself is smaller.
namespace WindowPlacement {

struct Placement {
    QRect frame;     // outer rectangle, decorations included
    QSize minimum;   // of the content
};

// `frame` is the window's outer rectangle and `margins` what its
// decorations add to the content (zero before the first show).
Placement fit(QRect frame, QSize minimum, QSize margins, QRect available, bool placed);

// A window's outer rectangle, decorations included. Once the window
// manager has framed a shown window, the frame is read from the native
// window as it is now: QWidget::frameGeometry() keeps the margins read at
// the last move or resize, which under a slow window manager can date from
// the middle of its reparenting and then stay wrong. Until then (and for a
// hidden window) it is the last frame known.
QRect frameOf(const QWidget* window);

// Applies fit() to a top-level window on the screen it is on: where it was
// left once placed, else `newScreen` (or the primary one). Call it before
// showing the window.
void fitToScreen(QWidget* window, QScreen* newScreen = nullptr);

// Before the first show a window's decorations are unknown, so fit() counts
// none: once the window manager has framed the shown window, it is fitted
// again, title bar included. Call it after showing the window.
void refitOnceFramed(QWidget* window);

// Keeps a dialog (a sheet, an editor) within the available area of its
// parent's screen, counting decorations like its parent's until its own are
// known: a larger one shrinks, and its content scrolls. Call it before
// showing the dialog (Qt then places it over its parent), and
// boundOnceFramed() after, which bounds it again by its own frame.
void boundToScreen(QWidget* dialog);
void boundOnceFramed(QWidget* dialog);

} // namespace WindowPlacement
