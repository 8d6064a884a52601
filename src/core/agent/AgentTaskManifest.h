/*
 * Value types that carry a manifest's contents from the code that reads it to the code that uses
 * it. Neither has a default constructor, so both are made from a full set of values.
 */
#pragma once

#include "agent/AgentWorkStatus.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One task of an agent's manifest, as the file gave it.
struct AgentTaskManifestTask {
    QString taskID;
    QString title;
    AgentWorkStatus status = AgentWorkStatus::inProgress;
    // Empty when no figure was given; the type itself enforces no range.
    std::optional<qint64> progress;
    std::optional<QString> detail;
    std::optional<QString> project;
    // Empty when the task gave no time, which lets a reader put the file's time in its place.
    std::optional<QDateTime> updatedAt;

    AgentTaskManifestTask(QString taskID, QString title, AgentWorkStatus status,
                          std::optional<qint64> progress, std::optional<QString> detail,
                          std::optional<QString> project, std::optional<QDateTime> updatedAt);

    friend bool operator==(const AgentTaskManifestTask& a, const AgentTaskManifestTask& b);
};

// A parsed "agent-tasks-*.json" file: the agent's own list of tasks.
struct AgentTaskManifest {
    qint64 manifestVersion = 1;
    QString agent;
    QList<AgentTaskManifestTask> tasks;

    AgentTaskManifest(qint64 manifestVersion, QString agent, QList<AgentTaskManifestTask> tasks);

    friend bool operator==(const AgentTaskManifest& a, const AgentTaskManifest& b);
};
