#pragma once

namespace Json {
class Reader;
}

#include "domain/PlanningEnumerations.h"
#include "support/Ids.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <optional>

// A timed stretch of focused work on a goal, a project or a task.
struct AmbrelFocusSession {
    QUuid id = Ids::newId();
    QUuid ownerID;
    std::optional<QUuid> goalID;
    std::optional<QUuid> projectID;
    std::optional<QUuid> taskID;
    FocusSessionStatus status = FocusSessionStatus::active;
    qint64 plannedMinutes = 50;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    std::optional<QUuid> summaryRecordID;
    qint64 version = 1;
    QDateTime createdAt;
    QDateTime updatedAt;

    AmbrelFocusSession() = default;
    explicit AmbrelFocusSession(Ids::Unset) : id() {}
    AmbrelFocusSession(QUuid id, QUuid ownerID, std::optional<QUuid> goalID, std::optional<QUuid> projectID,
                       std::optional<QUuid> taskID, FocusSessionStatus status, qint64 plannedMinutes,
                       QDateTime startedAt, std::optional<QDateTime> endedAt,
                       std::optional<QUuid> summaryRecordID, qint64 version, QDateTime createdAt,
                       QDateTime updatedAt);
    // The fields without a default, in order; the others take their defaults.
    AmbrelFocusSession(QUuid ownerID, std::optional<QUuid> goalID, std::optional<QUuid> projectID,
                       std::optional<QUuid> taskID, QDateTime startedAt, std::optional<QDateTime> endedAt,
                       std::optional<QUuid> summaryRecordID, QDateTime createdAt, QDateTime updatedAt);

    // Throws DomainValidationError for the first rule that fails.
    void validate() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError; never validates.
    static AmbrelFocusSession fromJson(const QJsonObject& object);
    static AmbrelFocusSession fromJson(Json::Reader& reader);

    friend bool operator==(const AmbrelFocusSession& a, const AmbrelFocusSession& b) = default;
};
