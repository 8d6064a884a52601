// test-needs: x11
// Starts the real program under Xvfb in demo mode, looks at its drawn main
// window, hands a second launch over to it and quits it with SIGTERM.
#include "app/app/ProgramUnderX.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace ProgramUnderX;

class AmbrelSmokeTest : public QObject {
    Q_OBJECT

private slots:
    void demoLaunchDrawsOpensBesideAndQuits() {
        QVERIFY2(QFile::exists(program()), qPrintable(program()));
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty());
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty());

        QProcess first;
        first.setProcessEnvironment(childEnvironment());
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(program(), {QStringLiteral("--synthetic-home"), QStringLiteral("--qa-light")});
        QVERIFY(first.waitForStarted());

        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = mainWindowID()).isEmpty(), 60000);
        // The first paint may still be under way on a busy machine: look again until it shows.
        QTemporaryDir folder;
        const QString shot = folder.filePath(QStringLiteral("main.png"));
        const auto coloursShown = [&]() -> qsizetype {
            QProcess import;
            import.start(QStringLiteral("import"), {QStringLiteral("-window"), window, shot});
            if (!import.waitForFinished(30000) || import.exitCode() != 0)
                return -1;
            const QImage image(shot);
            if (image.size() != QSize(1180, 760))
                return -2;
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); y += 4)
                for (int x = 0; x < image.width(); x += 4)
                    colours.insert(image.pixel(x, y));
            return colours.size();
        };
        // A blank or black window has a handful of colours; text and icons give many.
        qsizetype colours = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((colours = coloursShown()) > 40, qPrintable(QString::number(colours)), 60000);

        // A second demo touches no one's data: it opens beside the first
        // (handing over is the live launch's, tested with the demo runs).
        QProcess second;
        second.setProcessEnvironment(childEnvironment());
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(program(), {QStringLiteral("--synthetic-home")});
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowIDs().size() >= 2, 60000);
        QCOMPARE(first.state(), QProcess::Running);

        for (QProcess* run : {&second, &first}) {
            ::kill(pid_t(run->processId()), SIGTERM);
            QVERIFY(run->waitForFinished(30000));
            QCOMPARE(run->exitStatus(), QProcess::NormalExit);
            QCOMPARE(run->exitCode(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(AmbrelSmokeTest)
#include "tst_AmbrelSmoke.moc"
