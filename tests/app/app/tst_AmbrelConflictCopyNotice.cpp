// A sync tool's conflict copy left in the data folder, as the user meets it
// at start: what it brought back is merged and said, and the notice's own
// button deletes the copy, which also holds a title that lost.
#include "app/app/DataFolderTestSupport.h"
#include "app/stores/WritesEnded.h"

#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "app/MemoryModeNotice.h"
#include "platform/FakeNotificationCenter.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "stores/NoteJournal.h"
#include "support/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Both tests lay out a data folder in a temporary home, then start the whole shell on it and press
// the notice's buttons, which are found by object name. The files are prepared through
// FileAmbrelRepository, in scopes that close before the shell opens the same paths. The outcome is
// checked twice: in the running store, and in the data file as a new repository reads it.
class tst_AmbrelConflictCopyNotice : public QObject {
    Q_OBJECT

private slots:
    void copyFoundAtStartIsMergedSaidAndDeletedFromTheNotice() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // This has to be set before the shell is built, so that it looks for its data here. The
        // variable holds for the whole process, so each test sets its own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const QString folder = home.filePath(QStringLiteral("Ambrel"));
        QVERIFY(QDir().mkpath(folder));
        const QString dataFile = folder + QStringLiteral("/ambrel-v1.json");
        writeOneTaskDataFile(dataFile);
        // Another machine's version, made from the file before this one's
        // rename: its own title for the todo loses to that later rename.
        const QString copy = folder + QStringLiteral("/ambrel-v1.sync-conflict-20261214-224611-ABCDEF7.json");
        QVERIFY(QFile::copy(dataFile, copy));
        const QDateTime renamedAt = QDateTime::fromString(QStringLiteral("2026-01-02T00:00:00Z"), Qt::ISODate);
        {
            FileAmbrelRepository here(dataFile);
            AmbrelTask ours = here.fetchTasks().first();
            ours.title = QStringLiteral("Renew the passport at the town hall");
            // The rename here raises the version and carries the later time, and the copy's title
            // gets neither.
            ours.version += 1;
            ours.updatedAt = renamedAt;
            here.upsert(ours);
        }
        {
            FileAmbrelRepository there(copy);
            AmbrelTask older = there.fetchTasks().first();
            older.title = QStringLiteral("Passport, older wording");
            // Sixty seconds before the rename: 23:59:00 on 1 January against 00:00:00 on 2
            // January.
            older.updatedAt = renamedAt.addSecs(-60);
            there.upsert(older);
            AmbrelTask added = there.fetchTasks().first();
            added.id = Ids::newId();
            added.title = QStringLiteral("Call the landlord");
            there.upsert(added);
        }

