// test-needs: x11
// A main window minimised with the window manager's button comes back by the
// tray's «打开Ambrel» and by a second launch of the program, on a real X
// screen where a minimised window is unmapped. (A reminder click:
// tst_AmbrelReminderClick.)
#include "app/AmbrelApplication.h"
#include "app/app/ProgramUnderX.h"
#include "app/app/StandInWindowManager.h"
#include "support/Settings.h"
#include "views/MenuBarAmbrelView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProcess>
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
        QProcess first;
        first.setProcessEnvironment(childEnvironment());
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(program(), {QStringLiteral("--synthetic-home")});
        QVERIFY(first.waitForStarted());
        std::optional<xcb_window_t> window;
        QTRY_VERIFY_WITH_TIMEOUT((window = windowManager.findWindow("Ambrel")).has_value(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(windowManager.hasFocus(*window), 20000);

        windowManager.minimise(*window);
        QVERIFY(!windowManager.isViewable(*window));
        QProcess second;
        second.setProcessEnvironment(childEnvironment());
        second.start(program(), {QStringLiteral("--synthetic-home")});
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
};

int main(int argc, char* argv[]) {
    // A real X screen: there, a minimised window is unmapped.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    AmbrelMinimisedWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AmbrelMinimisedWindow.moc"
