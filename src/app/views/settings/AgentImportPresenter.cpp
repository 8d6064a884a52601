/*
 * Works out what the import sheet shows and selects, from the candidates, links and counts its
 * caller passes in. Nothing is kept between calls: the selection is the caller's own set of
 * candidate keys, which toggle edits in place and selectAll builds anew. isAlreadyImported decides
 * what selectAll leaves out, and agentRank gives grouped its order.
 */
#include "views/settings/AgentImportPresenter.h"

#include "agent/AgentToolkitDiscovery.h"
#include "language/Localization.h"

#include <algorithm>
#include <limits>

namespace AgentImportPresenter {

namespace {

int agentRank(const QString& agent) {
    static const QStringList order = {QStringLiteral("codex"),  QStringLiteral("claude"), QStringLiteral("gemini"),
                                      QStringLiteral("workbuddy"), QStringLiteral("doubao"), QStringLiteral("trae"),
                                      QStringLiteral("coze"),   QStringLiteral("openclaw")};
    const qsizetype index = order.indexOf(agent);
    // "codex" ranks 0 and "openclaw" 7; a name not in the list, or in another letter case, gets
    // the largest int and so sorts after them.
    return index < 0 ? std::numeric_limits<int>::max() : int(index);
}

} // namespace

QList<Group> grouped(const QList<AgentTaskCandidate>& candidates) {
    QList<Group> groups;
    for (const AgentTaskCandidate& candidate : candidates) {
        // Looked up again for each candidate, since append may move the groups and leave an older
        // iterator dangling.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.agent == candidate.agent; });
        if (group == groups.end())
            groups.append({candidate.agent, {candidate}});
        else
            group->candidates.append(candidate);
    }
    // Stable, so that candidates with an equal updatedAt keep the order they came in.
    for (Group& group : groups)
        std::stable_sort(group.candidates.begin(), group.candidates.end(),
                         [](const AgentTaskCandidate& a, const AgentTaskCandidate& b) { return a.updatedAt > b.updatedAt; });
    // A plain sort will do here: no two groups share an agent, so the comparison never ties.
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        const int rankA = agentRank(a.agent);
        const int rankB = agentRank(b.agent);
        if (rankA != rankB)
            return rankA < rankB;
        return a.agent < b.agent; // code-unit order, case-sensitive
    });
    return groups;
}

QString agentDisplayName(const QString& agent) {
    for (const AgentToolkitDiscovery::KnownTool& tool : AgentToolkitDiscovery::knownTools())
        if (tool.name == agent)
            return tool.displayName;
    return agent;
}

// Agent and external ID must both match; the same ID under another agent is another task.
bool isAlreadyImported(const AgentTaskCandidate& candidate, const QList<AgentTaskLink>& links) {
    return std::any_of(links.cbegin(), links.cend(), [&](const AgentTaskLink& link) {
        return link.agent == candidate.agent && link.externalID == candidate.externalID;
    });
}

QSet<QString> selectAll(const QList<AgentTaskCandidate>& candidates, const QList<AgentTaskLink>& links) {
    QSet<QString> selected;
    for (const AgentTaskCandidate& candidate : candidates)
        if (!isAlreadyImported(candidate, links))
            selected.insert(candidate.key());
    return selected;
}

void toggle(QSet<QString>& selected, const QString& key) {
    // remove returns false when the key was not in the set, and only then is it put in.
    if (!selected.remove(key))
        selected.insert(key);
}

QString subtitle(int sessionCount, qsizetype projectCount) {
    // With no sessions read, the project count is left out too.
    QStringList parts;
    if (sessionCount > 0)
        parts.append(L(QStringLiteral("完整读取 ~/.codex：%@ 个会话 · %@ 个项目"),
                       {QString::number(sessionCount), QString::number(projectCount)}));
    parts.append(L(QStringLiteral("仅列出正在进行与未完成的任务；已导入任务的进度在每次打开此处和启动时同步")));
    // Each part is a sentence of its own in English; Chinese joins them with its own semicolon.
    return parts.join(AmbrelLocalization::isEnglish() ? QStringLiteral(". ") : QStringLiteral("；"));
}

QString importButtonTitle(qsizetype selectedCount) {
    return L(QStringLiteral("导入所选（%@）"), {QString::number(selectedCount)});
}

Content content(bool refreshing, bool hasCandidates) {
    if (hasCandidates)
        return Content::list;
    return refreshing ? Content::loading : Content::empty;
}

// Both lines can be set: 2 imported and a failure gives both, 0 and a failure only the failure, 0
// without one the nothing-new text.
Feedback feedback(int importedCount, const std::optional<QString>& failure) {
    Feedback result;
    if (importedCount > 0)
        result.result = L(QStringLiteral("已导入 %@ 条待办"), {QString::number(importedCount)});
    else if (!failure)
        result.result = L(QStringLiteral("没有新导入的任务"));
    result.failure = failure;
    return result;
}

} // namespace AgentImportPresenter
