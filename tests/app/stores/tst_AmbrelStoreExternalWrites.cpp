// Another program writing the data file while a run lasts: a sync tool that
// renames its copy over the file, an editor that rewrites it in place, a
// slow writer that leaves it half written. Each write is made by a second
// process; nothing either side holds is lost without a word.
#include "HeldWrites.h"
#include "StoreFixture.h"
#include "app/app/DataFolderTestSupport.h"

#include "oplog/TaskUpdatePatch.h"

#include <QDir>
#include <QScopeGuard>
#include <QFileInfo>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

class tst_AmbrelStoreExternalWrites : public QObject {
    Q_OBJECT

    std::unique_ptr<DataFolderFixture> m_data;

    QString dataFile() const { return m_data->dataFile(); }
    QString otherVersion() const { return m_data->otherVersion(); }
    std::unique_ptr<AmbrelStore> liveStore() const { return m_data->liveStore(); }
    QStringList conflictCopies() const { return m_data->conflictCopies(); }

    // Runs `script` (a sync tool's step) once, on the worker, as the store's
    // next write begins, after its look at the file; gives the script's exit
    // status once it has run, -1 before. Its state is its own, so a write
    // that comes after the test passes straight through.
    static std::shared_ptr<std::atomic<int>> runAtNextWrite(AmbrelStore& store, const QString& script) {
        auto status = std::make_shared<std::atomic<int>>(-1);
        auto armed = std::make_shared<std::atomic<bool>>(true);
        AmbrelStoreTestAccess::holdWrites(store, [status, armed, command = script.toLocal8Bit()] {
            if (armed->exchange(false))
                *status = std::system(command.constData());
        });
        return status;
    }

    // The user renames the todo `id` in the run, its other fields as they are.
    static void retitle(AmbrelStore& store, const QUuid& id, const QString& title) {
        const auto t = std::find_if(store.tasks().cbegin(), store.tasks().cend(),
                                    [&](const AmbrelTask& c) { return c.id == id; });
        QVERIFY(t != store.tasks().cend());
        store.editTask(id, TaskUpdatePatch(title, t->note, t->domain, t->priority, t->schedule, t->projectID,
                                           t->recurrenceRule, t->recurrenceTime, t->recurrenceSeriesID,
                                           t->recurrenceOccurrenceOn));
    }

private slots:
    void init() {
        m_data = std::make_unique<DataFolderFixture>();
        writeOneTaskDataFile(dataFile());
    }

