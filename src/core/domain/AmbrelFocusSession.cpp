/*
 * Implements the focus session: construction, rule checks and JSON in both directions. Neither the
 * constructors nor decoding apply the rules, so validate() is a separate step for the caller. The
 * central rule ties status to endedAt, which means that ending a session requires both fields to
 * change before the next check.
 */
#include "domain/AmbrelFocusSession.h"
#include "domain/DomainValidationError.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

// Stores all fields as passed, including an existing identifier and version, and checks nothing.
AmbrelFocusSession::AmbrelFocusSession(QUuid id, QUuid ownerID, std::optional<QUuid> goalID,
                                       std::optional<QUuid> projectID, std::optional<QUuid> taskID,
                                       FocusSessionStatus status, qint64 plannedMinutes, QDateTime startedAt,
                                       std::optional<QDateTime> endedAt, std::optional<QUuid> summaryRecordID,
                                       qint64 version, QDateTime createdAt, QDateTime updatedAt)
    : id(id), ownerID(ownerID), goalID(goalID), projectID(projectID), taskID(taskID), status(status),
      plannedMinutes(plannedMinutes), startedAt(std::move(startedAt)), endedAt(std::move(endedAt)),
      summaryRecordID(summaryRecordID), version(version), createdAt(std::move(createdAt)),
      updatedAt(std::move(updatedAt)) {}

// Fields not listed here fall back to the initializers in the class: a new identifier, active
// status, 50 planned minutes and version 1. Since the status starts as active, a caller that
// passes endedAt has to set another status before validate() can succeed.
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
    // Both ends are allowed: 1 and 480 pass, 0 and 481 throw.
    if (plannedMinutes < 1 || plannedMinutes > 480)
        throw E(E::invalidFocusDuration);
    if (version < 1)
        throw E(E::invalidVersion);
    // An active session must have no end, and each other status needs one. An end equal to the
    // start is accepted, so a session from 09:00 to 09:00 passes, while an end of 08:59 throws.
    if (status == FocusSessionStatus::active) {
        if (endedAt)
            throw E(E::focusEndStateMismatch);
    } else if (!endedAt || *endedAt < startedAt) {
        throw E(E::focusEndStateMismatch);
    }
}

// Absent optionals go through putOptional, matching the optional reads in fromJson. Insertion
// order is free, as QJsonObject sorts its keys.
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
    Json::Reader r(o);
    return fromJson(r);
}

// Begins with the unset identifier, as the JSON supplies the real one. The result may break the
// rules of validate(), for instance with plannedMinutes at 0, because the number is stored as
// read.
AmbrelFocusSession AmbrelFocusSession::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    AmbrelFocusSession s(Ids::unset);
    s.createdAt = r.requiredDate("createdAt"_L1);
    s.endedAt = r.optionalDate("endedAt"_L1);
    s.goalID = r.optionalUuid("goalID"_L1);
    s.id = r.requiredUuid("id"_L1);
    s.ownerID = r.requiredUuid("ownerID"_L1);
    s.plannedMinutes = r.requiredInt64("plannedMinutes"_L1);
    s.projectID = r.optionalUuid("projectID"_L1);
    s.startedAt = r.requiredDate("startedAt"_L1);
    s.status = r.requiredEnum<FocusSessionStatus>("status"_L1);
    s.summaryRecordID = r.optionalUuid("summaryRecordID"_L1);
    s.taskID = r.optionalUuid("taskID"_L1);
    s.updatedAt = r.requiredDate("updatedAt"_L1);
    s.version = r.requiredInt64("version"_L1);
    return s;
}
