#pragma once

// A test run as a screen reader meets the application: on an X screen with
// Qt's accessibility bridge on, and what the bridge is told of windows and
// the focus.

#include "app/support/AccessibleEventRecorder.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Starts the bus's launcher and waits until Qt turns its bridge on; the
// recorder then takes the bridge's place, so that filters the test installs
// after this stand in front of it, as the application's do.
[[nodiscard]] inline bool startScreenReaderBridge(AccessibilityBusLauncher& launcher) {
    if (!launcher.start() || !QTest::qWaitFor([] { return QAccessible::isActive(); }))
        return false;
    AccessibleEventRecorder::install();
    return true;
}

// Each focus a screen reader is told of, as it reads it: the row the event
// names (a list's child), or the object itself.
class FocusHeard {
public:
    struct Heard {
        QAccessible::Role role;
        QString name;
    };
    QList<Heard> heard;

    // The focuses told, for a failure's message.
    QString told() const {
        QStringList each;
        for (const Heard& one : heard)
            each << QStringLiteral("%1 \"%2\"").arg(int(one.role)).arg(one.name);
        return each.join(u", ");
    }

private:
    AccessibleEventRecorder m_events{[this](QAccessibleEvent* event) {
        if (event->type() != QAccessible::Focus)
            return;
        QAccessibleInterface* iface = event->accessibleInterface();
        heard.append(iface ? Heard{iface->role(), iface->text(QAccessible::Name)}
                           : Heard{QAccessible::NoRole, QString()});
    }};
};

// A window's activation and each focus, in the order a screen reader is told
// them: "active <window>" or "focus <window>: <name of the control>". The
// bridge tells of an activation as the window's activation event passes.
class WindowTrail final : public QObject {
public:
    WindowTrail() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            trail.append(QStringLiteral("active ") + static_cast<QWidget*>(watched)->windowTitle());
        return false;
    }
    // What was said of `window`, in order.
    QStringList of(const QString& window) const {
        QStringList mine;
        for (const QString& entry : trail)
            if (entry == QStringLiteral("active ") + window || entry.startsWith(QStringLiteral("focus ") + window + u':'))
                mine << entry;
        return mine;
    }
    // What the window's focused control is heard as at the end of its trail.
    static QString focusOf(const QWidget* window) {
        return QStringLiteral("focus ") + window->windowTitle() + QStringLiteral(": ") +
               QAccessible::queryAccessibleInterface(window->focusWidget())->text(QAccessible::Name);
    }
    // Names and descriptions changed in `window` up to the last focus: each
    // waits in a screen reader's queue with the activation and the focus.
    int renamesIn(const QWidget* window) const {
        int renames = 0;
        for (qsizetype i = 0; i <= m_lastFocus && i < m_events.events.size(); ++i) {
            const AccessibleEventRecorder::Event& event = m_events.events.at(i);
            const auto* widget = qobject_cast<const QWidget*>(event.object.data());
            if ((event.type == QAccessible::NameChanged || event.type == QAccessible::DescriptionChanged) && widget &&
                widget->window() == window)
                ++renames;
        }
        return renames;
    }
    QStringList trail;

private:
    void take(QAccessibleEvent* event) {
        auto* widget = qobject_cast<QWidget*>(event->object());
        if (!widget || event->type() != QAccessible::Focus)
            return;
        trail.append(QStringLiteral("focus ") + widget->window()->windowTitle() + QStringLiteral(": ") +
                     QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name));
        m_lastFocus = m_events.events.size() - 1;
    }

    qsizetype m_lastFocus = -1;
    AccessibleEventRecorder m_events{[this](QAccessibleEvent* event) { take(event); }};
};

// The bridge comes with a real X screen: the offscreen platform has none and
// sends no events.
#define AMBREL_SCREEN_READER_TEST_MAIN(TestObject)                                                                     \
    int main(int argc, char* argv[]) {                                                                                 \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                                             \
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");                                                              \
        QApplication application(argc, argv);                                                                          \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
