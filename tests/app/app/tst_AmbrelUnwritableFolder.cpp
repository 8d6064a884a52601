// A live run on a data folder that cannot be written (read-only, a full
// disk), as the user meets it: the alert once, the notice that stays, no
// text that claims a save, refused captures said in the notice rather than
// a message box each, a question before unsaved text is lost, and saving
// (with the folder's lock) once the folder takes writes again. Runs as an
// ordinary user: root writes through every mode bit.
#include "app/app/DataFolderTestSupport.h"
#include "app/stores/WritesEnded.h"
#include "app/stores/HeldDataFolder.h"

#include "app/AmbrelApplication.h"
#include "app/AmbrelCompactWindow.h"
#include "app/ErrorAlert.h"
#include "app/MemoryModeNotice.h"
#include "platform/FakeNotificationCenter.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "stores/UnsavedCaptureNote.h"
#include "support/Settings.h"
#include "views/AmbrelRootView.h"
#include "views/composer/CaptureComposerView.h"
#include "views/editors/GrowingTextEdit.h"
#include "views/editors/ProjectCreateButton.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/editors/ProjectManagementControls.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A small tmpfs of the test's own, mounted while the test still ran as root
// (empty: none could be made).
QString fullDiskFolder;

// Visible texts of a window that say something was saved.
QStringList savedClaims(QWidget* window) {
    QCoreApplication::processEvents();
    QStringList claims;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window) && (label->text().contains(QStringLiteral("已保存")) ||
                                           label->text().contains(QStringLiteral("安全保存"))))
            claims.append(label->text());
    return claims;
}

QByteArray readNote(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_AmbrelUnwritableFolder : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    QString m_folder;
    QString dataFile() const { return m_folder + QStringLiteral("/ambrel-v1.json"); }

    void writeDataFile() {
        QVERIFY(QDir().mkpath(m_folder));
        writeOneTaskDataFile(dataFile());
    }

    void makeUnwritable(const QString& kind) {
        if (kind == QLatin1String("folder")) {
            QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), 0555), 0);
            return;
        }
        // To the last byte: no page is left for a lock file either.
        QFile filler(fullDiskFolder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        for (const qsizetype size : {64 * 1024, 4096, 1}) {
            const QByteArray block(size, 'x');
            while (filler.write(block) == size) {
            }
        }
    }

    void makeWritable(const QString& kind) {
        if (kind == QLatin1String("folder"))
            QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), 0700), 0);
        else
            QVERIFY(QFile::remove(fullDiskFolder + QStringLiteral("/filler")));
    }

