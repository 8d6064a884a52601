// A live run whose data file cannot be used, as the user meets it: the alert
// above the main window once it shows, the notice that stays, the composer's
// hint, and the question before changes held only in memory are lost.
#include "app/app/DataFolderTestSupport.h"
#include "app/stores/HeldDataFolder.h"

#include "app/AmbrelApplication.h"
#include "app/ErrorAlert.h"
#include "app/MemoryModeNotice.h"
#include "language/AmbrelLanguage.h"
#include "platform/FakeNotificationCenter.h"
#include "stores/AmbrelStore.h"
#include "support/Settings.h"
#include "views/AmbrelRootView.h"
#include "views/composer/CaptureComposerView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

class tst_AmbrelMemoryMode : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    QString folder() const { return m_home->filePath(QStringLiteral("Ambrel")); }
    QString dataFile() const { return folder() + QStringLiteral("/ambrel-v1.json"); }

    std::unique_ptr<AmbrelApplication> makeShell() {
        return std::make_unique<AmbrelApplication>(AmbrelApplication::Options{
            {QStringLiteral("ambrel")}, std::make_shared<MemorySettings>(), false,
            std::make_shared<FakeNotificationCenter>()});
    }

    void writeFile(const QByteArray& bytes) {
        QVERIFY(QDir().mkpath(folder()));
        QFile file(dataFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A memory run whose main window is shown and whose alert was dismissed.
    std::unique_ptr<AmbrelApplication> shownMemoryRun() {
        writeFile("{\"schemaVersion\":4,\"tasks\":[");
        auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        if (QMessageBox* box = shell->errorAlert()->box())
            box->buttons().first()->click();
        return shell;
    }

    // Visible texts of the window that say something was saved.
    static QStringList savedClaims(AmbrelApplication& shell, AmbrelSection section) {
        shell.store().selectSection(section);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QStringList claims;
        QWidget* window = shell.mainWindow();
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisibleTo(window) &&
                (label->text().contains(QStringLiteral("已保存")) || label->text().contains(QStringLiteral("安全保存"))))
                claims.append(label->text());
        return claims;
    }

    void capture(AmbrelApplication& shell, const QString& text) {
        auto* composer = shell.mainWindow()->rootView()->findChild<CaptureComposerView*>();
        QVERIFY(composer);
        QTest::keyClicks(composer->field(), text);
        composer->submitButton()->click();
        QTRY_COMPARE(shell.store().captures().size(), 1);
    }

private slots:
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path()));
        QApplication::setQuitOnLastWindowClosed(true);
    }

    void cleanup() {
        AmbrelLanguage::shared().select(AppLanguage::chinese);
        for (QMessageBox* box : visibleBoxes())
            box->close();
    }

    void alertOpensAboveTheMainWindowAndTheNoticeStays_data() {
        QTest::addColumn<QString>("kind");
        // What the alert says is wrong with the file.
        QTest::addColumn<QString>("reason");
        QTest::newRow("truncated") << QStringLiteral("truncated") << QStringLiteral("无法读取数据文件 %1：JSON 无法读取：");
        QTest::newRow("invalid JSON") << QStringLiteral("invalid") << QStringLiteral("无法读取数据文件 %1：JSON 无法读取：");
        QTest::newRow("empty file") << QStringLiteral("empty")
                                    << QStringLiteral("无法读取数据文件 %1：文件是空的（0 字节）");
        QTest::newRow("a folder in its place") << QStringLiteral("folder")
                                               << QStringLiteral("无法读取数据文件 %1：不是普通文件");
        QTest::newRow("used by another Ambrel") << QStringLiteral("locked")
                                                << QStringLiteral("数据文件 %1 正被另一个 Ambrel 使用。");
    }

    void alertOpensAboveTheMainWindowAndTheNoticeStays() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        std::optional<HeldDataFolder> other;
        if (kind == QLatin1String("truncated"))
            writeFile("{\"schemaVersion\":4,\"tasks\":[{\"id\":");
        else if (kind == QLatin1String("invalid"))
            writeFile("{\"schemaVersion\":4,}");
        else if (kind == QLatin1String("empty"))
            writeFile("");
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(dataFile()));
        else {
            writeFile("{\"schemaVersion\":4}");
            other.emplace(QFileInfo(dataFile()).absolutePath());
            QVERIFY(other->take());
        }
        const QByteArray before = bytesOf(dataFile());

        auto shell = makeShell();
        QVERIFY(shell->store().runsInMemory());
        // Nothing opens before a window does: it would end up behind it.
        QVERIFY(visibleBoxes().isEmpty());
        shell->openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QMessageBox* box = shell->errorAlert()->box();
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(visibleBoxes(), QList<QMessageBox*>{box});
        QCOMPARE(box->parentWidget(), main);
        QCOMPARE(box->windowHandle()->transientParent(), main->windowHandle());
        const QString text = box->text();
        QVERIFY2(text.startsWith(reason.arg(dataFile())), qPrintable(text));
        if (kind != QLatin1String("folder") && kind != QLatin1String("locked") && kind != QLatin1String("empty"))
            // The reader's own first error follows the file's name.
            QVERIFY2(text.section(QLatin1Char('\n'), 0, 0).size() > reason.arg(dataFile()).size(), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("该文件保持原样")));
        // Held by another run (this test's process): which one, and what to do.
        const bool locked = kind == QLatin1String("locked");
        const QString pid = QString::number(QCoreApplication::applicationPid());
        QVERIFY2(text.contains(locked ? QStringLiteral("它是进程 %1，没有回应。").arg(pid)
                                      : QStringLiteral("请修复或移走该文件")),
                 qPrintable(text));
        if (locked)
            QVERIFY2(text.contains(QStringLiteral("请退出那个 Ambrel，或结束进程 %1").arg(pid)), qPrintable(text));
        box->buttons().first()->click();
        QTRY_VERIFY(!shell->errorAlert()->box());

        // The notice stays once the alert is gone, and brings the full text back.
        MemoryModeNotice* notice = main->memoryModeNotice();
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        const QString noticeText =
            locked ? QStringLiteral("内存模式：数据文件正被另一个 Ambrel（进程 %1）使用，它没有回应；你的待办仍在文件中。"
                                    "请退出或结束那个进程，然后重新启动Ambrel。")
                         .arg(pid)
                   : QStringLiteral("内存模式：数据文件无法使用，本次的更改退出后会丢失。");
        QCOMPARE(notice->textLabel()->text(), noticeText);
        // Heard as it is read: the strip and its button carry the whole line.
        QCOMPARE(notice->detailsButton()->accessibleDescription(), noticeText);
        QTest::mouseClick(notice->detailsButton(), Qt::LeftButton);
        QTRY_VERIFY(shell->errorAlert()->box());
        QCOMPARE(shell->errorAlert()->box()->text(), text);
        shell->errorAlert()->box()->buttons().first()->click();

        // No text promises a save: the idle hint, then the word after a capture.
        auto* composer = main->rootView()->findChild<CaptureComposerView*>();
        QVERIFY(composer);
        QCOMPARE(composer->statusLabel()->text(), QStringLiteral("内存模式：记录不会写入磁盘，退出后会丢失。"));
        QCOMPARE(savedClaims(*shell, AmbrelSection::inbox), QStringList());
        capture(*shell, QStringLiteral("buy milk"));
        QCOMPARE(composer->statusLabel()->text(), QStringLiteral("已记录，仅保存在本次运行的内存中"));
        QCOMPARE(savedClaims(*shell, AmbrelSection::inbox), QStringList());
        QCOMPARE(savedClaims(*shell, AmbrelSection::ambrel), QStringList());

        // The notice follows the language.
        AmbrelLanguage::shared().select(AppLanguage::english);
        QTRY_VERIFY(main->memoryModeNotice() && main->memoryModeNotice() != notice);
        QCOMPARE(main->memoryModeNotice()->textLabel()->text(),
                 locked ? QStringLiteral("Memory mode: the data file is in use by another Ambrel (process %1) that "
                                         "does not answer; your todos are still in the file. Quit or end that "
                                         "process, then start Ambrel again.")
                              .arg(pid)
                        : QStringLiteral("In-memory mode: the data file can't be used, so changes in this run are "
                                         "lost when you quit."));
        shell->setQuitHandler([] {});
        shell.reset();
        QCOMPARE(bytesOf(dataFile()), before);
    }

    // A run on a whole file shows neither, and says what it always says.
    void aFileRunShowsNoNotice() {
        auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        QVERIFY(!shell->store().runsInMemory());
        QVERIFY(!shell->mainWindow()->memoryModeNotice());
        QVERIFY(!shell->errorAlert()->box());
        auto* composer = shell->mainWindow()->rootView()->findChild<CaptureComposerView*>();
        QCOMPARE(composer->statusLabel()->text(), QStringLiteral("先安全保存，AI 整理结果会等你确认。"));
        // Where the file is written, the usual words stay.
        QVERIFY(savedClaims(*shell, AmbrelSection::inbox).contains(QStringLiteral("记录会先安全保存，再在后台整理。")));
        // Closing the last window of a file run asks nothing.
        QVERIFY(shell->mainWindow()->close());
        QVERIFY(!shell->quitQuestion());
    }

    void closingTheLastWindowAsksBeforeLosingChanges() {
        auto shell = shownMemoryRun();
        int quits = 0;
        shell->setQuitHandler([&quits] { ++quits; });
        AmbrelMainWindow* main = shell->mainWindow();

        // Nothing changed yet: the window closes as ever.
        QVERIFY(main->close());
        QVERIFY(!shell->quitQuestion());
        shell->openWindow(QStringLiteral("ambrel"));
        capture(*shell, QStringLiteral("buy milk"));

        // While the compact window stays open, the main window is not the last.
        shell->openWindow(QStringLiteral("compact"));
        QVERIFY(main->close());
        QVERIFY(!shell->quitQuestion());
        shell->openWindow(QStringLiteral("ambrel"));
        QVERIFY(shell->compactWindow()->close());
        QVERIFY(!shell->quitQuestion());

        QVERIFY(!main->close());
        QMessageBox* question = shell->quitQuestion();
        QVERIFY(question);
        QVERIFY(QTest::qWaitForWindowExposed(question));
        QCOMPARE(question->parentWidget(), main);
        QCOMPARE(question->text(), QStringLiteral("以下更改还没有保存（本次运行只保存在内存中）：收集箱中的 1 条记录。退出后会丢失。仍要退出吗？"));
        // Cancel keeps everything.
        QTest::keyClick(question, Qt::Key_Escape);
        QTRY_VERIFY(!shell->quitQuestion());
        QVERIFY(main->isVisible());
        QCOMPARE(quits, 0);
        QCOMPARE(shell->store().captures().size(), 1);

        QVERIFY(!main->close());
        QTRY_VERIFY(shell->quitQuestion());
        shell->quitQuestion()->findChild<QPushButton*>(QStringLiteral("discardAndQuit"))->click();
        QCOMPARE(quits, 1);
    }

    void trayQuitAsksToo() {
        auto shell = shownMemoryRun();
        int quits = 0;
        shell->setQuitHandler([&quits] { ++quits; });
        // Nothing changed: quits at once.
        quitFromTray(*shell);
        QCOMPARE(quits, 1);
        QVERIFY(!shell->quitQuestion());

        capture(*shell, QStringLiteral("buy milk"));
        // With the main window closed behind a tray, the question stands alone.
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(shell->mainWindow()->close());
        quitFromTray(*shell);
        QVERIFY(shell->quitQuestion());
        QCOMPARE(quits, 1);
        // Asking twice shows the one question.
        quitFromTray(*shell);
        QCOMPARE(visibleBoxes().size(), 1);
        shell->quitQuestion()->findChild<QPushButton*>(QStringLiteral("discardAndQuit"))->click();
        QCOMPARE(quits, 2);
    }
};

QTEST_MAIN(tst_AmbrelMemoryMode)
#include "tst_AmbrelMemoryMode.moc"
