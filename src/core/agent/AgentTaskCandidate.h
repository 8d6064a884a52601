#pragma once

#include "agent/AgentTaskCandidateOrigin.h"
#include "agent/AgentWorkStatus.h"

#include <QDateTime>
#include <QString>
#include <optional>

// Unfinished agent work offered for import; rebuilt at every scan, never stored.
struct AgentTaskCandidate {
    QString agent;
    QString externalID;
    QString title;
    std::optional<QString> detail;
    std::optional<QString> projectName;
    std::optional<QString> projectPath;
    AgentWorkStatus status = AgentWorkStatus::inProgress;
    std::optional<qint64> progress;
    QDateTime updatedAt;
    AgentTaskCandidateOrigin origin = AgentTaskCandidateOrigin::manifest;

    AgentTaskCandidate(QString agent, QString externalID, QString title, std::optional<QString> detail,
                       std::optional<QString> projectName, std::optional<QString> projectPath,
                       AgentWorkStatus status, std::optional<qint64> progress, QDateTime updatedAt,
                       AgentTaskCandidateOrigin origin);

    // agent + "#" + externalID as they stand; not escaped, so different pairs
    // can share an identifier.
    QString id() const { return agent + u'#' + externalID; }
    // The (agent, externalID) pair as one text that no other pair shares:
    // the agent's "\" and "#" are escaped, so its first bare "#" divides
    // the two. Selections and rows are keyed by it.
    QString key() const;

    friend bool operator==(const AgentTaskCandidate& a, const AgentTaskCandidate& b);
};
