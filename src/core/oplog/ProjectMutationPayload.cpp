#include "oplog/ProjectMutationPayload.h"
#include "domain/RecordEquality.h"
#include "support/Json.h"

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
    ProjectMutationPayload p;
    p.title = Json::requiredString(o, QStringLiteral("title"));
    p.outcome = Json::requiredString(o, QStringLiteral("outcome"));
    p.goalID = Json::optionalUuid(o, QStringLiteral("goalID"));
    p.status = Json::requiredEnum<ProjectStatus>(o, QStringLiteral("status"));
    p.health = Json::requiredEnum<ProjectHealth>(o, QStringLiteral("health"));
    p.nextActionTaskID = Json::optionalUuid(o, QStringLiteral("nextActionTaskID"));
    return p;
}

bool operator==(const ProjectMutationPayload& a, const ProjectMutationPayload& b) {
    using RecordEquality::sameText;
    return sameText(a.title, b.title) && sameText(a.outcome, b.outcome) && a.goalID == b.goalID &&
           a.status == b.status && a.health == b.health && a.nextActionTaskID == b.nextActionTaskID;
}
