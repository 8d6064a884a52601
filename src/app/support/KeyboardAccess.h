#pragma once

#include "support/FocusRing.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QAbstractScrollArea;
class QKeyEvent;
class QModelIndex;
class QScrollArea;
class QWidget;

// What every window does for a keyboard user, installed once on the
// application: Return and Enter press the focused push or tool button (as
// Space does), a scroll area that is only a container is no tab stop, the
// focused control is scrolled into view when the keyboard moves focus, and
// the focused control carries a visible ring. Home, End, Page Up and Page
// Down scroll the page, Shift+F10 opens a context menu, and a list taking
// the focus tells a screen reader its current row.
class KeyboardAccess final : public QObject {
    Q_OBJECT
public:
    // Idempotent; the filter lives as long as the application.
    static void install();
    // The ring shown around the focused control (null before install()).
    static FocusRing* ring();
    // Tells a screen reader, a turn later, which row of a focused list is
    // current: after the list's own report, or after its rows changed.
    static void announceCurrentItem(QWidget* widget);
    // Says that a key that moves between rows found no row past the first
    // (`first`) or the last one: the focus stays, and silence would leave
    // the user guessing.
    static void sayEdge(QWidget* near, bool first);
    // After a list view took a key (`key`, its current row `before`): a
    // key that moves between rows and left the row where it was says the
    // edge it met.
    static void sayEdgeIfStill(QAbstractItemView* view, const QKeyEvent* key, const QModelIndex& before);
    // The row a closing menu gives the focus back to is not told this turn:
    // the menu's command says its own outcome, and a row it takes away is
    // followed by the one that takes its place. Call from the command.
    static void keepQuietOnReturn(QWidget* list);
    // Whether `list` keeps quiet now (see keepQuietOnReturn).
    static bool quietOnReturn(const QWidget* list);
    // Home and End on a control inside `content` (the widget of `area`)
    // take the focus to its first or last control, scrolled into view, so
    // the move is heard; Page Up and Page Down to the control a page above
    // or below, else the first or last; Up and Down on its buttons and
    // pressable frames to the control before or after. Each says the edge
    // where the focus is already there. `target` and `page` give those
    // controls where not every one is built (a lazy list, whose rows walk
    // themselves with Up and Down); by default its tab stops.
    static void setEndKeys(QWidget* content, QScrollArea* area,
                           std::function<QWidget*(bool last)> target = {},
                           std::function<QWidget*(QWidget* from, bool down)> page = {});

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyboardAccess(QObject* parent);
    void focusArrived(QWidget* widget, FocusRing::Cause cause);

    FocusRing* m_ring;
    // Where the user last clicked, for keys that scroll a page from outside it.
    QPointer<QAbstractScrollArea> m_lastClicked;
};
