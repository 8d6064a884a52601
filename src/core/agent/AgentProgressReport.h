#pragma once

#include "agent/AgentWorkStatus.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

// One agent's word on how its work stands. Lives only between the parser (or
// the store, for reports it builds itself) and the store; the stored form is
// AgentProgressRecord.
struct AgentProgressReport {
    qint64 reportVersion = 1;
    // The file's "reportID", else the file name: the key for duplicate detection.
    QString reportKey;
    QString agent;
    std::optional<QUuid> taskID;
    AgentWorkStatus status = AgentWorkStatus::inProgress;
    std::optional<qint64> progress;
    std::optional<QString> summary;
    std::optional<QString> evidence;
    QDateTime reportedAt;

    AgentProgressReport(qint64 reportVersion, QString reportKey, QString agent, std::optional<QUuid> taskID,
                        AgentWorkStatus status, std::optional<qint64> progress,
                        std::optional<QString> summary, std::optional<QString> evidence,
                        QDateTime reportedAt);
    // Version 1.
    AgentProgressReport(QString reportKey, QString agent, std::optional<QUuid> taskID, AgentWorkStatus status,
                        std::optional<qint64> progress, std::optional<QString> summary,
                        std::optional<QString> evidence, QDateTime reportedAt);

    friend bool operator==(const AgentProgressReport& a, const AgentProgressReport& b);
};
