// test-needs: session-bus
#include "platform/FreedesktopNotificationCenter.h"

#include "language/Localization.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "services/AmbrelNotificationScheduler.h"
#include "services/DueReminders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QtTest>

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// The desktop's notification service as far as the tests need it, owned by
// the test on its private bus through a connection of its own.
class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString app;
        uint replaces = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
        QDateTime at;
    };

    QList<Shown> shown;
    QList<uint> closed;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    int answerDelay = 0;

    explicit NotificationServer(const QString& connectionName = QStringLiteral("server"))
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {}
    ~NotificationServer() override {
        m_bus.unregisterService(serviceName);
        m_bus.unregisterObject(objectPath);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    bool start() {
        return m_bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(serviceName);
    }

    // Returns once the bus has routed everything this connection sent.
    void flush() {
        m_bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }

    void sendSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, serviceName, name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        const uint id = replaces ? replaces : m_nextId++;
        shown.append({app, replaces, icon, summary, body, actions, hints, id, QDateTime::currentDateTimeUtc()});
        return id;
    }
    void CloseNotification(uint id) { closed.append(id); }
    QStringList GetCapabilities() { return capabilities; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        if (answerDelay > 0) {
            setDelayedReply(true);
            const QDBusMessage reply = message().createReply(
                QVariantList{QStringLiteral("server"), vendor, version, specVersion});
            QTimer::singleShot(answerDelay, this, [this, reply] { m_bus.send(reply); });
        }
        return QStringLiteral("server");
    }

private:
    QDBusConnection m_bus;
    uint m_nextId = 41;
};

NotificationRequest dueAt(const QString& identifier, const QDateTime& fireDate) {
    NotificationRequest request;
    request.identifier = identifier;
    request.content = {QStringLiteral("标题"), QStringLiteral("正文"), true};
    request.trigger = CalendarNotificationTrigger::at(fireDate, QTimeZone::utc());
    return request;
}

AmbrelTask reminder(const QString& title, const QDateTime& remindAt) {
    AmbrelTask task;
    task.title = title;
    task.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, remindAt, std::nullopt, std::nullopt, remindAt);
    return task;
}

void add(NotificationCenter& center, const NotificationRequest& request) {
    bool added = false;
    center.add(request, [&](std::optional<NotificationError> error) { added = !error; });
    QTRY_VERIFY(added);
}

} // namespace

class TestFreedesktopNotificationCenter : public QObject {
    Q_OBJECT

private slots:
    void dueReminderArrivesAndWithdrawnOnesNever_data() {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        QTest::newRow("plain body") << false << QStringLiteral("缴费 & <b>账单</b>");
        QTest::newRow("body markup") << true << QStringLiteral("缴费 &amp; &lt;b&gt;账单&lt;/b&gt;");
    }

