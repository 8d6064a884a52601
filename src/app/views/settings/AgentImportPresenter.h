#pragma once

#include "agent/AgentTaskCandidate.h"
#include "agent/AgentTaskLink.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The import sheet's rules, apart from its widgets.
namespace AgentImportPresenter {

struct Group {
    QString agent;
    QList<AgentTaskCandidate> candidates;
};

// One group per agent: the known agents in their fixed order, then the
// others by their text; inside a group newest first, ties in store order.
QList<Group> grouped(const QList<AgentTaskCandidate>& candidates);
// The known tool's display name, else the agent text itself.
QString agentDisplayName(const QString& agent);

bool isAlreadyImported(const AgentTaskCandidate& candidate, const QList<AgentTaskLink>& links);
// Selections hold candidate keys (AgentTaskCandidate::key).
// Every candidate not imported yet; nothing else stays selected.
QSet<QString> selectAll(const QList<AgentTaskCandidate>& candidates, const QList<AgentTaskLink>& links);
void toggle(QSet<QString>& selected, const QString& key);

QString subtitle(int sessionCount, qsizetype projectCount);
QString importButtonTitle(qsizetype selectedCount);

enum class Content { loading, empty, list };
// A running refresh keeps a list that is already there.
Content content(bool refreshing, bool hasCandidates);

// The footer after an import: what was imported (or that nothing was new),
// and the store's text when a candidate failed.
struct Feedback {
    std::optional<QString> result;
    std::optional<QString> failure;
    friend bool operator==(const Feedback&, const Feedback&) = default;
};
Feedback feedback(int importedCount, const std::optional<QString>& failure);

} // namespace AgentImportPresenter
