// test-needs: x11-keyring
// The real program quits within seconds however its model endpoint behaves
// and however it is told (its window closed, SIGTERM, SIGHUP, its display
// gone), keeps the capture it was splitting for the next start, and a
// second launch never waits on a first one that cannot answer.
#include "app/app/ProgramUnderX.h"
#include "app/app/StandInWindowManager.h"
#include "engines/ModelAPICredentialStore.h"
#include "persistence/engines/LoopbackHTTPServer.h"
#include "repository/FileAmbrelRepository.h"
#include "support/Ids.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

using namespace ProgramUnderX;

namespace {

// A quit that waited on the stalled request or agent would take minutes. The
// bound is far below that and far above what a busy machine adds to the
// few seconds a quit takes (one CPU shared by several sanitised tests has
// made it 8 s).
constexpr qint64 quitBoundMs = 30000;

// What the run is waiting on when it is told to quit.
enum class Stall { afterHeaders, beforeHeaders, agentRun };
enum class QuitBy { windowClose, terminationSignal, hangUp };

// Running or stopped; not ended, and not a zombie waiting to be reaped.
bool isAlive(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end < 0 || line.mid(end + 2, 1) != "Z";
}

ScriptedReply stalling(Stall stall) {
    ScriptedReply reply;
    if (stall != Stall::beforeHeaders) {
        // Headers and the start of a body that never comes.
        reply.body = "{\"choices\":[";
        reply.announcedLength = 100000;
        reply.holdOpen = true;
    } else {
        reply.delayMs = 600000;
    }
    return reply;
}

} // namespace

Q_DECLARE_METATYPE(Stall)
Q_DECLARE_METATYPE(QuitBy)

class AmbrelQuitInFlightTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    LoopbackHTTPServer m_server;

    QString dataFile() const { return dataFileIn(m_home); }

    QString agentStarted() const { return m_home.filePath(QStringLiteral("agent-started")); }

    // The local agent the run finds first: one that fails at once, so the
    // model endpoint is asked next, or one that works on and on.
    void installAgent(Stall stall) const {
        QFile::remove(agentStarted());
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral(".local/bin"))));
        QFile script(m_home.filePath(QStringLiteral(".local/bin/codex")));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\ncat >/dev/null\n");
        if (stall == Stall::agentRun)
            script.write("echo $$ > '" + QFile::encodeName(agentStarted()) + "'\nexec sleep 600\n");
        else
            script.write("echo 'no plan here'\nexit 1\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    // The capture's split is under way: the agent works, or the endpoint has
    // the request.
    bool inFlight(Stall stall, qsizetype asked) const {
        return stall == Stall::agentRun ? QFile::exists(agentStarted()) : m_server.requests().size() == asked + 1;
    }

    // A capture an earlier run took in and did not get to split.
    void writePendingCapture() const {
        QFile::remove(dataFile());
        FileAmbrelRepository repository(dataFile());
        const QDateTime at = QDateTime::fromString(QStringLiteral("2026-01-01T08:00:00Z"), Qt::ISODate);
        const AmbrelStage stage(Ids::newId(), QStringLiteral("stage"), at);
        repository.performBatch([&] {
            repository.upsert(stage);
            repository.upsert(AmbrelCapture::received(stage.id, QStringLiteral("Call the plumber tomorrow"),
                                                      TaskSource::macText, at, at));
        });
    }

    // A capture waiting to be split, whose split then stalls as `stall` says;
    // gives how many requests the endpoint had had until then.
    qsizetype stallNextSplit(Stall stall) {
        writePendingCapture();
        installAgent(stall);
        m_server.route("/v1/chat/completions", stalling(stall));
        return m_server.requests().size();
    }

    // Agents' private folders go here, to be looked for afterwards.
    QString temporaryFolder() const { return m_home.filePath(QStringLiteral("tmp")); }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = environmentIn(m_home);
        QDir().mkpath(temporaryFolder());
        environment.insert(QStringLiteral("TMPDIR"), temporaryFolder());
        return environment;
    }

    void start(QProcess& ambrel) const { QVERIFY(launch(ambrel, environment())); }

    // The agent was stopped with the run, not left behind, and so was its
    // private folder.
    void agentIsGone() const {
        QFile started(agentStarted());
        QVERIFY(started.open(QIODevice::ReadOnly));
        const pid_t agent = pid_t(started.readAll().trimmed().toInt());
        QVERIFY(agent > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(agent), 5000);
        QCOMPARE(QDir(temporaryFolder()).entryList({QStringLiteral("ambrel-codex-*")}, QDir::AllEntries),
                 QStringList());
    }

    // Nothing was written for the abandoned split: the capture waits.
    void captureWaits() const {
        const QList<AmbrelCapture> captures = FileAmbrelRepository(dataFile()).fetchCaptures();
        QCOMPARE(captures.size(), 1);
        QVERIFY(captures.first().status == CaptureStatus::received ||
                captures.first().status == CaptureStatus::parsing);
        QVERIFY(captures.first().routeCandidates.isEmpty());
    }

    // Ends a run the test no longer needs, whatever state it is in.
    static void stop(QProcess& ambrel) {
        if (ambrel.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(ambrel.processId()), SIGCONT);
        ::kill(pid_t(ambrel.processId()), SIGTERM);
        if (!ambrel.waitForFinished(30000)) {
            ambrel.kill();
            ambrel.waitForFinished();
        }
    }

    // How long after `clock` started the run ended of itself; nothing (and
    // the run stopped) when it was still running a minute on.
    static std::optional<qint64> endedAfter(QProcess& ambrel, const QElapsedTimer& clock) {
        const bool ended = ambrel.waitForFinished(60000);
        const qint64 took = clock.elapsed();
        if (ended)
            return took;
        stop(ambrel);
        return std::nullopt;
    }

    // Whether the program's window is up on `display`.
    static bool windowOn(const QString& display) {
        QProcess xwininfo;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        xwininfo.setProcessEnvironment(environment);
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        xwininfo.waitForFinished(5000);
        return QString::fromUtf8(xwininfo.readAllStandardOutput()).contains(QStringLiteral("\"Ambrel\""));
    }

    static int windowCount() {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        xwininfo.waitForFinished(5000);
        return int(QString::fromUtf8(xwininfo.readAllStandardOutput())
                       .count(QRegularExpression(QStringLiteral(R"("Ambrel": \("ambrel" "Ambrel"\)\s+([2-9]\d\d|\d{4,})x)"))));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        QVERIFY2(QFile::exists(program()), qPrintable(program()));
        ModelAPICredentialStore().save(ModelAPIConfiguration{ModelAPIProviderKind::openAICompatible,
                                                             m_server.url(QString()), QStringLiteral("local-model"),
                                                             QStringLiteral("sk-test-quit")});
    }

    void quitWithARequestInFlight_data() {
        QTest::addColumn<QuitBy>("quitBy");
        QTest::addColumn<Stall>("stall");
        QTest::newRow("window closed, body stalled") << QuitBy::windowClose << Stall::afterHeaders;
        QTest::newRow("window closed, no answer yet") << QuitBy::windowClose << Stall::beforeHeaders;
        QTest::newRow("window closed, agent at work") << QuitBy::windowClose << Stall::agentRun;
        QTest::newRow("SIGTERM, body stalled") << QuitBy::terminationSignal << Stall::afterHeaders;
        QTest::newRow("SIGTERM, no answer yet") << QuitBy::terminationSignal << Stall::beforeHeaders;
        QTest::newRow("SIGTERM, agent at work") << QuitBy::terminationSignal << Stall::agentRun;
        QTest::newRow("SIGHUP, body stalled") << QuitBy::hangUp << Stall::afterHeaders;
        QTest::newRow("SIGHUP, agent at work") << QuitBy::hangUp << Stall::agentRun;
    }
    void quitWithARequestInFlight() {
        QFETCH(QuitBy, quitBy);
        QFETCH(Stall, stall);
        const qsizetype asked = stallNextSplit(stall);
        StandInWindowManager windowManager;
        QVERIFY(windowManager.isConnected());

        QProcess ambrel;
        start(ambrel);
        std::optional<xcb_window_t> window;
        QTRY_VERIFY_WITH_TIMEOUT((window = windowManager.findWindow("Ambrel")).has_value(), 90000);
        // The capture was taken up again and its split is under way.
        QTRY_VERIFY_WITH_TIMEOUT(inFlight(stall, asked), 60000);

        QElapsedTimer clock;
        clock.start();
        if (quitBy == QuitBy::windowClose)
            windowManager.close(*window);
        else
            ::kill(pid_t(ambrel.processId()), quitBy == QuitBy::hangUp ? SIGHUP : SIGTERM);
        const std::optional<qint64> took = endedAfter(ambrel, clock);
        QVERIFY2(took, "still running a minute after the quit");
        qInfo("quit took %lld ms", *took);
        QVERIFY2(*took < quitBoundMs, qPrintable(QStringLiteral("%1 ms").arg(*took)));
        QCOMPARE(ambrel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ambrel.exitCode(), 0);

        if (stall == Stall::agentRun)
            agentIsGone();
        captureWaits();

        // The next start shows its window and splits the capture again.
        QFile::remove(agentStarted());
        QProcess next;
        start(next);
        QTRY_VERIFY_WITH_TIMEOUT(windowManager.findWindow("Ambrel").has_value(), 90000);
        QTRY_VERIFY_WITH_TIMEOUT(inFlight(stall, asked + 1), 60000);
        stop(next);
        QCOMPARE(next.exitCode(), 0);
    }

    // The display goes (a logout, the X server ending) while a split is
    // under way: the run ends within moments, its agent with it, and lets go
    // of the data folder, so that the next start opens the file.
    void displayGoesWithWorkInFlight_data() {
        QTest::addColumn<Stall>("stall");
        QTest::newRow("body stalled") << Stall::afterHeaders;
        QTest::newRow("agent at work") << Stall::agentRun;
    }
    void displayGoesWithWorkInFlight() {
        QFETCH(Stall, stall);
        const qsizetype asked = stallNextSplit(stall);

        // An X server of the test's own, to end under the program. It never
        // resets: without that, the look for the window (a client that comes
        // and goes) could leave it with no client, and the reset refuses the
        // program should it connect just then.
        QProcess server;
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-screen"), QStringLiteral("0"),
                                              QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 60000);
        const QString display = QStringLiteral(":") + QString::fromLatin1(server.readLine().trimmed());
        QProcessEnvironment onServer = environment();
        onServer.insert(QStringLiteral("DISPLAY"), display);
        QProcess ambrel;
        ambrel.setProcessEnvironment(onServer);
        ambrel.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        ambrel.start(program(), {});
        QVERIFY(ambrel.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(windowOn(display) || ambrel.state() == QProcess::NotRunning, 90000);
        QVERIFY2(ambrel.state() == QProcess::Running, ambrel.readAllStandardError().constData());
        QTRY_VERIFY_WITH_TIMEOUT(inFlight(stall, asked), 60000);

        QElapsedTimer clock;
        clock.start();
        server.terminate();
        QVERIFY(server.waitForFinished(30000));
        const std::optional<qint64> took = endedAfter(ambrel, clock);
        QVERIFY2(took, "still running a minute after the display went");
        qInfo("ended %lld ms after the display", *took);
        QVERIFY2(*took < quitBoundMs, qPrintable(QStringLiteral("%1 ms").arg(*took)));
        // Through the display's own quit, not Qt's bare exit.
        const QString said = QString::fromLocal8Bit(ambrel.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("the display went; quitting")), qPrintable(said));
        if (stall == Stall::agentRun)
            agentIsGone();
        captureWaits();

        // The folder is free: the next start takes the capture up again.
        QFile::remove(agentStarted());
        QProcess next;
        start(next);
        QTRY_VERIFY_WITH_TIMEOUT(inFlight(stall, asked + 1), 90000);
        stop(next);
        QCOMPARE(next.exitCode(), 0);
    }

    // A first run that cannot answer (stopped here; stuck, for the user)
    // holds the second for a moment at most: that one opens a window of its
    // own and says why.
    void secondLaunchDoesNotWaitForAStuckFirst() {
        stallNextSplit(Stall::afterHeaders);
        QProcess first;
        start(first);
        QTRY_COMPARE_WITH_TIMEOUT(windowCount(), 1, 90000);
        ::kill(pid_t(first.processId()), SIGSTOP);

        QProcess second;
        second.setProcessEnvironment(environmentIn(m_home));
        second.start(program(), {});
        QVERIFY(second.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(windowCount(), 2, 90000);
        QVERIFY(second.state() == QProcess::Running);
        const QString said = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("没有回应")), qPrintable(said));

        stop(second);
        stop(first);
    }
};

QTEST_GUILESS_MAIN(AmbrelQuitInFlightTest)
#include "tst_AmbrelQuitInFlight.moc"
