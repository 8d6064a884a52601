// The settings form's and the import sheet's rules, without a display.
#include "language/Localization.h"
#include "support/Settings.h"
#include "views/settings/AgentImportPresenter.h"
#include "views/settings/CandidateRowPresenter.h"
#include "views/settings/SettingsPresenter.h"

#include <QtTest>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

// One fixed moment in UTC stands in for the clock. Candidates take their ages from it and
// relativeTime() measures against it, so expected orders and texts do not depend on the day the
// tests run.
const QDateTime now = QDateTime(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

// Builds a candidate with just the parts the rules here look at. The title comes from the external
// identifier, and unless a test says otherwise the work is running and reports no progress.
AgentTaskCandidate candidate(const QString& agent, const QString& externalID, const QDateTime& updatedAt,
                             AgentWorkStatus status = AgentWorkStatus::inProgress,
                             std::optional<qint64> progress = std::nullopt) {
    return AgentTaskCandidate(agent, externalID, u"Task "_s + externalID, std::nullopt, std::nullopt, std::nullopt,
                              status, progress, updatedAt, AgentTaskCandidateOrigin::manifest);
}

AgentTaskLink link(const QString& agent, const QString& externalID) {
    return AgentTaskLink(QUuid::createUuid(), agent, externalID, u"t"_s, AgentWorkStatus::inProgress, std::nullopt,
                         now, now);
}

// Reduces candidates to their identifiers, "agent#externalID" as in "codex#c-new", so that one
// comparison checks both membership and order.
QStringList ids(const QList<AgentTaskCandidate>& candidates) {
    QStringList result;
    for (const AgentTaskCandidate& c : candidates)
        result.append(c.id());
    return result;
}

// The preference is shared by the whole process, and the presenters take their words from it when
// called. A text made before a switch keeps its old language.
void useLanguage(bool english) {
    AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
}

} // namespace

// A file not taken, as the report reader, the folder monitor or the
// manifest reader names it.
using BadFile = std::variant<AgentProgressReportError, AgentSyncFolderMonitor::UnreadFile::Problem,
                             AgentTaskManifestParser::Failure>;
// QTest::addColumn and QFETCH carry values by their metatype, so the variant has to be declared as
// one, at global scope and ahead of the first use as a column.
Q_DECLARE_METATYPE(BadFile)

