/*
 * Turns settings, scan results, reader errors and agent records into the finished texts and flags
 * that the settings form displays. The functions keep no state of their own: each works from its
 * arguments, and setTransparencyPercent alone writes anything. Fixed texts go through L() when the
 * function is called, so a result is worded in the language of that moment and has to be asked for
 * again after a change. Names, summaries and field values that come from files or tools pass
 * through OutsideText::line before they are put into a line.
 */
#include "views/settings/SettingsPresenter.h"

#include "language/Localization.h"
#include "stores/ErrorDescription.h"
#include "support/BackgroundTransparency.h"
#include "support/OutsideText.h"
#include "support/Settings.h"
#include "support/Text.h"
#include "views/components/ComponentPresenters.h"

#include <algorithm>
#include <type_traits>

namespace SettingsPresenter {

int transparencyPercent(const Settings& settings) {
    return std::clamp(BackgroundTransparency::percent(settings), 0, 100);
}

void setTransparencyPercent(Settings& settings, int percent) {
    // Clamped on writing as well as on reading, so 130 is stored as 100 and -5 as 0.
    BackgroundTransparency::shared().setPercent(settings, std::clamp(percent, 0, 100));
}

QString percentText(int percent) { return QString::number(percent) + u'%'; }

QString agentToolsSummary(const QList<DiscoveredAgentTool>& tools) {
    if (tools.isEmpty())
        return L(QStringLiteral("本机未找到可启动的 Agent 工具（只写同步文件夹的 Agent 不计在内）"));
    QStringList names;
    for (const DiscoveredAgentTool& tool : tools)
        names.append(OutsideText::line(tool.displayName, 80));
    return names.join(QStringLiteral(" · "));
}

// The name is kept exactly as discovered because agentOptionIndex() compares it with the stored
// preference; only the label is prepared for display.
QList<AgentOption> agentOptions(const QList<DiscoveredAgentTool>& tools) {
    QList<AgentOption> options;
    for (const DiscoveredAgentTool& tool : tools)
        options.append({tool.name, tool.kind == AgentToolKind::app
                                       ? L(QStringLiteral("%@（应用）"), {OutsideText::line(tool.displayName, 80)})
                                       : OutsideText::line(tool.displayName, 80)});
    return options;
}

// The comparison is exact, including case, and the first match wins if a name occurs twice. An
// empty list gives -1 too.
int agentOptionIndex(const QList<AgentOption>& options, const std::optional<QString>& preferred) {
    if (!preferred)
        return -1;
    for (qsizetype i = 0; i < options.size(); ++i)
        if (options[i].name == *preferred)
            return int(i);
    return -1;
}

std::optional<QString> codexCaption(int projectCount, int sessionCount) {
    // The session count alone decides: 0 projects with 3 sessions still gives a caption, while 2
    // projects with 0 sessions gives none.
    if (sessionCount <= 0)
        return std::nullopt;
    return L(QStringLiteral("Codex 本地项目 %@ 个（已完整读取 %@ 个会话）"),
             {QString::number(projectCount), QString::number(sessionCount)});
}

QString watcherLabel(bool active, AgentSyncFolderMonitor::FolderState state) {
    using State = AgentSyncFolderMonitor::FolderState;
    // Tested before the state, so a monitor that was not started reads as not running whatever
    // state is passed along.
    if (!active)
        return L(QStringLiteral("未运行"));
    switch (state) {
    case State::watching:
        return L(QStringLiteral("运行中"));
    case State::cannotCreate:
        return L(QStringLiteral("未运行：无法创建文件夹"));
    case State::cannotWatch:
        return L(QStringLiteral("未运行：无法监视文件夹"));
    case State::missing:
        return L(QStringLiteral("未运行：文件夹已不存在，重新出现后会继续监控"));
    case State::notAFolder:
        return L(QStringLiteral("未运行：该路径上不是文件夹"));
    }
    // The switch has no default, which lets a compiler warn when a new state has no case; this
    // return serves values outside the enumeration.
    return L(QStringLiteral("未运行"));
}

// The reader's rules for a value, in the interface language.
static QString fieldRuleText(const QString& rule) {
    // The rules are recognised by their exact English wording, so these strings must change
    // together with the ones the reader produces. A rule that matches none of them is still shown,
    // untranslated, by the last return.
    if (rule == u"not a UUID")
        return L(QStringLiteral("不是待办 ID（UUID）"));
    if (rule == u"must be in_progress|done|blocked|failed")
        return L(QStringLiteral("须是 in_progress、done、blocked 或 failed"));
    if (rule == u"must be an integer 0-100")
        return L(QStringLiteral("须是 0–100 的整数"));
    if (rule == u"unknown field" || rule == u"unknown task field")
        return L(QStringLiteral("未知字段"));
    if (rule == u"empty or too long")
        return L(QStringLiteral("为空或过长"));
    if (rule == u"too many tasks")
        return L(QStringLiteral("任务多于 500 个"));
    return OutsideText::line(rule);
}

// Why the reader refused a report or a manifest, in the interface language.
template <typename Format> QString fileErrorReason(const AgentFileError<Format>& error) {
    using Kind = typename AgentFileError<Format>::Kind;
    // Reports and manifests share this template; the format, known at compile time, only selects
    // which version field the unsupported-version text names.
    constexpr bool manifest = std::is_same_v<Format, AgentTaskManifestFormat>;
    // What error.text() holds depends on the kind: the parser's fault for invalidJSON, the
    // repeated task ID for duplicateTask, and a field name for the other kinds that read it. The
    // unsupported version is a number and comes from error.version().
    switch (error.kind()) {
    // The reader's own reason, not a vaguer one: a cut-off file is not
    // "not UTF-8", an unknown key is not a bad value.
    case Kind::invalidJSON:
        return L(QStringLiteral("JSON 无法读取：%@"), {ErrorDescription::jsonFault(error.text())});
    case Kind::unsupportedVersion:
        return manifest ? L(QStringLiteral("不支持的 manifestVersion %@"), {QString::number(error.version())})
                        : L(QStringLiteral("不支持的 reportVersion %@"), {QString::number(error.version())});
    case Kind::missingField:
        return L(QStringLiteral("缺少字段 %@"), {OutsideText::line(error.text())});
    case Kind::invalidField:
        return L(QStringLiteral("字段 %@：%@"), {OutsideText::line(error.text()), fieldRuleText(error.reason())});
    case Kind::notAnObject:
        return L(QStringLiteral("文件不是一个 JSON 对象"));
    case Kind::wrongType:
        // The reason names the expected type. Two wordings are picked out here, and every other
        // reason is reported as a field that must be a string, so a further expected type needs
        // its own test above that return.
        if (error.reason() == u"an integer")
            return L(QStringLiteral("字段 %@ 须是整数（不加引号）"), {OutsideText::line(error.text())});
        if (error.reason() == u"an array of objects")
            return L(QStringLiteral("字段 %@ 须是由对象组成的数组"), {OutsideText::line(error.text())});
        return L(QStringLiteral("字段 %@ 须是字符串"), {OutsideText::line(error.text())});
    case Kind::emptyField:
        return L(QStringLiteral("字段 %@ 为空"), {OutsideText::line(error.text())});
    case Kind::invalidTime:
        return L(QStringLiteral("字段 %@ 不是带时区的 RFC 3339 时间（例如 2026-09-01T08:30:00Z）"),
                 {OutsideText::line(error.text())});
    case Kind::fieldTooLong:
        return L(QStringLiteral("字段 %@ 过长"), {OutsideText::line(error.text())});
    case Kind::duplicateTask:
        return L(QStringLiteral("taskID %@ 在清单中出现了不止一次"), {OutsideText::line(error.text())});
    }
    return {};
}

QString badReportLine(const QString& fileName, const AgentProgressReportError& error) {
    return L(QStringLiteral("无法读取 Agent 报告 %@：%@"), {OutsideText::line(fileName), fileErrorReason(error)});
}

QString badManifestLine(const AgentTaskManifestParser::Failure& failure) {
    // Without a parse error there is no fault to word, so one general text lists what kept the
    // file from being read: its type, its owner or its size.
    const QString reason = failure.error ? fileErrorReason(*failure.error)
                                         : L(QStringLiteral("不是本用户的普通文件（链接、命名管道等不读），或超过 16 MiB"));
    return L(QStringLiteral("无法读取 Agent 任务清单 %@：%@"), {OutsideText::line(failure.fileName), reason});
}

QString badReportLine(const AgentSyncFolderMonitor::UnreadFile& file) {
    using Problem = AgentSyncFolderMonitor::UnreadFile::Problem;
    // A parser error is more precise than the problem code, so when there is one it decides the
    // line and the code is not looked at.
    if (file.error)
        return badReportLine(file.fileName, *file.error);
    QString reason;
    switch (file.problem) {
    case Problem::permissionDenied:
        reason = L(QStringLiteral("没有读取权限"));
        break;
    case Problem::tooLarge:
        reason = L(QStringLiteral("文件过大"));
        break;
    case Problem::notOwned:
        reason = L(QStringLiteral("文件属于其他用户"));
        break;
    case Problem::rewrittenAfterApplied:
        reason = L(QStringLiteral("报告应用后文件被改写，改动不会应用；要再次报告，请写一个新文件"));
        break;
    case Problem::duplicateReport:
        reason = L(QStringLiteral("另一个文件已用同一 reportID 报告了不同的内容"));
        break;
    case Problem::conflictCopy:
        reason = L(QStringLiteral("是同步工具留下的冲突副本，与已应用的同一份报告内容不同，不会应用；核对后可删除"));
        break;
    case Problem::notARegularFile:
        reason = L(QStringLiteral("不是普通文件（如命名管道或设备），不会读取"));
        break;
    case Problem::linkOutOfFolder:
        reason = L(QStringLiteral("是指向同步文件夹之外的链接，不会读取"));
        break;
    case Problem::misnamedManifest:
        reason = L(QStringLiteral("像是任务清单，但清单的文件名须以小写的 agent-tasks- 开头"));
        break;
    case Problem::invalid:
        break;
    }
    return L(QStringLiteral("无法读取 Agent 报告 %@：%@"), {OutsideText::line(file.fileName), reason});
}

std::optional<QString> moreBadReportsLine(qsizetype badCount) {
    // With badReportsListed at 20, a count of 20 gives no extra line and 23 gives one that counts
    // 3.
    if (badCount <= badReportsListed)
        return std::nullopt;
    return L(QStringLiteral("另有 %@ 个 Agent 报告无法读取"), {QString::number(badCount - badReportsListed)});
}

QStringList badReportLines(const QList<AgentSyncFolderMonitor::UnreadFile>& files) {
    QStringList lines;
    // Failures are appended as they occur, so walking from the end puts the newest first. For 23
    // files this lists indexes 22 down to 3, and the closing line counts the 3 oldest, which makes
    // 21 lines at most.
    for (qsizetype i = files.size() - 1; i >= 0 && lines.size() < badReportsListed; --i)
        lines.append(badReportLine(files.at(i)));
    if (const auto more = moreBadReportsLine(files.size()))
        lines.append(*more);
    return lines;
}

QString watcherSpokenText(const QString& watcherLabel) {
    return L(QStringLiteral("文件夹监控：%@"), {watcherLabel});
}

QString rescanResult(qsizetype toolCount, bool active, const AgentSyncFolderMonitor::ScanSummary& scan) {
    const QString tools = QString::number(toolCount);
    // The scan's counts are quoted only if the folder was really being watched. Otherwise the text
    // ends with the watcher's label, which gives the reason, rather than with zeros that would
    // look like a finished scan. The tool count is reported in both cases.
    if (!active || scan.state != AgentSyncFolderMonitor::FolderState::watching)
        return L(QStringLiteral("重新扫描完成：本机找到 %@ 个可启动的 Agent 工具。文件夹监控：%@"),
                 {tools, watcherLabel(active, scan.state)});
    return L(QStringLiteral("重新扫描完成：本机找到 %@ 个可启动的 Agent 工具，%@ 份新进度报告，%@ 个报告无法读取。"),
             {tools, QString::number(scan.handedOver), QString::number(scan.unreadable)});
}

std::optional<QString> languageOverrideNote(const std::optional<QString>& environment) {
    if (!environment)
        return std::nullopt;
    return L(QStringLiteral("环境变量 AMBREL_LANGUAGE=%@ 决定每次启动时的语言：这里的选择在本次运行中生效，下次启动时仍以该变量为准。"),
             {OutsideText::line(*environment, 40)});
}

QStringList agentActivityLines(const QList<AgentProgressRecord>& records, const QSet<QUuid>& todos, int limit) {
    QStringList lines;
    qsizetype more = 0;
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (it->taskID && todos.contains(*it->taskID))
            continue;
        // The loop carries on past the limit instead of stopping, because the remaining records
        // still have to be filtered and counted.
        if (lines.size() >= limit) {
            ++more;
            continue;
        }
        QString line = OutsideText::line(it->agent, 80) + QStringLiteral(" · ") +
                       AgentProgressPresenter::statusLabel(it->status);
        // An absent or empty summary adds nothing, so the line does not end in a bare separator.
        if (it->summary && !it->summary->isEmpty())
            line += QStringLiteral(" · ") + OutsideText::line(*it->summary, 200);
        lines.append(line);
    }
    if (more > 0)
        lines.append(L(QStringLiteral("另有 %@ 条"), {QString::number(more)}));
    return lines;
}

