// Saves written on their own thread while the user keeps working: in order,
// said to be saved only once written, a failed write said after the fact
// with nothing lost, and a quit that waits for what is still to be written.
#include "AgentStoreTestSupport.h"
#include "language/Localization.h"

#include <QScopeGuard>
#include <QSemaphore>

namespace {

TaskStatus statusIn(const QList<AmbrelTask>& tasks, const QUuid& id) {
    for (const AmbrelTask& task : tasks)
        if (task.id == id)
            return task.status;
    qFatal("no such task");
}

TaskStatus statusOnDisk(const AgentStoreFixture& fixture, const QUuid& id) {
    return statusIn(FileAmbrelRepository(fixture.dataFile()).fetchTasks(), id);
}

} // namespace

class tst_AmbrelStoreSaving : public QObject {
    Q_OBJECT

private slots:
    // A write held on its thread: the changes made meanwhile show at once,
    // wait for it, and then go to the file together in one write after it;
    // each "saved" comes only once the file holds its change.
    void changesMadeDuringAWriteFollowItInOrder() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        const AmbrelTask first = fixture.addTask(*store, QStringLiteral("First"));
        const AmbrelTask second = fixture.addTask(*store, QStringLiteral("Second"));
        std::shared_ptr<FailingWriter> writer = AmbrelStoreTestAccess::reportWritesThrough(*store, fixture.dataFile());
        QSemaphore entered, proceed;
        AmbrelStoreTestAccess::writeInBackground(*store, [&] {
            entered.release();
            proceed.acquire();
        });
        const auto letGo = qScopeGuard([&] { proceed.release(8); });

        bool firstSaved = false, laterSaved = false;
        store->completeTask(first.id);
        store->whenSaved(store.get(), [&] { firstSaved = true; });
        QCOMPARE(statusIn(store->tasks(), first.id), TaskStatus::completed);
        QTRY_COMPARE(entered.available(), 1);

        store->completeTask(second.id);
        TaskUpdatePatch patch(QStringLiteral("First, renamed"), std::nullopt, first.domain, first.priority,
                              first.schedule, first.projectID, first.recurrenceRule, first.recurrenceTime,
                              first.recurrenceSeriesID, first.recurrenceOccurrenceOn);
        store->editTask(first.id, patch);
        store->whenSaved(store.get(), [&] { laterSaved = true; });
        QCOMPARE(statusIn(store->tasks(), second.id), TaskStatus::completed);
        QCOMPARE(statusOnDisk(fixture, first.id), TaskStatus::pending);
        QVERIFY(!firstSaved);

        proceed.release();
        QTRY_VERIFY(firstSaved);
        // The next write is held in turn: the file has the first change only.
        QTRY_COMPARE(entered.available(), 2);
        QVERIFY(!laterSaved);
        QCOMPARE(statusOnDisk(fixture, first.id), TaskStatus::completed);
        QCOMPARE(statusOnDisk(fixture, second.id), TaskStatus::pending);

        proceed.release();
        QTRY_VERIFY(laterSaved);
        QVERIFY(!store->savePending());
        QCOMPARE(writer->writes, 2);
        const FileAmbrelRepository reopened(fixture.dataFile());
        QCOMPARE(statusOnDisk(fixture, second.id), TaskStatus::completed);
        const QList<AmbrelTask> onDisk = reopened.fetchTasks();
        QVERIFY(std::any_of(onDisk.cbegin(), onDisk.cend(), [&](const AmbrelTask& task) {
            return task.id == first.id && task.title == QStringLiteral("First, renamed");
        }));
        QCOMPARE(reopened.fetchOperations().size(), 3);
        QCOMPARE(store->errorMessage(), std::nullopt);
    }

    // A write that fails after its command returned: said then, with the
    // folder's notice; the change stays shown and in memory, quitting asks
    // first, and the next write that succeeds carries it.
    void aFailedWriteIsSaidLaterAndLosesNothing() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        const AmbrelTask first = fixture.addTask(*store, QStringLiteral("First"));
        const AmbrelTask second = fixture.addTask(*store, QStringLiteral("Second"));
        std::shared_ptr<FailingWriter> writer = AmbrelStoreTestAccess::reportWritesThrough(*store, fixture.dataFile());
        AmbrelStoreTestAccess::writeInBackground(*store, {});
        writer->failNext(0, 1);

        bool saved = false;
        store->completeTask(first.id);
        store->whenSaved(store.get(), [&] { saved = true; });
        QCOMPARE(store->errorMessage(), std::nullopt);
        QTRY_VERIFY(store->errorMessage().has_value());
        QCOMPARE(*store->errorMessage(), L(QStringLiteral("保存失败：%@"), {QStringLiteral("disk full")}));
        QVERIFY(store->dataFolderNotice().has_value());
        QVERIFY(!saved);
        QCOMPARE(statusIn(store->tasks(), first.id), TaskStatus::completed);
        QCOMPARE(statusOnDisk(fixture, first.id), TaskStatus::pending);
        QVERIFY(store->savePending());
        QVERIFY(store->quitWarning().has_value());

        // The folder takes writes again.
        store->setErrorMessage(std::nullopt);
        store->completeTask(second.id);
        QTRY_VERIFY(!store->savePending());
        QCOMPARE(store->errorMessage(), std::nullopt);
        QCOMPARE(store->dataFolderNotice(), std::nullopt);
        QCOMPARE(store->quitWarning(), std::nullopt);
        QCOMPARE(statusOnDisk(fixture, first.id), TaskStatus::completed);
        QCOMPARE(statusOnDisk(fixture, second.id), TaskStatus::completed);
    }

    // Quitting while a write is on its way and another change waits for it:
    // both are in the file once the store is gone.
    void quittingWaitsForTheWritesStillToCome() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        const AmbrelTask first = fixture.addTask(*store, QStringLiteral("First"));
        const AmbrelTask second = fixture.addTask(*store, QStringLiteral("Second"));
        AmbrelStoreTestAccess::reportWritesThrough(*store, fixture.dataFile());
        QSemaphore entered, proceed;
        AmbrelStoreTestAccess::writeInBackground(*store, [&] {
            entered.release();
            proceed.acquire();
        });
        const auto letGo = qScopeGuard([&] { proceed.release(8); });
        store->completeTask(first.id);
        QTRY_COMPARE(entered.available(), 1);
        store->completeTask(second.id);

        proceed.release(2);
        store.reset();
        QCOMPARE(statusOnDisk(fixture, first.id), TaskStatus::completed);
        QCOMPARE(statusOnDisk(fixture, second.id), TaskStatus::completed);
        QCOMPARE(FileAmbrelRepository(fixture.dataFile()).fetchOperations().size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelStoreSaving)
#include "tst_AmbrelStoreSaving.moc"
