// One data folder kept the same on two machines: two live stores, each on a
// folder of its own, whose files a stand-in sync step carries across the
// way a sync tool does (the newer file renamed over the other). Runs that
// differ (language, day, settings) settle on one version and go quiet, and
// the notices name only what really lost.
#include "StoreFixture.h"
#include "app/app/DataFolderTestSupport.h"

#include "language/Localization.h"
#include "oplog/TaskUpdatePatch.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtTest>
#include <cstdio>
#include <sys/stat.h>

namespace {

const QDateTime firstDay = QDateTime::fromString(QStringLiteral("2026-12-14T01:30:00Z"), Qt::ISODate);

// The task as it is, with a new title.
TaskUpdatePatch renamed(const AmbrelTask& t, const QString& title) {
    return TaskUpdatePatch(title, t.note, t.domain, t.priority, t.schedule, t.projectID, t.recurrenceRule,
                           t.recurrenceTime, t.recurrenceSeriesID, t.recurrenceOccurrenceOn);
}

// Another program's version of the one todo in the file at `path`: a new
// title, written `seconds` after the first day.
void retitle(const QString& path, const QString& title, qint64 seconds, bool newVersion = true) {
    FileAmbrelRepository version(path);
    AmbrelTask t = version.fetchTasks().first();
    t.title = title;
    if (newVersion)
        t.version += 1;
    t.updatedAt = firstDay.addSecs(seconds);
    version.upsert(t);
}

void useLanguage(bool english) {
    AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
}

// One machine: its data folder, settings and clock.
struct Machine {
    explicit Machine(const QString& root, const QString& name) : folder(root + u'/' + name) {
        QDir().mkpath(folder);
    }
    QString dataFile() const { return folder + QStringLiteral("/ambrel-v1.json"); }

    void start(const QDateTime& now) {
        AmbrelStoreServices services = recordingServices(settings, folder);
        clock = std::make_shared<FixedClock>(now);
        services.clock = clock;
        services.secrets = std::make_shared<MemorySecretStore>();
        store = std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, nullptr, services);
    }
    AmbrelStage stage() const { return AmbrelStoreTestAccess::stage(*store); }

    QString folder;
    std::shared_ptr<RecordingSettings> settings = std::make_shared<RecordingSettings>();
    std::shared_ptr<FixedClock> clock;
    std::unique_ptr<AmbrelStore> store;
};

// The sync tool's step: `from`'s file takes `to`'s place in one rename.
void carry(const Machine& from, const Machine& to) {
    const QString part = to.folder + QStringLiteral("/.ambrel-v1.json.part");
    QFile::remove(part);
    QVERIFY(QFile::copy(from.dataFile(), part));
    QVERIFY(std::rename(QFile::encodeName(part).constData(), QFile::encodeName(to.dataFile()).constData()) == 0);
}

qint64 modifiedNs(const QString& path);

// The sync tool at work: the newer file goes across while the two differ,
// each store given time to take it in and write its merge.
void settle(const Machine& laptop, const Machine& desktop) {
    for (int round = 0; round < 6; ++round) {
        QVERIFY(writesEnded(*laptop.store) && writesEnded(*desktop.store));
        if (bytesOf(laptop.dataFile()) == bytesOf(desktop.dataFile()))
            return;
        if (modifiedNs(laptop.dataFile()) > modifiedNs(desktop.dataFile()))
            carry(laptop, desktop);
        else
            carry(desktop, laptop);
        QTest::qWait(1500);
    }
    QVERIFY2(bytesOf(laptop.dataFile()) == bytesOf(desktop.dataFile()), "the two files never settled");
}

qint64 modifiedNs(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QStringList copiesIn(const QString& folder) {
    QStringList out = QDir(folder).entryList({QStringLiteral("ambrel-v1*.json")}, QDir::Files);
    out.removeAll(QStringLiteral("ambrel-v1.json"));
    return out;
}

} // namespace

