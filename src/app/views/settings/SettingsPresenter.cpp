#include "views/settings/SettingsPresenter.h"

#include "language/Localization.h"
#include "support/BackgroundTransparency.h"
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
        names.append(tool.displayName);
    return names.join(QStringLiteral(" · "));
}

QList<AgentOption> agentOptions(const QList<DiscoveredAgentTool>& tools) {
    QList<AgentOption> options;
    for (const DiscoveredAgentTool& tool : tools)
        options.append({tool.name, tool.kind == AgentToolKind::app ? L(QStringLiteral("%@（应用）"), {tool.displayName})
                                                                   : tool.displayName});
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

QString watcherLabel(bool active, bool folderFailed) {
    return active && !folderFailed ? L(QStringLiteral("运行中")) : L(QStringLiteral("未运行"));
}

QString badReportLine(const QString& fileName, const AgentProgressReportError& error) {
    using Kind = AgentProgressReportError::Kind;
    QString reason;
    switch (error.kind()) {
    // The reader's own reason, not a vaguer one: a cut-off file is not
    // "not UTF-8", an unknown key is not a bad value.
    case Kind::invalidJSON:
        reason = L(QStringLiteral("JSON 无法读取：%@"), {error.text()});
        break;
    case Kind::unsupportedVersion:
        reason = L(QStringLiteral("不支持的 reportVersion %@"), {QString::number(error.version())});
        break;
    case Kind::missingField:
        reason = L(QStringLiteral("缺少字段 %@"), {error.text()});
        break;
    case Kind::invalidField:
        reason = L(QStringLiteral("字段 %@：%@"), {error.text(), error.reason()});
        break;
    case Kind::fieldTooLong:
        reason = L(QStringLiteral("字段 %@ 过长"), {error.text()});
        break;
    }
    return L(QStringLiteral("无法读取 Agent 报告 %@：%@"), {fileName, reason});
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
