#include "AgentStoreTestSupport.h"
#include "HeldWrites.h"
#include "language/Localization.h"
#include "support/Ids.h"
#include "support/ZonedCalendar.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <cstdio>

namespace {

AgentProgressReport report(const QString& key, AgentWorkStatus status, std::optional<QUuid> taskID,
                           QDateTime reportedAt = QDateTime::currentDateTimeUtc()) {
    return AgentProgressReport(key, QStringLiteral("codex"), taskID, status, 50, QStringLiteral("summary"),
                               std::nullopt, reportedAt);
}

enum class Target { none, pending, completed, deleted, unknown };

QStringList keys(const QList<AgentProgressRecord>& records) {
    QStringList out;
    for (const AgentProgressRecord& record : records)
        out.append(record.reportKey);
    return out;
}

// Another program puts in place a copy of the data file with one more todo,
// "From elsewhere", as a sync tool does: written aside, then renamed over.
bool anotherProgramAddsATodo(AgentStoreFixture& fixture) {
    const QString other = fixture.home.filePath(QStringLiteral("other.json"));
    if (!QFile::copy(fixture.dataFile(), other))
        return false;
    {
        FileAmbrelRepository elsewhere(other);
        AmbrelTask added = elsewhere.fetchTasks().first();
        added.id = QUuid::createUuid();
        added.title = QStringLiteral("From elsewhere");
        elsewhere.upsert(added);
    }
    return ::rename(QFile::encodeName(other).constData(),
                    QFile::encodeName(fixture.dataFile()).constData()) == 0;
}

// Reports r-0 … r-<count - 1>, one file each, for the store's first scan.
bool putReportsInSyncFolder(const AgentStoreFixture& fixture, int count) {
    if (!QDir().mkpath(fixture.syncFolder()))
        return false;
    for (int i = 0; i < count; ++i)
        writeFile(fixture.syncFolder() + QStringLiteral("/r-%1.json").arg(i), reportJson(QStringLiteral("r-%1").arg(i)));
    return true;
}

// How a batch of `count` reports ended, with `between` (a row of the tests
// below) happening while it was on its way: written whole, or refused whole
// and said; the user's change and the other program's todo kept either way.
void checkBatchOutcome(AmbrelStore& store, const AgentStoreFixture& fixture, const FailingWriter& writer,
                       int count, const QString& between, int ownWrites) {
    QVERIFY(!AmbrelStoreTestAccess::repository(store).hasUnwrittenRecords());
    QCOMPARE(writer.writes, ownWrites);
    const FileAmbrelRepository reopened(fixture.dataFile());
    if (between == u"failed write") {
        QCOMPARE(store.errorMessage(),
                 std::optional<QString>(L(QStringLiteral("保存 Agent 进度记录失败：%@"), {QStringLiteral("disk full")})));
        QVERIFY(store.dataFolderNotice().has_value());
        QVERIFY(store.agentProgressRecords().isEmpty());
        QVERIFY(reopened.fetchAgentProgressRecords().isEmpty());
        return;
    }
    QVERIFY(!store.errorMessage().has_value());
    QVERIFY(!store.dataFileConflictCopy().has_value());
    QCOMPARE(store.agentProgressRecords().size(), count);
    QCOMPARE(keys(reopened.fetchAgentProgressRecords()), keys(store.agentProgressRecords()));
    QCOMPARE(reopened.fetchTasks().size(), store.tasks().size());
    if (between == u"user change") {
        QCOMPARE(store.tasks().first().status, TaskStatus::completed);
        QCOMPARE(reopened.fetchTasks().first().status, TaskStatus::completed);
    }
    if (between == u"other program") {
        QCOMPARE(store.tasks().last().title, QStringLiteral("From elsewhere"));
        QCOMPARE(reopened.fetchTasks().last().title, QStringLiteral("From elsewhere"));
    }
}

} // namespace

class tst_AmbrelStoreAgentIngestion : public QObject {
    Q_OBJECT

private slots:
    void appliesOneReport_data() {
        QTest::addColumn<Target>("target");
        QTest::addColumn<AgentWorkStatus>("status");
        QTest::addColumn<AgentProgressApplicationOutcome>("outcome");
        QTest::addColumn<bool>("completes");
        using O = AgentProgressApplicationOutcome;
        QTest::newRow("no task") << Target::none << AgentWorkStatus::done << O::appliedToTask << false;
        QTest::newRow("done on pending") << Target::pending << AgentWorkStatus::done << O::appliedToTask << true;
        QTest::newRow("in progress on pending")
            << Target::pending << AgentWorkStatus::inProgress << O::appliedToTask << false;
        QTest::newRow("blocked on pending") << Target::pending << AgentWorkStatus::blocked << O::appliedToTask << false;
        QTest::newRow("failed on pending") << Target::pending << AgentWorkStatus::failed << O::appliedToTask << false;
        QTest::newRow("done on completed") << Target::completed << AgentWorkStatus::done << O::appliedToTask << false;
        QTest::newRow("done on deleted") << Target::deleted << AgentWorkStatus::done << O::appliedToTask << false;
        QTest::newRow("unknown task") << Target::unknown << AgentWorkStatus::done << O::storedAsActivity << false;
    }