QString countText(const QString& key, qsizetype count) { return L(key, {QString::number(count)}); }

bool offersNotificationSettings(const QString& permissionLabel) {
    // This compares translated wording, not a permission state. The caller must pass a label made
    // from this same key in the current language, and rewording the key in one place alone would
    // hide the button.
    return permissionLabel == L(QStringLiteral("提醒未开启"));
}

bool canSaveModelAPI(const QString& baseURL, const QString& model) {
    // Trimming makes a field of spaces count as blank. Only presence is checked here, not whether
    // the URL is well formed.
    return !Text::trimmed(baseURL).isEmpty() && !Text::trimmed(model).isEmpty();
}

QString apiKeyPlaceholder(bool hasStoredKey) {
    // The key field stays empty even when a key is stored, so the placeholder is what tells the
    // user that one exists and that leaving the field blank keeps it.
    return hasStoredKey ? L(QStringLiteral("已保存（留空保持不变）")) : QStringLiteral("sk-…");
}

QString providerKindLabel(ModelAPIProviderKind kind) {
    // Every kind other than anthropic gets the compatible-interface label, so a new kind would
    // take it too until it has its own case.
    return kind == ModelAPIProviderKind::anthropic ? QStringLiteral("Anthropic") : L(QStringLiteral("兼容 OpenAI 的接口"));
}

} // namespace SettingsPresenter
