#include "engines/CodexProcessExecutionState.h"
#include "engines/CodexProcessRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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

    CodexProcessInvocation invocation(const QString& executable, std::chrono::milliseconds timeout,
                                      const QByteArray& input = {}) const {
        CodexProcessInvocation i;
        i.executablePath = executable;
        i.arguments = {m_dir->path()};
        i.standardInput = input;
        i.environment = {{u"PATH"_s, u"/usr/bin:/bin"_s}};
        i.currentDirectoryPath = m_dir->path();
        i.timeout = timeout;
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

    // Real children: each ends within its limit + 3 s with the expected
    // outcome and leaves no member of its process group behind.
    void runsRealChildren_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("expectedError"); // -1: a result
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("stdoutBytes");
        QTest::addColumn<int>("minimumMs");

        const QByteArray mebibyte(1 << 20, 'p');
        QTest::newRow("non-zero status is a result, bytes kept raw")
            << QByteArray("cat; printf '\\377\\376'; printf err >&2; exit 3") << QByteArray("prompt") << 2000 << -1
            << 3 << QByteArray("prompt\xff\xfe") << 0;
        QTest::newRow("empty input is closed at once") << QByteArray("cat; echo done") << QByteArray() << 2000 << -1
                                                       << 0 << QByteArray("done\n") << 0;
        QTest::newRow("large input read whole") << QByteArray("wc -c") << mebibyte << 2000 << -1 << 0
                                                << QByteArray("1048576\n") << 0;
        QTest::newRow("never reads a large input") << QByteArray("sleep 30") << mebibyte << 1000
                                                   << int(Code::timedOut) << 0 << QByteArray() << 900;
        QTest::newRow("exits without reading its input")
            << QByteArray("exit 0") << mebibyte << 2000 << int(Code::launchFailed) << 0 << QByteArray() << 0;
        QTest::newRow("ignores SIGTERM, killed after the grace")
            << QByteArray("trap '' TERM; while :; do sleep 0.1; done") << QByteArray() << 1000
            << int(Code::timedOut) << 0 << QByteArray() << 2900;
        QTest::newRow("floods its output") << QByteArray("exec yes") << QByteArray() << 5000
                                           << int(Code::outputLimitExceeded) << 0 << QByteArray() << 0;
        QTest::newRow("floods its errors") << QByteArray("exec yes >&2") << QByteArray() << 5000
                                           << int(Code::outputLimitExceeded) << 0 << QByteArray() << 0;
        QTest::newRow("floods and ignores SIGTERM: time limit wins")
            << QByteArray("trap '' TERM; exec yes") << QByteArray() << 1000 << int(Code::timedOut) << 0
            << QByteArray() << 2900;
        QTest::newRow("grandchild keeps the pipes open")
            << QByteArray("sleep 30 & echo $! > \"$1/grandchild\"; echo hi") << QByteArray() << 5000 << -1 << 0
            << QByteArray("hi\n") << 0;
    }
    void runsRealChildren() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, input);
        QFETCH(int, timeoutMs);
        QFETCH(int, expectedError);
        QFETCH(int, status);
        QFETCH(QByteArray, stdoutBytes);
        QFETCH(int, minimumMs);

        const QString exe = script(u"child"_s, body);
        CodexProcessInvocation call = invocation(exe, std::chrono::milliseconds(timeoutMs), input);
        call.maximumStandardOutputBytes = 65536;
        call.maximumStandardErrorBytes = 4096;
        CodexProcessRunner runner;
        QElapsedTimer clock;
        clock.start();
        std::optional<CodexProcessResult> result;
        const int error = errorOf([&] { result = runner.run(call); });
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(error, expectedError);
        QVERIFY2(elapsed < timeoutMs + 3000, qPrintable(u"took %1 ms"_s.arg(elapsed)));
        QVERIFY2(elapsed >= minimumMs, qPrintable(u"took only %1 ms"_s.arg(elapsed)));
        if (expectedError < 0) {
            QCOMPARE(result->terminationStatus, status);
            QCOMPARE(result->standardOutput, stdoutBytes);
        }
        const pid_t pid = recordedPid(u"pid"_s);
        QVERIFY(pid > 0);
        QVERIFY(processGroupGone(pid));
        if (const pid_t grandchild = recordedPid(u"grandchild"_s); grandchild > 0)
            QVERIFY(!isLive(processStat(QString::number(grandchild))));
    }

    void standardErrorKept() {
        const QString exe = script(u"child"_s, "printf 'bad\\n' >&2");
        const CodexProcessResult result = CodexProcessRunner().run(invocation(exe, 2s));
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
        CodexProcessInvocation call = invocation(path(executable), 2s);
        if (!directory.isEmpty())
            call.currentDirectoryPath = path(directory);
        CodexProcessRunner runner;
        QCOMPARE(errorOf([&] { runner.run(call); }), int(Code::launchFailed));
        QCOMPARE(recordedPid(u"pid"_s), pid_t(-1));
        // The runner is free again.
        QCOMPARE(runner.run(invocation(path(u"child"_s), 2s)).terminationStatus, 0);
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
        CodexProcessInvocation call = invocation(u"/usr/bin/env"_s, 2s);
        call.arguments = {};
        call.environment = environment;
        const CodexProcessResult result = CodexProcessRunner().run(call);
        QCOMPARE(result.standardOutput, printed);
    }

    void cancelledBeforeStartLaunchesNothing() {
        const QString exe = script(u"child"_s, "exit 0");
        ParseCancellationToken token;
        token.cancel();
        QCOMPARE(errorOf([&] { CodexProcessRunner().run(invocation(exe, 2s), token); }), int(Code::cancelled));
        QCOMPARE(recordedPid(u"pid"_s), pid_t(-1));
    }

    // Cancelling a running child stops it; a cancellation after the time
    // limit fired does not replace the reason.
    void cancellationDuringRun_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("cancelAfterMs");
        QTest::addColumn<int>("expectedError");
        QTest::newRow("cancelled") << QByteArray("sleep 30") << 10000 << 300 << int(Code::cancelled);
        QTest::newRow("time limit first") << QByteArray("trap '' TERM; while :; do sleep 0.1; done") << 500 << 1000
                                          << int(Code::timedOut);
    }
    void cancellationDuringRun() {
        QFETCH(QByteArray, body);
        QFETCH(int, timeoutMs);
        QFETCH(int, cancelAfterMs);
        QFETCH(int, expectedError);
        const QString exe = script(u"child"_s, body);
        ParseCancellationToken token;
        std::thread canceller([token, cancelAfterMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfterMs));
            token.cancel();
        });
        QElapsedTimer clock;
        clock.start();
        const int error =
            errorOf([&] { CodexProcessRunner().run(invocation(exe, std::chrono::milliseconds(timeoutMs)), token); });
        const qint64 elapsed = clock.elapsed();
        canceller.join();
        QCOMPARE(error, expectedError);
        QVERIFY(elapsed < std::min(timeoutMs, cancelAfterMs) + 3000);
        QVERIFY(processGroupGone(recordedPid(u"pid"_s)));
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
