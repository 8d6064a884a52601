/*
 * Exercises the store's task commands from the outside: each test builds a StoreFixture at a fixed
 * time, puts tasks in, calls a command and compares the repository, the queued operations, the
 * messages and the requested reconciliation with what is expected. Table tests take their rows
 * from the _data function of the same name and go through run(), which turns a command word into a
 * store call. Further tests cover writes that fail late, writes refused at once, edits, and the
 * daily repeat, whose days are counted in Shanghai whatever the machine's zone is.
 */
#include "StoreFixture.h"
#include "support/EnumText.h"
#include "support/ZonedCalendar.h"

#include <ctime>

namespace {

const QDateTime now = utc("2026-09-15T01:00:00Z"); // 09:00 in Shanghai
const QString notFound = QStringLiteral("找不到这条待办。");

// Builds an exact schedule due at one moment with a reminder at another. Both are absolute times,
// so callers work out the lead themselves, for example due.addSecs(-600) for ten minutes before.
TaskSchedule reminding(const QDateTime& due, const QDateTime& remind) {
    return TaskSchedule(TimePrecision::exact, TimeRelation::at, due, std::nullopt, std::nullopt, remind);
}

// Sets the machine's zone for one test; the store must not depend on it.
class MachineZone {
public:
    // Saves the old TZ before overwriting it. The C library caches the zone, so tzset() has to
    // follow each change of the variable or local-time conversions could keep using the previous
    // zone.
    explicit MachineZone(const QByteArray& zone) : m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    // Runs at scope exit, also when a failing QCOMPARE returns early from the test, so the zone
    // doesn't leak into later tests of the same process.
    ~MachineZone() {
        qputenv("TZ", m_old);
        ::tzset();
    }

private:
    QByteArray m_old;
};

} // namespace

class tst_AmbrelStoreTaskCommands : public QObject {
    Q_OBJECT

    static void run(AmbrelStore& store, const QString& command, const QUuid& id) {
        // The words must match the command column of the tables exactly. QFAIL records the failure
        // and returns from this helper alone, so the calling test still carries on with its own
        // checks.
        if (command == QLatin1String("complete"))
            store.completeTask(id);
        else if (command == QLatin1String("undoComplete"))
            store.undoCompleteTask(id);
        else if (command == QLatin1String("cancel"))
            store.cancelTask(id);
        else if (command == QLatin1String("undoCancel"))
            store.undoCancelTask(id);
        else if (command == QLatin1String("delete"))
            store.softDeleteTask(id);
        else if (command == QLatin1String("restore"))
            store.restoreDeletedTask(id);
        else
            QFAIL("unknown command");
    }

    // A daily task due today at 18:30 Shanghai, reminded 15 minutes before.
    static AmbrelTask dailyTask(StoreFixture& f, const QDate& day) {
        // With day 2026-09-15 the occurrence is Shanghai's midnight, 2026-09-14T16:00Z, the due
        // time 10:30Z and the reminder 10:15Z on the 15th. The series ID is new on each call, so
        // two tasks made here belong to different series until one ID is copied to the other. The
        // task is returned without being stored.
        const ZonedCalendar shanghai = ZonedCalendar::shanghai();
        AmbrelTask task = f.task(QStringLiteral("stretch"));
        task.recurrenceRule = QStringLiteral("daily");
        task.recurrenceTime = QStringLiteral("18:30:00");
        task.recurrenceSeriesID = Ids::newId();
        task.recurrenceOccurrenceOn = shanghai.startOfDay(day);
        const QDateTime due = shanghai.at(day, 18, 30);
        task.schedule = reminding(due, due.addSecs(-15 * 60));
        return task;
    }

