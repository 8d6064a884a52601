#include "HeldWrites.h"
#include "StoreFixture.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "support/Ids.h"
#include "support/ZonedCalendar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <atomic>

namespace {

// The fixtures start their clock here and the due times are offsets from it, so no result depends
// on the day the tests run. In Shanghai this is 09:00 on the same date.
const QDateTime now = utc("2026-09-15T01:00:00Z");
const QString deniedText = QStringLiteral("待办已保存，但系统提醒未开启。请在系统“通知”设置中允许Ambrel。");
const QString schedulingFailed = QStringLiteral("系统提醒调度失败，待办仍已保存。");

TaskSchedule reminding(const QDateTime& due) {
    return TaskSchedule(TimePrecision::exact, TimeRelation::at, due, std::nullopt, std::nullopt, due.addSecs(-600));
}

// `count` todos reminded a day apart from tomorrow, then one without a reminder.
QList<AmbrelTask> remindedTodos(const StoreFixture& f, int count) {
    QList<AmbrelTask> tasks;
    for (int i = 0; i < count; ++i) {
        tasks.append(f.task(QStringLiteral("todo %1").arg(i)));
        tasks.last().schedule = reminding(now.addDays(1 + i));
    }
    tasks.append(f.task(QStringLiteral("unreminded")));
    return tasks;
}

// When the centre holds the todo's reminder for; invalid when it holds none.
QDateTime firesAt(const FakeNotificationCenter& center, const AmbrelTask& task) {
    for (const NotificationRequest& request : center.pending)
        if (request.identifier == AmbrelReminderPlanner::identifier(task.id))
            return request.trigger.fireDate();
    return {};
}

} // namespace

// Qt Test runs the private slots as tests and takes the rows of a test from the slot of the same
// name ending in _data. The static helpers stand outside the slots section so that they are not
// run as tests.
class tst_AmbrelStoreReminders : public QObject {
    Q_OBJECT

    // A whole run, as at start, that files every reminder wanted.
    static void fileEveryReminder(StoreFixture& f) {
        bool done = false;
        f.store->refreshSystemReminderStatus([&] { done = true; });
        QTRY_VERIFY(done);
    }

    // Takes the path of a user turning reminders on. Unlike a plain refresh it may ask the centre
    // for authorization: the tests below see a request when the status is undetermined or already
    // authorized, and none when it was denied.
    static void enable(StoreFixture& f) {
        bool done = false;
        f.store->enableSystemReminders([&] { done = true; });
        QTRY_VERIFY(done);
    }

private slots:
    void demoModesStayQuietWithoutTheQAArgument_data() {
        QTest::addColumn<bool>("qa");
        QTest::newRow("demo") << false;
        QTest::newRow("demo with --reminder-qa") << true;
    }

    void demoModesStayQuietWithoutTheQAArgument() {
        QFETCH(bool, qa);
        QStringList arguments{QStringLiteral("ambrel")};
        if (qa)
            arguments.append(QStringLiteral("--reminder-qa"));
        StoreFixture f(now, arguments, AmbrelLaunchMode::syntheticHome);
        QVERIFY(!f.store->tasks().isEmpty());
        // Permission is given up front, so in the row without the argument the silence can come
        // only from the demo mode.
        f.center->status = NotificationAuthorizationStatus::authorized;

        f.store->completeTask(f.store->tasks().first().id);
        QCOMPARE(f.takeReconciliation() != Reconcile::none, qa);
        enable(f);
        QCOMPARE(f.store->reminderPermissionLabel(), qa ? QStringLiteral("提醒已开启") : QStringLiteral("演示模式下不检查提醒权限"));
        // With the argument a request is made although the status is already authorized; without
        // it the centre is not asked at all.
        QCOMPARE(f.center->authorizationRequests.isEmpty(), !qa);
    }

