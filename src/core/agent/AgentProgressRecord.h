#pragma once

namespace Json {
class Reader;
}

#include "agent/AgentProgressReport.h"
#include "agent/AgentWorkStatus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// The stored trace of an applied progress report: duplicate detection across
// restarts, a task's latest agent status and the count of applied reports.
struct AgentProgressRecord {
    QUuid id;
    QString reportKey;
    QString agent;
    std::optional<QUuid> taskID;
    AgentWorkStatus status = AgentWorkStatus::inProgress;
    std::optional<qint64> progress;
    std::optional<QString> summary;
    std::optional<QString> evidence;
    QDateTime reportedAt;
    QDateTime appliedAt;

    AgentProgressRecord(QUuid id, QString reportKey, QString agent, std::optional<QUuid> taskID,
                        AgentWorkStatus status, std::optional<qint64> progress,
                        std::optional<QString> summary, std::optional<QString> evidence, QDateTime reportedAt,
                        QDateTime appliedAt);
    // A fresh random identifier.
    AgentProgressRecord(QString reportKey, QString agent, std::optional<QUuid> taskID, AgentWorkStatus status,
                        std::optional<qint64> progress, std::optional<QString> summary,
                        std::optional<QString> evidence, QDateTime reportedAt, QDateTime appliedAt);
    // The record of `report` applied at `appliedAt`, under a fresh identifier.
    AgentProgressRecord(const AgentProgressReport& report, QDateTime appliedAt);

    QJsonObject toJson() const;
    // Throws JsonDecodeError; the report limits are not checked again.
    static AgentProgressRecord fromJson(const QJsonObject& object);
    static AgentProgressRecord fromJson(Json::Reader& reader);

    friend bool operator==(const AgentProgressRecord& a, const AgentProgressRecord& b);
};
// Nothing in it points into itself (Qt's value types and std::optional of
// them), so a list of many grows by moving bytes, not record by record.
Q_DECLARE_TYPEINFO(AgentProgressRecord, Q_RELOCATABLE_TYPE);

// What applying one report came to; never stored.
enum class AgentProgressApplicationOutcome { appliedToTask, storedAsActivity, duplicate };
