// Saves written on their own thread while the user keeps working: in order,
// said to be saved only once written, a failed write said after the fact
// with nothing lost, and a quit that waits for what is still to be written.
// A capture whose write a kill kept from landing is back at the next start;
// a confirmation a kill kept from landing is said there, never undone in
// silence, and so is an editor's edit a signal ended the run on.
#include "AgentStoreTestSupport.h"
#include "HeldWrites.h"
#include "language/Localization.h"
#include "stores/InterruptedWorkNote.h"
#include "support/Ids.h"
#include "stores/UnsavedCaptureNote.h"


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

std::optional<QByteArray> bytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void putBack(const QString& path, const std::optional<QByteArray>& bytes) {
    QFile::remove(path);
    if (!bytes)
        return;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(*bytes), bytes->size());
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
        HeldWrites held;
        AmbrelStoreTestAccess::holdWrites(*store, held.gate());

        bool firstSaved = false, laterSaved = false;
        store->completeTask(first.id);
        store->whenSaved(store.get(), [&] { firstSaved = true; });
        QCOMPARE(statusIn(store->tasks(), first.id), TaskStatus::completed);
        QTRY_COMPARE(held.entered(), 1);

        store->completeTask(second.id);
        TaskUpdatePatch patch(QStringLiteral("First, renamed"), std::nullopt, first.domain, first.priority,
                              first.schedule, first.projectID, first.recurrenceRule, first.recurrenceTime,
                              first.recurrenceSeriesID, first.recurrenceOccurrenceOn);
        store->editTask(first.id, patch);
        store->whenSaved(store.get(), [&] { laterSaved = true; });
        QCOMPARE(statusIn(store->tasks(), second.id), TaskStatus::completed);
        QCOMPARE(statusOnDisk(fixture, first.id), TaskStatus::pending);
        QVERIFY(!firstSaved);

        held.letGo();
        QTRY_VERIFY(firstSaved);
        // The next write is held in turn: the file has the first change only.
        QTRY_COMPARE(held.entered(), 2);
        QVERIFY(!laterSaved);
        QCOMPARE(statusOnDisk(fixture, first.id), TaskStatus::completed);
        QCOMPARE(statusOnDisk(fixture, second.id), TaskStatus::pending);

        held.letGo();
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
        AmbrelStoreTestAccess::holdWrites(*store, {});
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
        HeldWrites held;
        AmbrelStoreTestAccess::holdWrites(*store, held.gate());
        store->completeTask(first.id);
        QTRY_COMPARE(held.entered(), 1);
        store->completeTask(second.id);

        held.letGo(2);
        store.reset();
        QCOMPARE(statusOnDisk(fixture, first.id), TaskStatus::completed);
        QCOMPARE(statusOnDisk(fixture, second.id), TaskStatus::completed);
        QCOMPARE(FileAmbrelRepository(fixture.dataFile()).fetchOperations().size(), 2);
    }

    // A kill while a capture's write is held leaves the data file without it
    // and the note with it: the files are taken as they are at that moment
    // and put back after the run. The next start puts the capture back in
    // the inbox and says so once; a capture the file holds (the kill came
    // after its write) is only dropped from the note.
    void aCaptureKilledBeforeItsWriteIsBackAtTheNextStart_data() {
        QTest::addColumn<bool>("writeLanded");
        QTest::newRow("killed before the write") << false;
        QTest::newRow("killed after the write") << true;
    }
    void aCaptureKilledBeforeItsWriteIsBackAtTheNextStart() {
        QFETCH(bool, writeLanded);
        AgentStoreFixture fixture;
        qputenv("XDG_STATE_HOME", QFile::encodeName(fixture.home.path() + QStringLiteral("/state")));
        const QString note = UnsavedCaptureNote(fixture.dataFile()).path();
        auto store = fixture.makeStore();
        HeldWrites held;
        AmbrelStoreTestAccess::holdWrites(*store, held.gate());
        store->setComposerText(QStringLiteral("Call the plumber about the boiler"));
        store->submitCapture();
        const QUuid id = store->captures().first().id;
        QTRY_COMPARE(held.entered(), 1);
        QCOMPARE(FileAmbrelRepository(fixture.dataFile()).fetchCaptures().size(), 0);
        const std::optional<QByteArray> dataAtKill = bytesOf(fixture.dataFile());
        const std::optional<QByteArray> noteAtKill = bytesOf(note);
        QVERIFY(noteAtKill && noteAtKill->contains("Call the plumber about the boiler"));
        QCOMPARE(QFile::permissions(note), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser);
        QCOMPARE(QFile::permissions(QFileInfo(note).path()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        // Once the write lands the note lets go of it.
        held.release();
        QTRY_COMPARE(bytesOf(note), std::optional<QByteArray>(QByteArray()));
        store.reset();

        if (!writeLanded)
            putBack(fixture.dataFile(), dataAtKill);
        putBack(note, noteAtKill);
        store = fixture.makeStore();
        QCOMPARE(store->captures().size(), 1);
        QCOMPARE(store->captures().first().id, id);
        QCOMPARE(store->captures().first().rawText, QStringLiteral("Call the plumber about the boiler"));
        if (writeLanded)
            QCOMPARE(store->errorMessage(), std::nullopt);
        else
            QCOMPARE(store->errorMessage(),
                     L(QStringLiteral("上次退出前有 %@ 条记录没有写入数据文件，已放回待整理。"), {QStringLiteral("1")}));
        QTRY_COMPARE(bytesOf(note), std::optional<QByteArray>(QByteArray()));
        QTRY_VERIFY(!store->savePending());
        QCOMPARE(FileAmbrelRepository(fixture.dataFile()).fetchCaptures().size(), 1);

        // Said once: the start after that has nothing to put back.
        store.reset();
        store = fixture.makeStore();
        QCOMPARE(store->captures().size(), 1);
        QCOMPARE(store->errorMessage(), std::nullopt);
    }

    // A kill while a confirmation's write is held: the next start finds the
    // capture waiting for review again and says so, once; a confirmation
    // whose write landed before the kill says nothing.
    void aConfirmationKilledBeforeItsWriteIsSaidAtTheNextStart_data() {
        QTest::addColumn<bool>("writeLanded");
        QTest::newRow("killed before the write") << false;
        QTest::newRow("killed after the write") << true;
    }
    void aConfirmationKilledBeforeItsWriteIsSaidAtTheNextStart() {
        QFETCH(bool, writeLanded);
        AgentStoreFixture fixture;
        qputenv("XDG_STATE_HOME", QFile::encodeName(fixture.home.path() + QStringLiteral("/state")));
        const QString note = InterruptedWorkNote(fixture.dataFile()).path();
        auto store = fixture.makeStore();
        store->setComposerText(QStringLiteral("明天下午三点给客户发报价"));
        store->submitCapture();
        const QUuid id = store->captures().first().id;
        const auto status = [&](AmbrelStore& s) {
            for (const AmbrelCapture& capture : s.captures())
                if (capture.id == id)
                    return capture.status;
            return CaptureStatus::failed;
        };
        QTRY_VERIFY(status(*store) == CaptureStatus::needsReview);
        QTRY_VERIFY(!store->savePending());
        const std::optional<QByteArray> dataBefore = bytesOf(fixture.dataFile());

        HeldWrites held;
        AmbrelStoreTestAccess::holdWrites(*store, held.gate());
        store->confirm(id);
        QTRY_COMPARE(held.entered(), 1);
        const std::optional<QByteArray> noteAtKill = bytesOf(note);
        QVERIFY(noteAtKill && noteAtKill->contains("明天下午三点给客户发报价"));
        held.release();
        QTRY_COMPARE(bytesOf(note), std::optional<QByteArray>(QByteArray()));
        store.reset();

        if (!writeLanded)
            putBack(fixture.dataFile(), dataBefore);
        putBack(note, noteAtKill);
        store = fixture.makeStore();
        if (writeLanded) {
            QVERIFY(status(*store) == CaptureStatus::committed);
            QCOMPARE(store->errorMessage(), std::nullopt);
        } else {
            QVERIFY(status(*store) == CaptureStatus::needsReview);
            QCOMPARE(store->errorMessage(),
                     L(QStringLiteral("上次退出前确认的记录“%@”没有写入数据文件，它仍在收集箱中待确认，请再确认一次。"),
                       {QStringLiteral("明天下午三点给客户发报价")}));
        }
        // Said once.
        store.reset();
        store = fixture.makeStore();
        QCOMPARE(store->errorMessage(), std::nullopt);
    }

    // The editors' unsaved edits a signal ended the run on: each said at the
    // next start, the todo's title as it was and as typed, once.
    void editsASignalEndedOnAreSaidAtTheNextStart() {
        AgentStoreFixture fixture;
        qputenv("XDG_STATE_HOME", QFile::encodeName(fixture.home.path() + QStringLiteral("/state")));
        auto store = fixture.makeStore();
        store->noteInterruptedEdits({{QStringLiteral("task"), Ids::newId(), QStringLiteral("Renew the passport"),
                                      QStringLiteral("Renew the passport today")},
                                     {QStringLiteral("candidate"), Ids::newId(), QStringLiteral("发报价"),
                                      QStringLiteral("发报价给王总")}});
        store.reset();
        store = fixture.makeStore();
        QCOMPARE(store->errorMessage(),
                 L(QStringLiteral("上次 Ambrel 结束时，待办“%@”的编辑还没有保存，没有保留；当时输入的标题是“%@”。"),
                   {QStringLiteral("Renew the passport"), QStringLiteral("Renew the passport today")}) +
                     QLatin1Char(' ') +
                     L(QStringLiteral("上次 Ambrel 结束时，候选项“%@”的编辑还没有保存，没有保留；当时输入的标题是“%@”。"),
                       {QStringLiteral("发报价"), QStringLiteral("发报价给王总")}));
        store.reset();
        store = fixture.makeStore();
        QCOMPARE(store->errorMessage(), std::nullopt);
    }

    // A note that does not read (torn, or written by something else) is
    // moved aside for a person to look at; the start goes on without it.
    void anUnreadableNoteIsKeptAside() {
        AgentStoreFixture fixture;
        qputenv("XDG_STATE_HOME", QFile::encodeName(fixture.home.path() + QStringLiteral("/state")));
        const QString note = UnsavedCaptureNote(fixture.dataFile()).path();
        QVERIFY(QDir().mkpath(QFileInfo(note).path()));
        putBack(note, QByteArray("{\"dataFile\": \"") + QFile::encodeName(QFileInfo(fixture.dataFile()).absoluteFilePath()) +
                          QByteArray("\", \"capture\": {\"rawT"));
        auto store = fixture.makeStore();
        QCOMPARE(store->captures().size(), 0);
        QCOMPARE(store->errorMessage(), std::nullopt);
        QVERIFY(!QFile::exists(note));
        const QStringList aside = QDir(QFileInfo(note).path()).entryList({QFileInfo(note).fileName() + QStringLiteral(".unreadable-*")});
        QCOMPARE(aside.size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelStoreSaving)
#include "tst_AmbrelStoreSaving.moc"
