// test-needs: x11
// A main window minimised with the window manager's button comes back by the
// tray's «打开Ambrel» and by a second launch of the program, on a real X
// screen where a minimised window is unmapped; a demo opens beside it.
// (A reminder click: tst_AmbrelReminderClick.)
#include "app/AmbrelApplication.h"
#include "app/app/ProgramUnderX.h"
#include "app/app/StandInWindowManager.h"
#include "support/Settings.h"
#include "views/MenuBarAmbrelView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace ProgramUnderX;

class AmbrelMinimisedWindowTest : public QObject {
    Q_OBJECT

private slots:
    void trayOpenRestoresIt() {
        StandInWindowManager windowManager;
        QVERIFY(windowManager.isConnected());
        AmbrelApplication shell({{QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")},
                                 std::make_shared<MemorySettings>(),
                                 false,
                                 {}});
        AmbrelMainWindow* window = shell.mainWindow();
        shell.openWindow(QStringLiteral("ambrel"));
        QVERIFY(QTest::qWaitForWindowActive(window, 20000));
        const auto id = xcb_window_t(window->winId());
        windowManager.minimise(id);
        QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized() && !windowManager.isViewable(id), 20000);

        QAction* open = nullptr;
        for (QAction* action : shell.trayMenu()->actions())
            if (action->text() == QStringLiteral("打开Ambrel"))
                open = action;
        QVERIFY(open);
        open->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(windowManager.isViewable(id), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 20000);
        QVERIFY(!window->isMinimized());
    }

    // The real program, minimised from outside, then started a second time.
    void secondLaunchRestoresIt() {
        StandInWindowManager windowManager;
        QVERIFY(windowManager.isConnected());
        QTemporaryDir home;
        QProcess first;
        QVERIFY(launch(first, environmentIn(home)));
        std::optional<xcb_window_t> window;
        QTRY_VERIFY_WITH_TIMEOUT((window = windowManager.findWindow("Ambrel")).has_value(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(windowManager.hasFocus(*window), 20000);

        windowManager.minimise(*window);
        QVERIFY(!windowManager.isViewable(*window));
        QProcess second;
        second.setProcessEnvironment(environmentIn(home));
        second.start(program(), {});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // It says where the window went.
        QVERIFY(QString::fromLocal8Bit(second.readAllStandardError()).contains(QStringLiteral("已在运行")));
        QTRY_VERIFY_WITH_TIMEOUT(windowManager.isViewable(*window), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(windowManager.hasFocus(*window), 20000);

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
    }

    // A demo touches no one's data: beside a running Ambrel it opens its own
    // window, and a later launch still finds the user's run, not the demo.
    void demoOpensBesideARunningOne() {
        QTemporaryDir home;
        QProcess first;
        QVERIFY(launch(first, environmentIn(home)));
        QTRY_COMPARE_WITH_TIMEOUT(mainWindowCount(), 1, 60000);

        QProcess demo;
        demo.setProcessEnvironment(environmentIn(home));
        demo.start(program(), {QStringLiteral("--synthetic-home")});
        QVERIFY(demo.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(mainWindowCount(), 2, 60000);
        QCOMPARE(demo.state(), QProcess::Running);
        QVERIFY(!QString::fromLocal8Bit(demo.readAllStandardError()).contains(QStringLiteral("已在运行")));

        QProcess later;
        later.setProcessEnvironment(environmentIn(home));
        later.start(program(), {});
        QVERIFY(later.waitForFinished(60000));
        QCOMPARE(later.exitCode(), 0);
        QVERIFY(QString::fromLocal8Bit(later.readAllStandardError()).contains(QStringLiteral("已在运行")));

        for (QProcess* run : {&demo, &first}) {
            ::kill(pid_t(run->processId()), SIGTERM);
            QVERIFY(run->waitForFinished(30000));
            QCOMPARE(run->exitCode(), 0);
        }
    }

private:
    // Main windows of the program mapped at full size on the test's screen.
    static int mainWindowCount() {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        xwininfo.waitForFinished(5000);
        const QString tree = QString::fromUtf8(xwininfo.readAllStandardOutput());
        static const QRegularExpression line(QStringLiteral(R"("Ambrel": \("ambrel" "Ambrel"\)\s+(\d+)x\d+)"));
        int count = 0;
        for (auto it = line.globalMatch(tree); it.hasNext();)
            if (it.next().captured(1).toInt() > 100)
                ++count;
        return count;
    }
};

int main(int argc, char* argv[]) {
    // A real X screen: there, a minimised window is unmapped.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    AmbrelMinimisedWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AmbrelMinimisedWindow.moc"
