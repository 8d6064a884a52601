#pragma once

namespace Json {
class Reader;
}

#include "oplog/OperationEnumerations.h"
#include "oplog/ProjectMutationPayload.h"
#include "oplog/TaskUpdatePatch.h"
#include "support/Ids.h"

#include <QJsonObject>
#include <QUuid>
#include <optional>

// One entry of the operation log: a change of a task or project, the
// version it was made on and, for edits and creations, the fields set.
struct PendingOperation {
    QUuid operationID = Ids::newId();
    QUuid entityID;
    // Absent only in files written before the kind was recorded; such an
    // operation counts as a task operation.
    std::optional<OperationEntityType> entityType = OperationEntityType::task;
    OperationAction action = OperationAction::update;
    std::optional<qint64> baseVersion;
    std::optional<TaskUpdatePatch> taskUpdatePatch;
    std::optional<ProjectMutationPayload> projectPayload;
    OperationState state = OperationState::pending;

    PendingOperation() = default;
    explicit PendingOperation(Ids::Unset) : operationID() {}
    // Stores the values unchecked.
    PendingOperation(QUuid operationID, QUuid entityID, std::optional<OperationEntityType> entityType,
                     OperationAction action, std::optional<qint64> baseVersion,
                     std::optional<TaskUpdatePatch> taskUpdatePatch,
                     std::optional<ProjectMutationPayload> projectPayload,
                     OperationState state = OperationState::pending);
    // Same, with a fresh operation identifier.
    PendingOperation(QUuid entityID, std::optional<OperationEntityType> entityType, OperationAction action,
                     std::optional<qint64> baseVersion, std::optional<TaskUpdatePatch> taskUpdatePatch,
                     std::optional<ProjectMutationPayload> projectPayload,
                     OperationState state = OperationState::pending);

    const QUuid& id() const { return operationID; }
    OperationEntityType resolvedEntityType() const { return entityType.value_or(OperationEntityType::task); }

    QJsonObject toJson() const;
    // Throws JsonDecodeError; "state" is required and never defaulted.
    static PendingOperation fromJson(const QJsonObject& object);
    static PendingOperation fromJson(Json::Reader& reader);

    friend bool operator==(const PendingOperation& a, const PendingOperation& b);
};
