/*
 * Runs LocalCodexExecProvider against small shell scripts that stand in for the Codex CLI, from
 * finding the executable through the login check to the exec run and the removal of its folder.
 * init makes a fresh root folder, writeCodex puts a script in it, provider finds that script
 * through PATH, and resolve makes one call. Script and test meet in files: the script writes below
 * log, and the test reads them back once the call has returned. Failures of different exception
 * types are turned into short strings by outcomeOf, so that one table column can hold them.
 * availabilityThroughTheRunner replaces the process with a lambda to see the call itself.
 */
#include "engines/LocalCodexExecProvider.h"

#include "capture/CaptureTransitionError.h"
#include "planning/CodexCapturePlanValidationError.h"
#include "planning/CodexCapturePromptBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <system_error>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Environment = QMap<QString, QString>;
using Availability = CaptureCandidateProviderAvailability;

// Lets QTest::addColumn and QFETCH carry the enum as a column value.
Q_DECLARE_METATYPE(CaptureCandidateProviderAvailability)

namespace {

// A plan the provider accepts, used wherever a run should have a good result. It is pasted between
// single quotes in shell code, so it must not contain a single quote itself.
const QByteArray clarificationPlan =
    R"({"schema_version":"1.0","needs_clarification":true,"clarification_questions":)"
    R"([{"id":"q1","question":"哪天？","why_needed":"缺少日期"}],"new_projects":[],"objects":[]})";

// A short name for how a call ended, for tables.
QString outcomeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const LocalCodexExecProviderError& e) {
        // Keeps what follows the first dot of the error text and adds the exit status if there is
        // one, so a run that exits with 2 reads "processFailed:2".
        QString name = QString::fromLatin1(e.what()).section(u'.', 1);
        if (e.terminationStatus())
            name += u':' + QString::number(*e.terminationStatus());
        return name;
    } catch (const CodexProcessRunnerError& e) {
        return u"runner."_s + QString::fromLatin1(e.what()).section(u'.', 1);
    } catch (const CodexCapturePlanValidationError& e) {
        // The numeric code stands in for a name here; a table row has to build its expected text
        // from the same enum value.
        return u"plan:"_s + QString::number(int(e.code()));
    } catch (const CaptureTransitionError& e) {
        return e.code() == CaptureTransitionError::inputTooLong ? u"inputTooLong"_s : u"transition"_s;
    }
    return u"ok"_s;
}

} // namespace

// The Codex CLI is played by a shell script written per test: it answers
// "login status" with a given body and, for "exec", records what it was given
// (arguments, prompt, environment, the working folder's modes) before running
// a given body with $result naming the result file.
class TestLocalCodexExecProvider : public QObject {
    Q_OBJECT

private:
    // Replaced by init before each test function and data row. Dropping the old QTemporaryDir
    // deletes its tree, so no log or script carries over to the next row.
    std::unique_ptr<QTemporaryDir> m_root;

    QString dir(const QString& name) const { return m_root->filePath(name); }
    QString log(const QString& name) const { return dir(u"log/"_s + name); }