    void appliesOneReport() {
        QFETCH(Target, target);
        QFETCH(AgentWorkStatus, status);
        QFETCH(AgentProgressApplicationOutcome, outcome);
        QFETCH(bool, completes);

        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(*store);
        std::optional<QUuid> taskID;
        AmbrelTask task;
        if (target == Target::unknown)
            taskID = QUuid::createUuid();
        if (target == Target::pending || target == Target::completed || target == Target::deleted) {
            task = fixture.addTask(*store, QStringLiteral("Write the report"),
                                   target == Target::completed ? TaskStatus::completed : TaskStatus::pending);
            taskID = task.id;
            if (target == Target::deleted) {
                repository.softDeleteTask(task.id, QDateTime::currentDateTimeUtc());
                store->reload();
                task = repository.fetchTasks(true).first();
            }
        }
        const qsizetype operationsBefore = repository.fetchOperations().size();

        QSignalSpy reloaded(store.get(), &AmbrelStore::recordsChanged);
        store->ingestAgentProgressReports({report(QStringLiteral("r-1"), status, taskID)});
        // A slice that runs out of time (a busy machine) ends the batch in a
        // turn of its own: the signal comes with the batch's end.
        QTRY_VERIFY(reloaded.count() >= 1);

        const QList<AgentProgressRecord> records = repository.fetchAgentProgressRecords();
        QCOMPARE(records.size(), 1);
        QCOMPARE(store->agentProgressRecords(), records);
        // The outcome of the same report again: already stored.
        QCOMPARE(store->ingestAgentProgressReport(report(QStringLiteral("r-1"), status, taskID)),
                 AgentProgressApplicationOutcome::duplicate);
        QCOMPARE(store->ingestAgentProgressReport(report(QStringLiteral("r-2"), status, taskID)), outcome);

        if (target == Target::none || target == Target::unknown)
            return;
        const QList<AmbrelTask> all = repository.fetchTasks(true);
        const AmbrelTask stored =
            *std::find_if(all.cbegin(), all.cend(), [&](const AmbrelTask& t) { return t.id == task.id; });
        if (!completes) {
            QCOMPARE(stored, task);
            QCOMPARE(repository.fetchOperations().size(), operationsBefore);
            return;
        }
        QCOMPARE(stored.status, TaskStatus::completed);
        QCOMPARE(stored.completedAt, std::optional<QDateTime>(records.first().appliedAt));
        QCOMPARE(stored.updatedAt, records.first().appliedAt);
        QCOMPARE(stored.version, task.version + 1);
        const QList<PendingOperation> operations = repository.fetchOperations();
        QCOMPARE(operations.size(), operationsBefore + 1);
        QCOMPARE(operations.last().action, OperationAction::complete);
        QCOMPARE(operations.last().entityID, task.id);
        QCOMPARE(operations.last().baseVersion, std::optional<qint64>(task.version));
        // The batch reloaded: the store's lists show it.
        QCOMPARE(store->tasks().first().status, TaskStatus::completed);
    }

    // An agent finishing today's occurrence of a daily task leaves tomorrow's
    // in place, as completing it by hand does.
    void doneOnADailyTaskCreatesTheNextDay() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(*store);
        const ZonedCalendar shanghai = ZonedCalendar::shanghai();
        const QDate today = shanghai.localDate(QDateTime::currentDateTimeUtc());
        AmbrelTask task = fixture.addTask(*store, QStringLiteral("stretch"));
        task.recurrenceRule = QStringLiteral("daily");
        task.recurrenceTime = QStringLiteral("18:30:00");
        task.recurrenceSeriesID = Ids::newId();
        task.recurrenceOccurrenceOn = shanghai.startOfDay(today);
        repository.upsert(task);
        store->reload();
        AmbrelStoreTestAccess::sliceAtEveryCheck(*store);

        store->ingestAgentProgressReports({report(QStringLiteral("daily-1"), AgentWorkStatus::done, task.id)});

