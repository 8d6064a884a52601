#include "domain/AmbrelFocusSession.h"
#include "domain/DomainValidationError.h"
#include "support/Json.h"

AmbrelFocusSession::AmbrelFocusSession(QUuid id, QUuid ownerID, std::optional<QUuid> goalID,
                                       std::optional<QUuid> projectID, std::optional<QUuid> taskID,
                                       FocusSessionStatus status, qint64 plannedMinutes, QDateTime startedAt,
                                       std::optional<QDateTime> endedAt, std::optional<QUuid> summaryRecordID,
                                       qint64 version, QDateTime createdAt, QDateTime updatedAt)
    : id(id), ownerID(ownerID), goalID(goalID), projectID(projectID), taskID(taskID), status(status),
      plannedMinutes(plannedMinutes), startedAt(std::move(startedAt)), endedAt(std::move(endedAt)),
      summaryRecordID(summaryRecordID), version(version), createdAt(std::move(createdAt)),
      updatedAt(std::move(updatedAt)) {}

AmbrelFocusSession::AmbrelFocusSession(QUuid ownerID, std::optional<QUuid> goalID,
                                       std::optional<QUuid> projectID, std::optional<QUuid> taskID,
                                       QDateTime startedAt, std::optional<QDateTime> endedAt,
                                       std::optional<QUuid> summaryRecordID, QDateTime createdAt,
                                       QDateTime updatedAt)
    : ownerID(ownerID), goalID(goalID), projectID(projectID), taskID(taskID), startedAt(std::move(startedAt)),
      endedAt(std::move(endedAt)), summaryRecordID(summaryRecordID), createdAt(std::move(createdAt)),
      updatedAt(std::move(updatedAt)) {}

void AmbrelFocusSession::validate() const {
    using E = DomainValidationError;
    // The summary record is no target.
    if (!goalID && !projectID && !taskID)
        throw E(E::focusTargetRequired);
    if (plannedMinutes < 1 || plannedMinutes > 480)
        throw E(E::invalidFocusDuration);
    if (version < 1)
        throw E(E::invalidVersion);
    if (status == FocusSessionStatus::active) {
        if (endedAt)
            throw E(E::focusEndStateMismatch);
    } else if (!endedAt || *endedAt < startedAt) {
        throw E(E::focusEndStateMismatch);
    }
}

QJsonObject AmbrelFocusSession::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("ownerID"), ownerID);
    Json::putOptional(o, QStringLiteral("goalID"), goalID);
    Json::putOptional(o, QStringLiteral("projectID"), projectID);
    Json::putOptional(o, QStringLiteral("taskID"), taskID);
    Json::put(o, QStringLiteral("status"), status);
    Json::put(o, QStringLiteral("plannedMinutes"), plannedMinutes);
    Json::put(o, QStringLiteral("startedAt"), startedAt);
    Json::putOptional(o, QStringLiteral("endedAt"), endedAt);
    Json::putOptional(o, QStringLiteral("summaryRecordID"), summaryRecordID);
    Json::put(o, QStringLiteral("version"), version);
    Json::put(o, QStringLiteral("createdAt"), createdAt);
    Json::put(o, QStringLiteral("updatedAt"), updatedAt);
    return o;
}

AmbrelFocusSession AmbrelFocusSession::fromJson(const QJsonObject& o) {
    AmbrelFocusSession s;
    s.id = Json::requiredUuid(o, QStringLiteral("id"));
    s.ownerID = Json::requiredUuid(o, QStringLiteral("ownerID"));
    s.goalID = Json::optionalUuid(o, QStringLiteral("goalID"));
    s.projectID = Json::optionalUuid(o, QStringLiteral("projectID"));
    s.taskID = Json::optionalUuid(o, QStringLiteral("taskID"));
    s.status = Json::requiredEnum<FocusSessionStatus>(o, QStringLiteral("status"));
    s.plannedMinutes = Json::requiredInt64(o, QStringLiteral("plannedMinutes"));
    s.startedAt = Json::requiredDate(o, QStringLiteral("startedAt"));
    s.endedAt = Json::optionalDate(o, QStringLiteral("endedAt"));
    s.summaryRecordID = Json::optionalUuid(o, QStringLiteral("summaryRecordID"));
    s.version = Json::requiredInt64(o, QStringLiteral("version"));
    s.createdAt = Json::requiredDate(o, QStringLiteral("createdAt"));
    s.updatedAt = Json::requiredDate(o, QStringLiteral("updatedAt"));
    return s;
}
