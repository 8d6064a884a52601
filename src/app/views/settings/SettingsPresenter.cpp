#include "views/settings/SettingsPresenter.h"

#include "language/Localization.h"
#include "support/BackgroundTransparency.h"
#include "support/OutsideText.h"
#include "support/Settings.h"
#include "support/Text.h"

#include <algorithm>

namespace SettingsPresenter {

int transparencyPercent(const Settings& settings) {
    return std::clamp(BackgroundTransparency::percent(settings), 0, 100);
}

void setTransparencyPercent(Settings& settings, int percent) {
    BackgroundTransparency::shared().setPercent(settings, std::clamp(percent, 0, 100));
}

QString percentText(int percent) { return QString::number(percent) + u'%'; }

QString agentToolsSummary(const QList<DiscoveredAgentTool>& tools) {
    if (tools.isEmpty())
        return L(QStringLiteral("未发现"));
    QStringList names;
    for (const DiscoveredAgentTool& tool : tools)
        names.append(OutsideText::line(tool.displayName, 80));
    return names.join(QStringLiteral(" · "));
}

QList<AgentOption> agentOptions(const QList<DiscoveredAgentTool>& tools) {
    QList<AgentOption> options;
    for (const DiscoveredAgentTool& tool : tools)
        options.append({tool.name, tool.kind == AgentToolKind::app
                                       ? L(QStringLiteral("%@（应用）"), {OutsideText::line(tool.displayName, 80)})
                                       : OutsideText::line(tool.displayName, 80)});
    return options;
}

int agentOptionIndex(const QList<AgentOption>& options, const std::optional<QString>& preferred) {
    if (!preferred)
        return -1;
    for (qsizetype i = 0; i < options.size(); ++i)
        if (options[i].name == *preferred)
            return int(i);
    return -1;
}

std::optional<QString> codexCaption(int projectCount, int sessionCount) {
    if (sessionCount <= 0)
        return std::nullopt;
    return L(QStringLiteral("Codex 本地项目 %@ 个（已完整读取 %@ 个会话）"),
             {QString::number(projectCount), QString::number(sessionCount)});
}

QString watcherLabel(bool active, AgentSyncFolderMonitor::FolderState state) {
    using State = AgentSyncFolderMonitor::FolderState;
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
    return L(QStringLiteral("未运行"));
}

QString badReportLine(const QString& fileName, const AgentProgressReportError& error) {
    using Kind = AgentProgressReportError::Kind;
    QString reason;
    switch (error.kind()) {
    // The reader's own reason, not a vaguer one: a cut-off file is not
    // "not UTF-8", an unknown key is not a bad value.
    case Kind::invalidJSON:
        reason = L(QStringLiteral("JSON 无法读取：%@"), {OutsideText::line(error.text())});
        break;
    case Kind::unsupportedVersion:
        reason = L(QStringLiteral("不支持的 reportVersion %@"), {QString::number(error.version())});
        break;
    case Kind::missingField:
        reason = L(QStringLiteral("缺少字段 %@"), {OutsideText::line(error.text())});
        break;
    case Kind::invalidField:
        reason = L(QStringLiteral("字段 %@：%@"), {OutsideText::line(error.text()), error.reason()});
        break;
    case Kind::fieldTooLong:
        reason = L(QStringLiteral("字段 %@ 过长"), {OutsideText::line(error.text())});
        break;
    }
    return L(QStringLiteral("无法读取 Agent 报告 %@：%@"), {OutsideText::line(fileName), reason});
}

QString badReportLine(const AgentSyncFolderMonitor::UnreadFile& file) {
    using Problem = AgentSyncFolderMonitor::UnreadFile::Problem;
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
    case Problem::invalid:
        break;
    }
    return L(QStringLiteral("无法读取 Agent 报告 %@：%@"), {OutsideText::line(file.fileName), reason});
}

std::optional<QString> moreBadReportsLine(qsizetype badCount) {
    if (badCount <= badReportsListed)
        return std::nullopt;
    return L(QStringLiteral("另有 %@ 个 Agent 报告无法读取"), {QString::number(badCount - badReportsListed)});
}

QStringList badReportLines(const QList<AgentSyncFolderMonitor::UnreadFile>& files) {
    QStringList lines;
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
    if (!active || scan.state != AgentSyncFolderMonitor::FolderState::watching)
        return L(QStringLiteral("重新扫描完成：发现 %@ 个 Agent 工具。文件夹监控：%@"),
                 {tools, watcherLabel(active, scan.state)});
    return L(QStringLiteral("重新扫描完成：发现 %@ 个 Agent 工具，%@ 份新进度报告，%@ 个报告无法读取。"),
             {tools, QString::number(scan.handedOver), QString::number(scan.unreadable)});
}

QString countText(const QString& key, qsizetype count) { return L(key, {QString::number(count)}); }

bool offersNotificationSettings(const QString& permissionLabel) {
    return permissionLabel == L(QStringLiteral("提醒未开启"));
}

bool canSaveModelAPI(const QString& baseURL, const QString& model) {
    return !Text::trimmed(baseURL).isEmpty() && !Text::trimmed(model).isEmpty();
}

QString apiKeyPlaceholder(bool hasStoredKey) {
    return hasStoredKey ? L(QStringLiteral("已保存（留空保持不变）")) : QStringLiteral("sk-…");
}

QString providerKindLabel(ModelAPIProviderKind kind) {
    return kind == ModelAPIProviderKind::anthropic ? QStringLiteral("Anthropic") : L(QStringLiteral("OpenAI 兼容"));
}

} // namespace SettingsPresenter
