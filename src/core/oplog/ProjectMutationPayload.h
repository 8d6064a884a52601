/*
 * Holds the full set of project fields that a logged project operation carries, as plain values
 * that can be written to JSON, read back and compared.
 */
#pragma once

namespace Json {
// Declared here so that users of the payload need not include the JSON reader; a reference needs
// no more.
class Reader;
}

#include "domain/PlanningEnumerations.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// The fields a project editor sets when creating or editing a project.
// Carried unchecked.
struct ProjectMutationPayload {
    QString title;
    QString outcome;
    std::optional<QUuid> goalID;
    // These defaults serve a default-constructed payload; fromJson() overwrites both.
    ProjectStatus status = ProjectStatus::planned;
    ProjectHealth health = ProjectHealth::unknown;
    std::optional<QUuid> nextActionTaskID;

    ProjectMutationPayload() = default;
    ProjectMutationPayload(QString title, QString outcome, std::optional<QUuid> goalID, ProjectStatus status,
                           ProjectHealth health, std::optional<QUuid> nextActionTaskID);

    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static ProjectMutationPayload fromJson(const QJsonObject& object);
    static ProjectMutationPayload fromJson(Json::Reader& reader);

    friend bool operator==(const ProjectMutationPayload& a, const ProjectMutationPayload& b);
};