    void dueReminderArrivesAndWithdrawnOnesNever() {
        QFETCH(bool, markup);
        QFETCH(QString, body);
        NotificationServer server;
        if (markup)
            server.capabilities.append(QStringLiteral("body-markup"));
        QVERIFY(server.start());
        AmbrelNotificationScheduler scheduler(std::make_shared<FreedesktopNotificationCenter>());

        // On a whole second, which is what a trigger keeps, so the withdrawals
        // below have at least a second before it.
        QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(2);
        soon.setTime(QTime(soon.time().hour(), soon.time().minute(), soon.time().second()));
        const AmbrelTask due = reminder(QStringLiteral("缴费 & <b>账单</b>"), soon);
        AmbrelTask completed = reminder(QStringLiteral("已完成"), soon);
        AmbrelTask moved = reminder(QStringLiteral("改期"), soon);
        const AmbrelTask cancelled = reminder(QStringLiteral("取消"), soon);

        std::optional<bool> allowed;
        scheduler.requestPermissionAndReconcile({due, completed, moved, cancelled}, std::nullopt,
                                                [&](bool answer) { allowed = answer; });
        QTRY_VERIFY(allowed.has_value());
        QVERIFY(*allowed);
        QCOMPARE(scheduler.scheduledCount(), 4);

        completed.status = TaskStatus::completed;
        moved.schedule.remindAt = soon.addSecs(3600);
        bool done = false;
        scheduler.reconcile({due, completed, moved, cancelled}, std::nullopt, [&] { done = true; });
        QTRY_VERIFY(done);
        scheduler.cancel(cancelled.id);
        QCOMPARE(scheduler.scheduledCount(), 3);

        QTRY_COMPARE_WITH_TIMEOUT(server.shown.size(), 1, 5000);
        // Everything else was due at the same second; give it time to show up.
        QTest::qWait(300);
        QCOMPARE(server.shown.size(), 1);
        const NotificationServer::Shown& shown = server.shown.first();
        QCOMPARE(shown.app, QStringLiteral("Ambrel"));
        // The installed icon's theme name, so the service shows the application's icon.
        QCOMPARE(shown.icon, QStringLiteral("com.kavrin.ambrel"));
        QCOMPARE(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.kavrin.ambrel"));
        QCOMPARE(shown.summary, L(QStringLiteral("Ambrel提醒")));
        QCOMPARE(shown.body, body);
        QCOMPARE(shown.actions.value(0), QStringLiteral("default"));
        QVERIFY(shown.hints.contains(QStringLiteral("sound-name")));
        QVERIFY(shown.at >= CalendarNotificationTrigger::at(soon, QTimeZone::utc()).fireDate());
    }

    // QTimer's interval overflows past about 24.8 days; the centre re-checks
    // the clock at least once a minute instead, and a reminder whose time
    // passed while the machine slept fires once on the next check.
    void farOffReminderIsArmedWithoutOverflow() {
        NotificationServer server;
        QVERIFY(server.start());
        const auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc()));
        FreedesktopNotificationCenter center(QDBusConnection::sessionBus(), clock);

        const QDateTime far = clock->now().addDays(30);
        add(center, dueAt(QStringLiteral("ambrel.task.far"), far));
        QCOMPARE(center.armedInterval(), FreedesktopNotificationCenter::maximumCheckInterval);

        clock->advance(30LL * 24 * 3600 * 1000 - 1500);
        center.checkDue();
        QCOMPARE(center.armedInterval(), 1500);
        QTest::qWait(50);
        QVERIFY(server.shown.isEmpty());