class tst_AmbrelStoreTwoMachines : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void cleanup() { useLanguage(false); }

    // Starts in other languages and on other days take the stage as the
    // file holds it and write nothing, so the sync tool has nothing to carry
    // and nothing names the stage, which the user never touched.
    void startsWriteNothing_data() {
        QTest::addColumn<bool>("laptopInEnglish");
        QTest::addColumn<int>("daysApart");
        QTest::newRow("languages differ") << true << 0;
        QTest::newRow("days differ") << false << 1;
        QTest::newRow("both") << true << 1;
    }
    void startsWriteNothing() {
        QFETCH(bool, laptopInEnglish);
        QFETCH(int, daysApart);
        QTemporaryDir root;
        Machine laptop(root.path(), QStringLiteral("laptop")), desktop(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(laptop.dataFile());
        QVERIFY(QFile::copy(laptop.dataFile(), desktop.dataFile()));
        const QByteArray original = bytesOf(laptop.dataFile());
        const auto chinese = qScopeGuard([] { useLanguage(false); });
        useLanguage(laptopInEnglish);
        laptop.start(firstDay);
        useLanguage(false);
        desktop.start(firstDay.addDays(daysApart));
        QCOMPARE(laptop.stage(), desktop.stage());
        QVERIFY(writesEnded(*laptop.store) && writesEnded(*desktop.store));
        QCOMPARE(bytesOf(laptop.dataFile()), original);
        QCOMPARE(bytesOf(desktop.dataFile()), original);

        // Each file carried across as a sync tool does (new times, the same
        // bytes): neither writes.
        carry(desktop, laptop);
        carry(laptop, desktop);
        const qint64 laptopAt = modifiedNs(laptop.dataFile()), desktopAt = modifiedNs(desktop.dataFile());
        QTest::qWait(2500);
        QVERIFY(writesEnded(*laptop.store) && writesEnded(*desktop.store));
        QCOMPARE(modifiedNs(laptop.dataFile()), laptopAt);
        QCOMPARE(modifiedNs(desktop.dataFile()), desktopAt);
        QCOMPARE(bytesOf(desktop.dataFile()), bytesOf(laptop.dataFile()));
        QCOMPARE(laptop.store->tasks().size(), 1);
        QCOMPARE(desktop.store->taskCount(AmbrelSection::allTasks), 1);
        QCOMPARE(copiesIn(laptop.folder), QStringList());
        QCOMPARE(copiesIn(desktop.folder), QStringList());
        QCOMPARE(laptop.store->dataFolderNotice(), std::nullopt);
        QCOMPARE(desktop.store->dataFolderNotice(), std::nullopt);
    }

    // Both start at once, in different languages and days, from the same
    // file, and a sync tool leaves a conflict copy of it on both machines:
    // both keep one stage; no copy of Ambrel's own is made, and the sync
    // tool's goes, as the user changed nothing.
    void crossingStartsPickOneStage() {
        QTemporaryDir root;
        Machine laptop(root.path(), QStringLiteral("laptop")), desktop(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(laptop.dataFile());
        QVERIFY(QFile::copy(laptop.dataFile(), desktop.dataFile()));
        const auto chinese = qScopeGuard([] { useLanguage(false); });
        useLanguage(true);
        laptop.start(firstDay);
        useLanguage(false);
        desktop.start(firstDay.addDays(1));
        QVERIFY(writesEnded(*laptop.store) && writesEnded(*desktop.store));
        const QString copyName = QStringLiteral("ambrel-v1.sync-conflict-20261214-013000-LAPTOP1.json");
        for (const Machine* machine : {&laptop, &desktop})
            QVERIFY(QFile::copy(laptop.dataFile(), machine->folder + u'/' + copyName));
        carry(desktop, laptop);
        QTRY_COMPARE_WITH_TIMEOUT(laptop.stage(), desktop.stage(), 10000);
        settle(laptop, desktop);
        QCOMPARE(laptop.stage(), desktop.stage());
        QCOMPARE(bytesOf(desktop.dataFile()), bytesOf(laptop.dataFile()));
        for (const Machine* machine : {&laptop, &desktop}) {
            QTRY_COMPARE_WITH_TIMEOUT(copiesIn(machine->folder), QStringList(), 10000);
            QCOMPARE(machine->store->dataFolderNotice(), std::nullopt);
        }
    }

    // Settings that name another data set's owner or stage take the file's,
    // as lost settings do: its todos show, and no empty stage of theirs is
    // written into it.
    void settingsOfAnotherDataSet_data() {
        QTest::addColumn<bool>("foreignOwner");
        QTest::addColumn<bool>("foreignStage");
        QTest::newRow("stage") << false << true;
        QTest::newRow("owner") << true << false;
        QTest::newRow("both") << true << true;
    }
    void settingsOfAnotherDataSet() {
        QFETCH(bool, foreignOwner);
        QFETCH(bool, foreignStage);
        QTemporaryDir root;
        Machine machine(root.path(), QStringLiteral("restored"));
        writeOneTaskDataFile(machine.dataFile());
        const AmbrelTask task = FileAmbrelRepository(machine.dataFile()).fetchTasks().first();
        machine.settings->setValue(QStringLiteral("localOwnerID"),
                                   Ids::text(foreignOwner ? Ids::newId() : task.ownerID));
        machine.settings->setValue(QStringLiteral("localStageID"),
                                   Ids::text(foreignStage ? Ids::newId() : task.stageID));
        machine.start(firstDay);
        QCOMPARE(machine.stage().id, task.stageID);
        QCOMPARE(AmbrelStoreTestAccess::ownerID(*machine.store), task.ownerID);
        QCOMPARE(machine.store->taskCount(AmbrelSection::allTasks), 1);
        QCOMPARE(machine.settings->value(QStringLiteral("localStageID")), std::optional<QVariant>(Ids::text(task.stageID)));
        QCOMPARE(machine.settings->value(QStringLiteral("localOwnerID")), std::optional<QVariant>(Ids::text(task.ownerID)));
        QVERIFY(writesEnded(*machine.store));
        QCOMPARE(FileAmbrelRepository(machine.dataFile()).fetchStages().size(), 1);
    }

    // Copies that hold what the data file did not take are all named, the
    // newest first; a copy that differs in the stage alone holds nothing,
    // and goes.
    void everyCopyWithALossIsNamed() {
        QTemporaryDir root;
        Machine machine(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(machine.dataFile());
        machine.start(firstDay);
        QVERIFY(writesEnded(*machine.store));
        // The version the other machines' titles were given to.
        const QString before = root.filePath(QStringLiteral("before-the-rename.json"));
        QVERIFY(QFile::copy(machine.dataFile(), before));
        AmbrelTask task = machine.store->tasks().first();
        machine.store->editTask(task.id, renamed(task, QStringLiteral("Renew the passport at the town hall")));
        QVERIFY(writesEnded(*machine.store));

        // Older copies a sync tool left: two hold another title, given
        // before this machine's; one differs in the stage only.
        const auto copyWith = [&](const QString& name, const QString& title, qint64 modifiedSecs) {
            const QString path = machine.folder + u'/' + name;
            QVERIFY(QFile::copy(before, path));
            {
                FileAmbrelRepository copy(path);
                AmbrelTask theirs = copy.fetchTasks().first();
                if (!title.isEmpty()) {
                    // Made from the same version as this machine's rename,
                    // a little before it.
                    theirs.title = title;
                    theirs.updatedAt = firstDay.addSecs(-60);
                    copy.upsert(theirs);
                } else {
                    AmbrelStage stage = copy.fetchStages().first();
                    stage.name = QStringLiteral("Current cycle");
                    copy.upsert(stage);
                }
            }
            const QDateTime when = QDateTime::fromSecsSinceEpoch(modifiedSecs);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        };
        const QString older = QStringLiteral("ambrel-v1.sync-conflict-20261213-101010-AAAAAAA.json");
        const QString newer = QStringLiteral("ambrel-v1.sync-conflict-20261213-121212-BBBBBBB.json");
        const QString stageOnly = QStringLiteral("ambrel-v1.sync-conflict-20261213-131313-CCCCCCC.json");
        copyWith(older, QStringLiteral("Passport, older wording"), 1'800'000'000);
        copyWith(newer, QStringLiteral("Passport, newer wording"), 1'800'003'600);
        copyWith(stageOnly, QString(), 1'800'007'200);
        QTRY_VERIFY_WITH_TIMEOUT(machine.store->dataFolderNotice() &&
                                     machine.store->dataFolderNotice()->contains(older),
                                 10000);
        const QString notice = *machine.store->dataFolderNotice();
        QVERIFY2(notice.indexOf(newer) < notice.indexOf(older), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("Passport, newer wording")), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("另有 1 个副本")), qPrintable(notice));
        QVERIFY2(!notice.contains(stageOnly), qPrintable(notice));
        QTRY_VERIFY(!QFileInfo::exists(machine.folder + u'/' + stageOnly));
        QVERIFY2(!notice.contains(QStringLiteral("：。")), qPrintable(notice));
        // Copies by name, the folder once, the order said only of several.
        QCOMPARE(notice.count(machine.folder), 1);
        QVERIFY2(!notice.contains(QStringLiteral("最新的在前")), qPrintable(notice));
        // "Details…" says more: every copy by its path, and all it holds.
        const QString details = machine.store->dataFolderExplanation().value_or(QString());
        for (const QString& name : {older, newer})
            QVERIFY2(details.contains(machine.folder + u'/' + name), qPrintable(details));
        for (const char* title : {"Passport, older wording", "Passport, newer wording"})
            QVERIFY2(details.contains(QString::fromUtf8(title)), qPrintable(details));
        QCOMPARE(machine.store->dataFileConflictCopy(), machine.folder + u'/' + newer);

        // Deleting the named copy names the next one.
        machine.store->deleteDataFileConflictCopy();
        QCOMPARE(machine.store->dataFileConflictCopy(), machine.folder + u'/' + older);
        machine.store->deleteDataFileConflictCopy();
        QCOMPARE(machine.store->dataFileConflictCopy(), std::nullopt);
        QCOMPARE(machine.store->dataFolderNotice(), std::nullopt);
    }

    // What lost on this machine is named before what lost elsewhere, even
    // when a sync tool's copy holding another machine's loss is newer.
    void ownLossIsNamedFirst() {
        QTemporaryDir root;
        Machine machine(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(machine.dataFile());
        machine.start(firstDay);
        QVERIFY(writesEnded(*machine.store));
        const QString before = root.filePath(QStringLiteral("before-the-rename.json"));
        QVERIFY(QFile::copy(machine.dataFile(), before));
        AmbrelTask task = machine.store->tasks().first();
        machine.store->editTask(task.id, renamed(task, QStringLiteral("Desktop's wording")));
        QVERIFY(writesEnded(*machine.store));
        // A sync tool's copy with a title given before this machine's, dated
        // far ahead.
        const QString elsewhere = machine.folder + QStringLiteral("/ambrel-v1.sync-conflict-20261213-121212-BBBBBBB.json");
        QVERIFY(QFile::copy(before, elsewhere));
        {
            FileAmbrelRepository copy(elsewhere);
            AmbrelTask theirs = copy.fetchTasks().first();
            theirs.title = QStringLiteral("A copy's wording");
            theirs.updatedAt = firstDay.addSecs(-60);
            copy.upsert(theirs);
        }
        {
            QFile file(elsewhere);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(30), QFileDevice::FileModificationTime));
        }
        QTRY_VERIFY_WITH_TIMEOUT(machine.store->dataFileConflictCopy() == elsewhere, 10000);
        // Then the laptop's later rename, made apart, replaces the data file:
        // this machine's title loses, into a copy of its own.
        const QString laptops = root.filePath(QStringLiteral("laptop.json"));
        QVERIFY(QFile::copy(before, laptops));
        {
            FileAmbrelRepository laptop(laptops);
            laptop.keepMachineIn(root.filePath(QStringLiteral("laptop-state/machine")));
            AmbrelTask theirs = laptop.fetchTasks().first();
            theirs.title = QStringLiteral("Laptop's wording");
            theirs.updatedAt = firstDay.addSecs(3600);
            laptop.upsert(theirs);
        }
        QVERIFY(::rename(QFile::encodeName(laptops).constData(), QFile::encodeName(machine.dataFile()).constData()) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(machine.store->tasks().first().title == QStringLiteral("Laptop's wording"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(machine.store->dataFileConflictCopy() != elsewhere, 10000);
        const QString notice = machine.store->dataFolderNotice().value_or(QString());
        QVERIFY2(notice.indexOf(QStringLiteral("Desktop's wording")) >= 0 &&
                     notice.indexOf(QStringLiteral("Desktop's wording")) < notice.indexOf(QFileInfo(elsewhere).fileName()),
                 qPrintable(notice));
    }

    // A copy named for a title the data file did not take is named no more
    // once the other machine's later version of the file holds it, and goes.
    void copyTakenLaterIsNoLongerNamed() {
        QTemporaryDir root;
        Machine machine(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(machine.dataFile());
        machine.start(firstDay);
        QVERIFY(writesEnded(*machine.store));
        // Their wording, made apart from ours and earlier: it loses.
        const QString theirs = root.filePath(QStringLiteral("theirs.json"));
        QVERIFY(QFile::copy(machine.dataFile(), theirs));
        retitle(theirs, QStringLiteral("Passport, their wording"), -60, false);
        const AmbrelTask task = machine.store->tasks().first();
        machine.store->editTask(task.id, renamed(task, QStringLiteral("Passport, our wording")));
        QVERIFY(writesEnded(*machine.store));
        const QString copy = machine.folder + QStringLiteral("/ambrel-v1.sync-conflict-20261214-010101-EEEEEEE.json");
        runElsewhere(QStringLiteral("cp '%1' '%2/.x' && mv '%2/.x' '%3'").arg(theirs, machine.folder, copy));
        QTRY_VERIFY_WITH_TIMEOUT(machine.store->dataFolderNotice() &&
                                     machine.store->dataFolderNotice()->contains(QStringLiteral("their wording")),
                                 10000);
        // The other machine settles on their wording, in a later version.
        const QString other = root.filePath(QStringLiteral("other.json"));
        QVERIFY(QFile::copy(machine.dataFile(), other));
        retitle(other, QStringLiteral("Passport, their wording"), 30);
        runElsewhere(QStringLiteral("cp '%1' '%2/.x' && mv '%2/.x' '%2/ambrel-v1.json'").arg(other, machine.folder));
        QTRY_COMPARE_WITH_TIMEOUT(machine.store->tasks().first().title, QStringLiteral("Passport, their wording"),
                                  10000);
        // The file's history holds the copy's version, and its value now:
        // the copy goes, and nothing names it.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(copy), 10000);
        QVERIFY(!machine.store->dataFolderNotice().value_or(QString()).contains(QStringLiteral("their wording")));
    }

    // A copy that holds nothing the file lacks goes at start, and the status
    // line says so once. The other machine's later title, made apart, then
    // replaces this machine's, which is still named: from a copy of its own.
    void copyThatHoldsNothingGoesAtStart() {
        QTemporaryDir root;
        Machine machine(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(machine.dataFile());
        const QString other = root.filePath(QStringLiteral("other.json"));
        QVERIFY(QFile::copy(machine.dataFile(), other));
        retitle(machine.dataFile(), QStringLiteral("Passport, our wording"), -60);
        retitle(other, QStringLiteral("Passport, their wording"), 30);
        const QString copy = machine.folder + QStringLiteral("/ambrel-v1.sync-conflict-20261214-010101-FFFFFFF.json");
        QVERIFY(QFile::copy(machine.dataFile(), copy));
        machine.start(firstDay);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(copy), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(machine.store->captureActivityLabel(),
                                  std::optional<QString>(QStringLiteral("已删除数据文件旁的 1 个副本，其中的内容都已在数据文件中")),
                                  10000);
        QCOMPARE(machine.store->dataFolderNotice(), std::nullopt);
        runElsewhere(QStringLiteral("cp '%1' '%2/.x' && mv '%2/.x' '%2/ambrel-v1.json'").arg(other, machine.folder));
        QTRY_COMPARE_WITH_TIMEOUT(machine.store->tasks().first().title, QStringLiteral("Passport, their wording"),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(machine.store->dataFolderNotice().value_or(QString()).contains(
                                     QStringLiteral("«Passport, our wording»")),
                                 10000);
    }

    // The other machine's version that lost lands in the data file and, as
    // the sync tool's conflict copy, beside it: no second copy of it is made.
    void noCopyBesideTheSyncToolsOwn() {
        QTemporaryDir root;
        Machine machine(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(machine.dataFile());
        machine.start(firstDay);
        QVERIFY(writesEnded(*machine.store));
        const QString other = root.filePath(QStringLiteral("other.json"));
        QVERIFY(QFile::copy(machine.dataFile(), other));
        retitle(other, QStringLiteral("Passport, their wording"), -30);
        AmbrelTask task = machine.store->tasks().first();
        machine.store->editTask(task.id, renamed(task, QStringLiteral("Passport, our wording")));
        QVERIFY(writesEnded(*machine.store));
        runElsewhere(QStringLiteral("cp '%1' '%2/ambrel-v1.sync-conflict-20261214-010101-DDDDDDD.json' && "
                                    "cp '%1' '%2/.x' && mv '%2/.x' '%2/ambrel-v1.json'")
                         .arg(other, machine.folder));
        QTRY_VERIFY_WITH_TIMEOUT(machine.store->dataFolderNotice() &&
                                     machine.store->dataFolderNotice()->contains(QStringLiteral("their wording")),
                                 10000);
        QVERIFY(writesEnded(*machine.store));
        QTest::qWait(1500);
        QCOMPARE(QDir(machine.folder).entryList({QStringLiteral("ambrel-v1.conflict-*.json")}, QDir::Files),
                 QStringList());
        QCOMPARE(machine.store->tasks().first().title, QStringLiteral("Passport, our wording"));
    }

    // A title this machine gave and replaced before a restart is its own
    // older one: the sync tool's copy of another machine's version that
    // still holds it (trashed there in the second and version of our
    // rename), read after a version past both that kept our title, holds
    // no loss to name.
    void aTitleReplacedBeforeARestartIsNoLoss() {
        QTemporaryDir root;
        Machine machine(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(machine.dataFile());
        machine.start(firstDay);
        const QString beside = root.filePath(QStringLiteral("beside.json"));
        const QString pastBoth = root.filePath(QStringLiteral("past-both.json"));
        for (const char* title : {"Passport, first wording", "Passport, our wording"}) {
            const AmbrelTask task = machine.store->tasks().first();
            machine.store->editTask(task.id, renamed(task, QString::fromUtf8(title)));
            QVERIFY(writesEnded(*machine.store));
            // Another machine took the first wording, and no more.
            if (!QFileInfo::exists(beside))
                QVERIFY(QFile::copy(machine.dataFile(), beside));
        }
        machine.store.reset();
        machine.start(firstDay.addSecs(3600));
        QVERIFY(writesEnded(*machine.store));

        for (const QString& path : {beside, pastBoth}) {
            if (path == pastBoth)
                QVERIFY(QFile::copy(machine.dataFile(), path));
            FileAmbrelRepository version(path);
            AmbrelTask t = version.fetchTasks(true).first();
            t.deletedAt = t.updatedAt;
            if (path == pastBoth)
                t.version += 1;
            version.upsert(t);
        }
        const QString first = QStringLiteral("ambrel-v1.sync-conflict-20261214-010101-HHHHHHH.json");
        const QString second = QStringLiteral("ambrel-v1.sync-conflict-20261214-020202-IIIIIII.json");
        runElsewhere(QStringLiteral("cp '%1' '%3/.x' && cp '%2' '%3/.y' && mv '%3/.x' '%3/%4' && mv '%3/.y' '%3/%5'")
                         .arg(pastBoth, beside, machine.folder, first, second));
        // Taken in whichever comes first: the copy holding the first wording
        // stays, named as a copy, or goes once the file's history holds it
        // (when it was merged before the version past both).
        const QString secondPath = machine.folder + u'/' + second;
        QTRY_VERIFY2_WITH_TIMEOUT(machine.store->tasks().isEmpty() &&
                                      (machine.store->dataFolderExplanation().value_or(QString()).contains(second) ||
                                       !QFileInfo::exists(secondPath)),
                                  qPrintable(QStringLiteral("todos %1; %2")
                                                 .arg(machine.store->tasks().size())
                                                 .arg(machine.store->dataFolderExplanation().value_or(QStringLiteral("no explanation")))),
                                  10000);
        const QString said = machine.store->dataFolderNotice().value_or(QString()) +
                             machine.store->dataFolderExplanation().value_or(QString());
        QVERIFY2(!said.contains(QStringLiteral("first wording")), qPrintable(said));
    }

    // A todo renamed here while the other machine deleted it goes to the
    // Trash with the new title, and the status line says so, by title.
    void trashedElsewhereUnderAnEditIsNamed() {
        QTemporaryDir root;
        Machine machine(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(machine.dataFile());
        machine.start(firstDay);
        QVERIFY(writesEnded(*machine.store));
        const QString other = root.filePath(QStringLiteral("other.json"));
        QVERIFY(QFile::copy(machine.dataFile(), other));
        {
            FileAmbrelRepository theirs(other);
            theirs.softDeleteTask(theirs.fetchTasks().first().id, firstDay.addSecs(60));
        }
        const AmbrelTask task = machine.store->tasks().first();
        machine.store->editTask(task.id, renamed(task, QStringLiteral("Passport, our wording")));
        QVERIFY(writesEnded(*machine.store));
        runElsewhere(QStringLiteral("cp '%1' '%2/.x' && mv '%2/.x' '%2/ambrel-v1.json'").arg(other, machine.folder));
        QTRY_VERIFY_WITH_TIMEOUT(machine.store->tasks().isEmpty(), 10000);
        QVERIFY(machine.store->captureActivityLabel());
        const QString line = *machine.store->captureActivityLabel();
        QVERIFY2(line.contains(QStringLiteral("«Passport, our wording»")) && line.contains(QStringLiteral("回收站")),
                 qPrintable(line));
    }

    // Two machines' Ambrels kept the same losing version at the same time,
    // and the sync tool brings each the other's copy: the copy whose name
    // comes first stays, the other goes, whoever made it, and the notice
    // names the one that stays.
    void oneCopyOfTheSameVersion_data() {
        QTest::addColumn<QString>("peersName");
        QTest::addColumn<bool>("peersStays");
        QTest::newRow("the peer's name first") << QStringLiteral("ambrel-v1.conflict-20000101-000000.json") << true;
        QTest::newRow("this machine's name first") << QStringLiteral("ambrel-v1.conflict-29991231-235959.json")
                                                   << false;
    }
    void oneCopyOfTheSameVersion() {
        QFETCH(QString, peersName);
        QFETCH(bool, peersStays);
        QTemporaryDir root;
        Machine machine(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(machine.dataFile());
        machine.start(firstDay);
        QVERIFY(writesEnded(*machine.store));
        const QString other = root.filePath(QStringLiteral("other.json"));
        QVERIFY(QFile::copy(machine.dataFile(), other));
        retitle(other, QStringLiteral("Passport, their wording"), 30);
        const AmbrelTask task = machine.store->tasks().first();
        machine.store->editTask(task.id, renamed(task, QStringLiteral("Passport, our wording")));
        QVERIFY(writesEnded(*machine.store));
        runElsewhere(QStringLiteral("cp '%1' '%2/.x' && mv '%2/.x' '%2/ambrel-v1.json'").arg(other, machine.folder));
        QTRY_VERIFY_WITH_TIMEOUT(machine.store->dataFileConflictCopy(), 10000);
        const QString mine = *machine.store->dataFileConflictCopy();
        QVERIFY(writesEnded(*machine.store));
        // With it, a sync tool's copy that sorts after it, to know when both
        // were looked at.
        const QString marker = machine.folder + QStringLiteral("/ambrel-v1.sync-conflict-20261214-020000-ZZZZZZZ.json");
        runElsewhere(QStringLiteral("cp '%1' '%2/.x' && mv '%2/.x' '%2/%3' && cp '%2/ambrel-v1.json' '%4'")
                         .arg(mine, machine.folder, peersName, marker));
        // Holding nothing, it goes once looked at.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(marker), 10000);
        const QString peers = machine.folder + u'/' + peersName;
        const QString stays = peersStays ? peers : mine;
        QCOMPARE(QFileInfo::exists(mine), !peersStays);
        // Whoever made it: one copy of a version is enough.
        QTRY_COMPARE(QFileInfo::exists(peers), peersStays);
        QCOMPARE(machine.store->dataFileConflictCopy(), std::optional<QString>(stays));
        QVERIFY(!machine.store->dataFolderExplanation()->contains(peersStays ? mine : peers));
        const QString notice = machine.store->dataFolderNotice().value_or(QString());
        QVERIFY2(notice.contains(QStringLiteral("our wording")) && !notice.contains(QStringLiteral("另有")),
                 qPrintable(notice));
    }

    // A capture this run deleted, which the other machine changed without
    // seeing the deletion, stays removed: its edit went with it, and the
    // notice names it, kept in a copy.
    void anEditOfARemovedCaptureIsNamed() {
        QTemporaryDir root;
        Machine machine(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(machine.dataFile());
        {
            // Made on the other machine, and read here at start.
            FileAmbrelRepository shared(machine.dataFile());
            shared.upsert(AmbrelCapture::received(shared.fetchStages().first().id,
                                                  QStringLiteral("Ask about the recycling days"), TaskSource::macText,
                                                  firstDay.addSecs(-600), firstDay.addSecs(-600)));
        }
        machine.start(firstDay);
        QVERIFY(writesEnded(*machine.store));
        const QString other = root.filePath(QStringLiteral("other.json"));
        QVERIFY(QFile::copy(machine.dataFile(), other));
        {
            FileAmbrelRepository theirs(other);
            AmbrelCapture capture = theirs.fetchCaptures().first();
            capture.rawText = QStringLiteral("Ask about the recycling days and the bulky waste");
            capture.updatedAt = firstDay.addSecs(60);
            theirs.upsert(capture);
        }
        machine.store->deleteLocalCapture(machine.store->captures().first().id);
        QVERIFY(machine.store->captures().isEmpty());
        QVERIFY(writesEnded(*machine.store));
        runElsewhere(QStringLiteral("cp '%1' '%2/.x' && mv '%2/.x' '%2/ambrel-v1.json'").arg(other, machine.folder));
        QTRY_VERIFY_WITH_TIMEOUT(machine.store->dataFolderNotice().value_or(QString()).contains(
                                     QStringLiteral("bulky waste")),
                                 10000);
        QVERIFY(machine.store->captures().isEmpty());
        QVERIFY(writesEnded(*machine.store));
        QVERIFY(FileAmbrelRepository(machine.dataFile()).fetchCaptures().isEmpty());
    }
};

QTEST_MAIN(tst_AmbrelStoreTwoMachines)
#include "tst_AmbrelStoreTwoMachines.moc"