private slots:
    void init() {
        QCOMPARE_NE(::geteuid(), uid_t(0));
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path()));
        m_folder = m_home->filePath(QStringLiteral("Ambrel"));
        QApplication::setQuitOnLastWindowClosed(true);
    }

    void cleanup() {
        for (QMessageBox* box : visibleBoxes())
            box->close();
        makeWritableAgain(m_folder, fullDiskFolder);
    }

    void aFolderThatCannotBeWrittenIsSaidOnceAndStays_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << QStringLiteral("folder") << QStringLiteral("Permission denied");
        QTest::newRow("full disk") << QStringLiteral("disk") << QStringLiteral("No space left on device");
    }

    void aFolderThatCannotBeWrittenIsSaidOnceAndStays() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        if (kind == QLatin1String("disk")) {
            if (fullDiskFolder.isEmpty())
                QSKIP("no tmpfs could be mounted (the test was not started as root)");
            qputenv("XDG_DATA_HOME", QFile::encodeName(fullDiskFolder));
            m_folder = fullDiskFolder + QStringLiteral("/Ambrel");
        }
        writeDataFile();
        makeUnwritable(kind);
        const QByteArray before = bytesOf(dataFile());

        AmbrelApplication shell(AmbrelApplication::Options{{QStringLiteral("ambrel")},
                                                           std::make_shared<MemorySettings>(), false,
                                                           std::make_shared<FakeNotificationCenter>()});
        int quits = 0;
        shell.setQuitHandler([&quits] { ++quits; });
        QVERIFY(!shell.store().runsInMemory());
        QCOMPARE(shell.store().tasks().size(), 1);
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));

        // The alert once, naming the folder, the reason and what to do.
        QMessageBox* box = shell.errorAlert()->box();
        QVERIFY(box);
        QVERIFY2(box->text().startsWith(QStringLiteral("无法写入数据文件夹 %1：%2").arg(m_folder, reason)),
                 qPrintable(box->text()));
        QVERIFY(box->text().contains(QStringLiteral("请让该文件夹可以写入")));
        const QString explanation = box->text();
        box->buttons().first()->click();
        QTRY_VERIFY(!shell.errorAlert()->box());

        // The notice stays; nothing on screen claims a save.
        MemoryModeNotice* notice = main->dataFolderNotice();
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY(notice->textLabel()->text().startsWith(
            QStringLiteral("无法写入数据文件夹 %1（%2），更改暂时不会保存。").arg(m_folder, reason)));
        // Its button brings the full explanation back.
        QTest::mouseClick(notice->detailsButton(), Qt::LeftButton);
        QTRY_VERIFY(shell.errorAlert()->box());
        QCOMPARE(shell.errorAlert()->box()->text(), explanation);
        shell.errorAlert()->box()->buttons().first()->click();
        QTRY_VERIFY(!shell.errorAlert()->box());
        auto* composer = main->rootView()->findChild<CaptureComposerView*>();
        QVERIFY(composer);
        QCOMPARE(composer->statusLabel()->text(),
                 QStringLiteral("数据文件夹无法写入：记录暂时无法保存，会留在输入框中。"));
        QCOMPARE(savedClaims(main), QStringList());

        // A capture the folder refuses: no message box, the notice says so,
        // the text stays in the field and the file keeps its bytes.
        QTest::keyClicks(composer->field(), QStringLiteral("buy milk"));
        composer->submitButton()->click();
        QCoreApplication::processEvents();
        QCOMPARE(visibleBoxes(), QList<QMessageBox*>());
        QVERIFY2(notice->textLabel()->text().startsWith(
                     QStringLiteral("刚才的更改没有保存：无法写入数据文件夹 %1（%2）。").arg(m_folder, reason)),
                 qPrintable(notice->textLabel()->text()));
        QCOMPARE(shell.store().composerText(), QStringLiteral("buy milk"));
        QVERIFY(shell.store().captures().isEmpty());
        QCOMPARE(bytesOf(dataFile()), before);
        QCOMPARE(savedClaims(main), QStringList());

        // The compact window, whose composer has no status line, shows it too.
        shell.openWindow(QStringLiteral("compact"));
        QVERIFY(shell.compactWindow()->dataFolderNotice()->isVisibleTo(shell.compactWindow()));
        shell.dismissWindow(QStringLiteral("compact"));

        // Quitting asks while the text would be lost; Cancel keeps it.
        quitFromTray(shell);
        QMessageBox* question = shell.quitQuestion();
        QVERIFY(question);
        QVERIFY2(question->text().contains(m_folder), qPrintable(question->text()));
        QTest::keyClick(question, Qt::Key_Escape);
        QTRY_VERIFY(!shell.quitQuestion());
        QCOMPARE(quits, 0);

        // The folder takes writes again: the capture saves, the notice goes,
        // and the run holds the folder's lock from then on.
        makeWritable(kind);
        composer->submitButton()->click();
        // Read between the store's writes: opening the file sweeps away the
        // temporary file of a save still on its way.
        QTRY_VERIFY(writesEnded(shell.store(), 0) && FileAmbrelRepository(dataFile()).fetchCaptures().size() == 1);
        QCOMPARE(visibleBoxes(), QList<QMessageBox*>());
        QVERIFY(!notice->isVisible());
        QVERIFY(shell.store().composerText().isEmpty());
        QVERIFY(!HeldDataFolder(QFileInfo(dataFile()).absolutePath()).take());

        // Nothing is left to lose: quitting asks nothing.
        quitFromTray(shell);
        QVERIFY(!shell.quitQuestion());
        QCOMPARE(quits, 1);
    }

    // The disk fills up under a running program: the change whose write
    // fails stays in memory, the capture line says where a capture is, and
    // the quit question names what would be lost, with the text in the
    // field; "Discard" then quits.
    void whatAFullDiskKeepsInMemoryIsNamedAtQuit_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("named");
        QTest::newRow("a tick") << QStringLiteral("tick") << QStringLiteral("1 个待办（完成 1 个）");
        QTest::newRow("a capture") << QStringLiteral("capture") << QStringLiteral("收集箱中的 1 条记录");
    }
    void whatAFullDiskKeepsInMemoryIsNamedAtQuit() {
        QFETCH(QString, change);
        QFETCH(QString, named);
        if (fullDiskFolder.isEmpty())
            QSKIP("no tmpfs could be mounted (the test was not started as root)");
        qputenv("XDG_DATA_HOME", QFile::encodeName(fullDiskFolder));
        m_folder = fullDiskFolder + QStringLiteral("/Ambrel");
        writeDataFile();
        AmbrelApplication shell(AmbrelApplication::Options{{QStringLiteral("ambrel")},
                                                           std::make_shared<MemorySettings>(), false,
                                                           std::make_shared<FakeNotificationCenter>()});
        int quits = 0;
        shell.setQuitHandler([&quits] { ++quits; });
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QVERIFY(!shell.store().dataFolderProblem());
        auto* composer = main->rootView()->findChild<CaptureComposerView*>();
        QVERIFY(composer);
        makeUnwritable(QStringLiteral("disk"));

        if (change == QLatin1String("tick")) {
            shell.store().completeTask(shell.store().tasks().first().id);
        } else {
            QTest::keyClicks(composer->field(), QStringLiteral("buy milk"));
            composer->submitButton()->click();
        }
        QTRY_VERIFY(shell.store().dataFolderProblem());
        for (QMessageBox* box : visibleBoxes())
            box->close();
        if (change == QLatin1String("capture")) {
            QCOMPARE(shell.store().captures().size(), 1);
            QTRY_COMPARE(composer->statusLabel()->text(),
                         QStringLiteral("数据文件夹无法写入：已收下的记录在收集箱中，只保存在内存中；新的记录会留在输入框中。"));
        }

        const QString where = QStringLiteral("无法写入数据文件夹 %1").arg(m_folder);
        QTest::keyClicks(composer->field(), QStringLiteral("call mum"));
        quitFromTray(shell);
        QMessageBox* question = shell.quitQuestion();
        QVERIFY(question);
        QCOMPARE(question->text(), QStringLiteral("以下更改还没有保存（%1）：%2，以及输入框中的文字。退出后都会丢失。仍要退出吗？")
                                       .arg(where, named));
        // The folder's path is shown as it is, never read as markup.
        QCOMPARE(question->textFormat(), Qt::PlainText);
        QTest::keyClick(question, Qt::Key_Escape);
        QTRY_VERIFY(!shell.quitQuestion());
        QCOMPARE(quits, 0);

        shell.store().setComposerText(QString());
        quitFromTray(shell);
        QTRY_VERIFY(question = shell.quitQuestion());
        QCOMPARE(question->text(),
                 QStringLiteral("以下更改还没有保存（%1）：%2。退出后会丢失。仍要退出吗？").arg(where, named));
        // The capture was noted for the next start; "Discard" lets go of it.
        const QString note = UnsavedCaptureNote(dataFile()).path();
        QCOMPARE(readNote(note).contains("buy milk"), change == QLatin1String("capture"));
        QPushButton* discard = question->findChild<QPushButton*>(QStringLiteral("discardAndQuit"));
        QVERIFY(discard);
        discard->click();
        QTRY_COMPARE(quits, 1);
        QVERIFY(!readNote(note).contains("buy milk"));
    }

    // A save the folder refuses stays in its open editor, which says why, as
    // often as the user tries; the folder's alert, already shown at start,
    // does not come again. Once the folder takes writes, the same Save keeps
    // the edit and closes. Alike for a todo's editor and a project's, new or
    // edited.
    void aSaveTheFolderRefusesStaysInItsEditor_data() {
        QTest::addColumn<QString>("editor");
        QTest::newRow("edited todo") << QStringLiteral("todo");
        QTest::newRow("new project") << QStringLiteral("new project");
        QTest::newRow("edited project") << QStringLiteral("project");
    }
    void aSaveTheFolderRefusesStaysInItsEditor() {
        QFETCH(QString, editor);
        writeDataFile();
        AmbrelProject project;
        if (editor == QLatin1String("project")) {
            FileAmbrelRepository repository(dataFile());
            project.ownerID = Ids::newId();
            project.cycleID = repository.fetchTasks(false).first().stageID;
            project.title = QStringLiteral("Passport");
            project.outcome = QStringLiteral("A new passport in hand");
            project.createdAt = project.updatedAt = QDateTime::currentDateTimeUtc();
            repository.upsert(project);
        }
        makeUnwritable(QStringLiteral("folder"));
        const QByteArray before = bytesOf(dataFile());

        AmbrelApplication shell(AmbrelApplication::Options{{QStringLiteral("ambrel")},
                                                           std::make_shared<MemorySettings>(), false,
                                                           std::make_shared<FakeNotificationCenter>()});
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QTRY_VERIFY(shell.errorAlert()->box());
        shell.errorAlert()->box()->buttons().first()->click();
        QTRY_VERIFY(!shell.errorAlert()->box());

        const auto titles = [](const auto& records) {
            QStringList titles;
            for (const auto& record : records)
                titles.append(record.title);
            return titles;
        };
        // The button the user presses: the todo's or the project's edit
        // button in the inspector, or "New project" in the projects list.
        const auto shown = [main](auto* widget) { return widget && widget->isVisibleTo(main); };
        if (editor == QLatin1String("todo")) {
            shell.store().selectTask(shell.store().tasks().first().id);
            TaskEditButton* button = nullptr;
            QTRY_VERIFY(shown(button = main->findChild<TaskEditButton*>()));
            button->click();
            saveIsRefusedThenKept(
                shell, QPointer<TaskEditSheet>(button->sheet()), before, QStringLiteral("Renew the passport by June"),
                [&] { return titles(shell.store().tasks()); },
                [&] { return titles(FileAmbrelRepository(dataFile()).fetchTasks(false)); });
            return;
        }
        QPointer<ProjectEditSheet> sheet;
        if (editor == QLatin1String("project")) {
            shell.store().selectProject(project.id);
            ProjectManagementControls* controls = nullptr;
            QTRY_VERIFY((controls = main->findChild<ProjectManagementControls*>()) && shown(controls->editButton()));
            controls->editButton()->click();
            sheet = controls->editSheet();
        } else {
            shell.store().setSelectedSection(AmbrelSection::projects);
            ProjectCreateButton* button = nullptr;
            QTRY_VERIFY(shown(button = main->findChild<ProjectCreateButton*>()));
            button->click();
            sheet = button->sheet();
            QVERIFY(sheet);
            QTest::keyClicks(sheet->outcomeField(), QStringLiteral("A new passport in hand"));
        }
        saveIsRefusedThenKept(
            shell, sheet, before, QStringLiteral("Passport renewal"), [&] { return titles(shell.store().projects()); },
            [&] { return titles(FileAmbrelRepository(dataFile()).fetchProjects(false)); });
    }