        clock->advance(2LL * 24 * 3600 * 1000);
        center.checkDue();
        QTRY_COMPARE(server.shown.size(), 1);
        QCOMPARE(center.armedInterval(), std::nullopt);
        // Filed again for the same moment after it showed: it does not show twice.
        add(center, dueAt(QStringLiteral("ambrel.task.far"), far));
        center.checkDue();
        QTest::qWait(50);
        QCOMPARE(server.shown.size(), 1);
    }

    // Whatever the order they were filed in, each request shows at its own
    // time and once: moved ones at their new time, withdrawn ones never, and
    // the timer waits only for the earliest.
    void remindersShowInTimeOrderOnceEach() {
        NotificationServer server;
        QVERIFY(server.start());
        const auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc()));
        FreedesktopNotificationCenter center(QDBusConnection::sessionBus(), clock);
        const QDateTime start = clock->now();
        const auto named = [](int n) { return QStringLiteral("ambrel.task.%1").arg(n); };
        // Filed latest first: 60 requests a minute apart, from minute 1.
        for (int n = 60; n >= 1; --n) {
            NotificationRequest request = dueAt(named(n), start.addSecs(60LL * n));
            request.content.body = named(n);
            center.add(request, [](std::optional<NotificationError>) {});
        }
        add(center, dueAt(named(0), start.addSecs(30)));
        QCOMPARE(center.armedInterval(), 30 * 1000);
        // Moved ahead of everything, moved behind, withdrawn.
        NotificationRequest moved = dueAt(named(5), start.addSecs(10));
        moved.content.body = named(5);
        add(center, moved);
        QCOMPARE(center.armedInterval(), 10 * 1000);
        NotificationRequest later = dueAt(named(1), start.addSecs(60LL * 300));
        later.content.body = named(1);
        add(center, later);
        center.removePendingRequests({named(0), named(2)});
        QCOMPARE(center.armedInterval(), 10 * 1000);

        std::optional<QList<NotificationRequest>> pending;
        center.pendingRequests([&](const QList<NotificationRequest>& held) { pending = held; });
        QTRY_VERIFY(pending.has_value());
        QCOMPARE(pending->size(), 59);
        QCOMPARE(pending->first().identifier, named(5));
        QCOMPARE(pending->last().identifier, named(1));

        QSignalSpy together(&center, &NotificationCenter::deliveredTogether);
        clock->advance(10 * 1000);
        center.checkDue();
        QTRY_COMPARE(server.shown.size(), 1);
        QCOMPARE(server.shown.last().body, named(5));
        QCOMPARE(center.armedInterval(), FreedesktopNotificationCenter::maximumCheckInterval);

        // Minutes 3 and 4 come due together, in their order, in one
        // notification; minute 1 has moved.
        clock->advance(230 * 1000);
        center.checkDue();
        QTRY_COMPARE(server.shown.size(), 2);
        QCOMPARE(server.shown.at(1).body, DueReminders::line(2, {named(3), named(4)}));
        QCOMPARE(together.last().at(0).toStringList(), (QStringList{named(3), named(4)}));
        center.checkDue();
        QTest::qWait(50);
        QCOMPARE(server.shown.size(), 2);

        // The rest, after a long sleep: one notification, each once, minute 1 last.
        clock->advance(300LL * 60 * 1000);
        center.checkDue();
        QTRY_COMPARE(server.shown.size(), 3);
        QCOMPARE(server.shown.last().body, DueReminders::line(56, {named(6), named(7), named(8)}));
        QCOMPARE(center.armedInterval(), std::nullopt);
        QStringList identifiers;
        for (const QList<QVariant>& signal : std::as_const(together))
            identifiers += signal.at(0).toStringList();
        QCOMPARE(identifiers.size(), 59);
        QCOMPARE(QSet<QString>(identifiers.cbegin(), identifiers.cend()).size(), 59);
        QCOMPARE(identifiers.last(), named(1));
    }

    // Thirty reminders due at the same second show as one notification that
    // says how many and names the first three; its action opens the first.
    void thirtyDueTogetherShowAsOne() {
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        NotificationServer server;
        QVERIFY(server.start());
        const auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc()));
        FreedesktopNotificationCenter center(QDBusConnection::sessionBus(), clock);
        QSignalSpy delivered(&center, &NotificationCenter::delivered);
        QSignalSpy together(&center, &NotificationCenter::deliveredTogether);
        QSignalSpy activated(&center, &NotificationCenter::activated);
        const QDateTime due = clock->now().addSecs(60);
        const auto named = [](int n) { return QStringLiteral("ambrel.task.%1").arg(n, 2, 10, QLatin1Char('0')); };
        // Filed last first: they show in their order all the same.
        for (int n = 29; n >= 0; --n) {
            NotificationRequest request = dueAt(named(n), due);
            request.content.body = QStringLiteral("任务 %1").arg(n);
            center.add(request, [](std::optional<NotificationError>) {});
        }
        clock->advance(60 * 1000);
        center.checkDue();
        QTRY_COMPARE(server.shown.size(), 1);
        QCOMPARE(delivered.size(), 30);
        QCOMPARE(together.size(), 1);
        QCOMPARE(together.first().at(0).toStringList().size(), 30);
        QCOMPARE(together.first().at(0).toStringList().first(), named(0));
        server.flush();
        QTest::qWait(100);
        QCOMPARE(server.shown.size(), 1);
        const NotificationServer::Shown& shown = server.shown.first();
        QCOMPARE(shown.summary, QStringLiteral("标题"));
        QCOMPARE(shown.body, QStringLiteral("30 条提醒：任务 0、任务 1、任务 2等"));
        QCOMPARE(shown.actions, (QStringList{QStringLiteral("default"), QStringLiteral("打开第一条待办")}));

        // The centre learns the id from the reply, which may come after the
        // click; clicking again is what a user would do.
        QTRY_VERIFY((server.sendSignal(QStringLiteral("ActionInvoked"), {shown.id, QStringLiteral("default")}),
                     !activated.isEmpty()));
        QCOMPARE(activated.first().at(0).toString(), named(0));
    }

    // Whole runs through this centre, which holds only what this process
    // filed, over more reminders than one turn takes: one that showed is not
    // filed again, one no longer wanted never shows, a moved one shows at its
    // new time, and the rest each once at theirs.
    void wholeRunsKeepEveryReminderOnce() {
        NotificationServer server;
        QVERIFY(server.start());
        const auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc()));
        const auto center = std::make_shared<FreedesktopNotificationCenter>(QDBusConnection::sessionBus(), clock);
        AmbrelNotificationScheduler scheduler(center, clock);
        const QDateTime start = clock->now();
        // Ten a minute apart, then thousands from a day on.
        constexpr int near = 10;
        constexpr int count = 3000;
        QList<AmbrelTask> tasks;
        for (int n = 0; n < count; ++n)
            tasks.append(reminder(QStringLiteral("任务 %1").arg(n),
                                  n < near ? start.addSecs(60LL * (n + 1)) : start.addDays(1).addSecs(60LL * n)));
        const auto reconcile = [&] {
            bool done = false;
            scheduler.reconcile(tasks, std::nullopt, [&] { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        };
        // Thousands filed in slices: on a busy machine under the sanitizers,
        // past QTRY's five seconds.
        std::optional<bool> allowed;
        scheduler.requestPermissionAndReconcile(tasks, std::nullopt, [&](bool answer) { allowed = answer; });
        QTRY_VERIFY_WITH_TIMEOUT(allowed.has_value(), 60000);
        QVERIFY(*allowed);
        QCOMPARE(scheduler.scheduledCount(), count);

        clock->advance(60 * 1000);
        center->checkDue();
        QTRY_COMPARE(server.shown.size(), 1);
        tasks[1].status = TaskStatus::completed;
        tasks[2].schedule.remindAt = start.addSecs(60LL * (near + 5));
        reconcile();
        QCOMPARE(scheduler.scheduledCount(), count - 2);
        reconcile();
        QCOMPARE(scheduler.scheduledCount(), count - 2);

        // The seven still due by minute 11 show together, as one.
        QSignalSpy together(center.get(), &NotificationCenter::deliveredTogether);
        clock->advance(60LL * near * 1000);
        center->checkDue();
        QTRY_COMPARE(server.shown.size(), 2);
        clock->advance(60LL * 10 * 1000);
        center->checkDue();
        QTRY_COMPARE(server.shown.size(), 3);
        QCOMPARE(server.shown.last().body, tasks[2].title);
        QStringList shown;
        for (const QList<QVariant>& signal : std::as_const(together))
            shown += signal.at(0).toStringList();
        QCOMPARE(shown.size(), near - 2);
        QCOMPARE(QSet<QString>(shown.cbegin(), shown.cend()).size(), near - 2);
        QVERIFY(!shown.contains(AmbrelReminderPlanner::identifier(tasks[1].id)));
        center->checkDue();
        QTest::qWait(50);
        QCOMPARE(server.shown.size(), 3);
    }

    // Signals count only from the service's owner and only for ids it gave us.
    void signalsFromOtherConnectionsAreIgnored() {
        FreedesktopNotificationCenter center;
        NotificationServer server;
        QVERIFY(server.start());
        QSignalSpy activated(&center, &NotificationCenter::activated);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // One after the other: due together, they would show as one.
        add(center, dueAt(QStringLiteral("ambrel.task.a"), now));
        QTRY_COMPARE(server.shown.size(), 1);
        add(center, dueAt(QStringLiteral("ambrel.task.b"), now));
        QTRY_COMPARE(server.shown.size(), 2);
        const uint a = server.shown.at(0).id;
        const uint b = server.shown.at(1).id;

        NotificationServer intruder(QStringLiteral("intruder"));
        // Had the intruder's close counted, the service's action would be ignored.
        intruder.sendSignal(QStringLiteral("NotificationClosed"), {a, 2u});
        intruder.flush();
        server.sendSignal(QStringLiteral("ActionInvoked"), {a, QStringLiteral("default")});
        QVERIFY(activated.wait());
        intruder.sendSignal(QStringLiteral("ActionInvoked"), {b, QStringLiteral("default")});
        intruder.flush();
        server.sendSignal(QStringLiteral("ActionInvoked"), {a, QStringLiteral("default")});
        QTRY_COMPARE(activated.size(), 2);
        QTest::qWait(50);
        QCOMPARE(activated.size(), 2);
        QCOMPARE(activated.at(1).at(0).toString(), QStringLiteral("ambrel.task.a"));

        server.sendSignal(QStringLiteral("NotificationClosed"), {a, 2u});
        server.sendSignal(QStringLiteral("ActionInvoked"), {a, QStringLiteral("default")});
        server.sendSignal(QStringLiteral("ActionInvoked"), {99u, QStringLiteral("default")});
        server.sendSignal(QStringLiteral("ActionInvoked"), {b, QStringLiteral("default")});
        QTRY_COMPARE(activated.size(), 3);
        QCOMPARE(activated.at(2).at(0).toString(), QStringLiteral("ambrel.task.b"));

        // The service already closed a; only b is still ours to close.
        center.removeDeliveredNotifications({QStringLiteral("ambrel.task.a"), QStringLiteral("ambrel.task.b")});
        QTRY_COMPARE(server.closed, QList<uint>{b});
    }

    void missingServiceOrBusMeansDenied_data() {
        QTest::addColumn<bool>("bus");
        QTest::newRow("no service on the bus") << true;
        QTest::newRow("no session bus") << false;
    }

    void missingServiceOrBusMeansDenied() {
        QFETCH(bool, bus);
        const QDBusConnection connection =
            bus ? QDBusConnection::sessionBus()
                : QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
        QCOMPARE(connection.isConnected(), bus);
        auto center = std::make_shared<FreedesktopNotificationCenter>(connection);
        AmbrelNotificationScheduler scheduler(center);

        std::optional<bool> allowed;
        scheduler.requestPermissionAndReconcile({reminder(QStringLiteral("任务"), QDateTime::currentDateTimeUtc().addSecs(60))},
                                                std::nullopt, [&](bool answer) { allowed = answer; });
        QTRY_VERIFY(allowed.has_value());
        QVERIFY(!*allowed);
        QCOMPARE(scheduler.permission(), AmbrelNotificationPermission::denied);
        QCOMPARE(scheduler.scheduledCount(), 0);

        // A reminder that comes due without a service is dropped quietly.
        add(*center, dueAt(QStringLiteral("ambrel.task.a"), QDateTime::currentDateTimeUtc()));
        QTRY_COMPARE(center->armedInterval(), std::nullopt);
        QTest::qWait(100);
        if (!bus)
            QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }

    // A service that takes its time never holds up the thread that asks.
    void slowServiceNeverBlocks() {
        NotificationServer server;
        server.answerDelay = 1000;
        QVERIFY(server.start());
        FreedesktopNotificationCenter center;

        std::optional<NotificationAuthorizationStatus> status;
        QElapsedTimer elapsed;
        elapsed.start();
        center.authorizationStatus([&](NotificationAuthorizationStatus answer) { status = answer; });
        // Far below the service's delay, even on a busy machine.
        QVERIFY(elapsed.elapsed() < 500);
        QVERIFY(!status);
        QTRY_COMPARE(status, std::optional(NotificationAuthorizationStatus::authorized));
        QVERIFY(elapsed.elapsed() >= 900);
    }
};

QTEST_GUILESS_MAIN(TestFreedesktopNotificationCenter)
#include "tst_FreedesktopNotificationCenter.moc"
