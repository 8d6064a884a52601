// Windows open within the screen's available area: the rule on its own, and
// the real windows on X screens from 1280×720 to 3840×2160 at scale 1 to 2.
#include "app/AmbrelApplication.h"
#include "support/Settings.h"
#include "support/WindowPlacement.h"

#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

Q_DECLARE_METATYPE(WindowPlacement::Placement)

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void fit_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("margins");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<QSize>("expectedMinimum");
        // A panel takes the top 30 pixels of a 1280×720 screen.
        QTest::newRow("new, too tall: area's height, centred")
            << QRect(0, 0, 1180, 760) << QSize(900, 620) << QSize() << false << QRect(50, 30, 1180, 690)
            << QSize(900, 620);
        QTest::newRow("new, fits: centred") << QRect(0, 0, 380, 428) << QSize(300, 300) << QSize() << false
                                            << QRect(450, 161, 380, 428) << QSize(300, 300);
        QTest::newRow("placed, fits: stays") << QRect(10, 40, 380, 428) << QSize(300, 300) << QSize() << true
                                             << QRect(10, 40, 380, 428) << QSize(300, 300);
        QTest::newRow("left on a screen to the right: comes back")
            << QRect(2400, 300, 1000, 700) << QSize(900, 620) << QSize() << true << QRect(280, 30, 1000, 690)
            << QSize(900, 620);
        QTest::newRow("above the panel: moves down") << QRect(100, -200, 800, 600) << QSize(400, 400) << QSize()
                                                     << true << QRect(100, 30, 800, 600) << QSize(400, 400);
        QTest::newRow("decorations count") << QRect(0, 0, 1000, 700) << QSize(900, 620) << QSize(2, 28) << true
                                           << QRect(0, 30, 1000, 690) << QSize(900, 620);
        QTest::newRow("area smaller than the minimum: minimum gives way")
            << QRect(0, 0, 1180, 760) << QSize(1400, 800) << QSize() << false << QRect(0, 30, 1280, 690)
            << QSize(1280, 690);
    }
    void fit() {
        QFETCH(QRect, frame);
        QFETCH(QSize, minimum);
        QFETCH(QSize, margins);
        QFETCH(bool, placed);
        QFETCH(QRect, expected);
        QFETCH(QSize, expectedMinimum);
        const QRect available(0, 30, 1280, 690);
        const auto placement =
            WindowPlacement::fit(frame, minimum, margins.isValid() ? margins : QSize(0, 0), available, placed);
        QCOMPARE(placement.frame, expected);
        QCOMPARE(placement.minimum, expectedMinimum);
        QVERIFY(available.contains(placement.frame));
    }

    // Each row starts this program again on its own X screen, where the
    // child case below opens every window.
    void windowsFitRealScreens_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("scale");
        QTest::newRow("1280×720 at 1") << "1280x720x24" << "1";
        QTest::newRow("1280×720 at 1.5") << "1280x720x24" << "1.5";
        QTest::newRow("1280×720 at 2") << "1280x720x24" << "2";
        QTest::newRow("3840×2160 at 2") << "3840x2160x24" << "2";
    }
    void windowsFitRealScreens() {
        QFETCH(QString, screen);
        QFETCH(QString, scale);
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        environment.insert(QStringLiteral("AMBREL_PLACEMENT_CHILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 ") + screen,
                              QCoreApplication::applicationFilePath(), QStringLiteral("everyWindowOnScreen")});
        QVERIFY(child.waitForFinished(240000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : WindowPlacementTest::everyWindowOnScreen")),
                 qPrintable(output));
    }

    void everyWindowOnScreen() {
        if (qEnvironmentVariableIsEmpty("AMBREL_PLACEMENT_CHILD"))
            QSKIP("runs in the child started by windowsFitRealScreens");
        AmbrelApplication shell(AmbrelApplication::Options{
            {QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")}, std::make_shared<MemorySettings>(), false,
            {}});
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const auto check = [&](QWidget* window, const char* what) {
            QVERIFY2(QTest::qWaitForWindowExposed(window), what);
            QTRY_VERIFY2(available.contains(window->frameGeometry()),
                         qPrintable(QStringLiteral("%1 %2,%3 %4×%5 on %6×%7")
                                        .arg(QLatin1String(what))
                                        .arg(window->frameGeometry().x())
                                        .arg(window->frameGeometry().y())
                                        .arg(window->frameGeometry().width())
                                        .arg(window->frameGeometry().height())
                                        .arg(available.width())
                                        .arg(available.height())));
            // Where it fits, the designed minimum stays.
            if (available.width() >= 900 && available.height() >= 620 && window == shell.mainWindow())
                QCOMPARE(window->minimumSize(), QSize(900, 620));
        };
        shell.openWindow(QStringLiteral("ambrel"));
        check(shell.mainWindow(), "main");
        shell.openWindow(QStringLiteral("compact"));
        check(shell.compactWindow(), "compact");
        shell.showSettings();
        check(shell.settingsWindow(), "settings");

        // A size and place kept from a larger screen come back on this one.
        QWidget* main = shell.mainWindow();
        shell.dismissWindow(QStringLiteral("ambrel"));
        QTRY_VERIFY(!main->isVisible());
        main->setGeometry(available.right() - 50, available.bottom() - 50, 3000, 2000);
        shell.openWindow(QStringLiteral("ambrel"));
        check(main, "main, reopened");
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "tst_WindowPlacement.moc"
