/*
 * Converts the editable fields of a project to and from JSON and compares two sets of them.
 * PendingOperation nests the result under its own key and calls the reader overload of fromJson()
 * with a reader for that nested object, while the object overload makes a reader itself and passes
 * it on.
 */
#include "oplog/ProjectMutationPayload.h"
#include "domain/RecordEquality.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

ProjectMutationPayload::ProjectMutationPayload(QString title, QString outcome, std::optional<QUuid> goalID,
                                               ProjectStatus status, ProjectHealth health,
                                               std::optional<QUuid> nextActionTaskID)
    : title(std::move(title)), outcome(std::move(outcome)), goalID(goalID), status(status), health(health),
      nextActionTaskID(nextActionTaskID) {}

QJsonObject ProjectMutationPayload::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("title"), title);
    Json::put(o, QStringLiteral("outcome"), outcome);
    Json::putOptional(o, QStringLiteral("goalID"), goalID);
    Json::put(o, QStringLiteral("status"), status);
    Json::put(o, QStringLiteral("health"), health);
    Json::putOptional(o, QStringLiteral("nextActionTaskID"), nextActionTaskID);
    return o;
}

ProjectMutationPayload ProjectMutationPayload::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

ProjectMutationPayload ProjectMutationPayload::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    ProjectMutationPayload p;
    // The reads follow the sorted keys, not the order of the members or of toJson(), so a new
    // field goes in by its name.
    p.goalID = r.optionalUuid("goalID"_L1);
    p.health = r.requiredEnum<ProjectHealth>("health"_L1);
    p.nextActionTaskID = r.optionalUuid("nextActionTaskID"_L1);
    p.outcome = r.requiredString("outcome"_L1);
    // Status and health must be present: the defaults of the struct do not stand in for a missing
    // key.
    p.status = r.requiredEnum<ProjectStatus>("status"_L1);
    p.title = r.requiredString("title"_L1);
    return p;
}

// A field added to the struct must be added here too, or payloads that differ in it alone count as
// equal, and so do the operations holding them.
bool operator==(const ProjectMutationPayload& a, const ProjectMutationPayload& b) {
    using RecordEquality::sameText;
    return sameText(a.title, b.title) && sameText(a.outcome, b.outcome) && a.goalID == b.goalID &&
           a.status == b.status && a.health == b.health && a.nextActionTaskID == b.nextActionTaskID;
}
