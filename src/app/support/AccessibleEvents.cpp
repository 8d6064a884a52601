#include "support/AccessibleEvents.h"

#include "support/KeyboardAccess.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <cstring>

namespace {

// All of this lives on the main thread, as the widgets do.
QAccessible::UpdateHandler& nextHandler() {
    static QAccessible::UpdateHandler handler = nullptr;
    return handler;
}

void (*&rowPlacer())(QAccessibleEvent*) {
    static void (*placer)(QAccessibleEvent*) = nullptr;
    return placer;
}

QSet<const QObject*>& silentWidgets() {
    static QSet<const QObject*> widgets;
    return widgets;
}

// What changed about a hidden widget, to tell when it is shown.
struct Held {
    QPointer<QWidget> widget;
    bool name = false;
    bool description = false;
    quint64 states = 0; // the changed flags of QAccessible::State, as bits
};

QHash<const QObject*, Held>& held() {
    static QHash<const QObject*, Held> table;
    return table;
}

void noteActivation(const QAccessibleEvent* event);

void passOn(QAccessibleEvent* event) {
    noteActivation(event);
    if (QAccessible::UpdateHandler next = nextHandler()) {
        next(event);
        return;
    }
    // Qt hands an event to the platform's bridge only while no handler is set.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

bool silent(const QObject* object) {
    if (silentWidgets().isEmpty())
        return false;
    for (; object; object = object->parent())
        if (silentWidgets().contains(object))
            return true;
    return false;
}

// A window being built names its labels and buttons one by one, often
// before they are even put in it: some sixty renames for Settings. No screen
// reader has seen those objects (it reads a window afresh when it appears),
// yet the renames reach it with the window's activation and focus, and Orca,
// more than 50 events behind, drops the focus or all of it. Nothing of them
// is held to tell at the first show either.
bool inWindowNeverShown(const QWidget* widget) {
    // A window gets its native window when first shown, and keeps it.
    return !widget->window()->windowHandle();
}

// Qt 6.4 reports a list's new current row as focused whether or not the
// list has the focus (a section chosen for the user moves the sidebar's
// row), and a list that lets the focus go as focused once more. Orca speaks
// each, over what does have the focus. A list in a popup (a box's) has its
// own focus handling and is left alone.
bool focusNotHeld(const QAccessibleEvent* event) {
    const auto* view = qobject_cast<const QAbstractItemView*>(event->object());
    return event->type() == QAccessible::Focus && view && !view->hasFocus() &&
           view->window()->windowType() != Qt::Popup;
}

// A menu that opens grabs the keyboard, and the window under it is told it
// has the focus again (X sends it out and back in); Qt reports that as the
// window being activated, although it never stopped being the active one.
// Orca takes that for a window switch and reads the window over the menu's
// first item.
bool activatedUnderMenu(const QAccessibleEvent* event) {
    if (event->type() != QAccessible::StateChanged ||
        !static_cast<const QAccessibleStateChangeEvent*>(event)->changedStates().active)
        return false;
    const QWidget* popup = QApplication::activePopupWidget();
    return popup && event->object() != popup && event->object() == QApplication::activeWindow();
}

// A window told active (or inactive) once more without the opposite told
// in between: X hands the focus back to the window under a menu that
// closes, and Qt reports the window activated although it never stopped
// being the active one. Orca takes that for a window switch and reads the
// window and every container down to the row again («Ambrel 框架. 全部待办.
// …的列表.») after a todo ticked from its menu.
QHash<const QObject*, bool>& activationsTold() {
    static QHash<const QObject*, bool> told;
    return told;
}

const QWidget* activationOf(const QAccessibleEvent* event) {
    if (event->type() != QAccessible::StateChanged ||
        !static_cast<const QAccessibleStateChangeEvent*>(event)->changedStates().active)
        return nullptr;
    const auto* window = qobject_cast<const QWidget*>(event->object());
    return window && window->isWindow() ? window : nullptr;
}

bool activationRepeated(const QAccessibleEvent* event) {
    const QWidget* window = activationOf(event);
    const auto found = window ? activationsTold().constFind(window) : activationsTold().cend();
    return found != activationsTold().cend() && *found == window->isActiveWindow();
}

// Qt's bridge also tells a window's activation from the window system's
// own activation events, past the update handler: kept here too.
class ActivationWatch final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool activate = event->type() == QEvent::WindowActivate;
        if ((activate || event->type() == QEvent::WindowDeactivate) && event->spontaneous() && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            activationsTold().insert(watched, activate);
        return false;
    }
};

void noteActivation(const QAccessibleEvent* event) {
    if (event->type() == QAccessible::ObjectDestroyed)
        activationsTold().remove(event->object());
    else if (const QWidget* window = activationOf(event))
        activationsTold().insert(window, window->isActiveWindow());
}

// A list that takes the focus with a current row tells that row a turn
// later (KeyboardAccess::announceCurrentItem). Qt's own report of the list
// before it has Orca read the list, with its size, then the row: after an
// editor closes over a list, the list was heard again each time.
bool listBeforeItsRow(const QAccessibleEvent* event) {
    const auto* view = qobject_cast<const QListView*>(event->object());
    return event->type() == QAccessible::Focus && event->child() < 0 && view && view->hasFocus() &&
           view->currentIndex().isValid() && view->window()->windowType() != Qt::Popup &&
           !KeyboardAccess::quietOnReturn(view);
}

// A line edit drops its selection as the focus leaves it (Tab out of a
// field whose text Tab had selected). Orca hears the selection go and says
// «文本已取消选中。» / "unselected" over the control that took the focus.
bool selectionLeftBehind(const QAccessibleEvent* event, const QWidget* widget) {
    return event->type() == QAccessible::TextSelectionChanged && widget && !widget->hasFocus();
}

// Structure, focus and alerts: what keeps a screen reader's tree and focus
// true passes from hidden widgets too.
bool alwaysPasses(QAccessible::Event type) {
    switch (type) {
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
    case QAccessible::ObjectReorder:
    case QAccessible::ParentChanged:
    case QAccessible::TableModelChanged:
    case QAccessible::Focus:
    case QAccessible::Alert:
        return true;
    default:
        return false;
    }
}

// Widgets hidden as a whole (a page of a stack), each the top of what went
// with it. Hiding or showing a page tells each of its hundreds of controls
// as hidden or shown, and a screen reader asks after each before it speaks
// the key's focus; the page's own event says it all. What went with a page
// is hidden in a cascade (its parent already hidden), and shown again before
// the page's own event comes, while the page is still listed here.
// A top a screen reader never saw (`fresh`, AccessibleEvents::showAsOne) is
// told as one new object when it shows: nothing of what it holds, and none
// of the names it was given on the way, which the reader has never read.
struct HiddenTop {
    QPointer<QWidget> widget;
    bool fresh = false;
};

QHash<const QObject*, HiddenTop>& hiddenTops() {
    static QHash<const QObject*, HiddenTop> tops;
    return tops;
}

bool hiddenWithParent(const QWidget* widget) {
    const QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
    return parent && !parent->isVisible();
}

// The hidden top `widget` is shown with, if any.
const HiddenTop* shownWithAncestor(const QWidget* widget) {
    if (hiddenTops().isEmpty() || widget->isWindow())
        return nullptr;
    for (const QWidget* up = widget->parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget())
        if (const auto top = hiddenTops().constFind(up); top != hiddenTops().cend() && top->widget == up)
            return &*top;
    return nullptr;
}

void tellHeld(QWidget* widget);

// Whether a show or hide passes; it keeps the list of hidden tops true.
bool showingPasses(QWidget* widget, QAccessible::Event type) {
    if (type == QAccessible::ObjectHide) {
        if (hiddenWithParent(widget))
            return false;
        if (hiddenTops().size() > 256)
            hiddenTops().removeIf([](const auto& entry) { return entry.value().widget.isNull(); });
        hiddenTops().insert(widget, {widget, false});
        return true;
    }
    if (const HiddenTop* top = shownWithAncestor(widget)) {
        // Its changes while hidden are still told, unless no screen reader
        // has seen it yet.
        if (top->fresh)
            held().remove(widget);
        else
            tellHeld(widget);
        // Shown now: no longer the top of anything hidden.
        hiddenTops().remove(widget);
        return false;
    }
    if (const auto own = hiddenTops().constFind(widget); own != hiddenTops().cend()) {
        if (own->fresh)
            held().remove(widget);
        hiddenTops().erase(own);
    }
    return true;
}

// Keeps what a hidden widget's event changed, to tell when it is shown.
void hold(QWidget* widget, QAccessibleEvent* event) {
    // Widgets that went away leave their entries; sweep them now and then.
    if (held().size() > 512)
        held().removeIf([](const auto& entry) { return entry.value().widget.isNull(); });
    Held& entry = held()[widget];
    entry.widget = widget;
    if (event->type() == QAccessible::NameChanged)
        entry.name = true;
    else if (event->type() == QAccessible::DescriptionChanged)
        entry.description = true;
    else if (event->type() == QAccessible::StateChanged) {
        const QAccessible::State changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        static_assert(sizeof changed == sizeof entry.states);
        quint64 bits = 0;
        std::memcpy(&bits, &changed, sizeof bits);
        entry.states |= bits;
    }
}

// Tells what changed while `widget` was hidden, now that it shows.
void tellHeld(QWidget* widget) {
    const auto found = held().constFind(widget);
    if (found == held().cend())
        return;
    const Held entry = *found;
    held().erase(found);
    if (entry.widget != widget)
        return;
    if (entry.name) {
        QAccessibleEvent renamed(widget, QAccessible::NameChanged);
        passOn(&renamed);
    }
    if (entry.description) {
        QAccessibleEvent described(widget, QAccessible::DescriptionChanged);
        passOn(&described);
    }
    if (entry.states) {
        QAccessible::State states;
        std::memcpy(static_cast<void*>(&states), &entry.states, sizeof entry.states);
        QAccessibleStateChangeEvent changed(widget, states);
        passOn(&changed);
    }
}

void filter(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (silent(object))
        return;
    if (rowPlacer() && event->child() >= 0)
        rowPlacer()(event);
    QWidget* widget = object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
    if (focusNotHeld(event) || activatedUnderMenu(event) || activationRepeated(event) || listBeforeItsRow(event) ||
        selectionLeftBehind(event, widget))
        return;
    if (widget && (event->type() == QAccessible::ObjectShow || event->type() == QAccessible::ObjectHide) &&
        !showingPasses(widget, event->type()))
        return;
    if (widget && !widget->isVisible() && !alwaysPasses(event->type())) {
        if (!inWindowNeverShown(widget))
            hold(widget, event);
        return;
    }
    passOn(event);
    if (!widget || held().isEmpty())
        return;
    if (event->type() == QAccessible::ObjectShow)
        tellHeld(widget);
    else if (event->type() == QAccessible::ObjectDestroyed)
        held().remove(widget);
}

} // namespace

namespace AccessibleEvents {

void install() {
    static const bool installed = [] {
        nextHandler() = QAccessible::installUpdateHandler(filter);
        if (qApp)
            qApp->installEventFilter(new ActivationWatch(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

void setRowPlacer(void (*placer)(QAccessibleEvent* event)) { rowPlacer() = placer; }

void showAsOne(QWidget* fresh) {
    // Without a screen reader no event comes to take the entry out again.
    if (!fresh || fresh->isVisible() || !QAccessible::isActive())
        return;
    install();
    if (hiddenTops().size() > 256)
        hiddenTops().removeIf([](const auto& entry) { return entry.value().widget.isNull(); });
    hiddenTops().insert(fresh, {fresh, true});
}

void setSilent(QWidget* widget) {
    if (!widget)
        return;
    install();
    silentWidgets().insert(widget);
    QObject::connect(widget, &QObject::destroyed, [widget] { silentWidgets().remove(widget); });
}

void quietWhile(QWidget* widget, const std::function<void()>& change) {
    install();
    const bool added = widget && !silentWidgets().contains(widget);
    if (added)
        silentWidgets().insert(widget);
    change();
    if (added)
        silentWidgets().remove(widget);
}

} // namespace AccessibleEvents