    // While the run is idle the other version is taken in, so the user's
    // next change is laid over it and both reach the file.
    void idleChangeIsTakenIn_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("renamed over the file") << QStringLiteral("cp '%1' '%2.sync' && mv '%2.sync' '%2'");
        QTest::newRow("rewritten in place") << QStringLiteral("cat '%1' > '%2'");
    }
    void idleChangeIsTakenIn() {
        QFETCH(QString, how);
        auto store = liveStore();
        QCOMPARE(store->tasks().size(), 1);
        const QString other = m_data->otherVersionWithOneMoreTodo(QStringLiteral("Call the landlord"));
        QVERIFY(!other.isEmpty());
        runElsewhere(how.arg(other, dataFile()));
        QTRY_COMPARE_WITH_TIMEOUT(store->tasks().size(), 2, 10000);
        QVERIFY(sortedTitles(store->tasks()).contains(QStringLiteral("Call the landlord")));

        store->setComposerText(QStringLiteral("Book the photo appointment"));
        store->submitCapture();
        QCOMPARE(store->captures().size(), 1);
        QVERIFY(writesEnded(*store));
        FileAmbrelRepository onDisk(dataFile());
        QCOMPARE(onDisk.fetchTasks().size(), 2);
        QCOMPARE(onDisk.fetchCaptures().size(), 1);
        QVERIFY(conflictCopies().isEmpty());
        QCOMPARE(store->dataFolderNotice(), std::nullopt);
    }

    // Another program that leaves the bytes as they are (opens the file for
    // writing and closes it, touches it, puts the same bytes back), while
    // the run is idle or just as its write begins: no copy, no merge, no
    // notice, and while idle no write.
    void unchangedFileIsNoNewVersion_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("atNextWrite");
        const QList<std::pair<const char*, QString>> ways{
            {"opened and closed", QStringLiteral(": >> '%1'")},
            {"touched", QStringLiteral("touch -d '2031-01-01 00:00' '%1'")},
            {"same bytes put back", QStringLiteral("cp '%1' '%1.sync' && mv '%1.sync' '%1'")}};
        for (const auto& [name, how] : ways) {
            QTest::addRow("%s while idle", name) << how << false;
            QTest::addRow("%s as a write begins", name) << how << true;
        }
    }
    void unchangedFileIsNoNewVersion() {
        QFETCH(QString, how);
        QFETCH(bool, atNextWrite);
        auto store = liveStore();
        QVERIFY(writesEnded(*store));
        if (atNextWrite) {
            const auto ran = runAtNextWrite(*store, how.arg(dataFile()));
            store->setComposerText(QStringLiteral("Book the photo appointment"));
            store->submitCapture();
            QVERIFY(writesEnded(*store));
            QCOMPARE(ran->load(), 0);
            QCOMPARE(FileAmbrelRepository(dataFile()).fetchCaptures().size(), 1);
        } else {
            runElsewhere(how.arg(dataFile()));
            struct stat before {};
            QCOMPARE(::stat(QFile::encodeName(dataFile()).constData(), &before), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!AmbrelStoreTestAccess::dataFileEventPending(*store), 10000);
            QVERIFY(writesEnded(*store));
            struct stat after {};
            QCOMPARE(::stat(QFile::encodeName(dataFile()).constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);
        }
        QCOMPARE(conflictCopies(), QStringList());
        QCOMPARE(store->dataFolderNotice(), std::nullopt);
        QCOMPARE(store->tasks().size(), 1);
    }

    // The other version lands just before the user's change is written: the
    // change is written, the other version merged right after it, and the
    // copy it was moved to for that moment goes.
    void versionLandingAsTheRunSavesIsMerged() {
        auto store = liveStore();
        // The writes after the merge wait: it is then in memory only, and
        // the copy is their one version on disk.
        HeldWrites held(false);
        AmbrelStoreTestAccess::holdWrites(*store, held.gate());
        connect(store.get(), &AmbrelStore::recordsChanged, this, [&] {
            if (store->tasks().size() == 2)
                held.hold(true);
        });
        const QString other = m_data->otherVersionWithOneMoreTodo(QStringLiteral("Call the landlord"));
        runElsewhere(QStringLiteral("cp '%1' '%2.sync' && mv '%2.sync' '%2'").arg(other, dataFile()));
        // No event loop in between: the run has not seen it yet.
        store->setComposerText(QStringLiteral("Book the photo appointment"));
        store->submitCapture();
        QCOMPARE(store->captures().size(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(store->tasks().size(), 2, 10000);
        QVERIFY(sortedTitles(store->tasks()).contains(QStringLiteral("Call the landlord")));
        QTRY_VERIFY(held.entered() > 0);
        QCOMPARE(conflictCopies().size(), 1);
        held.release();
        QTRY_COMPARE(conflictCopies(), QStringList());
        QVERIFY(writesEnded(*store));
        FileAmbrelRepository onDisk(dataFile());
        QCOMPARE(onDisk.fetchTasks().size(), 2);
        QCOMPARE(onDisk.fetchCaptures().size(), 1);
        QCOMPARE(store->dataFolderNotice(), std::nullopt);
    }

    // The machine sleeps mid-write: the write is held after its look at the
    // file, and another program renames its version over the file meanwhile.
    // That version is kept and merged, never written over, and nothing is
    // left to say.
    void versionLandingMidWriteIsMerged() {
        auto store = liveStore();
        const QString other = m_data->otherVersionWithOneMoreTodo(QStringLiteral("Call the landlord"));
        QVERIFY(!other.isEmpty());
        const auto landed =
            runAtNextWrite(*store, QStringLiteral("cp '%1' '%2.sync' && mv '%2.sync' '%2'").arg(other, dataFile()));
        store->setComposerText(QStringLiteral("Book the photo appointment"));
        store->submitCapture();
        QCOMPARE(store->captures().size(), 1);
        QTRY_COMPARE(landed->load(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(store->tasks().size(), 2, 10000);
        QVERIFY(sortedTitles(store->tasks()).contains(QStringLiteral("Call the landlord")));
        QCOMPARE(store->captures().size(), 1);
        QTRY_COMPARE(conflictCopies(), QStringList());
        QVERIFY(writesEnded(*store));
        FileAmbrelRepository onDisk(dataFile());
        QCOMPARE(sortedTitles(onDisk.fetchTasks()),
                 (QStringList{QStringLiteral("Call the landlord"), QStringLiteral("Renew the passport")}));
        QCOMPARE(onDisk.fetchCaptures().size(), 1);
        QCOMPARE(store->dataFolderNotice(), std::nullopt);
    }

    // Another version lands mid-write holding a new todo and an older rename:
    // it is kept aside for the rename it lost, and named. Once the file holds
    // that rename too (the user took it here), the next version merged finds
    // the copy holds nothing the file lacks: being this run's own, it goes,
    // and its notice with it.
    void aKeptVersionGoesOnceTheFileHoldsAllOfIt() {
        auto store = liveStore();
        const QUuid shared = store->tasks().first().id;
        const QString theirTitle = QStringLiteral("Renew the passport in May");
        QVERIFY(writesEnded(*store));
        const QString other = m_data->otherVersionWithOneMoreTodo(QStringLiteral("Call the landlord"));
        QVERIFY(!other.isEmpty());
        {
            // Their rename is a minute older than this run's.
            FileAmbrelRepository there(other);
            AmbrelTask t = there.fetchTasks().first();
            QCOMPARE(t.id, shared);
            t.title = theirTitle;
            t.version += 1;
            t.updatedAt = m_data->startInstant.addSecs(-60);
            there.upsert(t);
        }
        const auto landed = runAtNextWrite(*store, QStringLiteral("mv '%1' '%2'").arg(other, dataFile()));
        // Named by the time in UTC, whatever the machine's zone.
        qputenv("TZ", "Asia/Shanghai");
        const auto utc = qScopeGuard([] { qputenv("TZ", "UTC"); });
        retitle(*store, shared, QStringLiteral("Renew the passport today"));
        QTRY_COMPARE(landed->load(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sortedTitles(store->tasks()).contains(QStringLiteral("Call the landlord")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(conflictCopies().size(), 1, 10000);
        QCOMPARE(conflictCopies().first(), QStringLiteral("ambrel-v1.conflict-20261214-013000Z.json"));
        QTRY_VERIFY_WITH_TIMEOUT(store->dataFolderNotice().value_or(QString()).contains(theirTitle), 10000);

        retitle(*store, shared, theirTitle);
        QVERIFY(writesEnded(*store));
        QVERIFY(!m_data->otherVersionWithOneMoreTodo(QStringLiteral("Water the plants")).isEmpty());
        runElsewhere(QStringLiteral("mv '%1' '%2'").arg(other, dataFile()));
        QTRY_VERIFY_WITH_TIMEOUT(sortedTitles(store->tasks()).contains(QStringLiteral("Water the plants")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(conflictCopies(), QStringList(), 10000);
        QCOMPARE(store->dataFolderNotice(), std::nullopt);
    }

    // The other machine's later version of a todo this run renamed holds the
    // old title again. Made from this run's write (its user undid the rename
    // seen there), the old title is a change like any other. Made from the
    // older file, edited there twice, while a sync tool kept this run's
    // version beside as a conflict: it never changed the title, only held
    // the one it had, so the rename stays and its own edit is taken. Either
    // way nothing lost: nothing is named, and no copy stays.
    void theOldTitleBackElsewhere_data() {
        QTest::addColumn<bool>("madeFromOurs");
        QTest::newRow("made from this run's write") << true;
        QTest::newRow("made from the older file, ours kept as a conflict") << false;
    }
    void theOldTitleBackElsewhere() {
        QFETCH(bool, madeFromOurs);
        auto store = liveStore();
        QVERIFY(writesEnded(*store));
        QFile::remove(otherVersion());
        if (!madeFromOurs)
            QVERIFY(QFile::copy(dataFile(), otherVersion()));
        const AmbrelTask t = store->tasks().first();
        const QString renamed = QStringLiteral("Renew the passport today");
        retitle(*store, t.id, renamed);
        QVERIFY(writesEnded(*store));
        if (madeFromOurs)
            QVERIFY(QFile::copy(dataFile(), otherVersion()));
        {
            FileAmbrelRepository there(otherVersion());
            AmbrelTask back = there.fetchTasks().first();
            back.title = t.title;
            back.priority = TaskPriority::high;
            back.version += madeFromOurs ? 1 : 2;
            back.updatedAt = m_data->startInstant.addSecs(60);
            there.upsert(back);
        }
        const QString conflict = m_data->folder + QStringLiteral("/ambrel-v1.sync-conflict-20261214-013100-ABCDEF7.json");
        if (madeFromOurs)
            runElsewhere(QStringLiteral("mv '%1' '%2'").arg(otherVersion(), dataFile()));
        else
            runElsewhere(QStringLiteral("mv '%2' '%3' && mv '%1' '%2'").arg(otherVersion(), dataFile(), conflict));
        QTRY_VERIFY_WITH_TIMEOUT(store->tasks().first().priority == TaskPriority::high, 10000);
        QCOMPARE(store->tasks().first().title, madeFromOurs ? t.title : renamed);
        QVERIFY(writesEnded(*store));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(conflict), 10000);
        QCOMPARE(conflictCopies(), QStringList());
        QCOMPARE(store->dataFolderNotice(), std::nullopt);
    }

    // A sync tool's conflict copy that lands beside the file while this
    // run's write is in flight (the folder's watch rests then) is found
    // once the write ends, and merged.
    void conflictCopyLandingMidWriteIsFound() {
        auto store = liveStore();
        const QString other = m_data->otherVersionWithOneMoreTodo(QStringLiteral("Call the landlord"));
        QVERIFY(!other.isEmpty());
        const QString copy = m_data->folder + QStringLiteral("/ambrel-v1.sync-conflict-20261214-224611-ABCDEF7.json");
        const auto landed =
            runAtNextWrite(*store, QStringLiteral("cp '%1' '%2.tmp' && mv '%2.tmp' '%2'").arg(other, copy));
        store->setComposerText(QStringLiteral("Book the photo appointment"));
        store->submitCapture();
        QTRY_COMPARE(landed->load(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sortedTitles(store->tasks()).contains(QStringLiteral("Call the landlord")), 10000);
        // All it held is in the file then: it goes.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(copy), 10000);
        QCOMPARE(store->captures().size(), 1);
    }

    // Two machines change the data within moments; the sync tool keeps one
    // machine's file and moves the other's to its conflict name. Whichever
    // it keeps, and whether the run is idle or saving as it happens, this
    // machine's change and the other's both end in the window and the file;
    // nothing of the copy lost, so it goes once the file holds it, which is
    // said, and no notice stays.
    void syncToolConflictLosesNothing_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("oursMovedAside");
        QTest::addColumn<bool>("asItSaves");
        QTest::addColumn<QString>("copyName");
        const QString syncthing = QStringLiteral("ambrel-v1.sync-conflict-20261214-224611-ABCDEF7.json");
        const QString unison = QStringLiteral("ambrel-v1 (conflict_on_2026-12-14).json");
        for (const QString& change : {QStringLiteral("tick"), QStringLiteral("rename"), QStringLiteral("delete"),
                                     QStringLiteral("confirmed todo")}) {
            QTest::addRow("%s, ours moved aside", qPrintable(change)) << change << true << false << syncthing;
            QTest::addRow("%s, theirs moved aside", qPrintable(change)) << change << false << false << syncthing;
            QTest::addRow("%s as it saves", qPrintable(change)) << change << true << true << syncthing;
        }
        QTest::newRow("tick, unison") << QStringLiteral("tick") << true << false << unison;
        QTest::newRow("rename, unison, theirs moved aside") << QStringLiteral("rename") << false << false << unison;
        QTest::newRow("tick, nextcloud") << QStringLiteral("tick") << false << false
                                         << QStringLiteral("ambrel-v1 (conflicted copy 2026-12-14 224611).json");
    }
    void syncToolConflictLosesNothing() {
        QFETCH(QString, change);
        QFETCH(bool, oursMovedAside);
        QFETCH(bool, asItSaves);
        QFETCH(QString, copyName);
        auto store = liveStore();
        const QUuid shared = store->tasks().first().id;
        const QString renamed = QStringLiteral("Renew the passport at the town hall");

        // A capture to confirm is made and read first: confirming is the change.
        QUuid captureID;
        if (change == u"confirmed todo") {
            store->setComposerText(QStringLiteral("明天下午三点给客户发报价"));
            store->submitCapture();
            QCOMPARE(store->captures().size(), 1);
            captureID = store->captures().first().id;
            QVERIFY(QTest::qWaitFor([&] { return !store->isParsing(captureID); }, 15000));
            // Opened only between writes: opening sweeps away a save's
            // temporary file, as after a crash.
            QTRY_VERIFY(!store->saving() && FileAmbrelRepository(dataFile()).fetchCaptures().size() == 1);
        }
        const QList<QUuid> before = [&] {
            QList<QUuid> ids;
            for (const AmbrelTask& t : store->tasks())
                ids.append(t.id);
            return ids;
        }();
        // The other machine starts from the file both share.
        QVERIFY(writesEnded(*store));
        QFile::remove(otherVersion());
        QVERIFY(QFile::copy(dataFile(), otherVersion()));
        const auto changeHere = [&] {
            if (change == u"tick") {
                store->completeTask(shared);
            } else if (change == u"rename") {
                const AmbrelTask t = store->tasks().first();
                TaskUpdatePatch patch;
                patch.title = renamed;
                patch.note = t.note;
                patch.domain = t.domain;
                patch.priority = t.priority;
                patch.schedule = t.schedule;
                patch.projectID = t.projectID;
                store->editTask(shared, patch);
            } else if (change == u"delete") {
                store->softDeleteTask(shared);
            } else {
                store->confirm(captureID);
            }
            QVERIFY2(!store->errorMessage(), qPrintable(store->errorMessage().value_or(QString())));
        };
        const auto changeThere = [&] {
            FileAmbrelRepository there(otherVersion());
            AmbrelTask t = there.fetchTasks().first();
            AmbrelTask added = t;
            added.id = Ids::newId();
            added.title = QStringLiteral("Call the landlord");
            there.upsert(added);
            t.priority = TaskPriority::high;
            t.version += 1;
            t.updatedAt = m_data->startInstant.addSecs(60);
            there.upsert(t);
        };
        // The sync tool's way: its temporary file renamed into place, after
        // the file it replaces took the conflict name; or the other
        // machine's file put beside ours under that name.
        const auto syncTool = [&] {
            const QString copy = m_data->folder + u'/' + copyName;
            const QString temp = m_data->folder + QStringLiteral("/.syncthing.tmp");
            if (oursMovedAside)
                runElsewhere(QStringLiteral("mv '%1' '%2' && cp '%3' '%4' && mv '%4' '%1'")
                                 .arg(dataFile(), copy, otherVersion(), temp));
            else
                runElsewhere(QStringLiteral("cp '%1' '%2' && mv '%2' '%3'").arg(otherVersion(), temp, copy));
        };
        if (asItSaves) {
            changeThere();
            syncTool();
            changeHere();
        } else {
            changeHere();
            changeThere();
            syncTool();
        }

        const auto holdsBoth = [&](const QList<AmbrelTask>& tasks, const QList<AmbrelTask>& deleted) {
            QList<AmbrelTask> all = tasks + deleted;
            const auto it = std::find_if(all.cbegin(), all.cend(), [&](const AmbrelTask& t) { return t.id == shared; });
            if (it == all.cend() || it->priority != TaskPriority::high ||
                !sortedTitles(all).contains(QStringLiteral("Call the landlord")))
                return false;
            if (change == u"tick")
                return it->status == TaskStatus::completed;
            if (change == u"rename")
                return it->title == renamed;
            if (change == u"delete")
                return it->deletedAt.has_value();
            return std::any_of(tasks.cbegin(), tasks.cend(), [&](const AmbrelTask& t) { return !before.contains(t.id); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(holdsBoth(store->tasks(), store->deletedTasks()), 15000);
        const QString copy = m_data->folder + u'/' + copyName;
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(copy), 15000);
        {
            QVERIFY(writesEnded(*store));
            FileAmbrelRepository onDisk(dataFile());
            QVERIFY(holdsBoth(onDisk.fetchTasks(), onDisk.fetchTasks(true)));
            if (change == u"confirmed todo")
                QCOMPARE(onDisk.fetchCaptures().first().status, CaptureStatus::committed);
        }
        QTRY_VERIFY2(store->captureActivityLabel().value_or(QString()).contains(QStringLiteral("已删除数据文件旁的")),
                     qPrintable(store->captureActivityLabel().value_or(QString())));
        // Nothing else was kept aside: the merge held everything.
        QCOMPARE(conflictCopies(), QStringList());
        QCOMPARE(store->dataFolderNotice(), std::nullopt);
    }

    // A copy whose change the data file took goes; only a copy that was read
    // whole may be deleted.
    void conflictCopyTakenGoesAndOneUnreadStays() {
        const QString copy = m_data->folder + QStringLiteral("/ambrel-v1.sync-conflict-20261214-224611-ABCDEF7.json");
        {
            auto store = liveStore();
            QVERIFY(QFile::copy(dataFile(), copy));
            FileAmbrelRepository there(copy);
            AmbrelTask t = there.fetchTasks().first();
            t.title = QStringLiteral("Renew the passport today");
            t.version += 1;
            t.updatedAt = m_data->startInstant.addSecs(60);
            there.upsert(t);
        }
        // Found at start, the later rename taken: the copy then holds nothing
        // the file lacks, and goes once the file is written, which is said.
        auto store = liveStore();
        QTRY_COMPARE(sortedTitles(store->tasks()), QStringList{QStringLiteral("Renew the passport today")});
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(copy), 10000);
        QVERIFY(writesEnded(*store));
        QCOMPARE(sortedTitles(FileAmbrelRepository(dataFile()).fetchTasks()),
                 QStringList{QStringLiteral("Renew the passport today")});
        QTRY_VERIFY2(store->captureActivityLabel().value_or(QString()).contains(QStringLiteral("«Renew the passport today»")),
                     qPrintable(store->captureActivityLabel().value_or(QString())));
        QCOMPARE(store->dataFolderNotice(), std::nullopt);

        // One that does not read: named, never deleted.
        runElsewhere(QStringLiteral("printf '{\"tasks\": [' > '%2/.part' && mv '%2/.part' '%1'").arg(copy, m_data->folder));
        QTRY_VERIFY(!store->canDeleteDataFileConflictCopy() &&
                    store->dataFolderNotice().value_or(QString()).contains(QFileInfo(copy).fileName()));
        store->deleteDataFileConflictCopy();
        QVERIFY(QFileInfo::exists(copy));
    }

    // A version that does not read (a slow sync's half file) never replaces
    // good data: once it has stayed unreadable it is kept aside and the
    // run's own data is written back.
    void unreadableVersionIsKeptAside() {
        auto store = liveStore();
        const QByteArray ours = fileBytes(dataFile());
        const QByteArray half = ours.left(ours.size() / 2);
        QFile partial(otherVersion());
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(half);
        partial.close();
        runElsewhere(QStringLiteral("cat '%1' > '%2'").arg(otherVersion(), dataFile()));
        QTRY_COMPARE_WITH_TIMEOUT(conflictCopies().size(), 1, 15000);
        QCOMPARE(fileBytes(m_data->folder + u'/' + conflictCopies().first()), half);
        QTRY_VERIFY(QFileInfo::exists(dataFile()));
        QVERIFY(writesEnded(*store));
        FileAmbrelRepository onDisk(dataFile());
        QCOMPARE(sortedTitles(onDisk.fetchTasks()), QStringList{QStringLiteral("Renew the passport")});
        QCOMPARE(store->tasks().size(), 1);
        QTRY_VERIFY(store->dataFolderNotice().has_value());
    }
};

QTEST_MAIN(tst_AmbrelStoreExternalWrites)
#include "tst_AmbrelStoreExternalWrites.moc"