        // The completion is stored in a slice of its own: a later turn, as on
        // a busy machine.
        QList<AmbrelTask> series;
        const auto seriesNow = [&] {
            series.clear();
            for (const AmbrelTask& stored : repository.fetchTasks(false))
                if (stored.recurrenceSeriesID == task.recurrenceSeriesID)
                    series.append(stored);
            return series.size();
        };
        QTRY_COMPARE(seriesNow(), 2);
        QTRY_VERIFY(!repository.hasUnwrittenRecords());
        const auto next = std::find_if(series.cbegin(), series.cend(),
                                       [&](const AmbrelTask& t) { return t.id != task.id; });
        QCOMPARE(next->status, TaskStatus::pending);
        QCOMPARE(next->recurrenceOccurrenceOn, std::optional(shanghai.startOfDay(today.addDays(1))));
        QCOMPARE(repository.fetchOperations().last().action, OperationAction::create);
    }

    void duplicatesInABatchAndAcrossBatches() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        store->ingestAgentProgressReports({report(QStringLiteral("same"), AgentWorkStatus::inProgress, std::nullopt),
                                           report(QStringLiteral("same"), AgentWorkStatus::blocked, std::nullopt)});
        QCOMPARE(store->agentProgressRecords().size(), 1);
        QCOMPARE(store->agentProgressRecords().first().status, AgentWorkStatus::inProgress);

        // A batch of only known keys leaves file and lists alone. The file
        // is read once the first batch's write has landed.
        QVERIFY(writesEnded(*store));
        const QByteArray before = [&] {
            QFile file(fixture.dataFile());
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        QSignalSpy reloaded(store.get(), &AmbrelStore::recordsChanged);
        QSignalSpy records(store.get(), &AmbrelStore::agentProgressRecordsChanged);
        store->ingestAgentProgressReports({report(QStringLiteral("same"), AgentWorkStatus::done, std::nullopt)});
        store->ingestAgentProgressReports({});
        QCOMPARE(reloaded.count(), 0);
        QCOMPARE(records.count(), 0);
        QVERIFY(writesEnded(*store));
        QFile file(fixture.dataFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // The batch is one write: when it fails, neither the completion nor the
    // record stays, and the same report offered again is applied whole.
    void aFailedBatchWriteKeepsNothingAndTheReportCanComeAgain() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        const AmbrelTask task = fixture.addTask(*store, QStringLiteral("Ship it"));
        std::shared_ptr<FailingWriter> writer = fixture.controlWrites(*store);

        writer->failNext(0, 1);
        const AgentProgressReport done = report(QStringLiteral("k"), AgentWorkStatus::done, task.id);
        store->ingestAgentProgressReports({done, report(QStringLiteral("k2"), AgentWorkStatus::done, task.id)});
        QCOMPARE(writer->writes, 1);
        QCOMPARE(store->errorMessage(),
                 std::optional<QString>(L(QStringLiteral("保存 Agent 进度记录失败：%@"), {QStringLiteral("disk full")})));
        QCOMPARE(store->tasks().first().status, TaskStatus::pending);
        QVERIFY(store->agentProgressRecords().isEmpty());
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(*store);
        QVERIFY(!repository.containsAgentProgressReportKey(QStringLiteral("k")));

        store->ingestAgentProgressReports({done});
        QCOMPARE(writer->writes, 2);
        const FileAmbrelRepository reopened(fixture.dataFile());
        QVERIFY(reopened.containsAgentProgressReportKey(QStringLiteral("k")));
        QCOMPARE(reopened.fetchTasks().first().status, TaskStatus::completed);
        QCOMPARE(reopened.fetchTasks().first().version, task.version + 1);
    }

    // A large batch is stored between other events and written once; two
    // "done" reports for one task complete it once, and a task's reports
    // keep their order.
    void aLargeBatchIsAppliedInSlicesAndOneWrite() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        const AmbrelTask task = fixture.addTask(*store, QStringLiteral("Ship it"));
        std::shared_ptr<FailingWriter> writer = fixture.controlWrites(*store);
        AmbrelStoreTestAccess::sliceAtEveryCheck(*store);
        const qsizetype operationsBefore = AmbrelStoreTestAccess::repository(*store).fetchOperations().size();

        QList<AgentProgressReport> reports;
        reports.append(report(QStringLiteral("done-1"), AgentWorkStatus::done, task.id));
        reports.append(report(QStringLiteral("done-2"), AgentWorkStatus::done, task.id));
        for (int i = 0; i < 300; ++i)
            reports.append(report(QStringLiteral("r-%1").arg(i), AgentWorkStatus::inProgress, std::nullopt));
        reports.append(report(QStringLiteral("after"), AgentWorkStatus::blocked, task.id));
        store->ingestAgentProgressReports(reports);
        // Returned before the batch was stored; other events run meanwhile.
        QCOMPARE(writer->writes, 0);
        bool otherEventRan = false;
        QTimer::singleShot(0, [&] { otherEventRan = writer->writes == 0; });
        // A batch arriving meanwhile joins the one on its way.
        store->ingestAgentProgressReports({report(QStringLiteral("late"), AgentWorkStatus::blocked, std::nullopt)});
        QTRY_COMPARE(store->agentProgressRecords().size(), 304);
        QCOMPARE(store->appliedAgentReportFileCount(), 304);
        QVERIFY(otherEventRan);
        QCOMPARE(writer->writes, 1);
        QCOMPARE(store->tasks().first().status, TaskStatus::completed);
        const QList<PendingOperation> operations = AmbrelStoreTestAccess::repository(*store).fetchOperations();
        QCOMPARE(operations.size(), operationsBefore + 1);
        QCOMPARE(operations.last().action, OperationAction::complete);
        QCOMPARE(store->latestAgentProgress(task.id)->reportKey, QStringLiteral("after"));
        QCOMPARE(keys(FileAmbrelRepository(fixture.dataFile()).fetchAgentProgressRecords()),
                 keys(store->agentProgressRecords()));
    }

    // A scan of many files through the monitor is stored a slice at a time
    // and written once at the end; what happens between two slices (a change
    // of the user's, another program's version of the file, a write that
    // fails) loses nothing and claims nothing.
    void aScanIsStoredInSlices_data() {
        QTest::addColumn<QString>("between");
        QTest::newRow("nothing") << u"nothing"_qs;
        QTest::newRow("user change") << u"user change"_qs;
        QTest::newRow("other program") << u"other program"_qs;
        QTest::newRow("failed write") << u"failed write"_qs;
    }

    void aScanIsStoredInSlices() {
        QFETCH(QString, between);
        constexpr int count = 2000;
        AgentStoreFixture fixture;
        QVERIFY(putReportsInSyncFolder(fixture, count));
        auto store = fixture.makeStore();
        const AmbrelTask task = fixture.addTask(*store, QStringLiteral("Ship it"));
        std::shared_ptr<FailingWriter> writer =
            AmbrelStoreTestAccess::reportWritesThrough(*store, fixture.dataFile());
        AmbrelStoreTestAccess::sliceAtEveryCheck(*store);
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(*store);

        // Between two slices: some records stored, none written. A turn of
        // the event loop at a time (QTRY's waits would run many slices).
        QDeadlineTimer givingUp(60000);
        while (!repository.hasUnwrittenRecords() && !givingUp.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QVERIFY(repository.hasUnwrittenRecords());
        QCOMPARE(writer->writes, 0);
        QVERIFY(store->agentProgressRecords().size() < count);
        int ownWrites = 1;
        if (between == u"user change") {
            store->completeTask(task.id);
            ownWrites = 2;
        } else if (between == u"other program") {
            QVERIFY(anotherProgramAddsATodo(fixture));
            // The merge with it is written back at once; the batch's end
            // writes again.
            ownWrites = 2;
        } else if (between == u"failed write") {
            writer->failNext(0, 1);
        }
        // The batch's end: all stored and written, or the write refused.
        QTRY_VERIFY((store->agentProgressRecords().size() == count && !repository.hasUnwrittenRecords()) ||
                    store->errorMessage());
        checkBatchOutcome(*store, fixture, *writer, count, between, ownWrites);
    }

    // A large file is written on a worker thread: the batch shows at once,
    // and the file takes it whatever happens while the write is in flight.
    void aLargeFileIsWrittenOffTheMainThread_data() {
        QTest::addColumn<QString>("meanwhile");
        for (const char* row : {"nothing", "user change", "other program", "new report", "failed write", "quit"})
            QTest::newRow(row) << QString::fromLatin1(row);
    }

    void aLargeFileIsWrittenOffTheMainThread() {
        QFETCH(QString, meanwhile);
        constexpr int count = 300;
        AgentStoreFixture fixture;
        QVERIFY(putReportsInSyncFolder(fixture, count));
        auto store = fixture.makeStore();
        const AmbrelTask task = fixture.addTask(*store, QStringLiteral("Ship it"));
        std::shared_ptr<FailingWriter> writer =
            AmbrelStoreTestAccess::reportWritesThrough(*store, fixture.dataFile());
        // After the store: it lets every write go before the store's end
        // waits for them.
        HeldWrites held;
        AmbrelStoreTestAccess::holdWrites(*store, held.gate());
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(*store);

        QTRY_VERIFY(held.entered() > 0);
        QCOMPARE(store->agentProgressRecords().size(), count);
        QVERIFY(repository.hasUnwrittenRecords());
        QCOMPARE(writer->writes, 0);
        int ownWrites = 1;
        if (meanwhile == u"user change") {
            // Shown at once, and written by a save of its own after this one.
            store->completeTask(task.id);
            QCOMPARE(store->tasks().first().status, TaskStatus::completed);
            QCOMPARE(writer->writes, 0);
            held.letGo(2);
            ownWrites = 2;
        } else if (meanwhile == u"other program") {
            QVERIFY(anotherProgramAddsATodo(fixture));
            // Not written over: kept aside by the write, taken in, then
            // written again with it.
            held.letGo(2);
            ownWrites = 2;
        } else if (meanwhile == u"new report") {
            // Taken at once, and written by a save of its own after this one.
            writeFile(fixture.syncFolder() + QStringLiteral("/new.json"), reportJson(QStringLiteral("new")));
            QTRY_COMPARE(store->agentProgressRecords().size(), count + 1);
            QCOMPARE(writer->writes, 0);
            held.letGo(2);
            ownWrites = 2;
        } else if (meanwhile == u"failed write") {
            writer->failNext(0, 1);
            held.letGo();
        } else if (meanwhile == u"quit") {
            held.letGo();
            store.reset();
            QCOMPARE(FileAmbrelRepository(fixture.dataFile()).fetchAgentProgressRecords().size(), count);
            return;
        } else {
            held.letGo();
        }
        QTRY_VERIFY(!repository.hasUnwrittenRecords() || store->errorMessage());
        // The other version is merged once the write that kept it aside is in.
        QTRY_VERIFY(writer->writes == ownWrites || store->errorMessage());
        QTRY_VERIFY(!AmbrelStoreTestAccess::writesInFlight(*store));
        checkBatchOutcome(*store, fixture, *writer, meanwhile == u"new report" ? count + 1 : count, meanwhile,
                          ownWrites);
    }

    // Many completing reports complete their todos a slice at a time, each
    // once; the file takes them, with their records, in one write at the
    // end. A change of the user's in between is written at once, with the
    // completions made so far.
    void manyCompletionsAreAppliedInSlicesAndWrittenOnce_data() {
        QTest::addColumn<QString>("between");
        QTest::newRow("nothing") << u"nothing"_qs;
        QTest::newRow("user change") << u"user change"_qs;
    }

    void manyCompletionsAreAppliedInSlicesAndWrittenOnce() {
        QFETCH(QString, between);
        constexpr int count = 40;
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        QList<QUuid> ids;
        for (int i = 0; i < count; ++i)
            ids.append(fixture.addTask(*store, QStringLiteral("Task %1").arg(i)).id);
        std::shared_ptr<FailingWriter> writer =
            AmbrelStoreTestAccess::reportWritesThrough(*store, fixture.dataFile());
        AmbrelStoreTestAccess::sliceAtEveryCheck(*store);
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(*store);
        const qsizetype operationsBefore = repository.fetchOperations().size();
        const auto completed = [&repository] {
            const QList<AmbrelTask> tasks = repository.fetchTasks();
            return std::count_if(tasks.cbegin(), tasks.cend(),
                                 [](const AmbrelTask& task) { return task.status == TaskStatus::completed; });
        };

        QList<AgentProgressReport> reports;
        for (int i = 0; i < count; ++i)
            reports.append(report(QStringLiteral("done-%1").arg(i), AgentWorkStatus::done, ids.at(i)));
        // A second "done" for a todo already completed in this batch.
        reports.append(report(QStringLiteral("again"), AgentWorkStatus::done, ids.first()));
        store->ingestAgentProgressReports(reports);
        QDeadlineTimer givingUp(60000);
        while (completed() == 0 && !givingUp.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QVERIFY(completed() > 0);
        QVERIFY(completed() < count);
        QCOMPARE(writer->writes, 0);
        int ownWrites = 1;
        if (between == u"user change") {
            store->softDeleteTask(ids.last());
            while (!AmbrelStoreTestAccess::writesInFlight(*store) && writer->writes == 0 && !givingUp.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QVERIFY(completed() < count - 1);
            ownWrites = 2;
        }

        QTRY_VERIFY(!AmbrelStoreTestAccess::writesInFlight(*store) && !repository.hasUnwrittenRecords() &&
                    !repository.hasUnsavedChanges() && store->agentProgressRecords().size() == count + 1);
        QCOMPARE(writer->writes, ownWrites);
        const FileAmbrelRepository reopened(fixture.dataFile());
        QCOMPARE(keys(reopened.fetchAgentProgressRecords()), keys(store->agentProgressRecords()));
        const int live = between == u"user change" ? count - 1 : count;
        QCOMPARE(store->tasks().size(), live);
        for (const AmbrelTask& task : store->tasks())
            QCOMPARE(task.status, TaskStatus::completed);
        QCOMPARE(reopened.fetchOperations().size(), operationsBefore + count);
        QVERIFY(!store->errorMessage().has_value());
    }

    // A quit between slices ends the event loop at once; nothing of the
    // unfinished batch is in the file, which the next run reads whole (and
    // whose scan offers the reports again).
    void aQuitBetweenSlicesLeavesTheFileWhole() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        AmbrelStoreTestAccess::sliceAtEveryCheck(*store);
        store->ingestAgentProgressReports({report(QStringLiteral("first"), AgentWorkStatus::inProgress, std::nullopt)});
        // On a busy machine even one report's slice can use its time up and
        // leave the write to a turn of its own: the first is written first.
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(*store);
        QTRY_VERIFY(store->agentProgressRecords().size() == 1 && !repository.hasUnwrittenRecords());
        QList<AgentProgressReport> reports;
        for (int i = 0; i < 5000; ++i)
            reports.append(report(QStringLiteral("r-%1").arg(i), AgentWorkStatus::inProgress, std::nullopt));
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        store->ingestAgentProgressReports(reports);
        loop.exec();
        QVERIFY(repository.hasUnwrittenRecords());
        store.reset();

        const FileAmbrelRepository reopened(fixture.dataFile());
        QCOMPARE(reopened.fetchAgentProgressRecords().size(), 1);
    }

    void aFailedCompletionIsLoggedAndTheRecordStillStored() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        const AmbrelTask task = fixture.addTask(*store, QStringLiteral("Ship it"));
        std::shared_ptr<FailingWriter> writer = fixture.controlWrites(*store);
        writer->failNext(0, 1);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^agent report apply failed: .*disk full")));
        QCOMPARE(store->ingestAgentProgressReport(report(QStringLiteral("k"), AgentWorkStatus::done, task.id)),
                 AgentProgressApplicationOutcome::appliedToTask);
        QVERIFY(!store->errorMessage().has_value());
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(*store);
        QCOMPARE(repository.fetchTasks().first().status, TaskStatus::pending);
        QCOMPARE(repository.fetchTasks().first().version, task.version);
        QVERIFY(repository.containsAgentProgressReportKey(QStringLiteral("k")));
    }

    // Reports one after the other (a completion among them) are shown at
    // once and written together: at the interval's end, with a change of the
    // user's (written at once), or at the quit. The same for a file written
    // on this thread and one written on a worker.
    void agentChangesAreWrittenTogether_data() {
        QTest::addColumn<bool>("inBackground");
        QTest::addColumn<QString>("then");
        for (const bool inBackground : {false, true})
            for (const char* then : {"interval", "user change", "quit"})
                QTest::addRow("%s, %s", inBackground ? "worker" : "main thread", then)
                    << inBackground << QString::fromLatin1(then);
    }

    void agentChangesAreWrittenTogether() {
        QFETCH(bool, inBackground);
        QFETCH(QString, then);
        AgentStoreFixture fixture;
        fixture.agentWriteInterval =
            then == u"interval" ? std::chrono::milliseconds(300) : std::chrono::milliseconds(3600 * 1000);
        auto store = fixture.makeStore();
        const AmbrelTask task = fixture.addTask(*store, QStringLiteral("Ship it"));
        const AmbrelTask other = fixture.addTask(*store, QStringLiteral("Other"));
        std::shared_ptr<FailingWriter> writer;
        if (inBackground) {
            writer = AmbrelStoreTestAccess::reportWritesThrough(*store, fixture.dataFile());
        } else {
            writer = fixture.controlWrites(*store);
            AmbrelStoreTestAccess::deferWritesToStore(*store);
            store->reload();
        }
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(*store);

        store->ingestAgentProgressReports({report(QStringLiteral("a"), AgentWorkStatus::inProgress, task.id)});
        QTRY_COMPARE(store->agentProgressRecords().size(), 1);
        store->ingestAgentProgressReports({report(QStringLiteral("b"), AgentWorkStatus::done, task.id)});
        QTRY_COMPARE(store->agentProgressRecords().size(), 2);
        store->ingestAgentProgressReports({report(QStringLiteral("c"), AgentWorkStatus::inProgress, std::nullopt)});
        QTRY_COMPARE(store->agentProgressRecords().size(), 3);
        QTRY_COMPARE(store->tasks().first().status, TaskStatus::completed);
        if (then == u"interval") {
            QTRY_VERIFY(writer->writes == 1 && !AmbrelStoreTestAccess::writesInFlight(*store));
        } else {
            QTest::qWait(100);
            QCOMPARE(writer->writes, 0);
            QVERIFY(repository.hasUnwrittenRecords() || repository.hasUnsavedChanges());
            if (then == u"user change") {
                store->completeTask(other.id);
                QTRY_VERIFY(writer->writes == 1 && !AmbrelStoreTestAccess::writesInFlight(*store));
            } else {
                store.reset();
                QCOMPARE(writer->writes, 1);
            }
        }
        const FileAmbrelRepository reopened(fixture.dataFile());
        QCOMPARE(reopened.fetchAgentProgressRecords().size(), 3);
        QCOMPARE(reopened.fetchTasks().first().status, TaskStatus::completed);
    }

    // The wait grows with the data file, to the time the file takes at the
    // pace given, within the shortest and the longest interval: a small file
    // is written at the shortest, a large one is held (the reports shown all
    // the same) until the quit writes it, and the longest bounds the wait
    // however large the file is.
    void theWaitGrowsWithTheDataFile_data() {
        QTest::addColumn<qint64>("fileSeconds");
        QTest::addColumn<int>("longestMilliseconds");
        QTest::addColumn<bool>("writtenBeforeQuit");
        QTest::newRow("small file: the shortest") << qint64(0) << 3600 * 1000 << true;
        QTest::newRow("large file: held") << qint64(3600) << 2 * 3600 * 1000 << false;
        QTest::newRow("large file: the longest") << qint64(3600) << 300 << true;
    }

    void theWaitGrowsWithTheDataFile() {
        QFETCH(qint64, fileSeconds);
        QFETCH(int, longestMilliseconds);
        QFETCH(bool, writtenBeforeQuit);
        AgentStoreFixture fixture;
        QUuid taskID;
        {
            auto store = fixture.makeStore();
            taskID = fixture.addTask(*store, QStringLiteral("Ship it")).id;
        }
        const qint64 size = QFileInfo(fixture.dataFile()).size();
        QVERIFY(size > 0);
        fixture.agentWriteInterval = std::chrono::milliseconds(200);
        fixture.agentWriteBytesPerSecond = fileSeconds > 0 ? std::max<qint64>(1, size / fileSeconds) : size * 1000;
        fixture.agentWriteLongestInterval = std::chrono::milliseconds(longestMilliseconds);
        auto store = fixture.makeStore();
        std::shared_ptr<FailingWriter> writer = AmbrelStoreTestAccess::reportWritesThrough(*store, fixture.dataFile());

        store->ingestAgentProgressReports({report(QStringLiteral("a"), AgentWorkStatus::inProgress, taskID)});
        store->ingestAgentProgressReports({report(QStringLiteral("b"), AgentWorkStatus::done, taskID)});
        QTRY_COMPARE(store->agentProgressRecords().size(), 2);
        QTRY_COMPARE(store->tasks().first().status, TaskStatus::completed);
        if (writtenBeforeQuit) {
            QTRY_VERIFY(writer->writes == 1 && !AmbrelStoreTestAccess::writesInFlight(*store));
        } else {
            // Past the shortest interval, well short of the grown one.
            QTest::qWait(600);
            QCOMPARE(writer->writes, 0);
            store.reset();
            QCOMPARE(writer->writes, 1);
        }
        const FileAmbrelRepository reopened(fixture.dataFile());
        QCOMPARE(reopened.fetchAgentProgressRecords().size(), 2);
        QCOMPARE(reopened.fetchTasks().first().status, TaskStatus::completed);
    }

    // Another program's version of the data file (a sync tool's, from
    // another machine) that lands while an agent's completion waits for its
    // write is not held out of sight for the wait: the write comes at once,
    // and merges it.
    void anotherVersionEndsTheWait() {
        AgentStoreFixture fixture;
        fixture.agentWriteInterval = std::chrono::milliseconds(3600 * 1000);
        auto store = fixture.makeStore();
        const AmbrelTask task = fixture.addTask(*store, QStringLiteral("Ship it"));
        store->ingestAgentProgressReports({report(QStringLiteral("b"), AgentWorkStatus::done, task.id)});
        QTRY_COMPARE(store->tasks().first().status, TaskStatus::completed);
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(*store);
        QVERIFY(repository.hasUnsavedChanges());

        const QString other = fixture.dataFile() + QStringLiteral(".other");
        QVERIFY(QFile::copy(fixture.dataFile(), other));
        {
            FileAmbrelRepository elsewhere(other);
            AmbrelTask added = task;
            added.id = Ids::newId();
            added.title = QStringLiteral("Call the landlord");
            elsewhere.upsert(added);
        }
        QVERIFY(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(fixture.dataFile()).constData()) ==
                0);
        QTRY_COMPARE_WITH_TIMEOUT(store->tasks().size(), 2, 10000);
        QTRY_VERIFY(!repository.hasUnsavedChanges() && !AmbrelStoreTestAccess::writesInFlight(*store));
        const FileAmbrelRepository onDisk(fixture.dataFile());
        QCOMPARE(onDisk.fetchTasks().size(), 2);
        QCOMPARE(onDisk.fetchAgentProgressRecords().size(), 1);
        for (const AmbrelTask& stored : onDisk.fetchTasks())
            QCOMPARE(stored.status, stored.id == task.id ? TaskStatus::completed : TaskStatus::pending);
    }

    // A run that ends before its agents' changes are written loses none:
    // the report files are still there, the next start applies them, and
    // once they are in the file a further start changes nothing.
    void reportsNotYetWrittenAreAppliedAgainOnce() {
        AgentStoreFixture fixture;
        fixture.agentWriteInterval = std::chrono::milliseconds(3600 * 1000);
        QUuid taskID;
        QByteArray before;
        {
            auto store = fixture.makeStore();
            taskID = fixture.addTask(*store, QStringLiteral("Ship it")).id;
            before = [&] {
                QFile file(fixture.dataFile());
                return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            }();
            QVERIFY(!before.isEmpty());
            writeFile(fixture.syncFolder() + QStringLiteral("/a.json"), reportJson(QStringLiteral("a")));
            writeFile(fixture.syncFolder() + QStringLiteral("/b.json"),
                      reportJson(QStringLiteral("b"), QStringLiteral("done"), taskID));
            QTRY_COMPARE(store->agentProgressRecords().size(), 2);
            QTRY_COMPARE(store->tasks().first().status, TaskStatus::completed);
        }
        // The end a kill would have left: the file as before the reports.
        const auto putBack = [&] {
            QFile file(fixture.dataFile());
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(before) == before.size();
        };
        QVERIFY(putBack());
        qsizetype operations = 0;
        for (int run = 0; run < 2; ++run) {
            auto store = fixture.makeStore();
            QTRY_COMPARE(store->agentProgressRecords().size(), 2);
            QTRY_COMPARE(store->tasks().first().status, TaskStatus::completed);
            store.reset();
            const FileAmbrelRepository reopened(fixture.dataFile());
            QCOMPARE(reopened.fetchAgentProgressRecords().size(), 2);
            QCOMPARE(reopened.fetchTasks().first().status, TaskStatus::completed);
            if (run == 0)
                operations = reopened.fetchOperations().size();
            else
                QCOMPARE(reopened.fetchOperations().size(), operations);
        }
    }

    void latestProgressIsTheLastAppliedRecord() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        const QUuid task = QUuid::createUuid();
        const QDateTime later = QDateTime::fromString(QStringLiteral("2026-09-20T00:00:00Z"), Qt::ISODate);
        store->ingestAgentProgressReports(
            {report(QStringLiteral("a"), AgentWorkStatus::inProgress, task, later),
             report(QStringLiteral("b"), AgentWorkStatus::blocked, task, later.addDays(-5)),
             report(QStringLiteral("c"), AgentWorkStatus::failed, QUuid::createUuid())});
        QCOMPARE(store->latestAgentProgress(task)->reportKey, QStringLiteral("b"));
        QVERIFY(!store->latestAgentProgress(QUuid::createUuid()).has_value());
    }

    void preferredNameIsWrittenOnEveryAssignment() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        store->setPreferredAgentName(QStringLiteral("claude"));
        fixture.settings->remove(QStringLiteral("preferredAgentName"));
        store->setPreferredAgentName(QStringLiteral("claude"));
        QCOMPARE(fixture.settings->string(QStringLiteral("preferredAgentName")), std::optional<QString>(u"claude"_qs));
        store->setPreferredAgentName(std::nullopt);
        QVERIFY(!fixture.settings->value(QStringLiteral("preferredAgentName")).has_value());
        QVERIFY(!store->preferredAgentName().has_value());
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelStoreAgentIngestion)
#include "tst_AmbrelStoreAgentIngestion.moc"
