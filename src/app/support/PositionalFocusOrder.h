#pragma once

#include <QList>

class QWidget;

// Tab order by what the user sees: region by region (the toolbar, then the
// sidebar, the content, …), and within a region line by line from the top,
// left to right along a line; a scroll area reads as one block, its content
// in full whatever is scrolled into view. It is worked out from the widgets'
// places at each key press, so it holds however and whenever a window was
// rebuilt.
namespace PositionalFocusOrder {

// The tab stops of `window` in that order. A tab stop outside every region
// comes after them, in the same order among its own.
QList<QWidget*> chain(QWidget* window, const QList<QWidget*>& regions);

// Moves focus to the next (or previous) stop after the focused one, around
// the end. False when there is nothing to move to, so the caller can fall
// back to Qt's order.
bool move(QWidget* window, const QList<QWidget*>& regions, bool forward);

} // namespace PositionalFocusOrder
