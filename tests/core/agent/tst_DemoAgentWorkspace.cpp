/*
 * Prepares demo workspaces in temporary folders and reads them back with the same scanner and
 * manifest parser that real data goes through, so writer and readers are held to one format.
 * Further tests fix the exact bytes of the written files, the private modes, and what happens when
 * the base cannot be made or is prepared twice. The rest follow a run folder from its creation,
 * placed according to XDG_RUNTIME_DIR, to its removal when the owning pointer is reset. All ages
 * are offsets from the time given to prepare, so expected values are computed from that time.
 */
#include "agent/AgentTaskManifestParser.h"
#include "agent/CodexLocalScanner.h"
#include "agent/DemoAgentWorkspace.h"
#include "agent/DemoRunFolder.h"
#include "support/IsoDate.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QDateTime at(const char16_t* text) {
    return *IsoDate::parse(text);
}

QStringList ids(const QList<CodexLocalSession>& sessions) {
    QStringList out;
    for (const auto& s : sessions)
        out.append(s.id);
    return out;
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// with the expected text.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Numbered from the newest session to the oldest, which is the order in which a scan lists them.
const QString one = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString two = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString three = QStringLiteral("33333333-3333-4333-8333-333333333333");
const QString four = QStringLiteral("44444444-4444-4444-8444-444444444444");

} // namespace

// Each test works in a temporary folder of its own. The run folder tests also change an
// environment variable, which belongs to the whole process, so they have to confine that change.
class TestDemoAgentWorkspace : public QObject {
    Q_OBJECT

private slots:
    void scanOfAFreshWorkspace();
    void manifests();
    void fileLayout();
    void secondPreparation();
    void everythingWrittenIsPrivate();
    void unwritableBase();
    void runFolder_data();
    void runFolder();
    void runFolderGoesWhateverTheModesInside();
    void jsonString_data();
    void jsonString();
};

void TestDemoAgentWorkspace::scanOfAFreshWorkspace() {
    QTemporaryDir base;
    // The half second checks that fractions survive writing and scanning, since the times below
    // are compared exactly.
    const QDateTime now = at(u"2026-09-18T12:00:00.500Z");
    const auto location = DemoAgentWorkspace::prepare(base.path(), now);
    QCOMPARE(location.codexRoot, base.filePath("codex"));
    QCOMPARE(location.syncFolder, base.filePath("sync"));
    QVERIFY(!location.alreadyExisted);

    // Window, budget and clock are left at their defaults here, so the demo sessions must also be
    // recent enough for the default window.
    const auto result = CodexLocalScanner::scan(location.codexRoot, now);
    QCOMPARE(result.scannedSessionCount, 4);
    // A project carries the start of its newest session: 2700 s is 45 minutes before now for the
    // first session, and 93600 s is 26 hours for the third.
    const QList<CodexLocalProject> projects{
        {"/Users/demo/Projects/ambrel", "ambrel", 2, now.addSecs(-2700)},
        {"/Users/demo/Projects/finance", "finance", 2, now.addSecs(-93600)},
    };
    QCOMPARE(result.projects, projects);
    QCOMPARE(ids(result.sessions), QStringList({one, two, three, four}));

    const QList<CodexSessionState> states{CodexSessionState::inProgress, CodexSessionState::interrupted,
                                          CodexSessionState::inProgress, CodexSessionState::completed};
    // Seconds before now: 22.5 minutes, 90 minutes, 13 hours and 48 hours. These are last
    // activities, so the first session, begun 45 minutes ago, was active halfway through that
    // time.
    const QList<qint64> activityAges{1350, 5400, 46800, 172800};
    const QStringList titles{"重构设置页的信息层级", "补齐导出 CSV 的边界用例", "核对季度预算表",
                             "整理每周复盘模板"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(result.sessions[i].state, states[i]);
        QCOMPARE(result.sessions[i].lastActivityAt, now.addSecs(-activityAges[i]));
        QCOMPARE(result.sessions[i].title, titles[i]);
        QCOMPARE(result.sessions[i].originator, "codex_cli_rs");
    }
    // The fourth session is completed and so is not offered.
    QCOMPARE(ids(result.candidates), QStringList({one, two, three}));

    // The list the store offers: three sessions and three manifest tasks.
    QList<AgentTaskCandidate> offered;
    for (const auto& session : result.candidates)
        offered.append(CodexLocalScanner::importCandidate(session));
    // Manifest tasks are appended after the sessions, so the first three entries checked below are
    // the sessions in scan order.
    offered += AgentTaskManifestParser::loadCandidates(location.syncFolder, now);
    QCOMPARE(offered.size(), 6);
    QCOMPARE(offered[0].status, AgentWorkStatus::inProgress);
    QCOMPARE(offered[1].status, AgentWorkStatus::blocked);
    QCOMPARE(offered[2].status, AgentWorkStatus::inProgress);
    // The detail of a session candidate is the originator written in its file.
    QCOMPARE(offered[1].detail, "codex_cli_rs");
    QCOMPARE(offered[1].projectName, "ambrel");
}

