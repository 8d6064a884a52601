#include "support/AccessibleEvents.h"

#include <QAccessible>
#include <QHash>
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

void passOn(QAccessibleEvent* event) {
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

// Keeps what a hidden widget's event changed; false when the event must pass.
bool hold(QWidget* widget, QAccessibleEvent* event) {
    switch (event->type()) {
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
    case QAccessible::ObjectReorder:
    case QAccessible::ParentChanged:
    case QAccessible::TableModelChanged:
    case QAccessible::Focus:
    case QAccessible::Alert:
        return false;
    default:
        break;
    }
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
    return true;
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
    QWidget* widget = object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
    if (widget && !widget->isVisible() && hold(widget, event))
        return;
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
        return true;
    }();
    Q_UNUSED(installed);
}

void setSilent(QWidget* widget) {
    if (!widget)
        return;
    install();
    silentWidgets().insert(widget);
    QObject::connect(widget, &QObject::destroyed, [widget] { silentWidgets().remove(widget); });
}

} // namespace AccessibleEvents
