#include "engines/CodexProcessExecutionState.h"
#include "engines/CodexProcessRunner.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Code = CodexProcessRunnerError::Code;

using Environment = QMap<QString, QString>;

namespace {

// -1 when the run returned a result.
int errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CodexProcessRunnerError& e) {
        return int(e.code());
    }
    return -1;
}

// The state letter and group of a process from /proc, when it exists.
std::optional<std::pair<char, pid_t>> processStat(const QString& pid) {
    QFile f(u"/proc/"_s + pid + u"/stat"_s);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = f.readAll();
    // The command name is in parentheses and may hold blanks: read after it.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 3)
        return std::nullopt;
    return std::pair{fields[0].at(0), pid_t(fields[2].toInt())};
}

bool isLive(const std::optional<std::pair<char, pid_t>>& stat) {
    return stat && stat->first != 'Z' && stat->first != 'X';
}

// A process sent SIGKILL runs no more of its own code, but on a busy machine
// it may take a moment to be scheduled and end: wait for it, generously.
template <typename Condition> bool eventually(Condition condition) {
    QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Killed members may linger as zombies until init collects them; only a
// member that still runs counts as left behind.
bool processGroupGone(pid_t pgid) {
    if (pgid <= 0)
        return false;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        const auto stat = processStat(entry);
        if (isLive(stat) && stat->second == pgid)
            return false;
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// Cancels `token` once `file` exists, that is once the child has got as far
// as writing it; gives up when the run has ended without it.
class CancelWhenFileAppears {
public:
    CancelWhenFileAppears(QString file, ParseCancellationToken token)
        : m_thread([this, file = std::move(file), token] {
              while (!m_runEnded) {
                  if (QFileInfo::exists(file)) {
                      m_cancelledAt = Clock::now();
                      token.cancel();
                      m_cancelled = true;
                      return;
                  }
                  std::this_thread::sleep_for(5ms);
              }
          }) {}
    ~CancelWhenFileAppears() { runEnded(); }

    void runEnded() {
        m_runEnded = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Only after runEnded().
    std::optional<Clock::time_point> cancelledAt() const {
        return m_cancelled ? std::optional(m_cancelledAt) : std::nullopt;
    }

private:
    std::atomic<bool> m_runEnded{false};
    std::atomic<bool> m_cancelled{false};
    Clock::time_point m_cancelledAt;
    std::thread m_thread;
};

} // namespace

// Real children are small shell scripts written into a temporary folder. Each
// script records its process id (its group's id too) as its first act, so the
// test can check that nothing of the group outlives the run.
class TestCodexProcessRunner : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString& name) const { return m_dir->filePath(name); }

    QString script(const QString& name, const QByteArray& body) {
        const QString file = path(name);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file));
        f.write("#!/bin/sh\necho $$ > \"$1/pid\"\n" + body + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return file;
    }

    // Without a time limit of the test's own, the default one applies.
    CodexProcessInvocation invocation(const QString& executable,
                                      std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                      const QByteArray& input = {}) const {
        CodexProcessInvocation i;
        i.executablePath = executable;
        i.arguments = {m_dir->path()};
        i.standardInput = input;
        i.environment = {{u"PATH"_s, u"/usr/bin:/bin"_s}};
        i.currentDirectoryPath = m_dir->path();
        if (timeout)
            i.timeout = *timeout;
        return i;
    }

    pid_t recordedPid(const QString& name) const {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return pid_t(f.readAll().trimmed().toInt());
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The collection rules, chunk by chunk: a chunk that would pass the limit
    // is refused whole, a later one that fits is kept, and the refusal decides
    // the run whatever comes after.
    void collectsWithinLimits_data() {
        QTest::addColumn<QList<int>>("stdoutChunks");
        QTest::addColumn<QList<int>>("stderrChunks");
        QTest::addColumn<int>("keptStdout");
        QTest::addColumn<int>("keptStderr");
        QTest::addColumn<bool>("exceeded");
        // Limits: 10 bytes of output, 4 of errors.
        QTest::newRow("exactly to the limit") << QList<int>{6, 4} << QList<int>{4} << 10 << 4 << false;
        QTest::newRow("one byte past") << QList<int>{6, 4, 1} << QList<int>{} << 10 << 0 << true;
        QTest::newRow("smaller chunk after a refusal") << QList<int>{6, 8, 3} << QList<int>{} << 9 << 0 << true;
        QTest::newRow("errors past their limit") << QList<int>{2} << QList<int>{3, 2} << 2 << 3 << true;
        QTest::newRow("one chunk over") << QList<int>{11} << QList<int>{} << 0 << 0 << true;
    }
    void collectsWithinLimits() {
        QFETCH(QList<int>, stdoutChunks);
        QFETCH(QList<int>, stderrChunks);
        QFETCH(int, keptStdout);
        QFETCH(int, keptStderr);
        QFETCH(bool, exceeded);
        CodexProcessExecutionState state(10, 4);
        for (int n : stdoutChunks)
            state.append(QByteArray(n, 'o'), true);
        for (int n : stderrChunks)
            state.append(QByteArray(n, 'e'), false);
        QCOMPARE(state.standardOutput(), QByteArray(keptStdout, 'o'));
        QCOMPARE(state.standardError(), QByteArray(keptStderr, 'e'));
        QCOMPARE(state.exceededLimit(), exceeded);
        if (exceeded)
            QCOMPARE(errorOf([&] { state.outcome(0); }), int(Code::outputLimitExceeded));
        else
            QCOMPARE(state.outcome(0).standardOutput, state.standardOutput());
    }

    void firstReasonWins() {
        CodexProcessExecutionState state(1, 1);
        state.append("too long", true);
        state.recordReason(Code::timedOut);
        state.recordReason(Code::cancelled);
        QCOMPARE(errorOf([&] { state.outcome(0); }), int(Code::timedOut));

        CodexProcessExecutionState fine(100, 100);
        fine.append("out", true);
        QCOMPARE(fine.outcome(7), (CodexProcessResult{7, "out", ""}));
    }

    // Real children, each with the expected outcome, leaving no member of its
    // process group behind. Where the time limit is not what a row tests it
    // is far away (0: the default), so a busy machine cannot reach it first.
    void runsRealChildren_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("expectedError"); // -1: a result
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("stdoutBytes");

        const QByteArray mebibyte(1 << 20, 'p');
        QTest::newRow("non-zero status is a result, bytes kept raw")
            << QByteArray("cat; printf '\\377\\376'; printf err >&2; exit 3") << QByteArray("prompt") << 0 << -1
            << 3 << QByteArray("prompt\xff\xfe");
        QTest::newRow("empty input is closed at once") << QByteArray("cat; echo done") << QByteArray() << 0 << -1
                                                       << 0 << QByteArray("done\n");
        QTest::newRow("large input read whole") << QByteArray("wc -c") << mebibyte << 0 << -1 << 0
                                                << QByteArray("1048576\n");
        QTest::newRow("never reads a large input") << QByteArray("sleep 300") << mebibyte << 1000
                                                   << int(Code::timedOut) << 0 << QByteArray();
        QTest::newRow("exits without reading its input")
            << QByteArray("exit 0") << mebibyte << 0 << int(Code::launchFailed) << 0 << QByteArray();
        QTest::newRow("floods its output") << QByteArray("exec yes") << QByteArray() << 0
                                           << int(Code::outputLimitExceeded) << 0 << QByteArray();
        QTest::newRow("floods its errors") << QByteArray("exec yes >&2") << QByteArray() << 0
                                           << int(Code::outputLimitExceeded) << 0 << QByteArray();
        // The flood starts only once SIGTERM is ignored, so the time limit
        // has to wait out the grace and kill.
        QTest::newRow("floods and ignores SIGTERM: time limit wins")
            << QByteArray("trap '' TERM; : > \"$1/ready\"; exec yes") << QByteArray() << 1000 << int(Code::timedOut)
            << 0 << QByteArray();
        // Were the run to wait for the pipes to close, the limit would end it.
        QTest::newRow("grandchild keeps the pipes open")
            << QByteArray("sleep 300 & echo $! > \"$1/grandchild\"; echo hi") << QByteArray() << 20000 << -1 << 0
            << QByteArray("hi\n");
    }
    void runsRealChildren() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, input);
        QFETCH(int, timeoutMs);
        QFETCH(int, expectedError);
        QFETCH(int, status);
        QFETCH(QByteArray, stdoutBytes);

        const QString exe = script(u"child"_s, body);
        CodexProcessInvocation call =
            invocation(exe, timeoutMs > 0 ? std::optional(std::chrono::milliseconds(timeoutMs)) : std::nullopt, input);
        call.maximumStandardOutputBytes = 65536;
        call.maximumStandardErrorBytes = 4096;
        CodexProcessRunner runner;
        QElapsedTimer clock;
        clock.start();
        std::optional<CodexProcessResult> result;
        const int error = errorOf([&] { result = runner.run(call); });
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(error, expectedError);
        if (expectedError < 0) {
            QCOMPARE(result->terminationStatus, status);
            QCOMPARE(result->standardOutput, stdoutBytes);
        }
        // The limit counts from the launch, which comes after the clock started.
        if (error == int(Code::timedOut)) {
            QVERIFY2(elapsed >= timeoutMs, qPrintable(u"took only %1 ms"_s.arg(elapsed)));
            if (QFileInfo::exists(path(u"ready"_s)))
                QVERIFY2(elapsed >= timeoutMs + CodexProcessRunner::killGrace.count(),
                         qPrintable(u"killed after only %1 ms"_s.arg(elapsed)));
        }
        // Only a child its time limit stopped before it got going has no id
        // to show (and so started nothing).
        const pid_t pid = recordedPid(u"pid"_s);
        QVERIFY(pid > 0 || error == int(Code::timedOut));
        if (pid > 0)
            QVERIFY(eventually([&] { return processGroupGone(pid); }));
        if (const pid_t grandchild = recordedPid(u"grandchild"_s); grandchild > 0)
            QVERIFY(eventually([&] { return !isLive(processStat(QString::number(grandchild))); }));
    }

    // A caller that sets no limit gets the engine's own, not an instant kill.
    void defaultTimeIsTheEnginesLimit() {
        QCOMPARE(CodexProcessInvocation().timeout, 45000ms);
        const QString exe = script(u"child"_s, "sleep 0.2; echo late");
        CodexProcessInvocation call;
        call.executablePath = exe;
        call.arguments = {m_dir->path()};
        const CodexProcessResult result = CodexProcessRunner().run(call);
        QCOMPARE(result, (CodexProcessResult{0, "late\n", ""}));
    }

    void standardErrorKept() {
        const QString exe = script(u"child"_s, "printf 'bad\\n' >&2");
        const CodexProcessResult result = CodexProcessRunner().run(invocation(exe));
        QCOMPARE(result, (CodexProcessResult{0, "", "bad\n"}));
    }

    void launchFailures_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("directory");
        QTest::newRow("missing executable") << u"missing"_s << QString();
        QTest::newRow("not executable") << u"plain"_s << QString();
        QTest::newRow("missing working folder") << u"child"_s << u"no-such-folder"_s;
    }
    void launchFailures() {
        QFETCH(QString, executable);
        QFETCH(QString, directory);
        script(u"child"_s, "exit 0");
        QFile plain(path(u"plain"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        CodexProcessInvocation call = invocation(path(executable));
        if (!directory.isEmpty())
            call.currentDirectoryPath = path(directory);
        CodexProcessRunner runner;
        QCOMPARE(errorOf([&] { runner.run(call); }), int(Code::launchFailed));
        QCOMPARE(recordedPid(u"pid"_s), pid_t(-1));
        // The runner is free again.
        QCOMPARE(runner.run(invocation(path(u"child"_s))).terminationStatus, 0);
    }

    // The child's environment is exactly the map: nothing of ours leaks in,
    // not even when the map is empty, and empty values are kept.
    void environmentReplacedWholesale_data() {
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("empty") << Environment{} << QByteArray();
        QTest::newRow("given keys only") << Environment{{u"A"_s, u"1"_s}, {u"B"_s, QString()}}
                                         << QByteArray("A=1\nB=\n");
    }
    void environmentReplacedWholesale() {
        QFETCH(Environment, environment);
        QFETCH(QByteArray, printed);
        qputenv("AMBREL_TEST_SECRET_KEY", "sk-should-not-pass");
        CodexProcessInvocation call = invocation(u"/usr/bin/env"_s);
        call.arguments = {};
        call.environment = environment;
        const CodexProcessResult result = CodexProcessRunner().run(call);
        QCOMPARE(result.standardOutput, printed);
    }

    void cancelledBeforeStartLaunchesNothing() {
        const QString exe = script(u"child"_s, "exit 0");
        ParseCancellationToken token;
        token.cancel();
        QCOMPARE(errorOf([&] { CodexProcessRunner().run(invocation(exe), token); }), int(Code::cancelled));
        QCOMPARE(recordedPid(u"pid"_s), pid_t(-1));
    }

    // Cancelling a running child stops it, with SIGKILL after the grace when
    // it ignores SIGTERM; a cancellation after the time limit fired does not
    // replace the reason. Each cancel waits for a file the child writes, so it
    // comes when the child has got that far, however busy the machine.
    void cancellationDuringRun_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("timeoutMs"); // 0: the default
        QTest::addColumn<QString>("cancelOn");
        QTest::addColumn<int>("expectedError");
        QTest::addColumn<bool>("killedAfterGrace");
        QTest::newRow("cancelled") << QByteArray(": > \"$1/ready\"; sleep 300") << 0 << u"ready"_s
                                   << int(Code::cancelled) << false;
        QTest::newRow("ignores SIGTERM, killed after the grace")
            << QByteArray("trap '' TERM; : > \"$1/ready\"; while :; do sleep 0.1; done") << 0 << u"ready"_s
            << int(Code::cancelled) << true;
        QTest::newRow("time limit first")
            << QByteArray("trap ': > \"$1/terminated\"' TERM; while :; do sleep 0.1; done") << 1000
            << u"terminated"_s << int(Code::timedOut) << false;
    }
    void cancellationDuringRun() {
        QFETCH(QByteArray, body);
        QFETCH(int, timeoutMs);
        QFETCH(QString, cancelOn);
        QFETCH(int, expectedError);
        QFETCH(bool, killedAfterGrace);
        const QString exe = script(u"child"_s, body);
        ParseCancellationToken token;
        CancelWhenFileAppears canceller(path(cancelOn), token);
        const int error = errorOf([&] {
            CodexProcessRunner().run(
                invocation(exe, timeoutMs > 0 ? std::optional(std::chrono::milliseconds(timeoutMs)) : std::nullopt),
                token);
        });
        const Clock::time_point ended = Clock::now();
        canceller.runEnded();
        QCOMPARE(error, expectedError);
        if (expectedError == int(Code::cancelled)) {
            QVERIFY(canceller.cancelledAt());
            if (killedAfterGrace)
                QVERIFY(ended - *canceller.cancelledAt() >= CodexProcessRunner::killGrace);
        }
        // Only a child its time limit stopped before it got going has no id
        // to show (and so started nothing).
        const pid_t pid = recordedPid(u"pid"_s);
        QVERIFY(pid > 0 || error == int(Code::timedOut));
        if (pid > 0)
            QVERIFY(eventually([&] { return processGroupGone(pid); }));
    }

    // A quit that cannot wait for a run kills the run's whole group, from
    // another thread, and the run then ends.
    void killRunningChildrenEndsTheirGroups() {
        const QString exe = script(u"child"_s, "sleep 300 & : > \"$1/ready\"; sleep 300");
        auto run = std::async(std::launch::async,
                              [&] { errorOf([&] { CodexProcessRunner().run(invocation(exe, 60s)); }); });
        QVERIFY(eventually([&] { return QFileInfo::exists(path(u"ready"_s)); }));
        CodexProcessRunner::killRunningChildren();
        QVERIFY(run.wait_for(30s) == std::future_status::ready);
        QVERIFY(eventually([&] { return processGroupGone(recordedPid(u"pid"_s)); }));
    }

    // One run at a time, for the injected executor as for real children; the
    // executor's result and errors pass through unchanged.
    void oneRunAtATime() {
        std::promise<void> entered;
        std::promise<void> release;
        auto releaseFuture = release.get_future().share();
        int calls = 0;
        CodexProcessRunner runner([&](const CodexProcessInvocation& call, const ParseCancellationToken&) {
            if (++calls == 1) {
                entered.set_value();
                releaseFuture.wait();
                return CodexProcessResult{5, call.standardInput, "e"};
            }
            throw std::runtime_error("executor failed");
        });
        CodexProcessInvocation call = invocation(u"/nonexistent"_s, 1s, "in");
        auto first = std::async(std::launch::async, [&] { return runner.run(call); });
        entered.get_future().wait();
        QCOMPARE(errorOf([&] { runner.run(call); }), int(Code::busy));
        release.set_value();
        QCOMPARE(first.get(), (CodexProcessResult{5, "in", "e"}));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runner.run(call));
        QCOMPARE(calls, 2); // the refused call never reached the executor
    }
};

QTEST_APPLESS_MAIN(TestCodexProcessRunner)
#include "tst_CodexProcessRunner.moc"