    // Empty both for an empty log and for one that was never written, which is how
    // checksBeforeTheFolder sees that exec did not start.
    QByteArray readLog(const QString& name) const {
        QFile f(log(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Writes the script at path, creating its parent folder. The login body's last command sets
    // the exit status unless the body exits by itself, and the same holds for execBody, which
    // comes last in the script.
    QString writeCodex(const QString& path, const QByteArray& loginBody, const QByteArray& execBody) {
        QDir().mkpath(QFileInfo(path).path());
        const QByteArray logDir = QFile::encodeName(dir(u"log"_s));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the stand-in");
        // The order matters: the arguments are saved before the loop shifts them away, and $result
        // is set before execBody uses it. Arguments are logged one per line, so one holding a line
        // break would count as two. cat reads until standard input closes. stat prints the modes
        // of folder, schema and result in that order, before execBody can replace the result file.
        f.write("#!/bin/sh\n"
                "LOG='" + logDir + "'\n"
                "if [ \"$1\" = login ]; then\n" + loginBody + "\nexit $?\nfi\n"
                "printf '%s\\n' \"$@\" > \"$LOG/args\"\n"
                "env > \"$LOG/env\"\n"
                "cat > \"$LOG/prompt\"\n"
                "while [ $# -gt 0 ]; do\n"
                "  case \"$1\" in --output-last-message) result=\"$2\";; --output-schema) schema=\"$2\";; esac\n"
                "  shift\n"
                "done\n"
                "folder=$(dirname \"$result\")\n"
                "stat -c %a \"$folder\" \"$schema\" \"$result\" > \"$LOG/modes\"\n"
                "cp \"$schema\" \"$LOG/schema\"\n" +
                execBody + "\n");
        // Closed before anything runs it, because Linux refuses to execute a file that is still
        // open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QString codexPath() const { return dir(u"bin/codex"_s); }
    QString writeCodex(const QByteArray& execBody,
                       const QByteArray& loginBody = "echo 'Logged in using ChatGPT'") {
        return writeCodex(codexPath(), loginBody, execBody);
    }

    // HOME has no .local/bin/codex here, so the lookup goes on to PATH, where bin holds the
    // script. LANG is empty and OPENAI_API_KEY is set on purpose: the first must reach Codex and
    // the second must not.
    Environment environment() const {
        return {{u"HOME"_s, dir(u"home"_s)},
                {u"PATH"_s, u"/usr/bin:/bin:"_s + dir(u"bin"_s)},
                {u"LANG"_s, QString()},
                {u"OPENAI_API_KEY"_s, u"sk-not-for-children"_s}};
    }

    // With no runner and no override given, the script is looked up through PATH and started as a
    // real process. Working folders are created below tmp, where workingFoldersLeft looks for
    // them.
    LocalCodexExecProvider provider(
        std::chrono::milliseconds timeout = LocalCodexExecProvider::defaultExecutionTimeout) const {
        return LocalCodexExecProvider(nullptr, std::nullopt, environment(), dir(u"tmp"_s), timeout);
    }

    // The times are fixed because runsCodexInAPrivateFolder builds capture and context a second
    // time and expects the very same prompt bytes.
    static AmbrelCapture capture(const QString& text = u"周五前准备发布会"_s) {
        const QDateTime at = QDateTime(QDate(2026, 9, 18), QTime(8, 0), Qt::UTC);
        return AmbrelCapture::received(std::nullopt, text, TaskSource::macText, at, at);
    }
    static CaptureCandidateProviderContext context() {
        return CaptureCandidateProviderContext({}, {}, QDateTime(QDate(2026, 9, 18), QTime(8, 0), Qt::UTC));
    }

    // The empty list and the 0 are repeated in the prompt that runsCodexInAPrivateFolder expects;
    // change them in both places.
    CaptureCandidateProviderResult resolve(LocalCodexExecProvider& p, const AmbrelCapture& c = capture(),
                                           const ParseCancellationToken& token = {}) {
        return p.provideCandidates(c, context(), {}, 0, token);
    }

    // QDir::System also lists special files and broken links, so a leftover of an unusual type
    // would be noticed too.
    bool workingFoldersLeft() const {
        return !QDir(dir(u"tmp"_s)).entryList({u"ambrel-codex-*"_s}, QDir::AllEntries | QDir::System).isEmpty();
    }

private slots:
    // The script's redirections need log, and the provider is given tmp as an existing folder, so
    // both are made before a test body runs.
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        for (const char16_t* name : {u"home", u"bin", u"tmp", u"log"})
            QVERIFY(QDir().mkpath(dir(QString::fromUtf16(name))));
    }

    // One whole exec run: what Codex gets and what comes back.
    void runsCodexInAPrivateFolder() {
        writeCodex("printf '%s' '" + clarificationPlan + "' > \"$result\"");
        LocalCodexExecProvider p = provider();
        const CaptureCandidateProviderResult result = resolve(p);
        QCOMPARE(result,
                 CaptureCandidateProviderResult::clarification({CaptureClarificationQuestion(u"q1"_s, u"哪天？"_s,
                                                                                             u"缺少日期"_s)}));

        // The log ends in a line break, so split leaves an empty last element, which is dropped.
        // The count is compared before args[41] is read, since a failed QCOMPARE returns at once.
        // Index 41 is the working folder and 42 the final "-".
        QStringList args = QString::fromUtf8(readLog(u"args"_s)).split(u'\n');
        args.removeLast();
        QCOMPARE(args.size(), 43);
        const QString folder = args[41];
        QVERIFY(QRegularExpression(u"^"_s + QRegularExpression::escape(dir(u"tmp"_s)) +
                                   u"/ambrel-codex-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)
                    .match(folder)
                    .hasMatch());
        QCOMPARE(args, LocalCodexExecProvider::execArguments(folder + u"/capture-plan.schema.json"_s,
                                                             folder + u"/capture-plan.result.json"_s, folder));
        // execArguments alone could change together with the provider and still match, so the
        // start, the last --disable pair before the schema and the closing "-" are also spelled
        // out here.
        QCOMPARE(args.mid(0, 10), (QStringList{u"exec"_s, u"--ephemeral"_s, u"--ignore-user-config"_s,
                                               u"--ignore-rules"_s, u"--strict-config"_s,
                                               u"--skip-git-repo-check"_s, u"--sandbox"_s, u"read-only"_s,
                                               u"--disable"_s, u"shell_tool"_s}));
        QCOMPARE(args.mid(34, 3), (QStringList{u"--disable"_s, u"in_app_browser"_s, u"--output-schema"_s}));
        QCOMPARE(args.last(), u"-"_s);

        QCOMPARE(readLog(u"prompt"_s), CodexCapturePromptBuilder::prompt(capture(), context(), {}, 0).toUtf8());
        QCOMPARE(readLog(u"schema"_s), CodexCapturePromptBuilder::outputSchemaData());
        // Folder 700, schema and result 600: only the owner can get at any of them while Codex
        // runs. The result file already exists at this point, or stat would have printed two
        // lines.
        QCOMPARE(readLog(u"modes"_s), QByteArray("700\n600\n600\n"));
        // Only allowed variables reach Codex, empty ones included.
        const QByteArray env = readLog(u"env"_s);
        QVERIFY(!env.contains("OPENAI_API_KEY"));
        // env prints in no set order, so LANG may also be the very first line, with no line break
        // before it.
        QVERIFY(env.contains("\nLANG=\n") || env.startsWith("LANG=\n"));
        QVERIFY(env.contains("HOME=" + QFile::encodeName(dir(u"home"_s))));
        QVERIFY(!workingFoldersLeft());
    }

    // Each way an exec run can end after the folder exists, and that the
    // folder is gone afterwards.
    void endsEveryRunCleanly_data() {
        QTest::addColumn<QByteArray>("execBody");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("timeoutMs"); // 0: the provider's default
        const QByteArray plan = "printf '%s' '" + clarificationPlan + "' > \"$result\"";
        // The plan in the file is good, so this row shows that a non-zero exit status decides
        // before the result is used.
        QTest::newRow("non-zero status despite a plan") << plan + "; exit 2" << u"processFailed:2"_s << 0;
        QTest::newRow("result left empty") << QByteArray("true") << u"resultMissing"_s << 0;
        QTest::newRow("result deleted") << QByteArray("rm \"$result\"") << u"resultMissing"_s << 0;
        // The limit is 524288 bytes (512 * 1024), and this writes one more. The zero bytes become
        // spaces, so the content is plain whitespace.
        QTest::newRow("result one byte too large")
            << QByteArray("head -c 524289 /dev/zero | tr '\\0' ' ' > \"$result\"") << u"resultTooLarge"_s << 0;
        QTest::newRow("result of 1 MiB") << QByteArray("head -c 1048576 /dev/zero > \"$result\"")
                                         << u"resultTooLarge"_s << 0;
        // Pads the plan with spaces up to 524288 bytes in all. Whitespace after a JSON value is
        // allowed, so it still parses. size() counts UTF-8 bytes, as the limit does, not
        // characters.
        QTest::newRow("plan at exactly the size limit")
            << plan + "; head -c " + QByteArray::number(524288 - clarificationPlan.size()) +
                   " /dev/zero | tr '\\0' ' ' >> \"$result\""
            << u"ok"_s << 0;
        QTest::newRow("not JSON") << QByteArray("echo 'all done' > \"$result\"") << u"invalidResult"_s << 0;
        QTest::newRow("JSON but no object") << QByteArray("echo '[1,2]' > \"$result\"") << u"invalidResult"_s << 0;
        // Octal 377 is the byte 0xFF, which never occurs in UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("printf '{\"a\":\"\\377\"}' > \"$result\"") << u"invalidResult"_s << 0;
        // Well-formed JSON with an object at the top, so it gets past the parsing and fails in the
        // validator: it asks nothing and proposes nothing.
        QTest::newRow("plan the validator rejects")
            << QByteArray("printf '%s' '{\"schema_version\":\"1.0\",\"needs_clarification\":false,"
                          "\"clarification_questions\":[],\"new_projects\":[],\"objects\":[]}' > \"$result\"")
            << u"plan:%1"_s.arg(int(CodexCapturePlanValidationError::invalidCount)) << 0;
        // The link leads to a good plan, so following it would give "ok". The target is made
        // readable for others so that the test can tell afterwards whether its mode was touched.
        QTest::newRow("result replaced by a link to a plan")
            << "printf '%s' '" + clarificationPlan +
                   "' > \"$LOG/elsewhere\"; chmod 644 \"$LOG/elsewhere\"; rm \"$result\"; "
                   "ln -s \"$LOG/elsewhere\" \"$result\""
            << u"resultMissing"_s << 0;
        // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang instead
        // of ending in resultMissing.
        QTest::newRow("result replaced by a FIFO") << QByteArray("rm \"$result\"; mkfifo \"$result\"")
                                                   << u"resultMissing"_s << 0;
        // The script sleeps far longer than the 1500 ms allowed, so only the time limit can end
        // the run.
        QTest::newRow("time limit") << QByteArray("sleep 300") << u"runner.timedOut"_s << 1500;
    }
    void endsEveryRunCleanly() {
        QFETCH(QByteArray, execBody);
        QFETCH(QString, outcome);
        QFETCH(int, timeoutMs);
        writeCodex(execBody);
        LocalCodexExecProvider p =
            timeoutMs > 0 ? provider(std::chrono::milliseconds(timeoutMs)) : provider();
        QCOMPARE(outcomeOf([&] { resolve(p); }), outcome);
        QVERIFY(!workingFoldersLeft());
        // Nothing reached through the link was changed.
        if (QFile::exists(log(u"elsewhere"_s)))
            QVERIFY(QFileInfo(log(u"elsewhere"_s)).permissions() & QFileDevice::ReadOther);
    }

    // Cancelled once Codex runs (it has written its arguments), however long
    // the machine took to get there.
    void cancellationStopsTheRun() {
        writeCodex("sleep 300");
        LocalCodexExecProvider p = provider();
        ParseCancellationToken token;
        // Lets the canceller stop waiting if the call ends before the script has logged its
        // arguments; without it, join would wait forever.
        std::atomic<bool> ended{false};
        // The token is captured by copy, so the test relies on copies sharing one cancelled state.
        std::thread canceller([this, token, &ended] {
            while (!ended && !QFileInfo::exists(log(u"args"_s)))
                std::this_thread::sleep_for(5ms);
            token.cancel();
        });
        const QString outcome = outcomeOf([&] { resolve(p, capture(), token); });
        ended = true;
        // Joined before the first QCOMPARE, which returns on failure: destroying a thread that is
        // still joinable would terminate the whole program.
        canceller.join();
        QCOMPARE(outcome, u"runner.cancelled"_s);
        QVERIFY(!workingFoldersLeft());
    }

    // The first two rows are wrong in two ways at once, and the outcome shows which check comes
    // first: executable, then login, then text length.
    void checksBeforeTheFolder_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QByteArray>("loginBody");
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("outcome");
        const QByteArray in = "echo 'Logged in using ChatGPT'";
        QTest::newRow("not installed, text too long") << false << in << 4001 << u"executableMissing"_s;
        QTest::newRow("logged out, text too long") << true << QByteArray("echo 'Not logged in'") << 4001
                                                   << u"loggedOut"_s;
        QTest::newRow("text too long") << true << in << 4001 << u"inputTooLong"_s;
    }
    void checksBeforeTheFolder() {
        QFETCH(bool, installed);
        QFETCH(QByteArray, loginBody);
        QFETCH(int, characters);
        QFETCH(QString, outcome);
        if (installed)
            writeCodex("true", loginBody);
        LocalCodexExecProvider p = provider();
        QCOMPARE(outcomeOf([&] { resolve(p, capture(QString(characters, u'字'))); }), outcome);
        // No working folder was made, and exec never ran: the script logs its arguments only after
        // the login branch has exited.
        QVERIFY(QDir(dir(u"tmp"_s)).isEmpty());
        QVERIFY(readLog(u"args"_s).isEmpty());
    }

    void refusesAnUnusableTemporaryFolder() {
        writeCodex("true");
        // A folder Codex can run in but where nothing can be created, even by root.
        LocalCodexExecProvider p(nullptr, std::nullopt, environment(), u"/proc"_s);
        QCOMPARE(outcomeOf([&] { resolve(p); }), u"temporaryDirectory"_s);
    }

    // The login text counts in any case and on either stream, but only with status 0. Output above
    // the 16384 bytes allowed, here 20000, means the answer is unknown, so it reads as unavailable
    // and not as logged out.
    void availability_data() {
        QTest::addColumn<QByteArray>("loginBody");
        QTest::addColumn<Availability>("expected");
        QTest::newRow("logged in") << QByteArray("echo 'Logged in using ChatGPT'") << Availability::available;
        QTest::newRow("lower case, on errors") << QByteArray("echo 'logged in using chatgpt' >&2")
                                               << Availability::available;
        QTest::newRow("other text") << QByteArray("echo 'Logged in using an API key'") << Availability::loggedOut;
        QTest::newRow("status 1") << QByteArray("echo 'Logged in using ChatGPT'; exit 1") << Availability::loggedOut;
        QTest::newRow("garbage") << QByteArray("printf '\\377\\376\\000Logged'") << Availability::loggedOut;
        QTest::newRow("too much output") << QByteArray("head -c 20000 /dev/zero") << Availability::unavailable;
    }
    void availability() {
        QFETCH(QByteArray, loginBody);
        QFETCH(Availability, expected);
        writeCodex("true", loginBody);
        QCOMPARE(provider().availability({}), expected);
    }

    // The login check's own limits, and how its runner's failures read,
    // through a stand-in executor (an 8 s wait would slow every run).
    void availabilityThroughTheRunner_data() {
        QTest::addColumn<int>("thrown"); // -1: none; 100: the provider's executableMissing
        QTest::addColumn<Availability>("expected");
        QTest::newRow("answers") << -1 << Availability::available;
        QTest::newRow("busy") << int(CodexProcessRunnerError::busy) << Availability::unavailable;
        QTest::newRow("timed out") << int(CodexProcessRunnerError::timedOut) << Availability::unavailable;
        QTest::newRow("cancelled") << int(CodexProcessRunnerError::cancelled) << Availability::unavailable;
        QTest::newRow("launch failed") << int(CodexProcessRunnerError::launchFailed) << Availability::unavailable;
        QTest::newRow("executable gone") << 100 << Availability::executableMissing;
    }
    void availabilityThroughTheRunner() {
        QFETCH(int, thrown);
        QFETCH(Availability, expected);
        // The lambda answers in place of the script, but the provider still has to find an
        // executable file before it calls the runner.
        writeCodex("true");
        std::optional<CodexProcessInvocation> seen;
        auto runner = std::make_shared<CodexProcessRunner>(
            [&](const CodexProcessInvocation& call, const ParseCancellationToken&) -> CodexProcessResult {
                // Stored before anything is thrown, so the checks on the call below hold in the
                // failing rows too.
                seen = call;
                // Tested before the general case, where 100 would be cast to a runner error code.
                if (thrown == 100)
                    throw LocalCodexExecProviderError(LocalCodexExecProviderError::executableMissing);
                if (thrown >= 0)
                    throw CodexProcessRunnerError(CodexProcessRunnerError::Code(thrown));
                return {0, "Logged in using ChatGPT\n", {}};
            });
        LocalCodexExecProvider p(runner, std::nullopt, environment(), dir(u"tmp"_s));
        QCOMPARE(p.availability({}), expected);
        QVERIFY(seen);
        QCOMPARE(seen->executablePath, codexPath());
        QCOMPARE(seen->arguments, (QStringList{u"login"_s, u"status"_s}));
        QVERIFY(seen->standardInput.isEmpty());
        QCOMPARE(seen->environment, LocalCodexExecProvider::sanitizedEnvironment(environment()));
        QCOMPARE(seen->currentDirectoryPath, dir(u"tmp"_s));
        QCOMPARE(seen->timeout, 8000ms);
        QCOMPARE(seen->maximumStandardOutputBytes, 16384);
        QCOMPARE(seen->maximumStandardErrorBytes, 16384);
    }

    // Where Codex is looked for: an override first, ~/.local/bin, then the
    // absolute PATH entries in order; relative entries never count.
    void findsTheExecutable_data() {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("override") << u"custom/codex"_s << u"home"_s << u"a"_s << u"custom/codex"_s;
        QTest::newRow("override not executable") << u"plain"_s << QString() << QString() << QString();
        QTest::newRow("home before PATH") << QString() << u"home"_s << u"a"_s << u"home/.local/bin/codex"_s;
        QTest::newRow("no HOME") << QString() << QString() << u"a"_s << u"a/codex"_s;
        // nothing does not exist and the empty entry is dropped; b and a both hold a codex, and b
        // wins because it is listed first.
        QTest::newRow("PATH order, empty entries dropped") << QString() << QString() << u"nothing::b:a"_s
                                                           << u"b/codex"_s;
        QTest::newRow("relative entries skipped") << QString() << QString() << u"rel:.:"_s << QString();
    }
    void findsTheExecutable() {
        QFETCH(QString, override);
        QFETCH(QString, home);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // Every candidate exists in every row, so the result shows which place is preferred and
        // not merely which one has a file.
        for (const char16_t* place : {u"custom/codex", u"home/.local/bin/codex", u"a/codex", u"b/codex"})
            writeCodex(dir(QString::fromUtf16(place)), "true", "true");
        QFile plain(dir(u"plain"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Relative entries would find these from the working folder.
        writeCodex(dir(u"rel/codex"_s), "true", "true");
        writeCodex(dir(u"codex"_s), "true", "true");
        const QString saved = QDir::currentPath();
        // The current folder belongs to the whole process. It is set back before the final
        // QCOMPARE, whose early return would otherwise leave later tests in a folder that init
        // deletes.
        QDir::setCurrent(m_root->path());

        Environment env;
        if (!home.isEmpty())
            env.insert(u"HOME"_s, dir(home));
        QStringList entries;
        // Makes the entries absolute except the ones meant to stay relative: "nothing::b:a"
        // becomes root/nothing, an empty entry, root/b and root/a, while "rel:.:" is passed on
        // unchanged.
        for (const QString& entry : path.split(u':'))
            entries.append(entry.isEmpty() || entry == u"."_s || entry == u"rel"_s ? entry : dir(entry));
        if (!path.isEmpty())
            env.insert(u"PATH"_s, entries.join(u':'));
        const LocalCodexExecProvider p(nullptr, override.isEmpty() ? std::nullopt : std::optional(dir(override)),
                                       env, dir(u"tmp"_s));
        const auto found = p.findExecutable();
        QDir::setCurrent(saved);
        QCOMPARE(found.value_or(QString()), expected.isEmpty() ? QString() : dir(expected));
    }

    // Variables are kept by name and not by value: CODEX_HOME survives although it is empty, while
    // the foreign API key and LD_PRELOAD, which would load a library into Codex, are dropped.
    void sanitizesTheEnvironment() {
        const Environment kept = LocalCodexExecProvider::sanitizedEnvironment(
            {{u"HOME"_s, u"/h"_s}, {u"CODEX_HOME"_s, QString()}, {u"ANTHROPIC_API_KEY"_s, u"x"_s},
             {u"LD_PRELOAD"_s, u"/evil.so"_s}, {u"SSL_CERT_DIR"_s, u"/c"_s}});
        QCOMPARE(kept, (Environment{{u"HOME"_s, u"/h"_s}, {u"CODEX_HOME"_s, QString()}, {u"SSL_CERT_DIR"_s, u"/c"_s}}));
    }
};

// No QCoreApplication is created, so the provider is exercised without one. The .moc include is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestLocalCodexExecProvider)
#include "tst_LocalCodexExecProvider.moc"
