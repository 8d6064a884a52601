/*
 * Checks how AmbrelStore keeps its lists in step with its repository, and when its start-up jobs
 * run. Most tests write to the repository behind the store's back, call reload and compare the
 * lists with a fresh read or the number of change signals with the expected one. Some depend on
 * the event loop not having turned yet, because the store first shares its records with the
 * repository and takes its own copy later. The job tests read log lines gathered by a message
 * handler, which is installed once for the run, while the gathered lines and the data folder are
 * renewed before every test.
 */
#include "StoreTestSupport.h"
#include "domain/DomainValidationError.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Filled by collectJobs and emptied before each test, so that jobs of an earlier store are not
// counted again.
QStringList jobLog;
QtMessageHandler previousHandler = nullptr;

// Collects the store's start-up job lines.
void collectJobs(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only job lines of the store's category are kept back. Everything else goes on to the earlier
    // handler, so ordinary test output is not lost.
    if (context.category && qstrcmp(context.category, AmbrelStore::loggerCategoryName) == 0 &&
        message.startsWith(QLatin1String("start-up job"))) {
        jobLog.append(message);
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

QStringList jobs(const QString& outcome) {
    QStringList out;
    // Split at spaces, "start-up" is word 0, "job" is word 1 and the job's name is word 2. The end
    // of the line tells the outcome, so the names come out in the order they were logged.
    for (const QString& line : std::as_const(jobLog))
        if (line.endsWith(outcome))
            out.append(line.section(QLatin1Char(' '), 2, 2));
    return out;
}

} // namespace

class tst_AmbrelStoreReload : public QObject {
    Q_OBJECT

private:
    // Created anew in init. The services and the file helper take their paths from it, so they may
    // be used only within a test.
    std::unique_ptr<QTemporaryDir> m_dir;

    AmbrelStoreServices services(QStringList arguments = {QStringLiteral("ambrel")}) const {
        AmbrelStoreServices s;
        s.settings = std::make_shared<MemorySettings>();
        s.dataFileLocation = m_dir->path() + QStringLiteral("/Ambrel/ambrel-v1.json");
        s.notificationCenter = std::make_shared<FakeNotificationCenter>();
        s.secrets = std::make_shared<MemorySecretStore>();
        s.arguments = arguments;
        return s;
    }

    AmbrelTask taskFor(AmbrelStore& store, const QString& title) const {
        AmbrelTask task;
        // The owner and the stage come from the store, so the task counts as its own. An empty
        // title makes a task that the repository rejects, which some tests rely on.
        task.ownerID = AmbrelStoreTestAccess::ownerID(store);
        task.stageID = AmbrelStoreTestAccess::stage(store).id;
        task.title = title;
        task.createdAt = task.updatedAt = QDateTime::currentDateTimeUtc();
        return task;
    }

    // Three todos read from a file, as at start: the list is read with room
    // for more, and at first shares the repository's.
    FileAmbrelRepository& readThreeTasksFromFile(AmbrelStore& store, const QString& name) const {
        const QString path = m_dir->filePath(name);
        {
            // The inner block destroys the writing repository before the same file is opened again
            // for reading.
            FileAmbrelRepository written(path);
            for (int i = 0; i < 3; ++i)
                written.upsert(taskFor(store, QStringLiteral("Task %1").arg(i)));
        }
        auto opened = std::make_unique<FileAmbrelRepository>(path);
        // The reference is taken before the pointer is moved. The store owns the repository from
        // then on, so the reference is good only while the store keeps it.
        FileAmbrelRepository& repository = *opened;
        AmbrelStoreTestAccess::replaceRepository(store, std::move(opened));
        store.reload();
        return repository;
    }

private slots:
    void initTestCase() {
        // The rule must be set before the stores log: a line that is filtered out never reaches
        // collectJobs.
        QLoggingCategory::setFilterRules(QStringLiteral("com.kavrin.ambrel.local.debug=true"));
        previousHandler = qInstallMessageHandler(collectJobs);
    }

    // Puts the earlier handler back once all tests have run.
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void init() {
        // Assigning a new folder destroys the old one, which removes its files, so no test reads
        // the data of another.
        m_dir = std::make_unique<QTemporaryDir>();
        // Lookups of the standard data location on Linux follow this variable and so land in the
        // temporary folder too.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->path()));
        jobLog.clear();
    }

    void reloadAnnouncesOnlyWhatChanged() {
        AmbrelStore store(nullptr, AmbrelLaunchMode::live, nullptr, services());
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(store);
        QSignalSpy records(&store, &AmbrelStore::recordsChanged);
        QSignalSpy progress(&store, &AmbrelStore::agentProgressRecordsChanged);

        // Nothing was written since the store opened, so this reload must stay silent.
        store.reload();
        // A command that fails before writing changes nothing.
        AmbrelTask invalid = taskFor(store, QString());
        QVERIFY_THROWS_EXCEPTION(DomainValidationError, repository.upsert(invalid));
        store.reload();
        QCOMPARE(records.count(), 0);

        const AmbrelTask task = taskFor(store, QStringLiteral("Write the plan"));
        repository.upsert(task);
        store.reload();
        QCOMPARE(records.count(), 1);
        // A task write is announced through recordsChanged alone. The progress signal waits for a
        // progress record.
        QCOMPARE(progress.count(), 0);
        QCOMPARE(store.tasks(), QList<AmbrelTask>{task});

        repository.softDeleteTask(task.id, QDateTime::currentDateTimeUtc());
        store.reload();
        QCOMPARE(records.count(), 2);
        // A soft delete moves the task from one list to the other and counts as one more change.
        QVERIFY(store.tasks().isEmpty());
        QCOMPARE(store.deletedTasks().size(), 1);

        repository.append(AgentProgressRecord(QStringLiteral("report-1"), QStringLiteral("codex"), task.id,
                                              AgentWorkStatus::inProgress, 50, std::nullopt, std::nullopt,
                                              QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc()));
        store.reload();
        // The report raises both signals, the general one from 2 to 3 and the progress one from 0
        // to 1.
        QCOMPARE(records.count(), 3);
        QCOMPARE(progress.count(), 1);
        QCOMPARE(store.agentProgressRecords().size(), 1);
        store.reload();
        QCOMPARE(records.count(), 3);
    }

    // Reload updates its lists in place; after each kind of change they must
    // still be exactly the repository's records, in its order: a delete or a
    // restore in the middle, several at once, more than it edits in place,
    // and records that changed without moving.
    void reloadFollowsTheRepositoryInOrder() {
        AmbrelStore store(nullptr, AmbrelLaunchMode::live, nullptr, services());
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(store);
        QList<AmbrelTask> tasks;
        // The batch writes all 40 tasks before the first reload, so the store meets them as one
        // change.
        repository.performBatch([&] {
            for (int i = 0; i < 40; ++i) {
                tasks.append(taskFor(store, QStringLiteral("Task %1").arg(i)));
                repository.upsert(tasks.last());
            }
        });
        const auto check = [&] {
            store.reload();
            // Splits the repository's full list in a single pass, which keeps its order in both
            // halves. Equal lists thus prove the order as well as the contents.
            QList<AmbrelTask> live, deleted;
            for (const AmbrelTask& task : repository.fetchTasks(true))
                (task.deletedAt ? deleted : live).append(task);
            QCOMPARE(store.tasks(), live);
            QCOMPARE(store.deletedTasks(), deleted);
        };
        check();
        const QDateTime at = QDateTime::currentDateTimeUtc();
        repository.softDeleteTask(tasks[5].id, at);
        check();
        for (int i : {1, 2, 30})
            repository.softDeleteTask(tasks[i].id, at);
        check();
        // The index counts deleted tasks too, as the fetch includes them. Bringing one back with a
        // new title tests a move between the lists and a changed record at once.
        AmbrelTask restored = repository.fetchTasks(true)[5];
        restored.deletedAt.reset();
        restored.title = QStringLiteral("Restored");
        repository.upsert(restored);
        check();
        repository.performBatch([&] {
            // Tasks 6 to 27 make 22 deletions. With the rename and the added task, a single reload
            // has 24 changes to follow.
            for (int i = 6; i < 28; ++i)
                repository.softDeleteTask(tasks[i].id, at);
            AmbrelTask renamed = repository.fetchTasks(true)[39];
            renamed.title = QStringLiteral("Renamed");
            repository.upsert(renamed);
            repository.upsert(taskFor(store, QStringLiteral("Added")));
        });
        check();
    }

    // Each section's order takes a batch of changes (todos completed,
    // moved in time, deleted, added) as the same order read afresh.
    void sectionsFollowABatchOfChanges() {
        AmbrelStore store(nullptr, AmbrelLaunchMode::live, nullptr, services());
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(store);
        const QDateTime start = QDateTime::currentDateTimeUtc();
        QList<AmbrelTask> tasks;
        repository.performBatch([&] {
            for (int i = 0; i < 30; ++i) {
                AmbrelTask task = taskFor(store, QStringLiteral("Task %1").arg(i));
                // Each task is a minute older than the one before it, so the tasks have distinct
                // times to be sorted by.
                task.updatedAt = start.addSecs(-60 * i);
                // Every third task gets an exact time, half an hour further on per index: Task 3
                // is due 90 minutes after the start and Task 27 after 13.5 hours. The others stay
                // unscheduled.
                if (i % 3 == 0)
                    task.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, start.addSecs(1800 * i));
                tasks.append(task);
                repository.upsert(task);
            }
        });
        store.reload();
        // Pairs each section with the view that TaskQuery needs to work out the same order
        // independently.
        const QList<std::pair<AmbrelSection, TaskView>> sections{
            {AmbrelSection::today, TaskView::today},         {AmbrelSection::allTasks, TaskView::activeStage},
            {AmbrelSection::unscheduled, TaskView::unscheduled}, {AmbrelSection::completed, TaskView::completed},
            {AmbrelSection::trash, TaskView::trash}};
        const auto titles = [](const QList<AmbrelTask>& list) {
            QStringList out;
            for (const AmbrelTask& task : list)
                out << task.title;
            return out;
        };
        // Each order made before the batch, as the window's lists make them.
        for (const auto& [section, view] : sections)
            store.tasks(section);
        repository.performBatch([&] {
            // Tasks 0 and 12 have a schedule and the other four have none, so completing them
            // takes tasks out of both kinds of list.
            for (int i : {0, 4, 7, 12, 20, 29}) {
                AmbrelTask done = tasks[i];
                done.status = TaskStatus::completed;
                done.completedAt = start;
                repository.upsert(done);
            }
            for (int i : {2, 9, 15, 27}) {
                AmbrelTask moved = tasks[i];
                // Turns the age around: Task 2 goes from two minutes before the start to two
                // minutes after it.
                moved.updatedAt = start.addSecs(60 * i);
                repository.upsert(moved);
            }
            for (int i = 0; i < 3; ++i)
                repository.upsert(taskFor(store, QStringLiteral("Added %1").arg(i)));
        });
        const auto check = [&] {
            store.reload();
            for (const auto& [section, view] : sections) {
                // The trash view is built from the deleted tasks, and the other views from the
                // live ones.
                const QList<AmbrelTask>& source = view == TaskView::trash ? store.deletedTasks() : store.tasks();
                QCOMPARE(titles(store.tasks(section)),
                         titles(TaskQuery::select(source, view, AmbrelStoreTestAccess::stage(store).id,
                                                  store.now(), ZonedCalendar::shanghai())));
            }
        };
        check();
        // One single change after the batch shows that the orders just brought up to date can be
        // followed further.
        repository.softDeleteTask(tasks[5].id, start);
        check();
    }

    // The store's captures follow the repository's newest-first order
    // through each kind of write: a new capture (the newest, or an older
    // one that lands deep in the list), a change in place or of its time, a
    // batch of several, and a removal.
    void reloadFollowsCapturesInOrder() {
        AmbrelStore store(nullptr, AmbrelLaunchMode::live, nullptr, services());
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(store);
        const QUuid stage = AmbrelStoreTestAccess::stage(store).id;
        // Thirty days back leaves room for the latest capture, 400 hours on, to lie in the past
        // still.
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
        const auto captureAt = [&](int hours, const QString& text) {
            return AmbrelCapture::received(stage, text, TaskSource::macText, start.addSecs(3600 * hours),
                                           start.addSecs(3600 * hours));
        };
        QList<AmbrelCapture> captures;
        repository.performBatch([&] {
            for (int i = 0; i < 30; ++i) {
                // The captures lie at even hours from 0 to 58, which leaves the odd hours free for
                // later insertions between them.
                captures.append(captureAt(i * 2, QStringLiteral("Capture %1").arg(i)));
                repository.upsert(captures.last());
            }
        });
        const auto check = [&] {
            store.reload();
            QCOMPARE(store.captures(), repository.fetchCaptures());
            // The inbox's list, kept between reloads, follows every change.
            QList<AmbrelCapture> open;
            for (const AmbrelCapture& capture : store.captures())
                if (capture.status != CaptureStatus::committed)
                    open.append(capture);
            QCOMPARE(store.reviewCaptures(), open);
            QCOMPARE(store.unresolvedCaptureCount(), open.size());
        };
        check();
        QCoreApplication::processEvents(); // the store's own copy from here on
        repository.upsert(captureAt(100, QStringLiteral("Newest")));
        check();
        // 7 hours falls between Capture 3 at 6 and Capture 4 at 8, far from the newest end.
        repository.upsert(captureAt(7, QStringLiteral("Older, deep in the list")));
        check();
        AmbrelCapture changed = captures.at(3);
        changed.rawText = QStringLiteral("Changed in place");
        repository.upsert(changed);
        check();
        // Capture 3 moves from 6 hours to 200, past the one at 100, and so becomes the newest.
        changed.createdAt = start.addSecs(3600 * 200);
        repository.upsert(changed);
        check();
        AmbrelCapture confirmed = captures.at(5);
        // A committed capture stays in the full list but leaves the inbox, so the two lists must
        // change differently here.
        confirmed.status = CaptureStatus::committed;
        repository.upsert(confirmed);
        check();
        repository.performBatch([&] {
            AmbrelCapture moved = captures.at(20);
            // An hour before the start is older than Capture 0, so Capture 20 drops to the very
            // end of the newest-first list.
            moved.createdAt = start.addSecs(-3600);
            repository.upsert(moved);
            repository.upsert(captureAt(41, QStringLiteral("Tie with an older one")));
            repository.upsert(captureAt(300, QStringLiteral("Newest again")));
        });
        check();
        repository.deleteCapture(captures.at(10).id);
        check();
        // A new capture after the removal shows that the places are still right once the list has
        // become shorter.
        repository.upsert(captureAt(400, QStringLiteral("After the removal")));
        check();
    }

    // Years of tasks are not copied before the window is up: a list read
    // whole (at start, or from another repository) at first shares the
    // repository's. From the next turn of the event loop it is the store's
    // own, so that no change on either side copies the whole list; a reload
    // then follows only the places the repository wrote.
    void listsShareTheRepositorysRecordsOnlyAtFirst() {
        AmbrelStore store(nullptr, AmbrelLaunchMode::live, nullptr, services());
        FileAmbrelRepository& repository = readThreeTasksFromFile(store, QStringLiteral("read-whole.json"));
        QCOMPARE(store.tasks().size(), 3);
        QVERIFY(store.tasks().isSharedWith(repository.fetchTasks(true)));
        QTRY_VERIFY(!store.tasks().isSharedWith(repository.fetchTasks(true)));

        QSignalSpy records(&store, &AmbrelStore::recordsChanged);
        // The address of the first record is kept to be compared later: a copied or rebuilt list
        // would have its records elsewhere.
        const AmbrelTask* first = &store.tasks().first();
        AmbrelTask renamed = store.tasks().at(1);
        renamed.title = QStringLiteral("Renamed");
        repository.upsert(renamed);
        // A repository write does not show in the store until reload is called.
        QCOMPARE(store.tasks().at(1).title, QStringLiteral("Task 1"));
        store.reload();
        QCOMPARE(records.count(), 1);
        QCOMPARE(store.tasks(), repository.fetchTasks(true));
        // Followed in place: the list was neither copied nor rebuilt.
        QCOMPARE(&store.tasks().first(), first);
        store.reload();
        QCOMPARE(records.count(), 1);
    }

    // The store's own copy is made off the main thread and lands later: a
    // change followed before it lands is not undone by it.
    void aChangeBeforeTheOwnCopyLandsIsKept() {
        AmbrelStore store(nullptr, AmbrelLaunchMode::live, nullptr, services());
        FileAmbrelRepository& repository = readThreeTasksFromFile(store, QStringLiteral("changed-early.json"));
        // Confirms the starting point: the event loop has not turned, so the store's own copy
        // cannot have landed.
        QVERIFY(store.tasks().isSharedWith(repository.fetchTasks(true)));
        AmbrelTask renamed = store.tasks().at(1);
        renamed.title = QStringLiteral("Renamed");
        repository.upsert(renamed);
        store.reload();
        QCOMPARE(store.tasks().at(1).title, QStringLiteral("Renamed"));
        // Both steps are needed, in this order: the wait lets the work in the thread pool finish,
        // and the event loop then delivers its result to the store.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(store.tasks(), repository.fetchTasks(true));
        // A second change, after the copy has landed, must be followed in the store's own list as
        // well.
        renamed.title = QStringLiteral("Renamed again");
        repository.upsert(renamed);
        store.reload();
        QCOMPARE(store.tasks(), repository.fetchTasks(true));
    }

    // What a reload follows place by place must leave the lists exactly as a
    // whole read would: a batch that failed after adding a task, a write
    // undone by a failed logged change, and more writes than the repository
    // keeps a log of.
    void reloadFollowsRollbacksAndLongRuns() {
        AmbrelStore store(nullptr, AmbrelLaunchMode::live, nullptr, services());
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(store);
        AmbrelTask kept = taskFor(store, QStringLiteral("Kept"));
        repository.upsert(kept);
        store.reload();
        const auto check = [&](qsizetype size) {
            store.reload();
            QCOMPARE(store.tasks(), repository.fetchTasks(false));
            QCOMPARE(store.tasks().size(), size);
        };
        // The last task has an empty title and makes the batch throw. The rename and the added
        // task before it are undone with it, so one task is left, still titled Kept.
        QVERIFY_THROWS_EXCEPTION(DomainValidationError, repository.performBatch([&] {
                                     kept.title = QStringLiteral("Changed in a failed batch");
                                     repository.upsert(kept);
                                     repository.upsert(taskFor(store, QStringLiteral("Added")));
                                     repository.upsert(taskFor(store, QString()));
                                 }));
        check(1);
        QCOMPARE(store.tasks().first().title, QStringLiteral("Kept"));
        repository.upsert(taskFor(store, QStringLiteral("Second")));
        check(2);
        // The same task is written 5000 times with no reload between. The versions run from 2 to
        // 5001, and the store must end with the last.
        for (int i = 0; i < 5000; ++i) {
            kept.version = i + 2;
            repository.upsert(kept);
        }
        check(2);
        QCOMPARE(store.tasks().first().version, 5001);
    }

    void jobsRunAfterTheConstructorInOrder_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        // The order of the names matters, since the whole list is compared. In live mode the
        // reminder flag changes nothing.
        const QStringList live{"refreshAgentTaskCandidates", "refreshLocalCodexStatus", "refreshCustomAPIStatus", "reconcileSystemReminders"};
        QTest::newRow("live") << int(AmbrelLaunchMode::live) << QStringList{"ambrel"} << live;
        QTest::newRow("live with the reminder flag")
            << int(AmbrelLaunchMode::live) << QStringList{"ambrel", "--reminder-qa"} << live;
        QTest::newRow("demo") << int(AmbrelLaunchMode::syntheticHome) << QStringList{"ambrel"}
                              << QStringList{"refreshAgentTaskCandidates"};
        // A demo store runs one job by default, and the flag adds the reminder job behind it.
        QTest::newRow("demo with the reminder flag")
            << int(AmbrelLaunchMode::syntheticEmpty) << QStringList{"ambrel", "--reminder-qa"}
            << QStringList{"refreshAgentTaskCandidates", "reconcileSystemReminders"};
    }

    void jobsRunAfterTheConstructorInOrder() {
        QFETCH(int, mode);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        AmbrelStore store(nullptr, AmbrelLaunchMode::Value(mode), nullptr, services(arguments));
        // The constructor only queues the jobs. The wait that follows runs the event loop, and
        // that is when they start.
        QVERIFY(jobLog.isEmpty());
        QTRY_COMPARE(jobs(QStringLiteral("runs")), expected);
    }

    void jobsOfAStoreThatIsGoneDoNothing() {
        {
            // The store is destroyed at the end of this block, before the event loop has run, so
            // its jobs are still waiting.
            AmbrelStore store(nullptr, AmbrelLaunchMode::live, nullptr, services());
        }
        // All four live jobs must report that the store is gone. Waiting for them first gives the
        // next check its meaning, as by then each job has had its turn.
        QTRY_COMPARE(jobs(QStringLiteral("the store is gone")).size(), 4);
        QVERIFY(jobs(QStringLiteral("runs")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelStoreReload)
#include "tst_AmbrelStoreReload.moc"