void TestDemoAgentWorkspace::manifests() {
    QTemporaryDir base;
    const QDateTime now = at(u"2026-09-18T12:00:00Z");
    const auto location = DemoAgentWorkspace::prepare(base.path(), now);
    const auto found = AgentTaskManifestParser::loadCandidates(location.syncFolder, now);
    QStringList keys;
    for (const auto& c : found)
        keys.append(c.id());
    // Sorted so that the check does not depend on the order in which the manifest files are
    // loaded.
    keys.sort();
    QCOMPARE(keys, QStringList(
                       {"Doubao#db-2026-0918-07", "WorkBuddy#wb-2026-0918-01", "WorkBuddy#wb-2026-0918-02"}));

    // Parsed directly as well, because the candidates checked above are compared by key alone;
    // here one task is compared field by field. The second entry is the one last updated 90
    // minutes before now.
    const auto parsed = AgentTaskManifestParser::parse(
        contents(QDir(location.syncFolder).filePath("agent-tasks-workbuddy.json")));
    QVERIFY(parsed.isSuccess());
    const AgentTaskManifestTask expected("wb-2026-0918-02", "迁移旧版笔记", AgentWorkStatus::blocked, 30,
                                         "等待旧库导出完成后再继续。", "资料整理", now.addSecs(-90 * 60));
    QCOMPARE(parsed.value().tasks.at(1), expected);
}