    void enableOutcomes_data() {
        QTest::addColumn<NotificationAuthorizationStatus>("status");
        QTest::addColumn<bool>("grants");
        QTest::addColumn<bool>("requestFails");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("count");
        const auto undetermined = NotificationAuthorizationStatus::notDetermined;
        QTest::newRow("granted") << undetermined << true << false << "提醒已开启" << QString() << 1 << 1;
        QTest::newRow("refused") << undetermined << false << false << "提醒未开启" << deniedText << 1 << 0;
        // `grants` is true here on purpose: had the store asked, it would have been allowed, so
        // the refusal must come from the status alone.
        QTest::newRow("denied before: no prompt") << NotificationAuthorizationStatus::denied << true << false
                                                  << "提醒未开启" << deniedText << 0 << 0;
        // The centre would grant, but also reports an error. The error wins: nothing is filed, and
        // the message speaks of the failed request and not of a denied permission.
        QTest::newRow("request fails") << undetermined << true << true << "提醒未开启"
                                       << QStringLiteral("无法开启系统提醒。") << 1 << 0;
    }

    void enableOutcomes() {
        QFETCH(NotificationAuthorizationStatus, status);
        QFETCH(bool, grants);
        QFETCH(bool, requestFails);
        QFETCH(QString, label);
        QFETCH(QString, message);
        QFETCH(int, asked);
        QFETCH(int, count);
        StoreFixture f(now);
        // The todos' write lands only after the outcome: what it says stays true.
        HeldWrites held;
        AmbrelStoreTestAccess::holdWrites(*f.store, held.gate());
        QCOMPARE(f.store->reminderPermissionLabel(), QStringLiteral("尚未请求通知权限"));
        AmbrelTask future = f.task(QStringLiteral("call"));
        future.schedule = reminding(now.addDays(1));
        AmbrelTask past = f.task(QStringLiteral("missed"));
        // This reminder lies at 00:50 UTC the day before the fixture's clock, so it must not be
        // filed.
        past.schedule = reminding(now.addDays(-1));
        f.put(future, past);
        f.center->status = status;
        f.center->grants = grants;
        if (requestFails)
            f.center->authorizationError = NotificationError{QStringLiteral("test"), 1};

        enable(f);
        // The outcome is settled by now. The held write may land, and the checks wait for it, so
        // that a message cleared or replaced by the finished write would be caught.
        held.release();
        QVERIFY(writesEnded(*f.store));

        QCOMPARE(f.store->reminderPermissionLabel(), label);
        QCOMPARE(f.store->errorMessage().value_or(QString()), message);
        QCOMPARE(f.center->authorizationRequests.size(), asked);
        QCOMPARE(f.store->scheduledReminderCount(), count);
        QCOMPARE(f.center->pending.size(), count);
    }

    // "The todo is saved, but…" is said only of a todo whose write landed.
    void refusedRemindersNeverSayAnUnwrittenTodoIsSaved() {
        StoreFixture f(now);
        AmbrelTask future = f.task(QStringLiteral("call"));
        future.schedule = reminding(now.addDays(1));
        f.put(future);
        f.center->status = NotificationAuthorizationStatus::denied;
        // Set before the command, so that the completion's write is the one that fails and leaves
        // the save error as the current message.
        f.failWrites();
        f.store->completeTask(future.id);
        QTRY_VERIFY(f.store->errorMessage().value_or(QString()).startsWith(QStringLiteral("保存失败")));

        // Permission is denied, which would normally bring up deniedText. The label must still
        // change, but the save error has to stay, because the completed state is not on disk.
        enable(f);
        QCOMPARE(f.store->reminderPermissionLabel(), QStringLiteral("提醒未开启"));
        QVERIFY2(f.store->errorMessage().value_or(QString()).startsWith(QStringLiteral("保存失败")),
                 qPrintable(f.store->errorMessage().value_or(QString())));
    }