private:
    // Types the new title into the open editor and saves it while the folder
    // refuses writes, then once it takes them again.
    template <typename Sheet>
    void saveIsRefusedThenKept(AmbrelApplication& shell, QPointer<Sheet> sheet, const QByteArray& fileBefore,
                               const QString& title, const std::function<QStringList()>& storeTitles,
                               const std::function<QStringList()>& fileTitles) {
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const QStringList titlesBefore = storeTitles();
        sheet->titleField()->selectAll();
        QTest::keyClicks(sheet->titleField(), title);
        QVERIFY(sheet->saveButton()->isEnabled());
        for (int attempt = 0; attempt < 2; ++attempt) {
            sheet->saveButton()->click();
            QCoreApplication::processEvents();
            QVERIFY(sheet && sheet->isVisible());
            QCOMPARE(sheet->titleField()->text(), title);
            QVERIFY(sheet->saveProblem()->isVisibleTo(sheet));
            QVERIFY2(sheet->saveProblem()->text().startsWith(
                         QStringLiteral("刚才的更改没有保存：无法写入数据文件夹 %1").arg(m_folder)),
                     qPrintable(sheet->saveProblem()->text()));
            QVERIFY(shell.mainWindow()->dataFolderNotice()->textLabel()->text().startsWith(
                QStringLiteral("刚才的更改没有保存")));
            QCOMPARE(visibleBoxes(), QList<QMessageBox*>());
            QVERIFY(!shell.errorAlert()->box());
        }
        QCOMPARE(storeTitles(), titlesBefore);
        QCOMPARE(bytesOf(dataFile()), fileBefore);

        makeWritable(QStringLiteral("folder"));
        sheet->saveButton()->click();
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QCOMPARE(visibleBoxes(), QList<QMessageBox*>());
        QVERIFY2(storeTitles().contains(title), qPrintable(storeTitles().join(u'|')));
        QVERIFY2(fileTitles().contains(title), qPrintable(fileTitles().join(u'|')));
    }
};

