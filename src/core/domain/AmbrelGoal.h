#pragma once

namespace Json {
class Reader;
}

#include "domain/PlanningEnumerations.h"
#include "domain/TaskEnumerations.h"
#include "support/Ids.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// What the user wants to reach within one cycle.
struct AmbrelGoal {
    QUuid id = Ids::newId();
    QUuid ownerID;
    QUuid cycleID;
    QString title;
    QString outcome;
    std::optional<QString> successCriteria;
    GoalStatus status = GoalStatus::planned;
    TaskPriority priority = TaskPriority::normal;
    qint64 version = 1;
    std::optional<QDateTime> deletedAt;
    QDateTime createdAt;
    QDateTime updatedAt;

    AmbrelGoal() = default;
    explicit AmbrelGoal(Ids::Unset) : id() {}
    AmbrelGoal(QUuid id, QUuid ownerID, QUuid cycleID, QString title, QString outcome,
               std::optional<QString> successCriteria, GoalStatus status, TaskPriority priority,
               qint64 version, std::optional<QDateTime> deletedAt, QDateTime createdAt, QDateTime updatedAt);
    // The fields without a default, in order; the others take their defaults.
    AmbrelGoal(QUuid ownerID, QUuid cycleID, QString title, QString outcome, QDateTime createdAt,
               QDateTime updatedAt);

    // Throws DomainValidationError for the first rule that fails.
    void validate() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError; never validates.
    static AmbrelGoal fromJson(const QJsonObject& object);
    static AmbrelGoal fromJson(Json::Reader& reader);

    friend bool operator==(const AmbrelGoal& a, const AmbrelGoal& b);
};
