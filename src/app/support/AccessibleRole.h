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
// `name` (the visible label of the row).
void setRadioGroup(QWidget* group, const QString& name, const QList<QAbstractButton*>& buttons);

// Exposes a list whose rows that cannot be selected are headings of the rows
// below them: a screen reader hears them as headings, not as items.
void setHeadedList(QListView* view);

// Marks `label` as the place status messages appear.
void setLiveStatus(QWidget* label);
// Shows `text` in a live status to a screen reader (its name). With
// `announce`, a text that differs from the last announced one is sent as an
// alert; resting texts (hints) are not announced and let the next message
// be announced even when it repeats the last.
void setStatusText(QWidget* status, const QString& text, bool announce);

} // namespace AccessibleRole