class tst_SettingsPresenters : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, whether it passed or failed. Tests that
    // expect Chinese without asking for it, such as the start of agentTools() or the rows of
    // statusPill(), rely on this reset.
    void cleanup() { useLanguage(false); }

    void transparencyReadsWithoutWriting() {
        MemorySettings settings;
        QCOMPARE(SettingsPresenter::transparencyPercent(settings), 30);
        // The default of 30 is an answer, not a stored value: after the read the key is still
        // absent.
        QCOMPARE(settings.value(u"backgroundTransparencyPercent"_s), std::nullopt);
        // Stored values outside 0 to 100 are drawn to the nearer end, so 150 reads as 100 and -5
        // as 0, while both ends stand as they are. A stored 0 is a real choice and does not fall
        // back to 30.
        for (const auto& [stored, shown] : {std::pair{150, 100}, std::pair{-5, 0}, std::pair{0, 0}, std::pair{100, 100}}) {
            settings.setValue(u"backgroundTransparencyPercent"_s, stored);
            QCOMPARE(SettingsPresenter::transparencyPercent(settings), shown);
        }
        // Text that is no number gives the default of 30, not the 0 a plain conversion would
        // yield.
        settings.setValue(u"backgroundTransparencyPercent"_s, u"half"_s);
        QCOMPARE(SettingsPresenter::transparencyPercent(settings), 30);
    }

    void agentTools() {
        // With no tools the summary is a sentence of its own, not an empty string, while the
        // picker simply gets no options.
        QCOMPARE(SettingsPresenter::agentToolsSummary({}), u"本机未找到可启动的 Agent 工具（只写同步文件夹的 Agent 不计在内）"_s);
        QVERIFY(SettingsPresenter::agentOptions({}).isEmpty());

        const QList<DiscoveredAgentTool> tools = {
            DiscoveredAgentTool(u"codex"_s, u"Codex CLI"_s, u"/usr/bin/codex"_s),
            DiscoveredAgentTool(u"trae"_s, u"Trae"_s, u"/usr/share/applications/trae.desktop"_s, AgentToolKind::app)};
        // Switched only now, because the line for no tools above is expected in Chinese.
        useLanguage(true);
        QCOMPARE(SettingsPresenter::agentToolsSummary(tools), u"Codex CLI · Trae"_s);
        const QList<SettingsPresenter::AgentOption> options = SettingsPresenter::agentOptions(tools);
        // The option keeps the tool's name beside the text shown. The text marks a desktop
        // application with "(app)", which the summary line leaves out.
        QCOMPARE(options, (QList<SettingsPresenter::AgentOption>{{u"codex"_s, u"Codex CLI"_s}, {u"trae"_s, u"Trae (app)"_s}}));
        // The picker stores names, and shows nothing for none or an unknown one.
        QCOMPARE(SettingsPresenter::agentOptionIndex(options, u"trae"_s), 1);
        // The lookup goes by the stored name and minds case: "trae" is found at 1, but the display
        // name "Trae" is not. -1 is also the index at which a QComboBox has nothing selected.
        QCOMPARE(SettingsPresenter::agentOptionIndex(options, u"Trae"_s), -1);
        QCOMPARE(SettingsPresenter::agentOptionIndex(options, std::nullopt), -1);
    }

    void counts_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<int>("projects");
        QTest::addColumn<int>("sessions");
        QTest::addColumn<QString>("caption");
        // With no session read there is no caption, even though four projects are given. The
        // reverse case, sessions but no projects, does get one.
        QTest::newRow("no session read") << false << 4 << 0 << QString();
        QTest::newRow("sessions without projects") << false << 0 << 3 << u"Codex 本地项目 0 个（已完整读取 3 个会话）"_s;
        // Large numbers are written without grouping: 12345, not 12,345.
        QTest::newRow("no grouping, English") << true << 1200 << 12345
                                              << u"1200 local Codex projects (12345 sessions read)"_s;
    }
    void counts() {
        QFETCH(bool, english);
        QFETCH(int, projects);
        QFETCH(int, sessions);
        QFETCH(QString, caption);
        useLanguage(english);
        // A QString column cannot hold "no value", so a null string in the row stands for
        // std::nullopt. An empty but non-null string would be compared as a real caption.
        QCOMPARE(SettingsPresenter::codexCaption(projects, sessions),
                 caption.isNull() ? std::nullopt : std::optional<QString>(caption));
        // The Chinese pattern doubles as the key for the translation, and %@ is where the number
        // goes. 1234 stays ungrouped in both languages.
        QCOMPARE(SettingsPresenter::countText(u"%@ 份"_s, 1234), english ? u"1234 files"_s : u"1234 份"_s);
    }

    // Each line names the file and gives the reader's own reason in a frame
    // of the interface language.
    // Said only while the environment decides the language at start.
    void languageOverrideNote() {
        useLanguage(false);
        // Without an override there is no note at all, rather than an empty one; with one, the
        // note repeats the given value.
        QCOMPARE(SettingsPresenter::languageOverrideNote(std::nullopt), std::nullopt);
        QCOMPARE(SettingsPresenter::languageOverrideNote(u"en"_s),
                 std::optional<QString>(u"环境变量 AMBREL_LANGUAGE=en 决定每次启动时的语言：这里的选择在本次运行中生效，下次启动时仍以该变量为准。"_s));
    }

    // Reports without a todo of this data set, newest first, as many as asked,
    // then how many more there are.
    void agentActivity() {
        useLanguage(false);
        const QUuid todo = QUuid::createUuid();
        const QDateTime at = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        // Every record gets the same time, so the order of the expected lines follows from the
        // position in the list: the last one counts as newest.
        const auto record = [&](const QString& key, std::optional<QUuid> task, std::optional<QString> summary) {
            return AgentProgressRecord(AgentProgressReport(key, u"codex"_s, task, AgentWorkStatus::inProgress,
                                                           std::nullopt, summary, std::nullopt, at),
                                       at);
        };
        const QList<AgentProgressRecord> records{record(u"a"_s, std::nullopt, u"first"_s),
                                                 record(u"b"_s, todo, u"on a todo"_s),
                                                 record(u"c"_s, QUuid::createUuid(), std::nullopt),
                                                 record(u"d"_s, std::nullopt, u"last"_s)};
        // Walking back from the end gives "d", then "c", which has no summary and so ends after
        // its status. With the limit of 2 used up, "a" is left for the closing count of 1.
        QCOMPARE(SettingsPresenter::agentActivityLines(records, {todo}, 2),
                 (QStringList{u"codex · 进行中 · last"_s, u"codex · 进行中"_s, u"另有 1 条"_s}));
        // A limit equal to the number of qualifying records gives three lines and no closing
        // count; a line saying "0 more" would make it four.
        QCOMPARE(SettingsPresenter::agentActivityLines(records, {todo}, 3).size(), 3);
        useLanguage(true);
        // One line is shown out of three, so the count is 3 - 1 = 2. It counts qualifying records,
        // not the four in the list.
        QCOMPARE(SettingsPresenter::agentActivityLines(records, {todo}, 1),
                 (QStringList{u"codex · Active · last"_s, u"2 more"_s}));
    }

    // Every reason a file is not taken, each in its own words, in both
    // languages; the file's name and the reader's own texts stay as given.
    void badReportLines_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<BadFile>("bad");
        QTest::addColumn<QString>("line");
        using E = AgentProgressReportError;
        using M = AgentTaskManifestError;
        using P = AgentSyncFolderMonitor::UnreadFile::Problem;
        // Wraps a manifest failure with its own file name. The other kinds of bad file carry no
        // name and get a.json in badReportLines(). No error means the manifest was not read at
        // all.
        const auto manifest = [](std::optional<M> error) {
            return BadFile(AgentTaskManifestParser::Failure{u"agent-tasks-a.json"_s, error});
        };
        // The parser's faults in the interface language, never its English.
        QTest::newRow("cut-off file") << false << BadFile(E::invalidJSON(u"unterminated object"_s))
                                      << u"无法读取 Agent 报告 a.json：JSON 无法读取：对象没有结束（文件可能被截断）"_s;
        QTest::newRow("not UTF-8") << false << BadFile(E::invalidJSON(u"invalid UTF8 string"_s))
                                   << u"无法读取 Agent 报告 a.json：JSON 无法读取：不是 UTF-8 编码"_s;
        QTest::newRow("GBK, English") << true << BadFile(E::invalidJSON(u"not UTF-8 (GBK?)"_s))
                                      << u"Couldn't read the agent report a.json: unreadable JSON: not UTF-8 (GBK?); save it as UTF-8"_s;
        QTest::newRow("open string") << false << BadFile(E::invalidJSON(u"unterminated string"_s))
                                     << u"无法读取 Agent 报告 a.json：JSON 无法读取：字符串没有结束（缺少右引号，或文件被截断）"_s;
        // A parser text the presenter has no words for falls back to a general "wrong format", so
        // the English original does not show up in a Chinese line.
        QTest::newRow("a fault not tabled") << false << BadFile(E::invalidJSON(u"something new"_s))
                                            << u"无法读取 Agent 报告 a.json：JSON 无法读取：格式不对"_s;
        QTest::newRow("version") << false << BadFile(E::unsupportedVersion(2))
                                 << u"无法读取 Agent 报告 a.json：不支持的 reportVersion 2"_s;
        QTest::newRow("missing field") << false << BadFile(E::missingField(u"agent"_s))
                                       << u"无法读取 Agent 报告 a.json：缺少字段 agent"_s;
        // The reader's terse list with bars comes out as prose, but the status values themselves
        // stay untranslated because they are what has to be written in the file.
        QTest::newRow("invalid field, English")
            << true << BadFile(E::invalidField(u"status"_s, u"must be in_progress|done|blocked|failed"_s))
            << u"Couldn't read the agent report a.json: field status: must be in_progress, done, blocked or failed"_s;
        // The misspelt field name is repeated as it was found, so that the user can search the
        // file for it.
        QTest::newRow("unknown field") << false << BadFile(E::invalidField(u"progres"_s, u"unknown field"_s))
                                       << u"无法读取 Agent 报告 a.json：字段 progres：未知字段"_s;
        QTest::newRow("not an object") << false << BadFile(E::notAnObject())
                                       << u"无法读取 Agent 报告 a.json：文件不是一个 JSON 对象"_s;
        QTest::newRow("wrong type, English")
            << true << BadFile(E::wrongType(u"reportVersion"_s, u"an integer"_s))
            << u"Couldn't read the agent report a.json: field reportVersion must be an integer (without quotes)"_s;
        QTest::newRow("empty") << false << BadFile(E::emptyField(u"agent"_s))
                               << u"无法读取 Agent 报告 a.json：字段 agent 为空"_s;
        QTest::newRow("time, English")
            << true << BadFile(E::invalidTime(u"reportedAt"_s))
            << u"Couldn't read the agent report a.json: field reportedAt isn't an RFC 3339 time with a zone "
               u"(such as 2026-09-01T08:30:00Z)"_s;
        QTest::newRow("too long, English") << true << BadFile(E::fieldTooLong(u"summary"_s))
                                           << u"Couldn't read the agent report a.json: field summary is too long"_s;
        QTest::newRow("FIFO") << false << BadFile(P::notARegularFile)
                              << u"无法读取 Agent 报告 a.json：不是普通文件（如命名管道或设备），不会读取"_s;
        QTest::newRow("link out, English")
            << true << BadFile(P::linkOutOfFolder)
            << u"Couldn't read the agent report a.json: it's a link leading out of the sync folder and isn't read"_s;
        QTest::newRow("misnamed manifest")
            << false << BadFile(P::misnamedManifest)
            << u"无法读取 Agent 报告 a.json：像是任务清单，但清单的文件名须以小写的 agent-tasks- 开头"_s;
        QTest::newRow("duplicate report, English")
            << true << BadFile(P::duplicateReport)
            << u"Couldn't read the agent report a.json: another file already reported something else under the "
               u"same reportID"_s;
        QTest::newRow("rewritten after applied")
            << false << BadFile(P::rewrittenAfterApplied)
            << u"无法读取 Agent 报告 a.json：报告应用后文件被改写，改动不会应用；要再次报告，请写一个新文件"_s;
        QTest::newRow("manifest version, English")
            << true << manifest(M::unsupportedVersion(2))
            << u"Couldn't read the agent task manifest agent-tasks-a.json: unsupported manifestVersion 2"_s;
        QTest::newRow("manifest tasks of strings")
            << false << manifest(M::wrongType(u"tasks"_s, u"an array of objects"_s))
            << u"无法读取 Agent 任务清单 agent-tasks-a.json：字段 tasks 须是由对象组成的数组"_s;
        QTest::newRow("manifest task twice, English")
            << true << manifest(M::duplicateTask(u"t1"_s))
            << u"Couldn't read the agent task manifest agent-tasks-a.json: taskID t1 appears more than once in "
               u"the manifest"_s;
        // The reader's text says only that there are too many tasks; the limit of 500 is supplied
        // by the wording of the line. If the limit changes, this text has to change with it.
        QTest::newRow("manifest too many tasks")
            << false << manifest(M::invalidField(u"tasks"_s, u"too many tasks"_s))
            << u"无法读取 Agent 任务清单 agent-tasks-a.json：字段 tasks：任务多于 500 个"_s;
        // Without an error the line cannot tell which condition failed, so it names both: not a
        // regular file of this user, or larger than 16 MiB.
        QTest::newRow("manifest not read")
            << false << manifest(std::nullopt)
            << u"无法读取 Agent 任务清单 agent-tasks-a.json：不是本用户的普通文件（链接、命名管道等不读），或超过 16 MiB"_s;
    }
    void badReportLines() {
        QFETCH(bool, english);
        QFETCH(BadFile, bad);
        QFETCH(QString, line);
        useLanguage(english);
        using Unread = AgentSyncFolderMonitor::UnreadFile;
        // The visitor picks the presenter's entry point by the type held. The branches have to be
        // if constexpr, since each one compiles only for its own type.
        const QString shown = std::visit(
            [](const auto& file) {
                using T = std::decay_t<decltype(file)>;
                // A report error travels as Problem::invalid plus the error, while a bare problem
                // travels with no error. A fourth type added to BadFile would land in the last
                // branch and compile only if badManifestLine() accepted it.
                if constexpr (std::is_same_v<T, AgentProgressReportError>)
                    return SettingsPresenter::badReportLine(Unread{u"a.json"_s, Unread::Problem::invalid, file});
                else if constexpr (std::is_same_v<T, Unread::Problem>)
                    return SettingsPresenter::badReportLine(Unread{u"a.json"_s, file, std::nullopt});
                else
                    return SettingsPresenter::badManifestLine(file);
            },
            bad);
        QCOMPARE(shown, line);
    }

    // The rescan line counts in English as its numbers ask: one tool, tools.
    void rescanResultCounts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("one") << 1
                             << u"Rescan finished: 1 agent tool found on this computer that Ambrel can start, 1 new progress "
                                u"report, 1 report that couldn't be read."_s;
        QTest::newRow("two") << 2
                             << u"Rescan finished: 2 agent tools found on this computer that Ambrel can start, 2 new progress "
                                u"reports, 2 reports that couldn't be read."_s;
    }
    void rescanResultCounts() {
        QFETCH(int, count);
        QFETCH(QString, line);
        useLanguage(true);
        // The same count is used for tools, new reports and unreadable ones, so a single row
        // checks singular or plural in three places. With 1 the line reads "1 agent tool", "1 new
        // progress report" and "1 report".
        AgentSyncFolderMonitor::ScanSummary scan;
        scan.handedOver = count;
        scan.unreadable = count;
        QCOMPARE(SettingsPresenter::rescanResult(count, true, scan), line);
    }

    void watcherAndReminderRows() {
        using State = AgentSyncFolderMonitor::FolderState;
        QCOMPARE(SettingsPresenter::watcherLabel(true, State::watching), u"运行中"_s);
        QCOMPARE(SettingsPresenter::watcherLabel(true, State::cannotCreate), u"未运行：无法创建文件夹"_s);
        QCOMPARE(SettingsPresenter::watcherLabel(true, State::missing), u"未运行：文件夹已不存在，重新出现后会继续监控"_s);
        // The first argument outranks the folder's state: when it is false the label is a plain
        // "not running", even though the state still says watching.
        QCOMPARE(SettingsPresenter::watcherLabel(false, State::watching), u"未运行"_s);

        // L() resolves the text at the time of the call, so this string stays Chinese after the
        // switch further down.
        const QString offInChinese = L(u"提醒未开启"_s);
        QVERIFY(SettingsPresenter::offersNotificationSettings(offInChinese));
        QVERIFY(!SettingsPresenter::offersNotificationSettings(L(u"提醒已开启"_s)));
        QVERIFY(!SettingsPresenter::offersNotificationSettings(L(u"正在检查提醒权限…"_s)));
        // A label set before a change of language no longer matches.
        useLanguage(true);
        // The check compares a label with the text of the current language. A caller that keeps a
        // label across a change of language has to set it again, or the way to the notification
        // settings is no longer offered.
        QVERIFY(!SettingsPresenter::offersNotificationSettings(offInChinese));
        QVERIFY(SettingsPresenter::offersNotificationSettings(u"Reminders off"_s));
    }

    void modelAPISaveNeedsURLAndModel_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("both") << u"https://api.example.com/v1"_s << u"m"_s << true;
        QTest::newRow("no url") << u""_s << u"m"_s << false;
        // Spaces, tabs and line breaks alone count as blank, so a field that merely looks filled
        // does not enable saving.
        QTest::newRow("blank url") << u" \n\t"_s << u"m"_s << false;
        QTest::newRow("blank model") << u"https://api.example.com"_s << u"  "_s << false;
        // Only blankness is judged here, not whether the address can be parsed.
        QTest::newRow("unparsable url still saves") << u"not a url"_s << u"m"_s << true;
    }
    void modelAPISaveNeedsURLAndModel() {
        QFETCH(QString, url);
        QFETCH(QString, model);
        QFETCH(bool, enabled);
        QCOMPARE(SettingsPresenter::canSaveModelAPI(url, model), enabled);
    }

    // Known agents in their fixed order, then the others by code units
    // (capitals first); newest first inside a group, ties in store order.
    void groupingOrder() {
        // The input is shuffled on purpose: agents are interleaved, the oldest codex task comes
        // before newer ones, and two tasks share a time. An implementation that just kept the
        // store's order would fail.
        const QList<AgentTaskCandidate> store = {
            candidate(u"WorkBuddy"_s, u"w1"_s, now),
            candidate(u"codex"_s, u"c-old"_s, now.addDays(-2)),
            candidate(u"zeta"_s, u"z1"_s, now),
            candidate(u"codex"_s, u"c-tie-a"_s, now.addDays(-1)),
            candidate(u"claude"_s, u"cl1"_s, now),
            candidate(u"codex"_s, u"c-tie-b"_s, now.addDays(-1)),
            candidate(u"workbuddy"_s, u"wb1"_s, now),
            candidate(u"codex"_s, u"c-new"_s, now),
            candidate(u"Alpha"_s, u"a1"_s, now),
        };
        const QList<AgentImportPresenter::Group> groups = AgentImportPresenter::grouped(store);
        QStringList agents;
        for (const auto& group : groups)
            agents.append(group.agent);
        // codex, claude and workbuddy are the known ones and come first. The rest sort by their
        // first letters' codes, A (65) before W (87) before z (122). "WorkBuddy" differs in case
        // from the known "workbuddy" and so forms a group of its own among the others.
        QCOMPARE(agents, (QStringList{u"codex"_s, u"claude"_s, u"workbuddy"_s, u"Alpha"_s, u"WorkBuddy"_s, u"zeta"_s}));
        // c-new is from now, the two ties are a day old and c-old two days. c-tie-a stays ahead of
        // c-tie-b because it came first in the input, which calls for a stable sort.
        QCOMPARE(ids(groups.first().candidates),
                 (QStringList{u"codex#c-new"_s, u"codex#c-tie-a"_s, u"codex#c-tie-b"_s, u"codex#c-old"_s}));

        QCOMPARE(AgentImportPresenter::agentDisplayName(u"codex"_s), u"Codex CLI"_s);
        QCOMPARE(AgentImportPresenter::agentDisplayName(u"workbuddy"_s), u"WorkBuddy"_s);
        // A name that is not known exactly, here because of its capital, is shown unchanged.
        QCOMPARE(AgentImportPresenter::agentDisplayName(u"Codex"_s), u"Codex"_s);
    }

    void selectAllLeavesOutImported() {
        // The third candidate shares its external identifier with the first and differs only in
        // the agent's capital, which is enough to make it another task.
        const QList<AgentTaskCandidate> candidates = {candidate(u"codex"_s, u"a"_s, now),
                                                      candidate(u"codex"_s, u"b"_s, now),
                                                      candidate(u"Codex"_s, u"a"_s, now)};
        // Links match agent and external identifier exactly.
        const QList<AgentTaskLink> links = {link(u"codex"_s, u"a"_s)};
        QVERIFY(AgentImportPresenter::isAlreadyImported(candidates[0], links));
        QVERIFY(!AgentImportPresenter::isAlreadyImported(candidates[2], links));
        // "a" of codex is left out because it has a link. "b" has none, and "Codex#a" is not
        // covered by the link to "codex#a".
        QCOMPARE(AgentImportPresenter::selectAll(candidates, links), (QSet<QString>{u"codex#b"_s, u"Codex#a"_s}));
        // When the only candidate is already imported, selecting everything gives an empty set.
        QCOMPARE(AgentImportPresenter::selectAll(candidates.mid(0, 1), links), QSet<QString>());

        // Toggling adds an absent identifier and removes a present one. "gone#1" belongs to no
        // candidate here and can still be deselected, since toggle() sees just the set and the
        // identifier.
        QSet<QString> selected{u"gone#1"_s};
        AgentImportPresenter::toggle(selected, u"codex#b"_s);
        AgentImportPresenter::toggle(selected, u"gone#1"_s);
        QCOMPARE(selected, QSet<QString>{u"codex#b"_s});
    }

    void sheetTexts_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<int>("sessions");
        QTest::addColumn<int>("projects");
        QTest::addColumn<QString>("subtitle");
        // Zero sessions drop the whole part about what was read, including the two projects, and
        // leave the sentence on what is listed.
        QTest::newRow("zh, nothing read") << false << 0 << 2 << u"仅列出正在进行与未完成的任务；已导入任务的进度在每次打开此处和启动时同步"_s;
        QTest::newRow("zh, counts") << false << 12 << 3
                                    << u"完整读取 ~/.codex：12 个会话 · 3 个项目；仅列出正在进行与未完成的任务；已导入任务的进度在每次打开此处和启动时同步"_s;
        QTest::newRow("en, counts") << true << 12 << 3
                                    << u"Full ~/.codex read: 12 sessions · 3 projects. Only in-progress and unfinished "
                                       u"tasks are listed; imported tasks take their progress each time this opens and at start"_s;
    }
    void sheetTexts() {
        QFETCH(bool, english);
        QFETCH(int, sessions);
        QFETCH(int, projects);
        QFETCH(QString, subtitle);
        useLanguage(english);
        QCOMPARE(AgentImportPresenter::subtitle(sessions, projects), subtitle);
        // The title does not depend on the row's counts, just on its language. The number stays
        // ungrouped, and the Chinese form uses full-width brackets.
        QCOMPARE(AgentImportPresenter::importButtonTitle(1200),
                 english ? u"Import selected (1200)"_s : u"导入所选（1200）"_s);
    }

    void contentWhileRefreshing() {
        using AgentImportPresenter::Content;
        QCOMPARE(AgentImportPresenter::content(true, false), Content::loading);
        // Candidates already at hand stay on view during a refresh. Loading appears only while
        // there is nothing to list, and empty only once the refresh is over.
        QCOMPARE(AgentImportPresenter::content(true, true), Content::list);
        QCOMPARE(AgentImportPresenter::content(false, false), Content::empty);
        QCOMPARE(AgentImportPresenter::content(false, true), Content::list);
    }

    void importFeedback_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("result");
        const QString failure = u"导入 Agent 任务失败：标题太长"_s;
        QTest::newRow("imported") << 2 << QString() << u"已导入 2 条待办"_s;
        QTest::newRow("nothing new") << 0 << QString() << u"没有新导入的任务"_s;
        // A failure with nothing imported suppresses the result, so the sheet does not add
        // "nothing new" to an error.
        QTest::newRow("failed, nothing imported") << 0 << failure << QString();
        QTest::newRow("partly failed") << 1 << failure << u"已导入 1 条待办"_s;
    }
    void importFeedback() {
        QFETCH(int, count);
        QFETCH(QString, failure);
        QFETCH(QString, result);
        // Turns the null string of a row into a missing value, as the columns hold plain strings.
        const auto optional = [](const QString& text) {
            return text.isNull() ? std::nullopt : std::optional<QString>(text);
        };
        QCOMPARE(AgentImportPresenter::feedback(count, optional(failure)),
                 (AgentImportPresenter::Feedback{optional(result), optional(failure)}));
    }

    void statusPill_data() {
        QTest::addColumn<AgentWorkStatus>("status");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QColor>("color");
        QTest::newRow("in progress") << AgentWorkStatus::inProgress << u"进行中"_s << u"Active"_s << QColor(0, 122, 255);
        QTest::newRow("done") << AgentWorkStatus::done << u"已完成"_s << u"Completed"_s << QColor(52, 199, 89);
        QTest::newRow("blocked") << AgentWorkStatus::blocked << u"受阻"_s << u"Blocked"_s << QColor(255, 149, 0);
        QTest::newRow("failed") << AgentWorkStatus::failed << u"失败"_s << u"Failed"_s << QColor(255, 59, 48);
    }
    void statusPill() {
        QFETCH(AgentWorkStatus, status);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        QFETCH(QColor, color);
        // The Chinese label is checked before the switch and leans on cleanup() having reset the
        // language after the row before. The colour belongs to the status alone, so one check is
        // enough.
        QCOMPARE(CandidateRowPresenter::statusLabel(status), chinese);
        QCOMPARE(CandidateRowPresenter::statusColor(status), color);
        useLanguage(true);
        QCOMPARE(CandidateRowPresenter::statusLabel(status), english);
    }

    // The bar is only for running work that reports a value.
    void progressBar() {
        const auto progress = [](AgentWorkStatus status, std::optional<qint64> value) {
            return CandidateRowPresenter::progress(candidate(u"codex"_s, u"p"_s, now, status, value));
        };
        QCOMPARE(progress(AgentWorkStatus::inProgress, 40), std::optional<int>(40));
        // Zero is a reported value and draws an empty bar; only a missing value hides it.
        QCOMPARE(progress(AgentWorkStatus::inProgress, 0), std::optional<int>(0));
        QCOMPARE(progress(AgentWorkStatus::inProgress, std::nullopt), std::nullopt);
        // Each of these is given 40, so it is the status and not a missing number that hides the
        // bar.
        for (AgentWorkStatus status : {AgentWorkStatus::done, AgentWorkStatus::blocked, AgentWorkStatus::failed})
            QCOMPARE(progress(status, 40), std::nullopt);
        QCOMPARE(CandidateRowPresenter::progressLabel(100), u"100%"_s);
    }

    void relativeTime_data() {
        QTest::addColumn<qint64>("offsetSeconds");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("30 s ago") << qint64(-30) << u"30 sec. ago"_s << u"30秒前"_s;
        // 320 seconds are 5 minutes and 20 seconds, and the odd seconds do not show. The rows for
        // hours and days carry a small surplus for the same reason.
        QTest::newRow("5 min ago") << qint64(-5 * 60 - 20) << u"5 min. ago"_s << u"5分钟前"_s;
        QTest::newRow("3 h ago") << qint64(-3 * 3600 - 59) << u"3 hr. ago"_s << u"3小时前"_s;
        QTest::newRow("in 2 days") << qint64(2 * 86400 + 100) << u"in 2 days"_s << u"2天后"_s;
        // Ten days are told as one week: the largest unit that fits is used, and the three days
        // left over are dropped. In the same way 40 days give one month and 800 days two years.
        QTest::newRow("10 days ago") << qint64(-10 * 86400) << u"1 wk. ago"_s << u"1周前"_s;
        QTest::newRow("40 days ago") << qint64(-40 * 86400) << u"1 mo. ago"_s << u"1个月前"_s;
        QTest::newRow("800 days ago") << qint64(-800 * 86400) << u"2 yr. ago"_s << u"2年前"_s;
    }
    void relativeTime() {
        QFETCH(qint64, offsetSeconds);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        // A negative offset lies before the reference and reads as "ago", a positive one after it
        // reads as "in".
        const QDateTime date = now.addSecs(offsetSeconds);
        QCOMPARE(CandidateRowPresenter::relativeTime(date, now, QLocale(u"en_US"_s)), english);
        QCOMPARE(CandidateRowPresenter::relativeTime(date, now, QLocale(u"zh_CN"_s)), chinese);
        // Without a locale given, the interface's language decides.
        useLanguage(true);
        // No reference time is passed here, so the date is built from the real clock, two hours
        // back. Only the unit is checked, which tells the languages apart without depending on the
        // exact wording.
        QVERIFY(CandidateRowPresenter::relativeTime(QDateTime::currentDateTimeUtc().addSecs(-7200)).contains(u"hr."_s));
        useLanguage(false);
        QVERIFY(CandidateRowPresenter::relativeTime(QDateTime::currentDateTimeUtc().addSecs(-7200)).contains(u"小时"_s));
    }
};

// Starts a QCoreApplication instead of a GUI one, so the tests run where no display exists. QColor
// is a plain value and works without it, but a widget created in this file would not.
QTEST_GUILESS_MAIN(tst_SettingsPresenters)
#include "tst_SettingsPresenters.moc"