    // Keeps the order of tasks(), which callers rely on when they take first() as the completed
    // occurrence and last() as the new one. Tasks in the trash come from deletedTasks() and are
    // not looked at.
    static QList<AmbrelTask> series(AmbrelStore& store, const QUuid& seriesID) {
        QList<AmbrelTask> out;
        for (const AmbrelTask& task : store.tasks())
            if (task.recurrenceSeriesID == seriesID)
                out.append(task);
        return out;
    }

private slots:
    // Values are streamed in the order of the columns and must have their exact types. The first
    // four columns set up the task and choose the command, the rest say what must be found
    // afterwards.
    void commands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<TaskStatus>("status");
        QTest::addColumn<bool>("inTrash");
        QTest::addColumn<bool>("hasReminder");
        QTest::addColumn<TaskStatus>("statusAfter");
        QTest::addColumn<bool>("inTrashAfter");
        QTest::addColumn<QString>("action"); // empty: nothing written
        QTest::addColumn<QString>("message");
        QTest::addColumn<Reconcile>("reconcile");

        const auto P = TaskStatus::pending, C = TaskStatus::completed, X = TaskStatus::cancelled;
        // A null string, used both for no operation and for no message. It compares equal to the
        // empty string that commands() substitutes when the store has no error.
        const QString none;
        QTest::newRow("complete pending") << "complete" << P << false << false << C << false << "complete" << none << Reconcile::plain;
        QTest::newRow("complete completed: no write, still reconciles") << "complete" << C << false << false << C << false << none << none << Reconcile::plain;
        // A task in the trash counts as not found for completing, yet reconciliation is still
        // requested. The same refusal for delete, further down, requests none.
        QTest::newRow("complete trashed") << "complete" << P << true << false << P << true << none << notFound << Reconcile::plain;
        QTest::newRow("undo complete") << "undoComplete" << C << false << false << P << false << "undo_complete" << none << Reconcile::plain;
        QTest::newRow("undo complete of pending") << "undoComplete" << P << false << false << P << false << none << none << Reconcile::plain;
        QTest::newRow("cancel pending") << "cancel" << P << false << true << X << false << "cancel" << none << Reconcile::plain;
        QTest::newRow("cancel completed") << "cancel" << C << false << false << C << false << none << none << Reconcile::plain;
        // Permission matters when a task with a reminder becomes pending again. The next row has
        // no reminder and expects a plain reconciliation, so the pair shows that the reminder
        // decides.
        QTest::newRow("undo cancel with reminder") << "undoCancel" << X << false << true << P << false << "undo_cancel" << none << Reconcile::withPermission;
        QTest::newRow("undo cancel without reminder") << "undoCancel" << X << false << false << P << false << "undo_cancel" << none << Reconcile::plain;
        QTest::newRow("undo cancel of pending") << "undoCancel" << P << false << false << P << false << none << none << Reconcile::plain;
        QTest::newRow("delete") << "delete" << P << false << true << P << true << "delete" << none << Reconcile::plain;
        QTest::newRow("delete trashed") << "delete" << P << true << false << P << true << none << notFound << Reconcile::none;
        QTest::newRow("restore pending with reminder") << "restore" << P << true << true << P << false << "restore" << none << Reconcile::withPermission;
        // The reminder is still on the task, but a completed task has nothing to remind of, so the
        // expected reconciliation is plain, unlike in the pending row above.
        QTest::newRow("restore completed keeps it completed") << "restore" << C << true << true << C << false << "restore" << none << Reconcile::plain;
        QTest::newRow("restore live task: silence") << "restore" << P << false << false << P << false << none << none << Reconcile::none;
    }

    void commands() {
        QFETCH(QString, command);
        QFETCH(TaskStatus, status);
        QFETCH(bool, inTrash);
        QFETCH(bool, hasReminder);
        QFETCH(TaskStatus, statusAfter);
        QFETCH(bool, inTrashAfter);
        QFETCH(QString, action);
        QFETCH(QString, message);
        QFETCH(Reconcile, reconcile);

        StoreFixture f(now);
        AmbrelTask task = f.task(QStringLiteral("write report"), status);
        // The due time is a day ahead and the reminder ten minutes before it, so both lie in the
        // future of the fixture's clock.
        if (hasReminder)
            task.schedule = reminding(now.addDays(1), now.addDays(1).addSecs(-600));
        if (inTrash)
            task.deletedAt = now.addSecs(-60);
        f.put(task);
        // Snapshots are taken after the put, so the later comparisons measure the command alone.
        // The argument true brings in trashed tasks too; without them first() would have nothing
        // to return in the trash rows.
        const AmbrelTask before = f.repository().fetchTasks(true).first();
        const qsizetype operationsBefore = f.operations().size();

        run(*f.store, command, task.id);

        const AmbrelTask after = f.repository().fetchTasks(true).first();
        QCOMPARE(after.status, statusAfter);
        QCOMPARE(after.deletedAt.has_value(), inTrashAfter);
        QCOMPARE(f.store->errorMessage().value_or(QString()), message);
        // An empty action means the command must leave the whole task as it was, version and
        // update time included, and queue nothing.
        if (action.isEmpty()) {
            QCOMPARE(after, before);
            QCOMPARE(f.operations().size(), operationsBefore);
        } else {
            // One command makes one step: a task at version 1 goes to 2, and a single operation is
            // queued whose base is 1, the version the change was made on. Status commands carry no
            // patch, since the action alone says what changed.
            QCOMPARE(after.version, before.version + 1);
            QCOMPARE(after.updatedAt, now);
            QCOMPARE(f.operations().size(), operationsBefore + 1);
            const PendingOperation op = f.operations().last();
            QCOMPARE(textValue(op.action), action);
            QCOMPARE(op.entityID, task.id);
            QCOMPARE(op.baseVersion, std::optional<qint64>(before.version));
            QVERIFY(!op.taskUpdatePatch);
            QCOMPARE(op.state, OperationState::pending);
        }
        // Limited to rows that really complete the task. Completing a completed one is covered by
        // the equality with the earlier snapshot.
        if (statusAfter == TaskStatus::completed && status != TaskStatus::completed)
            QCOMPARE(after.completedAt, std::optional(now));
        if (statusAfter != TaskStatus::completed)
            QVERIFY(!after.completedAt);
        // The store shows what the repository holds.
        const QList<AmbrelTask>& shown = inTrashAfter ? f.store->deletedTasks() : f.store->tasks();
        // The fixture holds a single task, so it must be alone in the list that matches its final
        // place.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first(), after);
        QCOMPARE(f.takeReconciliation(), reconcile);
    }

    // Each command on a task of the status and place it acts on.
    void failedWriteTables() {
        // Shared by the two failure tests, so both see the same rows. Each starting state lets its
        // command make a real change; a command with nothing to do would write nothing and so
        // could not fail.
        QTest::addColumn<QString>("command");
        QTest::addColumn<TaskStatus>("status");
        QTest::addColumn<bool>("inTrash");
        QTest::newRow("complete") << "complete" << TaskStatus::pending << false;
        QTest::newRow("undo complete") << "undoComplete" << TaskStatus::completed << false;
        QTest::newRow("cancel") << "cancel" << TaskStatus::pending << false;
        QTest::newRow("undo cancel") << "undoCancel" << TaskStatus::cancelled << false;
        QTest::newRow("delete") << "delete" << TaskStatus::pending << false;
        QTest::newRow("restore") << "restore" << TaskStatus::pending << true;
    }
    void failedWriteKeepsEverything_data() { failedWriteTables(); }

    // The row's task, stored: its id.
    QUuid putRowsTask(StoreFixture& f) {
        // QFETCH reads the row that is running, so it works in this helper as well; the names must
        // match the columns of failedWriteTables().
        QFETCH(TaskStatus, status);
        QFETCH(bool, inTrash);
        AmbrelTask task = f.task(QStringLiteral("write report"), status);
        if (inTrash)
            task.deletedAt = now.addSecs(-60);
        f.put(task);
        return task.id;
    }

    // The change shows at once; its write fails on its own thread and says
    // so, and the change stays, to be written by the next write that can:
    // here the one made at quit once the folder takes saves again.
    void failedWriteKeepsEverything() {
        QFETCH(QString, command);
        StoreFixture f(now);
        const QUuid id = putRowsTask(f);
        // The write of the setup has to be over before writes are made to fail, so that the
        // failure seen later belongs to the command.
        QVERIFY(writesEnded(*f.store));
        const AmbrelTask before = f.repository().fetchTasks(true).first();
        const qsizetype operationsBefore = f.operations().size();
        // Drops the reconciliation left by the setup; the check further down must see one caused
        // by the command.
        f.takeReconciliation();
        f.failWrites();

        run(*f.store, command, id);

        const AmbrelTask changed = f.repository().fetchTasks(true).first();
        QVERIFY(changed != before);
        QCOMPARE(f.operations().size(), operationsBefore + 1);
        // Delete is the one command here that ends with the task in the trash. Restore starts
        // there and must have cleared the mark.
        QCOMPARE(changed.deletedAt.has_value(), command == QLatin1String("delete"));
        // Must come before the waiting check below: the command returns without an error, and the
        // message appears once the write has failed. QTRY_VERIFY keeps the event loop running
        // meanwhile, so the result can reach the store.
        QVERIFY(!f.store->errorMessage());
        QTRY_VERIFY(f.store->errorMessage().value_or(QString()).startsWith(QStringLiteral("保存失败：")));
        QVERIFY(f.store->dataFolderNotice());
        QVERIFY(f.store->savePending());
        // Checked again after the failure was reported, to show that the report did not roll the
        // change back.
        QCOMPARE(f.repository().fetchTasks(true), QList<AmbrelTask>{changed});
        // Reminders follow the change, which stands.
        QVERIFY(f.takeReconciliation() != Reconcile::none);

        f.restoreWrites();
        FileAmbrelRepository file = f.fileAfterQuit();
        // Reads what reached the disk rather than the store's memory. The count also shows that
        // the operation was saved once, although its first write had failed.
        QCOMPARE(file.fetchTasks(true), QList<AmbrelTask>{changed});
        QCOMPARE(file.fetchOperations().size(), operationsBefore + 1);
    }

    // Once the folder is known not to take saves, a change is refused at
    // once: taken back whole and said in the folder's notice.
    void refusedChangeIsTakenBack_data() { failedWriteTables(); }
    void refusedChangeIsTakenBack() {
        QFETCH(QString, command);
        QFETCH(bool, inTrash);
        StoreFixture f(now);
        const QUuid id = putRowsTask(f);
        f.refuseWrites();
        // Taken once the folder already refuses, so whatever refuseWrites() does itself is part of
        // the starting state. The message and the reconciliation are cleared next for the same
        // reason.
        const AmbrelTask before = f.repository().fetchTasks(true).first();
        const qsizetype operationsBefore = f.operations().size();
        f.store->setErrorMessage(std::nullopt);
        f.takeReconciliation();

        run(*f.store, command, id);

        QCOMPARE(f.repository().fetchTasks(true), QList<AmbrelTask>{before});
        QCOMPARE(f.operations().size(), operationsBefore);
        // The store's own lists must be back too, not just the repository: the task is looked for
        // in the place where it started.
        QCOMPARE(inTrash ? f.store->deletedTasks().first() : f.store->tasks().first(), before);
        // Said by the lasting notice, not by a message per change.
        QVERIFY(f.store->dataFolderNotice().value_or(QString()).startsWith(QStringLiteral("刚才的更改没有保存")));
        QVERIFY(!f.store->errorMessage());
        // Delete and restore reconcile only after a write that succeeded.
        const bool always = command != QLatin1String("delete") && command != QLatin1String("restore");
        // For the four status commands some reconciliation must be requested even though the
        // change was refused; for delete and restore there must be none.
        QCOMPARE(f.takeReconciliation() != Reconcile::none, always);
    }

    void editStoresTrimmedValuesAndThePatchAsGiven() {
        StoreFixture f(now);
        AmbrelProject project = f.project(QStringLiteral("house"));
        AmbrelTask task = f.task(QStringLiteral("old"));
        task.note = QStringLiteral("old note");
        f.put(project, task);

        TaskUpdatePatch patch;
        patch.title = QStringLiteral("  paint the fence \n");
        patch.note = QStringLiteral("   ");
        patch.priority = TaskPriority::high;
        patch.projectID = project.id;
        patch.schedule = reminding(now.addDays(2), now.addDays(2).addSecs(-300));
        f.store->editTask(task.id, patch);

        const AmbrelTask after = f.store->tasks().first();
        // The surrounding spaces and line break are cut from the title, and a note of nothing but
        // spaces becomes no note at all.
        QCOMPARE(after.title, QStringLiteral("paint the fence"));
        QVERIFY(!after.note);
        QCOMPARE(after.priority, TaskPriority::high);
        QCOMPARE(after.projectID, std::optional(project.id));
        QCOMPARE(after.schedule, patch.schedule);
        QCOMPARE(after.version, 2);
        const PendingOperation op = f.operations().last();
        QCOMPARE(op.action, OperationAction::update);
        // The queued patch is compared with the one passed in, so it still holds the untrimmed
        // title and the blank note, while the stored task has the cleaned values.
        QCOMPARE(op.taskUpdatePatch, std::optional(patch));
        QCOMPARE(f.takeReconciliation(), Reconcile::withPermission);

        // The same values again still make a new version.
        f.clock->advance(1000);
        // The clock has moved 1000 ms, so the new update time can be told from the first edit's.
        // Version 2 becomes 3 and a second operation is queued.
        f.store->editTask(task.id, patch);
        QCOMPARE(f.store->tasks().first().version, 3);
        QCOMPARE(f.store->tasks().first().updatedAt, now.addMSecs(1000));
        QCOMPARE(f.operations().size(), 2);
    }

    void editWithBlankTitleIsRefused() {
        StoreFixture f(now);
        const AmbrelTask task = f.task(QStringLiteral("keep me"));
        f.put(task);
        TaskUpdatePatch patch;
        // Nothing is left of this title after trimming, and that refuses the whole patch: the
        // version stays 1 and no operation is queued.
        patch.title = QStringLiteral(" \t ");
        patch.schedule = reminding(now.addDays(1), now.addDays(1).addSecs(-60));

        f.store->editTask(task.id, patch);

        QVERIFY(f.store->errorMessage()->startsWith(QStringLiteral("保存待办失败：")));
        QCOMPARE(f.store->tasks().first().title, QStringLiteral("keep me"));
        QCOMPARE(f.store->tasks().first().version, 1);
        QVERIFY(f.operations().isEmpty());
        // The patch's reminder asks for permission even though nothing was saved.
        QCOMPARE(f.takeReconciliation(), Reconcile::withPermission);
    }

    void unknownTask() {
        StoreFixture f(now);
        TaskUpdatePatch patch;
        patch.title = QStringLiteral("x");
        f.store->editTask(Ids::newId(), patch);
        QCOMPARE(f.store->errorMessage(), std::optional(notFound));
        // Cleared so that the second check can't pass on the message left by the edit.
        f.store->setErrorMessage(std::nullopt);
        f.store->softDeleteTask(Ids::newId());
        QCOMPARE(f.store->errorMessage(), std::optional(notFound));
        QVERIFY(f.operations().isEmpty());
    }

    void dailyRepeat_data() {
        QTest::addColumn<QByteArray>("machineZone");
        QTest::addColumn<int>("daysOverdue");
        QTest::addColumn<QDate>("nextDay");
        const QDate today(2026, 11, 1), tomorrow(2026, 11, 2);
        QTest::newRow("today's occurrence: tomorrow's") << QByteArray("UTC") << 0 << tomorrow;
        // Five days overdue means the occurrence of 27 October. Completing it must give 1
        // November, not 28 October, the day after the one completed.
        QTest::newRow("overdue occurrence: today's, never a past day") << QByteArray("UTC") << 5 << today;
        // At the test's 01:00 UTC it is still 31 October, 21:00, in New York. Taking the day from
        // the machine's zone would therefore be a day off.
        QTest::newRow("machine in a DST zone") << QByteArray("America/New_York") << 0 << tomorrow;
        QTest::newRow("machine ahead of Shanghai") << QByteArray("Pacific/Kiritimati") << 0 << tomorrow;
    }

    void dailyRepeat() {
        QFETCH(QByteArray, machineZone);
        QFETCH(int, daysOverdue);
        QFETCH(QDate, nextDay);
        // Set before the fixture is built and, being declared first, restored after the fixture is
        // destroyed, so the store spends its whole life in this zone.
        const MachineZone zone(machineZone);
        // 2026-11-01 is a DST change in New York.
        const QDateTime at = utc("2026-11-01T01:00:00Z");
        StoreFixture f(at);
        const ZonedCalendar shanghai = ZonedCalendar::shanghai();
        const QDate today(2026, 11, 1);
        AmbrelProject project = f.project(QStringLiteral("health"));
        AmbrelTask task = dailyTask(f, today.addDays(-daysOverdue));
        task.projectID = project.id;
        task.priority = TaskPriority::high;
        task.note = QStringLiteral("ten minutes");
        f.put(project, task);

        f.store->completeTask(task.id);

        QVERIFY(!f.store->errorMessage());
        const QList<AmbrelTask> tasks = series(*f.store, *task.recurrenceSeriesID);
        QCOMPARE(tasks.size(), 2);
        QCOMPARE(tasks.first().status, TaskStatus::completed);
        const AmbrelTask next = tasks.last();
        QVERIFY(next.id != task.id);
        // Shanghai's day starts at 16:00 UTC the day before; 18:30 there is 10:30 UTC.
        QCOMPARE(next.recurrenceOccurrenceOn, std::optional(shanghai.startOfDay(nextDay)));
        // The same moment written out in UTC by hand, so that a mistake in ZonedCalendar can't
        // hide by appearing on both sides. For 2 November it is 1 November at 16:00.
        QCOMPARE(next.recurrenceOccurrenceOn, std::optional(QDateTime(nextDay.addDays(-1), QTime(16, 0), Qt::UTC)));
        QCOMPARE(next.schedule.dueAt, std::optional(QDateTime(nextDay, QTime(10, 30), Qt::UTC)));
        QCOMPARE(next.schedule.remindAt, std::optional(QDateTime(nextDay, QTime(10, 15), Qt::UTC)));
        QCOMPARE(next.status, TaskStatus::pending);
        // The next occurrence is a task of its own: it starts at version 1, pending and without a
        // completion time, and takes its content from the completed one.
        QCOMPARE(next.version, 1);
        QVERIFY(!next.completedAt);
        QCOMPARE(next.title, task.title);
        QCOMPARE(next.note, task.note);
        QCOMPARE(next.priority, task.priority);
        QCOMPARE(next.projectID, task.projectID);
        QCOMPARE(next.stageID, task.stageID);
        QCOMPARE(next.ownerID, task.ownerID);
        QCOMPARE(next.source, task.source);
        QCOMPARE(next.recurrenceTime, task.recurrenceTime);

        const QList<PendingOperation> ops = f.operations();
        // The order matters: the completion is queued first, then the creation. The creation has
        // no base version because there was no earlier state of that task to change.
        QCOMPARE(ops.size(), 2);
        QCOMPARE(ops.at(0).action, OperationAction::complete);
        QCOMPARE(ops.at(1).action, OperationAction::create);
        QCOMPARE(ops.at(1).entityID, next.id);
        QVERIFY(!ops.at(1).baseVersion);
    }

    // Completes, undoes and completes again. The second completion must not add another task for
    // 16 September, and the three changes take the first task from version 1 to 4.
    void dailyRepeatNeverDuplicatesADay() {
        StoreFixture f(now);
        const AmbrelTask task = dailyTask(f, QDate(2026, 9, 15));
        f.put(task);

        f.store->completeTask(task.id);
        f.store->undoCompleteTask(task.id);
        f.store->completeTask(task.id);

        QVERIFY(!f.store->errorMessage());
        const QList<AmbrelTask> tasks = series(*f.store, *task.recurrenceSeriesID);
        QCOMPARE(tasks.size(), 2);
        QCOMPARE(tasks.first().status, TaskStatus::completed);
        QCOMPARE(tasks.first().version, 4);
    }

    // Yesterday's occurrence completed just after midnight brings today's, at
    // the repeat's time; completed again once today has one, tomorrow's. A
    // day never gets two.
    void dailyRepeatAfterMidnightCatchesUpToday() {
        const ZonedCalendar shanghai = ZonedCalendar::shanghai();
        const QDate monday(2026, 12, 14), tuesday(2026, 12, 15), wednesday(2026, 12, 16);
        // Two minutes past Tuesday's midnight in Shanghai is still Monday, 16:02, in UTC, so a day
        // taken from UTC would be wrong here.
        StoreFixture f(shanghai.at(tuesday, 0, 2));
        const AmbrelTask monday1 = dailyTask(f, monday);
        AmbrelTask monday2 = dailyTask(f, monday);
        // Puts both Monday tasks in one series; dailyTask() gave each its own.
        monday2.recurrenceSeriesID = monday1.recurrenceSeriesID;
        f.put(monday1, monday2);
        // Sorted local days, with duplicates kept, so a day that got two occurrences would show up
        // and the order of tasks() has no influence.
        const auto days = [&] {
            QList<QDate> out;
            for (const AmbrelTask& task : series(*f.store, *monday1.recurrenceSeriesID))
                out.append(shanghai.localDate(*task.recurrenceOccurrenceOn));
            std::sort(out.begin(), out.end());
            return out;
        };

        f.store->completeTask(monday1.id);
        QVERIFY(!f.store->errorMessage());
        QCOMPARE(days(), (QList<QDate>{monday, monday, tuesday}));
        // Returns a copy, which stays valid while the completions below change the store's list.
        const std::optional<AmbrelTask> today = [&]() -> std::optional<AmbrelTask> {
            for (const AmbrelTask& task : series(*f.store, *monday1.recurrenceSeriesID))
                if (shanghai.localDate(*task.recurrenceOccurrenceOn) == tuesday)
                    return task;
            return std::nullopt;
        }();
        QVERIFY(today);
        QCOMPARE(today->schedule.dueAt, std::optional(shanghai.at(tuesday, 18, 30)));
        QCOMPARE(today->schedule.remindAt, std::optional(shanghai.at(tuesday, 18, 15)));
        QVERIFY(f.store->todayTasks().contains(*today));

        // Tuesday is taken by now, so the second Monday task moves the series on to Wednesday.
        f.store->completeTask(monday2.id);
        QCOMPARE(days(), (QList<QDate>{monday, monday, tuesday, wednesday}));
        // Today's, completed, would bring tomorrow's: there is one already.
        f.store->completeTask(today->id);
        QCOMPARE(days(), (QList<QDate>{monday, monday, tuesday, wednesday}));
    }

    void dailyRepeatIsOneWrite() {
        // A refused write leaves neither the completion nor the next occurrence.
        StoreFixture f(now);
        const AmbrelTask task = dailyTask(f, QDate(2026, 9, 15));
        f.put(task);
        f.refuseWrites();

        f.store->completeTask(task.id);

        QVERIFY(f.store->dataFolderNotice().value_or(QString()).startsWith(QStringLiteral("刚才的更改没有保存")));
        // The repository must hold exactly the original task, still pending, with no second
        // occurrence beside it.
        QCOMPARE(f.repository().fetchTasks(true), QList<AmbrelTask>{task});
        QVERIFY(f.operations().isEmpty());
    }

    void otherRepeatsAndPlainTasksMakeNoOccurrence_data() {
        QTest::addColumn<std::optional<QString>>("rule");
        QTest::newRow("plain") << std::optional<QString>();
        QTest::newRow("weekly") << std::optional(QStringLiteral("weekly"));
    }

    void otherRepeatsAndPlainTasksMakeNoOccurrence() {
        QFETCH(std::optional<QString>, rule);
        StoreFixture f(now);
        AmbrelTask task = dailyTask(f, QDate(2026, 9, 15));
        // Replaces the rule alone and leaves the time, series and occurrence day in place, so it
        // is the rule that decides whether a next occurrence is made.
        task.recurrenceRule = rule;
        f.put(task);
        f.store->completeTask(task.id);
        QCOMPARE(f.store->tasks().size(), 1);
        // The one operation is the completion itself; a new occurrence would have queued a second.
        QCOMPARE(f.operations().size(), 1);
    }
};

// Runs with a QCoreApplication, which gives the waiting checks an event loop without needing a
// display. The moc output is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(tst_AmbrelStoreTaskCommands)
#include "tst_AmbrelStoreTaskCommands.moc"
