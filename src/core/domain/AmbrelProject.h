#pragma once

namespace Json {
class Reader;
}

#include "domain/PlanningEnumerations.h"
#include "support/Ids.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// A project of a cycle, with its outcome, status and health.
struct AmbrelProject {
    QUuid id = Ids::newId();
    QUuid ownerID;
    QUuid cycleID;
    std::optional<QUuid> goalID;
    QString title;
    QString outcome;
    ProjectStatus status = ProjectStatus::planned;
    ProjectHealth health = ProjectHealth::unknown;
    ProjectHealthSource healthSource = ProjectHealthSource::system;
    std::optional<QUuid> nextActionTaskID;
    qint64 version = 1;
    std::optional<QDateTime> deletedAt;
    QDateTime createdAt;
    QDateTime updatedAt;

    AmbrelProject() = default;
    explicit AmbrelProject(Ids::Unset) : id() {}
    AmbrelProject(QUuid id, QUuid ownerID, QUuid cycleID, std::optional<QUuid> goalID, QString title,
                  QString outcome, ProjectStatus status, ProjectHealth health,
                  ProjectHealthSource healthSource, std::optional<QUuid> nextActionTaskID, qint64 version,
                  std::optional<QDateTime> deletedAt, QDateTime createdAt, QDateTime updatedAt);
    // The fields without a default, in order; the others take their defaults.
    AmbrelProject(QUuid ownerID, QUuid cycleID, std::optional<QUuid> goalID, QString title, QString outcome,
                  std::optional<QUuid> nextActionTaskID, std::optional<QDateTime> deletedAt,
                  QDateTime createdAt, QDateTime updatedAt);

    // Throws DomainValidationError for the first rule that fails.
    void validate() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError; never validates.
    static AmbrelProject fromJson(const QJsonObject& object);
    static AmbrelProject fromJson(Json::Reader& reader);

    friend bool operator==(const AmbrelProject& a, const AmbrelProject& b);
};