void TestDemoAgentWorkspace::fileLayout() {
    QTemporaryDir base;
    // Session 1 starts 45 minutes earlier, on the previous UTC day.
    const QDateTime now = at(u"2026-09-18T00:30:00.250Z");
    // 00:30:00.250 on the 18th less 45 minutes is 23:45:00.250 on the 17th. Folder and file name
    // must both follow this start and not the time of preparation. The name drops the milliseconds
    // and has dashes for colons.
    const auto location = DemoAgentWorkspace::prepare(base.path(), now);
    const QString session =
        location.codexRoot + "/sessions/2026/09/17/rollout-2026-09-17T23-45-00-" + one + ".jsonl";
    // Compared byte by byte, key order included: timestamp comes first, whereas QJsonObject would
    // sort the keys. The last event lies 1350 s before now, so 00:30:00.250 becomes 00:07:30.250.
    const QByteArray expectedSession =
        R"({"timestamp":"2026-09-17T23:45:00.250Z","type":"session_meta","payload":{"id":"11111111-1111-4111-8111-111111111111","session_id":"11111111-1111-4111-8111-111111111111","timestamp":"2026-09-17T23:45:00.250Z","cwd":"/Users/demo/Projects/ambrel","originator":"codex_cli_rs","cli_version":"0.0.0"}})"
        "\n"
        R"({"timestamp":"2026-09-17T23:45:00.250Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"帮我按信息层级重构设置页，把高级配置收起来。"}]}})"
        "\n"
        R"({"timestamp":"2026-09-17T23:45:00.250Z","type":"event_msg","payload":{"type":"task_started"}})"
        "\n"
        R"({"timestamp":"2026-09-18T00:07:30.250Z","type":"event_msg","payload":{"type":"task_started"}})"
        "\n";
    QCOMPARE(contents(session), expectedSession);

    const QByteArray expectedIndex =
        R"({"id":"11111111-1111-4111-8111-111111111111","thread_name":"重构设置页的信息层级"})"
        "\n"
        R"({"id":"22222222-2222-4222-8222-222222222222","thread_name":"补齐导出 CSV 的边界用例"})"
        "\n"
        R"({"id":"33333333-3333-4333-8333-333333333333","thread_name":"核对季度预算表"})"
        "\n"
        R"({"id":"44444444-4444-4444-8444-444444444444","thread_name":"整理每周复盘模板"})"
        "\n";
    QCOMPARE(contents(location.codexRoot + "/session_index.jsonl"), expectedIndex);

    // Unlike the session lines, updatedAt has no milliseconds: 35 minutes before 00:30:00.250 is
    // written as 23:55:00Z. The text ends at the closing brace, without a line break.
    const QByteArray expectedManifest = "{\n"
                                        "  \"manifestVersion\": 1,\n"
                                        "  \"agent\": \"Doubao\",\n"
                                        "  \"tasks\": [\n"
                                        "    {\n"
                                        "      \"taskID\": \"db-2026-0918-07\",\n"
                                        "      \"title\": \"修复同步测试的不稳定用例\",\n"
                                        "      \"status\": \"in_progress\",\n"
                                        "      \"progress\": 45,\n"
                                        "      \"detail\": \"连续三次运行仍有一次偶发失败。\",\n"
                                        "      \"project\": \"质量修复\",\n"
                                        "      \"updatedAt\": \"2026-09-17T23:55:00Z\"\n"
                                        "    }\n"
                                        "  ]\n"
                                        "}";
    QCOMPARE(contents(location.syncFolder + "/agent-tasks-doubao.json"), expectedManifest);
    // This manifest holds more than one task, so it shows the comma between two entries, which the
    // Doubao file with its single task cannot.
    const QByteArray workbuddy = contents(location.syncFolder + "/agent-tasks-workbuddy.json");
    QVERIFY(workbuddy.contains("\n    },\n    {\n"));
    QVERIFY(!workbuddy.endsWith('\n'));
}

// Preparing the same base two days later adds four session files beside the old ones, with the
// same ids but new dates. The scan therefore sees eight, yet offers each unfinished task once.
void TestDemoAgentWorkspace::secondPreparation() {
    QTemporaryDir base;
    const QDateTime first = at(u"2026-09-18T12:00:00Z");
    QVERIFY(!DemoAgentWorkspace::prepare(base.path(), first).alreadyExisted);
    const QDateTime later = first.addDays(2);
    const auto location = DemoAgentWorkspace::prepare(base.path(), later);
    QVERIFY(location.alreadyExisted);

    const auto result = CodexLocalScanner::scan(location.codexRoot, later);
    QCOMPARE(result.scannedSessionCount, 8);
    QCOMPARE(result.sessions.size(), 8);
    for (const auto& project : result.projects)
        QCOMPARE(project.sessionCount, 4);
    QCOMPARE(ids(result.candidates), QStringList({one, two, three}));
    // The offered copy must be the new one. Even the third session, which starts 26 hours before
    // the later time, begins 22 hours after the first preparation, while the old copies all start
    // before it.
    for (const auto& candidate : result.candidates)
        QVERIFY(candidate.startedAt > first);
}

