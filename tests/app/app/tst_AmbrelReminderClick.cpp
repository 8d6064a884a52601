// test-needs: x11
// A click on a shown reminder brings the main window back, closed or
// minimised, with the reminded todo opened there, end to end over a
// notification service this test owns on its private bus, on a real X
// screen.
#include "app/AmbrelApplication.h"
#include "app/app/StandInWindowManager.h"
#include "app/platform/NotificationServer.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "stores/AmbrelStore.h"
#include "views/AmbrelRootView.h"
#include "support/Settings.h"

#include <QApplication>
#include <QtTest>

class AmbrelReminderClickTest : public QObject {
    Q_OBJECT

private slots:
    void clickRaisesTheMainWindow_data() {
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<bool>("ofTodo");
        QTest::newRow("closed, compact window open") << false << false;
        QTest::newRow("minimised") << true << false;
        QTest::newRow("a todo's reminder, minimised") << true << true;
    }

    void clickRaisesTheMainWindow() {
        QFETCH(bool, minimised);
        QFETCH(bool, ofTodo);
        NotificationServer server;
        QVERIFY(server.start());
        StandInWindowManager windowManager;
        QVERIFY(windowManager.isConnected());
        auto center = std::make_shared<FreedesktopNotificationCenter>();
        AmbrelApplication shell({{QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")},
                                 std::make_shared<MemorySettings>(),
                                 false,
                                 center});
        AmbrelMainWindow* window = shell.mainWindow();
        if (minimised) {
            shell.openWindow(QStringLiteral("ambrel"));
            QVERIFY(QTest::qWaitForWindowActive(window, 20000));
            windowManager.minimise(xcb_window_t(window->winId()));
            QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized() && !windowManager.isViewable(xcb_window_t(window->winId())),
                                     20000);
        } else {
            // Only the compact window is open, as after "打开小组件".
            shell.openWindow(QStringLiteral("compact"));
            QVERIFY(QTest::qWaitForWindowActive(shell.compactWindow(), 20000));
            QVERIFY(!window->isVisible());
        }

        // Any todo of the demo: its reminder opens it.
        const AmbrelTask& reminded = shell.store().tasks().last();
        NotificationRequest request;
        request.identifier = ofTodo ? AmbrelReminderPlanner::identifier(reminded.id) : QStringLiteral("ambrel.task.click");
        request.content = {QStringLiteral("交房租"), QStringLiteral("今天 18:00"), true};
        request.trigger = CalendarNotificationTrigger::at(QDateTime::currentDateTimeUtc(), QTimeZone::utc());
        center->add(request, [](std::optional<NotificationError>) {});
        QTRY_COMPARE_WITH_TIMEOUT(server.shown.size(), 1, 20000);
        const auto selection = shell.store().selectedEntity();

        // The centre learns the service's id from the reply, which may arrive
        // after the click; clicking again is what a user would do.
        QTRY_VERIFY_WITH_TIMEOUT((server.click(server.shown.first().id),
                                  window->isVisible() && windowManager.isViewable(xcb_window_t(window->winId()))),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 20000);
        QVERIFY(!window->isMinimized());
        if (ofTodo) {
            // Opened as a search hit opens it: selected, its row focused.
            QTRY_COMPARE(shell.store().selectedEntity(), std::optional(AmbrelEntitySelection::task(reminded.id)));
            QTRY_VERIFY(QApplication::focusWidget() &&
                        window->rootView()->detailColumn()->isAncestorOf(QApplication::focusWidget()));
            return;
        }
        // Nothing else moves: the compact window stays and nothing is selected.
        if (!minimised)
            QVERIFY(shell.compactWindow()->isVisible());
        QCOMPARE(shell.store().selectedEntity(), selection);
    }
};

int main(int argc, char* argv[]) {
    // A real X screen: there, a minimised window is unmapped.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    AmbrelReminderClickTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AmbrelReminderClick.moc"
