#pragma once

#include <functional>

class QAccessibleEvent;
class QWidget;

// The one seam between the widgets and a screen reader's bridge. Every
// accessibility event Qt sends passes here, and what a screen reader cannot
// see does not reach it: a page of a stack that is not shown, a window that
// is closed. Each such event costs the bridge a D-Bus signal and the screen
// reader a round of questions, which it works through before it speaks the
// next key's focus; a page switch that renamed hidden pages' controls was
// heard that much later. A name, description or state that changed while
// hidden is told once, when the widget is shown (a screen reader may still
// hold the old one); what is read afresh anyway (text, values, selections)
// is dropped. Structure (objects made, destroyed, shown, hidden; rows of a
// model changed) always passes, so the tree a screen reader keeps stays true.
// A window never shown yet tells nothing but its structure: it is read afresh
// when it appears. A list that does not hold the focus reports none.
namespace AccessibleEvents {

// Puts the filter in front of the bridge, once. A handler installed before
// it (a test's recorder) receives what passes, in place of the bridge.
void install();

// Keeps a screen reader from hearing of `widget` and what it holds, shown or
// not: a stand-in that is only measured, refilled for row after row, would
// otherwise send a rename for each.
void setSilent(QWidget* widget);

// Runs `change` with what `widget` and what it holds tell a screen reader
// left out: for a change the caller says in its own words.
void quietWhile(QWidget* widget, const std::function<void()>& change);

// `fresh`, built hidden and never shown, is told as one new object when it
// first shows: a row built as it scrolls into view would otherwise tell each
// control in it as shown and renamed, some twenty events a row, and a page
// of such rows keeps a screen reader busy past the next key.
void showAsOne(QWidget* fresh);

// Turns the row number an event names into the child the list's interface
// gives for it (a list that offers a window of its rows).
void setRowPlacer(void (*placer)(QAccessibleEvent* event));

} // namespace AccessibleEvents