namespace {

// The value after `key` in a list of options such as
// "offscreen:configfile=/path".
QByteArray optionValue(const QByteArray& options, const QByteArray& key) {
    for (const QByteArray& part : options.split(':'))
        if (part.startsWith(key))
            return part.mid(key.size());
    return {};
}

QByteArray withOption(const QByteArray& options, const QByteArray& key, const QByteArray& value) {
    QList<QByteArray> parts = options.split(':');
    for (QByteArray& part : parts)
        if (part.startsWith(key))
            part = key + value;
    return parts.join(':');
}

} // namespace

int main(int argc, char* argv[]) {
    // The screen's layout file may sit in a folder only root can read (a
    // checkout under /root): keep its text to hand on after dropping root.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray screenFile = optionValue(platform, "configfile=");
    QByteArray screenLayout;
    if (QFile file(QFile::decodeName(screenFile)); !screenFile.isEmpty() && file.open(QIODevice::ReadOnly))
        screenLayout = file.readAll();
    // A private mount namespace holds a small tmpfs for the full disk. It
    // covers /mnt, which the ordinary user can reach (the test's home may
    // sit under root's own).
    const std::optional<QString> fullDisk = runAsOrdinaryUser("/mnt");
    if (!fullDisk)
        return 1;
    fullDiskFolder = *fullDisk;
    QTemporaryDir home;
    if (!useOwnHome(home))
        return 1;
    if (!screenLayout.isEmpty()) {
        QFile copy(home.filePath(QStringLiteral("offscreen-screen.json")));
        if (!copy.open(QIODevice::WriteOnly) || copy.write(screenLayout) != screenLayout.size())
            return 1;
        qputenv("QT_QPA_PLATFORM", withOption(platform, "configfile=", QFile::encodeName(copy.fileName())));
    }

    QApplication application(argc, argv);
    tst_AmbrelUnwritableFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AmbrelUnwritableFolder.moc"
