#pragma once

// What the tests of a screen reader's view stand on: the accessibility bus's
// launcher, so that Qt turns its bridge on, and a recorder of the events the
// bridge would receive. Answered by hand rather than through slots, so that
// this header needs no moc run in each test that includes it.

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>

// The accessibility bus's launcher as a screen reader's session has it: Qt
// turns its bridge on when the launcher appears, and asks it where the bus
// is. The test's private session bus serves as that bus. Once started, wait
// for QAccessible::isActive().
class AccessibilityBusLauncher final : public QDBusVirtualObject {
public:
    bool start() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), this) &&
               bus.registerService(QStringLiteral("org.a11y.Bus"));
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != u"org.a11y.Bus" || message.member() != u"GetAddress")
            return false;
        return connection.send(message.createReply(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"))));
    }
};

// Records the accessibility events the bridge would receive, for as long as
// it lives. The recording handler takes the bridge's place: installed before
// the filter of `AccessibleEvents` (call `install()` first thing), it records
// what passes the filter. Recorders may overlap; each gets every event.
class AccessibleEventRecorder {
public:
    struct Event {
        QAccessible::Event type;
        QPointer<QObject> object;
        int child;
        bool shown; // the object was visible when the event passed
        QString name;
    };
    // Called with each event as it passes, for what the test makes of it then.
    using Hook = std::function<void(QAccessibleEvent*)>;

    static void install() {
        static const bool installed = [] {
            previous() = QAccessible::installUpdateHandler(&AccessibleEventRecorder::record);
            return true;
        }();
        Q_UNUSED(installed);
    }

    explicit AccessibleEventRecorder(Hook hook = {}) : m_hook(std::move(hook)) {
        install();
        recording().append(this);
    }
    ~AccessibleEventRecorder() { recording().removeOne(this); }
    AccessibleEventRecorder(const AccessibleEventRecorder&) = delete;
    AccessibleEventRecorder& operator=(const AccessibleEventRecorder&) = delete;

    QList<Event> events;

    // How many events of `type` `object` sent, and where the first is (-1: none).
    int count(QAccessible::Event type, const QObject* object) const {
        return int(std::count_if(events.cbegin(), events.cend(),
                                 [&](const Event& e) { return e.type == type && e.object == object; }));
    }
    qsizetype indexOf(QAccessible::Event type, const QObject* object) const {
        const auto found = std::find_if(events.cbegin(), events.cend(),
                                        [&](const Event& e) { return e.type == type && e.object == object; });
        return found == events.cend() ? -1 : found - events.cbegin();
    }

private:
    static QList<AccessibleEventRecorder*>& recording() {
        static QList<AccessibleEventRecorder*> recorders;
        return recorders;
    }
    static QAccessible::UpdateHandler& previous() {
        static QAccessible::UpdateHandler handler = nullptr;
        return handler;
    }
    static void record(QAccessibleEvent* event) {
        if (recording().isEmpty()) {
            if (previous())
                previous()(event);
            return;
        }
        QObject* object = event->object();
        const auto* widget = qobject_cast<QWidget*>(object);
        QAccessibleInterface* iface = event->accessibleInterface();
        const Event recorded{event->type(), object, event->child(), !widget || widget->isVisible(),
                             iface ? iface->text(QAccessible::Name) : QString()};
        for (AccessibleEventRecorder* recorder : QList(recording())) {
            recorder->events.append(recorded);
            if (recorder->m_hook)
                recorder->m_hook(event);
        }
        // A handler installed before this one (none in the tests) still hears.
        if (previous())
            previous()(event);
    }

    Hook m_hook;
};