void TestDemoAgentWorkspace::everythingWrittenIsPrivate() {
    QTemporaryDir temp;
    // Neither level exists yet, so prepare has to create the parent as well. The walk below starts
    // at that parent, because a folder made on the way with default modes would be open to other
    // users.
    const QString base = temp.filePath("Ambrel/demo-agent");
    DemoAgentWorkspace::prepare(base, at(u"2026-09-18T12:00:00Z"));
    int files = 0;
    QDirIterator it(temp.filePath("Ambrel"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        // Keeps only the bits for group and others, so one test against zero serves files and
        // folders alike.
        const auto rights = entry.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
        QVERIFY2(rights == 0, qPrintable(entry.filePath()));
        if (entry.isFile())
            ++files;
    }
    // Four sessions, one index and two manifests. Without the count, a preparation that wrote
    // nothing would pass the loop above unnoticed.
    QCOMPARE(files, 7);
    // A folder needs the execute bit to be entered, so private must not mean closed to its owner.
    QVERIFY(QFileInfo(temp.filePath("Ambrel")).permissions() & QFile::ExeOwner);
}

void TestDemoAgentWorkspace::unwritableBase() {
    QTemporaryDir temp;
    QFile blocker(temp.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a regular file cannot be made, whoever runs the test.
    const auto location =
        DemoAgentWorkspace::prepare(temp.filePath("file/demo"), at(u"2026-09-18T12:00:00Z"));
    // The paths are returned even when nothing could be written. Callers can hand them on as
    // usual, and both readers then find nothing.
    QCOMPARE(location.codexRoot, temp.filePath("file/demo/codex"));
    QVERIFY(!QFileInfo::exists(location.codexRoot));
    QCOMPARE(CodexLocalScanner::scan(location.codexRoot, at(u"2026-09-18T12:00:00Z")),
             CodexLocalScanResult());
    QVERIFY(
        AgentTaskManifestParser::loadCandidates(location.syncFolder, at(u"2026-09-18T12:00:00Z")).isEmpty());
}

// A run's folder: private, in the runtime folder when there is a usable one,
// else in the temporary folder, and gone with its owner.
void TestDemoAgentWorkspace::runFolder_data() {
    QTest::addColumn<QString>("runtime"); // "-": unset
    QTest::addColumn<bool>("inRuntime");
    // The empty string stands for the temporary folder that the test creates for itself, whose
    // path is not known when the table is filled.
    QTest::newRow("runtime folder") << QString() << true;
    QTest::newRow("no runtime folder") << QStringLiteral("-") << false;
    QTest::newRow("relative runtime folder") << QStringLiteral("relative/run") << false;
    QTest::newRow("runtime folder missing") << QStringLiteral("/nonexistent/run") << false;
}

// Only an absolute path to an existing folder is taken as the runtime folder; in the other rows
// the run folder must appear in the system's temporary folder.
void TestDemoAgentWorkspace::runFolder() {
    QFETCH(QString, runtime);
    QFETCH(bool, inRuntime);
    QTemporaryDir own;
    // Kept because the variable is shared by the whole process. It is written back before the
    // first check, since a failing check leaves the function at once and would skip that step.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    if (runtime == u"-")
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", (runtime.isEmpty() ? own.path() : runtime).toUtf8());
    std::unique_ptr<DemoRunFolder> folder = DemoAgentWorkspace::makeRunFolder();
    qputenv("XDG_RUNTIME_DIR", saved);
    QVERIFY(folder && folder->isValid());
    const QString path = folder->path();
    QCOMPARE(QFileInfo(path).absolutePath(), inRuntime ? own.path() : QDir::tempPath());
    QVERIFY(QFileInfo(path).fileName().startsWith(u"ambrel-demo-"));
    // Qt stores permissions as hex digits for owner, user, group and others, so 0x0777 leaves out
    // the owner digit and keeps the other three. The result must equal mode 0700.
    QCOMPARE(QFileInfo(path).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    // Fills the folder first, so that resetting the pointer has to remove a whole tree and not
    // just an empty folder.
    DemoAgentWorkspace::prepare(path, at(u"2026-09-18T12:00:00Z"));
    QVERIFY(QFileInfo::exists(path + "/codex/session_index.jsonl"));
    folder.reset();
    QVERIFY(!QFileInfo::exists(path));
}

// Whatever ran in the demo may have left folders that cannot be written or
// read, and read-only files. Root removes anything, so the run is made as
// another user where the test runs as root.
void TestDemoAgentWorkspace::runFolderGoesWhateverTheModesInside() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // Root ignores file modes and would make the test pass without proving anything. The runtime
    // folder is therefore handed to the other user, who must be able to create and delete entries
    // in it.
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(QFile::encodeName(runtime.path()).constData(), 65534, 65534), 0);
    // The child does the work because giving up root cannot be undone for the process. It reports
    // through its exit code and leaves with _exit, which runs no destructors; otherwise its copy
    // of the QTemporaryDir would delete the folder the parent still has to look at.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Groups first, then the group id, then the user id: once the user id is given up, the
        // process no longer has the right to change the others.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        std::unique_ptr<DemoRunFolder> folder = DemoAgentWorkspace::makeRunFolder();
        // A run folder in the temporary folder would be a valid fallback, but the parent's final
        // look at the runtime folder would then prove nothing.
        if (!folder || QFileInfo(folder->path()).absolutePath() != runtime.path())
            ::_exit(3);
        // Copied now, because the path is still needed after the folder object is gone.
        const QByteArray path = QFile::encodeName(folder->path());
        const auto location = DemoAgentWorkspace::prepare(folder->path(), at(u"2026-09-18T12:00:00Z"));
        // Entries cannot be removed from a folder with mode 0500, and one with mode 0 cannot even
        // be listed, so the removal has to change folder modes before it can delete. The read-only
        // file is no obstacle in itself: deleting depends on the folder that holds it.
        if (::chmod(QFile::encodeName(location.codexRoot + "/session_index.jsonl").constData(), 0400) != 0 ||
            ::chmod(QFile::encodeName(location.codexRoot + "/sessions").constData(), 0500) != 0 ||
            ::chmod(QFile::encodeName(location.syncFolder).constData(), 0) != 0 ||
            ::chmod(path.constData(), 0500) != 0)
            ::_exit(4);
        // Reset by hand, as _exit would not destroy the pointer. Exit code 1 then means that the
        // folder is still there, and 0 that it is gone.
        folder.reset();
        ::_exit(::access(path.constData(), F_OK) == 0 ? 1 : 0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself; a crash is caught here.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // Looks at the whole runtime folder from the parent, so leftovers under another name would be
    // found too.
    QCOMPARE(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestDemoAgentWorkspace::jsonString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    // JSON allows a slash to be escaped but does not require it; here it must stay bare, which
    // keeps the paths readable.
    QTest::newRow("plain and slash") << "/Users/demo/Projects"
                                     << "\"/Users/demo/Projects\"";
    QTest::newRow("Chinese") << "核对季度预算表"
                             << "\"核对季度预算表\"";
    QTest::newRow("quote and backslash") << "say \"hi\" \\ bye"
                                         << "\"say \\\"hi\\\" \\\\ bye\"";
    QTest::newRow("controls") << QString("a\nb\tc") + QChar(0x01) << "\"a\\nb\\tc\\u0001\"";
}

void TestDemoAgentWorkspace::jsonString() {
    QFETCH(QString, text);
    QFETCH(QString, literal);
    const QString written = DemoAgentWorkspace::jsonString(text);
    QCOMPARE(written, literal);
    // Reading the literal back with Qt's own parser shows that it is valid JSON for the same text,
    // not just equal to the expected spelling. It is wrapped in an array because QJsonDocument
    // takes only an array or an object at the top level.
    const QJsonDocument back = QJsonDocument::fromJson("[" + written.toUtf8() + "]");
    QCOMPARE(back.array().first().toString(), text);
}

QTEST_APPLESS_MAIN(TestDemoAgentWorkspace)
#include "tst_DemoAgentWorkspace.moc"