    void aFailureIsShownOnlyByTheRunThatRaisedIt() {
        StoreFixture f(now);
        f.center->status = NotificationAuthorizationStatus::authorized;
        AmbrelTask task = f.task(QStringLiteral("call"));
        task.schedule = reminding(now.addDays(1));
        AmbrelTask other = f.task(QStringLiteral("other"));
        f.put(task, other);
        // The fake fails one add and then accepts again: the second run below succeeds without
        // this being reset.
        f.center->failingAdd = 0;

        f.store->cancelTask(other.id);
        f.settle();
        QCOMPARE(f.store->errorMessage(), std::optional(schedulingFailed));
        QCOMPARE(f.store->scheduledReminderCount(), 0);

        // Dismissed; the next command's run succeeds and shows nothing old.
        f.store->setErrorMessage(std::nullopt);
        f.store->undoCancelTask(other.id);
        f.settle();
        QVERIFY(!f.store->errorMessage());
        // The count goes from 0 to 1 though `call` itself was not changed: a reminder that could
        // not be filed is tried again by the next run.
        QCOMPARE(f.store->scheduledReminderCount(), 1);

        // A successful run leaves a message of another command in place.
        f.store->setErrorMessage(QStringLiteral("earlier"));
        bool done = false;
        f.store->refreshSystemReminderStatus([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(f.store->errorMessage(), std::optional(QStringLiteral("earlier")));
    }

    // The reminders filed after each change of a todo are those the planner
    // finds among all the live todos: a tick, a new reminder time, a new
    // todo, one sent to the trash and one brought back, the time passing.
    void remindersFollowEachChangeOfATodo() {
        StoreFixture f(now);
        f.center->status = NotificationAuthorizationStatus::authorized;
        const QList<AmbrelTask> tasks = remindedTodos(f, 6);
        for (const AmbrelTask& task : tasks)
            f.put(task);
        const auto filed = [&] {
            bool done = false;
            f.store->refreshSystemReminderStatus([&] { done = true; });
            QTRY_VERIFY(done);
            // The centre shows what came due and holds it no longer; a passed
            // reminder is left to it, never withdrawn before it shows.
            f.center->pending.removeIf([&](const NotificationRequest& request) {
                return request.trigger.fireDate() <= f.clock->now();
            });
            QStringList wanted, got;
            for (const AmbrelReminderDescriptor& d :
                 AmbrelReminderPlanner::descriptors(f.store->tasks(), f.clock->now()))
                wanted << d.identifier + u' ' + d.fireDate.toString(Qt::ISODate);
            for (const NotificationRequest& request : f.center->pending)
                got << request.identifier + u' ' + request.trigger.fireDate().toString(Qt::ISODate);
            wanted.sort();
            got.sort();
            QCOMPARE(got, wanted);
        };
        filed();
        QCOMPARE(f.center->pending.size(), 6);

        f.store->completeTask(tasks[1].id);
        filed();
        AmbrelTask moved = f.repository().fetchTasks(true)[3];
        moved.schedule = reminding(now.addDays(9));
        f.put(moved);
        filed();
        AmbrelTask unreminded = f.repository().fetchTasks(true)[6];
        unreminded.schedule = reminding(now.addDays(2));
        f.put(unreminded);
        filed();
        AmbrelTask added = f.task(QStringLiteral("added"));
        added.schedule = reminding(now.addDays(3));
        f.put(added);
        filed();
        f.store->softDeleteTask(tasks[4].id);
        filed();
        f.store->restoreDeletedTask(tasks[4].id);
        filed();
        QCOMPARE(f.center->pending.size(), 7);
        // A passed reminder goes; with the clock set back, it comes again.
        AmbrelTask soon = f.task(QStringLiteral("soon"));
        // Due in 40 minutes, so it reminds in 30, at 01:30 UTC. Moving the clock on an hour to
        // 02:00 passes it.
        soon.schedule = reminding(now.addSecs(40 * 60));
        f.put(soon);
        filed();
        QCOMPARE(f.center->pending.size(), 8);
        f.clock->advance(3600 * 1000);
        filed();
        QCOMPARE(f.center->pending.size(), 7);
        f.store->softDeleteTask(tasks[5].id);
        filed();
        QCOMPARE(f.center->pending.size(), 6);
        f.clock->advance(-3600 * 1000);
        filed();
        QCOMPARE(f.center->pending.size(), 7);
        f.clock->advance(3 * 24 * 3600 * 1000);
        filed();
        // The clock is at 2026-09-18 01:00 UTC. Reminders of the first three days have passed, the
        // latest at 00:50 that morning. Left are tasks[3], moved to day nine, and tasks[4], on day
        // five.
        QCOMPARE(f.center->pending.size(), 2);
    }

    // Once everything is filed, a tick, an edit, a delete and a restore each
    // file or withdraw their own todo's reminder, and list nothing.
    void aCommandTouchesOnlyItsTodosReminder() {
        StoreFixture f(now);
        f.center->status = NotificationAuthorizationStatus::authorized;
        QList<AmbrelTask> tasks;
        for (int i = 0; i < 5; ++i) {
            tasks.append(f.task(QStringLiteral("todo %1").arg(i)));
            tasks.last().schedule = reminding(now.addDays(1 + i));
            f.put(tasks.last());
        }
        // The whole run must come first. It leaves the store knowing what is filed, which is what
        // lets the commands below send their own change without listing.
        fileEveryReminder(f);
        QCOMPARE(f.center->pending.size(), 5);
        // Baselines taken after the whole run, whose own listings and adds would otherwise be
        // counted against the commands.
        const int listings = f.center->pendingListings;
        const int adds = f.center->addCalls;
        const auto identifier = [](const AmbrelTask& task) { return AmbrelReminderPlanner::identifier(task.id); };

        f.store->completeTask(tasks[0].id);
        QTRY_COMPARE(f.center->pendingRemovals.size(), 1);
        QCOMPARE(f.center->pendingRemovals.last(), QStringList{identifier(tasks[0])});

        const AmbrelTask& live = *std::find_if(f.store->tasks().cbegin(), f.store->tasks().cend(),
                                               [&](const AmbrelTask& t) { return t.id == tasks[1].id; });
        f.store->editTask(live.id, TaskUpdatePatch(live.title, live.note, live.domain, live.priority,
                                                   reminding(now.addDays(9)), live.projectID, live.recurrenceRule,
                                                   live.recurrenceTime, live.recurrenceSeriesID,
                                                   live.recurrenceOccurrenceOn));
        // The centre counts an add when asked and holds it a turn later: wait for what it holds.
        QTRY_COMPARE(firesAt(*f.center, tasks[1]), *reminding(now.addDays(9)).remindAt);
        // One add and no withdrawal: the removals reach 2 only with the delete below. The moved
        // reminder takes the place of the old one under the same identifier.
        QCOMPARE(f.center->addCalls, adds + 1);

        f.store->softDeleteTask(tasks[2].id);
        QTRY_COMPARE(f.center->pendingRemovals.size(), 2);
        QCOMPARE(f.center->pendingRemovals.last(), QStringList{identifier(tasks[2])});
        f.store->restoreDeletedTask(tasks[2].id);
        QTRY_COMPARE(firesAt(*f.center, tasks[2]), *reminding(now.addDays(3)).remindAt);
        QCOMPARE(f.center->addCalls, adds + 2);

        QCOMPARE(f.center->pendingListings, listings);
        const auto [held, planned] = f.heldAndPlanned(now);
        QCOMPARE(held, planned);
        QCOMPARE(f.store->scheduledReminderCount(), 4);
    }

    // A batch of agent reports withdraws the reminders of the todos it
    // completed and files a daily one's next day, without going through every
    // reminder again: also when it changed more todos than the store follows
    // one by one, and read the list back whole.
    void aBatchOfReportsTouchesOnlyItsTodosReminders() {
        StoreFixture f(now);
        f.center->status = NotificationAuthorizationStatus::authorized;
        constexpr int count = 4200;
        QList<AmbrelTask> tasks;
        for (int i = 0; i < count; ++i) {
            tasks.append(f.task(QStringLiteral("todo %1").arg(i)));
            // Reminders start at 2026-09-17 00:50 UTC and follow a minute apart. The last comes
            // 4199 minutes, or 69 hours 59 minutes, later, so all lie ahead of the clock.
            tasks.last().schedule = reminding(now.addDays(2).addSecs(60 * i));
        }
        AmbrelTask& daily = tasks.first();
        daily.recurrenceRule = QStringLiteral("daily");
        daily.recurrenceTime = daily.schedule.dueAt->time().toString(QStringLiteral("HH:mm:ss"));
        daily.recurrenceSeriesID = Ids::newId();
        // The occurrence is the start of the due date's day in Shanghai. Due 2026-09-17 01:00 UTC
        // is 09:00 there, so the day starts at 2026-09-16 16:00 UTC.
        daily.recurrenceOccurrenceOn = ZonedCalendar::shanghai().startOfDay(
            ZonedCalendar::shanghai().localDate(*daily.schedule.dueAt));
        AmbrelTask unreported = f.task(QStringLiteral("not reported"));
        unreported.schedule = reminding(now.addDays(1));
        // Written straight to the repository in one batch, past the store, so the store has to
        // reload before it can plan these reminders.
        f.repository().performBatch([&] {
            for (const AmbrelTask& task : std::as_const(tasks))
                f.repository().upsert(task);
            f.repository().upsert(unreported);
        });
        f.store->reload();
        bool done = false;
        f.store->refreshSystemReminderStatus([&] { done = true; });
        // Where the work stands, should a wait below run out: whether the
        // run asked for the permission, listed what is held, filed.
        const auto where = [&] {
            return QStringLiteral("status reads %1, listings %2, adds %3, held %4, filed %5, pool threads %6")
                .arg(f.center->statusReads)
                .arg(f.center->pendingListings)
                .arg(f.center->addCalls)
                .arg(f.center->pending.size())
                .arg(f.store->scheduledReminderCount())
                .arg(QThreadPool::globalInstance()->activeThreadCount())
                .toUtf8();
        };
        // Thousands of reminders are filed in slices: on a busy machine
        // under the sanitizers, well past QTRY's five seconds.
        QVERIFY2(QTest::qWaitFor([&] { return done; }, 120000), where().constData());
        QCOMPARE(f.center->pending.size(), count + 1);
        const int listings = f.center->pendingListings;

        QList<AgentProgressReport> reports;
        for (int i = 0; i < count; ++i)
            reports.append(AgentProgressReport(QStringLiteral("done-%1").arg(i), QStringLiteral("codex"), tasks.at(i).id,
                                               AgentWorkStatus::done, 100, QStringLiteral("summary"), std::nullopt,
                                               now));
        f.store->ingestAgentProgressReports(reports);

        const auto next = [&]() -> std::optional<AmbrelTask> {
            for (const AmbrelTask& task : f.store->tasks())
                if (task.recurrenceSeriesID == daily.recurrenceSeriesID && task.id != daily.id)
                    return task;
            return std::nullopt;
        };
        // Thousands of completions take a while under the sanitizers.
        QVERIFY2(QTest::qWaitFor([&] { return next().has_value(); }, 120000), where().constData());
        QVERIFY2(QTest::qWaitFor([&] { return f.center->pending.size() == 2; }, 60000), where().constData());
        QStringList held;
        for (const NotificationRequest& request : std::as_const(f.center->pending))
            held << request.identifier;
        held.sort();
        QStringList wanted{AmbrelReminderPlanner::identifier(unreported.id), AmbrelReminderPlanner::identifier(next()->id)};
        wanted.sort();
        QCOMPARE(held, wanted);
        QCOMPARE(f.center->pendingListings, listings);
        QCOMPARE(f.store->scheduledReminderCount(), 2);
    }

    // Another machine's version, merged: a todo ticked there reminds here no
    // more, one moved there reminds at its new time, one given a reminder
    // there reminds here, one deleted there never does. With a few todos
    // changed only their reminders are sent (nothing listed, two filed); with
    // more than the reload follows one by one, every reminder is compared.
    void remindersFollowAnotherMachinesVersion_data() {
        QTest::addColumn<int>("alsoDeleted");
        QTest::newRow("a few todos changed") << 0;
        QTest::newRow("the todos read whole") << 24;
    }

    void remindersFollowAnotherMachinesVersion() {
        QFETCH(int, alsoDeleted);
        StoreFixture f(now);
        f.center->status = NotificationAuthorizationStatus::authorized;
        QList<AmbrelTask> tasks = remindedTodos(f, 5);
        // These follow the six from remindedTodos, so they start at index 6, where the loop that
        // deletes them begins.
        for (int i = 0; i < alsoDeleted; ++i)
            tasks.append(f.task(QStringLiteral("other %1").arg(i)));
        f.repository().performBatch([&] {
            for (const AmbrelTask& task : std::as_const(tasks))
                f.repository().upsert(task);
        });
        f.store->reload();
        fileEveryReminder(f);
        QCOMPARE(f.center->pending.size(), 5);
        const int listings = f.center->pendingListings;
        const int adds = f.center->addCalls;
        const qsizetype removals = f.center->pendingRemovals.size();

        const QDateTime there = now.addSecs(120);
        f.writeAsAnotherProgram([&](FileAmbrelRepository& other) {
            QHash<QUuid, AmbrelTask> held;
            for (const AmbrelTask& task : other.fetchTasks(true))
                held.insert(task.id, task);
            // Edits the copy stored in the file and raises its version and time of change, so that
            // it reads as later than the one this store holds.
            const auto change = [&](const AmbrelTask& task, auto edit) {
                AmbrelTask t = held.value(task.id);
                edit(t);
                t.version += 1;
                t.updatedAt = there;
                other.upsert(t);
            };
            change(tasks[0], [&](AmbrelTask& t) {
                t.status = TaskStatus::completed;
                t.completedAt = there;
            });
            change(tasks[1], [](AmbrelTask& t) { t.schedule = reminding(now.addDays(9)); });
            change(tasks[2], [&](AmbrelTask& t) { t.deletedAt = there; });
            change(tasks[5], [](AmbrelTask& t) { t.schedule = reminding(now.addDays(2)); });
            for (int i = 6; i < tasks.size(); ++i)
                change(tasks[i], [&](AmbrelTask& t) { t.deletedAt = there; });
        });

        const auto identifier = [&](int i) { return AmbrelReminderPlanner::identifier(tasks[i].id); };
        const auto fires = [&](int i) { return firesAt(*f.center, tasks[i]); };
        // A merge is taken in once the file's change is seen: on a busy
        // machine, past QTRY's five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(f.store->deletedTasks().size() == 1 + alsoDeleted && fires(5).isValid() &&
                                     fires(1) == *reminding(now.addDays(9)).remindAt && !fires(0).isValid() &&
                                     !fires(2).isValid(),
                                 30000);
        QCOMPARE(fires(5), *reminding(now.addDays(2)).remindAt);
        const auto [held, planned] = f.heldAndPlanned(now);
        QCOMPARE(held, planned);
        // Five were held. The tick and the deletion take away two, the reminder given to tasks[5]
        // adds one, and the moved one stays: 4.
        QCOMPARE(held.size(), 4);
        QTRY_COMPARE(f.store->scheduledReminderCount(), 4);
        if (alsoDeleted == 0) {
            QCOMPARE(f.center->pendingListings, listings);
            // The two adds are the moved reminder and the new one.
            QCOMPARE(f.center->addCalls, adds + 2);
            QStringList withdrawn;
            // The withdrawals may come in one call or in several, so they are joined from the
            // baseline on and compared as a sorted whole.
            for (qsizetype i = removals; i < f.center->pendingRemovals.size(); ++i)
                withdrawn += f.center->pendingRemovals.at(i);
            withdrawn.sort();
            QStringList expected{identifier(0), identifier(2)};
            expected.sort();
            QCOMPARE(withdrawn, expected);
        }
    }

    // The data file edited by another program that keeps no history (a
    // text editor, a script), over todos this run changed: the edit is taken
    // whole, nothing is named as lost, and its reminders follow it.
    void aReminderSetByHandRemindsHere() {
        StoreFixture f(now);
        f.center->status = NotificationAuthorizationStatus::authorized;
        QList<AmbrelTask> tasks = remindedTodos(f, 2);
        for (const AmbrelTask& task : std::as_const(tasks))
            f.put(task);
        fileEveryReminder(f);
        // The store's own writes must be over before the file is read, or one of them could land
        // after the edit and replace it.
        QVERIFY(writesEnded(*f.store));
        const QDateTime due = now.addSecs(3600 * 2);
        {
            QFile file(f.dataFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonObject data = QJsonDocument::fromJson(file.readAll()).object();
            QVERIFY(data.contains(QStringLiteral("revisions")));
            QJsonArray todos = data.value(QStringLiteral("tasks")).toArray();
            for (qsizetype i = 0; i < todos.size(); ++i) {
                QJsonObject t = todos.at(i).toObject();
                // The file spells ids in upper case without braces, while QUuid gives lower case.
                if (t.value(QStringLiteral("id")).toString() == tasks[2].id.toString(QUuid::WithoutBraces).toUpper()) {
                    // A reminder added where there was none, as a person would.
                    t.insert(QStringLiteral("title"), QStringLiteral("set by hand"));
                    t.insert(QStringLiteral("schedule"),
                             QJsonObject{{QStringLiteral("dueAt"), due.addSecs(600).toString(Qt::ISODate)},
                                         {QStringLiteral("precision"), QStringLiteral("exact")},
                                         {QStringLiteral("relation"), QStringLiteral("at")},
                                         {QStringLiteral("remindAt"), due.toString(Qt::ISODate)}});
                    todos[i] = t;
                }
            }
            data.insert(QStringLiteral("tasks"), todos);
            const QString edited = f.dataFile() + QStringLiteral(".edited");
            QFile out(edited);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QJsonDocument(data).toJson(QJsonDocument::Compact));
            out.close();
            // The edited copy replaces the data file in one step, so a reader finds the old
            // content or the new and never a half-written file. QFile::rename would refuse, since
            // the target exists.
            QVERIFY(std::rename(QFile::encodeName(edited).constData(), QFile::encodeName(f.dataFile()).constData()) == 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(firesAt(*f.center, tasks[2]) == due, 30000);
        const auto edited = std::find_if(f.store->tasks().cbegin(), f.store->tasks().cend(),
                                         [&](const AmbrelTask& t) { return t.id == tasks[2].id; });
        QVERIFY(edited != f.store->tasks().cend());
        QCOMPARE(edited->title, QStringLiteral("set by hand"));
        // Taking in the edit may lead the store to write again. The notice is checked only after
        // that, so one raised by such a write would be seen.
        QVERIFY(writesEnded(*f.store));
        QCOMPARE(f.store->dataFolderNotice(), std::nullopt);
        QCOMPARE(firesAt(*f.center, tasks[0]), *tasks[0].schedule.remindAt);
    }

    void notAllowedMeansNoReminders() {
        StoreFixture f(now);
        f.center->status = NotificationAuthorizationStatus::authorized;
        AmbrelTask task = f.task(QStringLiteral("call"));
        task.schedule = reminding(now.addDays(1));
        f.put(task);
        bool done = false;
        f.store->refreshSystemReminderStatus([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(f.store->scheduledReminderCount(), 1);

        f.center->status = NotificationAuthorizationStatus::denied;
        // Reset, or the wait below would pass at once on the first run's result.
        done = false;
        f.store->refreshSystemReminderStatus([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(f.store->scheduledReminderCount(), 0);
        QCOMPARE(f.store->reminderPermissionLabel(), QStringLiteral("提醒未开启"));
    }

    void openNotificationSettings_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("expected");
        // Both programs are present in this row, so it also fixes which is preferred.
        QTest::newRow("GNOME") << QStringList{"gnome-control-center", "systemsettings"}
                               << "gnome-control-center notifications";
        QTest::newRow("KDE") << QStringList{"systemsettings"} << "systemsettings kcm_notifications";
        QTest::newRow("neither") << QStringList{} << QString();
    }

    void openNotificationSettings() {
        QFETCH(QStringList, installed);
        QFETCH(QString, expected);
        QTemporaryDir bin;
        const QString log = bin.filePath(QStringLiteral("log"));
        for (const QString& name : installed) {
            QFile script(bin.filePath(name));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\necho \"${0##*/} $*\" >> '%1'\n").arg(log).toUtf8());
            script.close();
            // Without the execute permission a search of PATH would pass the script over.
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // A relative PATH entry is never searched, even when it holds a match.
        QTemporaryDir cwd;
        QVERIFY(QDir(cwd.path()).mkdir(QStringLiteral("rel")));
        QFile::copy(bin.filePath(QStringLiteral("systemsettings")), cwd.filePath(QStringLiteral("rel/systemsettings")));
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", "rel:" + QFile::encodeName(bin.path()));

        StoreFixture f(now, {QStringLiteral("ambrel")}, AmbrelLaunchMode::syntheticEmpty);
        f.store->openSystemNotificationSettings();

        // PATH and the working folder belong to the whole process. They are put back before the
        // checks, which may return early, so that later tests do not inherit them.
        qputenv("PATH", oldPath);
        QDir::setCurrent(oldCwd);
        if (expected.isEmpty()) {
            // Nothing signals that no program was started, so this allows a fixed time in which a
            // log could still appear.
            QTest::qWait(200);
            QVERIFY(!QFile::exists(log));
            return;
        }
        // The shell creates the log when it opens the redirection, before echo writes to it.
        // Waiting for the file alone could read it empty.
        QTRY_VERIFY(QFile::exists(log) && !fileBytes(log).isEmpty());
        QCOMPARE(QString::fromUtf8(fileBytes(log)).trimmed(), expected);
    }
};

// Runs the slots under a QCoreApplication: the event loop that the waits depend on is there, and
// no display is needed.
QTEST_GUILESS_MAIN(tst_AmbrelStoreReminders)
#include "tst_AmbrelStoreReminders.moc"