        AmbrelApplication shell(AmbrelApplication::Options{{QStringLiteral("ambrel")},
                                                           std::make_shared<MemorySettings>(), false,
                                                           std::make_shared<FakeNotificationCenter>()});
        shell.setQuitHandler([] {});
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));

        QTRY_COMPARE(shell.store().tasks().size(), 2);
        MemoryModeNotice* notice = main->dataFolderNotice();
        QTRY_VERIFY(notice->isVisible());
        QVERIFY2(notice->text().contains(QStringLiteral("«Call the landlord»")) &&
                     notice->text().contains(QStringLiteral("«Passport, older wording»")),
                 qPrintable(notice->text()));
        // Read between the store's writes: opening the file sweeps away the
        // temporary file of a save still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(writesEnded(shell.store(), 0) &&
                                     FileAmbrelRepository(dataFile).fetchTasks().size() == 2,
                                 15000);

        auto* remove = notice->findChild<QPushButton*>(QStringLiteral("dataFileCopyDelete"));
        QVERIFY(remove);
        QVERIFY(remove->isVisible());
        // No language is selected in this test, so the expected wording relies on Chinese being in
        // effect.
        QCOMPARE(remove->text(), QStringLiteral("删除副本"));
        // The button must be reachable with the Tab key, not only with the mouse.
        QVERIFY(remove->focusPolicy() & Qt::TabFocus);
        QTest::mouseClick(remove, Qt::LeftButton);
        // Checked without waiting: the copy must be gone by the time the click returns, whereas
        // the notice may take some turns of the event loop to hide.
        QVERIFY(!QFileInfo::exists(copy));
        QTRY_VERIFY(!notice->isVisible());
        // Deleting the copy must not take back what was merged from it.
        QCOMPARE(shell.store().tasks().size(), 2);
    }

    // A stale data file copied over this one while Ambrel was closed: the
    // notice names what it lacks of this computer's last write, and its
    // button takes that back in.
    void olderDataFileIsOfferedFromTheNotice() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const QString folder = home.filePath(QStringLiteral("Ambrel"));
        QVERIFY(QDir().mkpath(folder));
        const QString dataFile = folder + QStringLiteral("/ambrel-v1.json");
        writeOneTaskDataFile(dataFile);
        QByteArray stale;
        {
            FileAmbrelRepository here(dataFile);
            // Set up before the later task is written: once the stale bytes replace the data file,
            // that task can be known only from something kept outside it.
            here.keepMachineIn(NoteJournal::pathFor(dataFile, QStringLiteral("machine")));
            QFile read(dataFile);
            QVERIFY(read.open(QIODevice::ReadOnly));
            // Read before the second task is added, so these bytes hold one task.
            stale = read.readAll();
            AmbrelTask later = here.fetchTasks().first();
            later.id = Ids::newId();
            later.title = QStringLiteral("Pay the rent");
            here.upsert(later);
        }
        {
            // The bytes go straight into the file, past the repository, as an outside copy would.
            // Truncating leaves no tail of the longer, newer content, and the end of this scope
            // closes the file before the shell reads it.
            QFile file(dataFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(stale), stale.size());
        }

        AmbrelApplication shell(AmbrelApplication::Options{{QStringLiteral("ambrel")},
                                                           std::make_shared<MemorySettings>(), false,
                                                           std::make_shared<FakeNotificationCenter>()});
        shell.setQuitHandler([] {});
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        MemoryModeNotice* notice = main->dataFolderNotice();
        QTRY_VERIFY(notice->isVisible());
        QVERIFY2(notice->text().contains(QStringLiteral("«Pay the rent»")), qPrintable(notice->text()));
        // Still one task: the missing one is named in the notice but not taken in until the user
        // chooses.
        QCOMPARE(shell.store().tasks().size(), 1);
        auto* takeBack = notice->findChild<QPushButton*>(QStringLiteral("olderFileTakeBack"));
        auto* keep = notice->findChild<QPushButton*>(QStringLiteral("olderFileKeep"));
        QVERIFY(takeBack && keep);
        QVERIFY(takeBack->isVisible() && keep->isVisible());
        // The notice has this button in both situations; with no conflict copy in the folder it
        // must stay hidden.
        QVERIFY(!notice->findChild<QPushButton*>(QStringLiteral("dataFileCopyDelete"))->isVisible());
        // Saves a picture of the window when the variable names a file; the result of the test
        // does not depend on it.
        if (const QString shot = qEnvironmentVariable("AMBREL_NOTICE_SHOT"); !shot.isEmpty())
            main->grab().save(shot);
        QTest::mouseClick(takeBack, Qt::LeftButton);
        QTRY_COMPARE(shell.store().tasks().size(), 2);
        QTRY_VERIFY(!notice->isVisible());
        // The task taken back must also reach the disk, so the file goes from the one stale task
        // to two.
        QTRY_VERIFY_WITH_TIMEOUT(writesEnded(shell.store(), 0) &&
                                     FileAmbrelRepository(dataFile).fetchTasks().size() == 2,
                                 15000);
    }
};

QTEST_MAIN(tst_AmbrelConflictCopyNotice)
#include "tst_AmbrelConflictCopyNotice.moc"
