#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <functional>

class QAbstractButton;
class QListView;
class QWidget;

// What a screen reader is told a widget is, where Qt's own guess from the
// class is wrong: a frame that acts as a button, a segmented control that is
// a choice of one, a label that carries status messages.
namespace AccessibleRole {

// Exposes `widget` with `role`; `press` (if given) is offered as the press
// action. Call before the widget is first shown: the interface is made once.
void set(QWidget* widget, QAccessible::Role role, std::function<void()> press = {});

// Exposes checkable buttons as radio buttons inside `group`, a grouping named
// `name` (the visible label of the row). As with radio buttons, only the
// checked one is a tab stop and the arrow keys move the check.
void setRadioGroup(QWidget* group, const QString& name, const QList<QAbstractButton*>& buttons);

// Exposes a list whose rows that cannot be selected are headings of the rows
// below them: a screen reader hears them as headings, not as items. A list
// longer than `rowWindow` offers only that many rows as its children, around
// its current row (a screen reader asks after each child it is offered).
void setHeadedList(QListView* view);
inline constexpr int rowWindow = 60;

// Tells a screen reader that `row` of `view` has the focus, named by the
// row itself: a number would be asked of the list as a child, and a row
// past the window has no child of that number.
void tellFocusedRow(QListView* view, int row);

// Tells that `label` shows a state of `control` (a counter under its field):
// a screen reader then does not read it among a dialog's own texts.
void setShownFor(QWidget* label, QWidget* control);

// Marks `label` as the place status messages appear.
void setLiveStatus(QWidget* label);
// Shows `text` in a live status to a screen reader (its name). With
// `announce`, a text that differs from the last announced one is spoken
// (see `announce`); resting texts (hints) are not announced and let the next
// message be announced even when it repeats the last.
void setStatusText(QWidget* status, const QString& text, bool announce);

// Has a screen reader speak `text` once, without moving the focus: a
// notification in a status bar of `near`'s window appears with `text` as its
// name. Qt 6.4's AT-SPI bridge drops alerts but passes on a notification's
// showing, which Orca speaks (without its role, inside a status bar).
void announce(QWidget* near, const QString& text);

// Set a widget's accessible name or description only when it differs. Qt
// tells a screen reader of every set, even to the same text, and a refresh
// that renames every row that way floods Orca, which then drops what
// follows (a spoken result among it).
void setName(QWidget* widget, const QString& name);
void setDescription(QWidget* widget, const QString& description);
// A tool tip's plain text as the description (Qt would give its markup),
// never over a description set on purpose. Like a tool tip Qt gives, it is
// left out where the name already says it.
void setToolTipDescription(QWidget* widget, const QString& text);

// Keeps a screen reader from hearing of `widget` and what it holds: a
// stand-in that is only measured, refilled for row after row, would
// otherwise send a rename for each, and Orca drops spoken results when
// more than 50 events wait.
void setSilent(QWidget* widget);

// Makes every combo box read its current value (see the source) and speak a
// value the user picks from the keyboard, and every line edit read whole
// (LineEditAccessible). Called once at start-up.
void install();

} // namespace AccessibleRole
