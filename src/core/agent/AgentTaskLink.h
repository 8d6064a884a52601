#pragma once

namespace Json {
class Reader;
}

#include "agent/AgentWorkStatus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// Ties a task made by an import to the agent's own task; the store keeps
// title, status, progress and updatedAt in step with later scans.
struct AgentTaskLink {
    QUuid id;
    QUuid taskID;
    QString agent;
    QString externalID;
    QString title;
    AgentWorkStatus status = AgentWorkStatus::inProgress;
    std::optional<qint64> progress;
    QDateTime updatedAt;
    QDateTime importedAt;

    AgentTaskLink(QUuid id, QUuid taskID, QString agent, QString externalID, QString title,
                  AgentWorkStatus status, std::optional<qint64> progress, QDateTime updatedAt,
                  QDateTime importedAt);
    // A fresh random identifier.
    AgentTaskLink(QUuid taskID, QString agent, QString externalID, QString title, AgentWorkStatus status,
                  std::optional<qint64> progress, QDateTime updatedAt, QDateTime importedAt);

    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static AgentTaskLink fromJson(const QJsonObject& object);
    static AgentTaskLink fromJson(Json::Reader& reader);

    friend bool operator==(const AgentTaskLink& a, const AgentTaskLink& b);
};
