/*
 * Builds log entries, writes them as JSON, reads them back and compares them. An entry can hold a
 * task patch and a project payload, and each of these does its own encoding, decoding and
 * comparison. Whether the payload present suits the entity type or the action is not checked here,
 * neither on construction nor on reading.
 */
#include "oplog/PendingOperation.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

PendingOperation::PendingOperation(QUuid operationID, QUuid entityID,
                                   std::optional<OperationEntityType> entityType, OperationAction action,
                                   std::optional<qint64> baseVersion,
                                   std::optional<TaskUpdatePatch> taskUpdatePatch,
                                   std::optional<ProjectMutationPayload> projectPayload, OperationState state)
    : operationID(operationID), entityID(entityID), entityType(entityType), action(action),
      baseVersion(baseVersion), taskUpdatePatch(std::move(taskUpdatePatch)),
      projectPayload(std::move(projectPayload)), state(state) {}

// A new identifier is drawn on each call, so two calls with equal arguments give operations that
// OfflineOperationQueue::enqueue() holds side by side.
PendingOperation::PendingOperation(QUuid entityID, std::optional<OperationEntityType> entityType,
                                   OperationAction action, std::optional<qint64> baseVersion,
                                   std::optional<TaskUpdatePatch> taskUpdatePatch,
                                   std::optional<ProjectMutationPayload> projectPayload, OperationState state)
    : PendingOperation(Ids::newId(), entityID, entityType, action, baseVersion, std::move(taskUpdatePatch),
                       std::move(projectPayload), state) {}

QJsonObject PendingOperation::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("operationID"), operationID);
    Json::put(o, QStringLiteral("entityID"), entityID);
    Json::putOptional(o, QStringLiteral("entityType"), entityType);
    Json::put(o, QStringLiteral("action"), action);
    Json::putOptional(o, QStringLiteral("baseVersion"), baseVersion);
    // Without a patch the key is left out altogether, and the same goes for the project payload
    // below.
    if (taskUpdatePatch)
        Json::put(o, QStringLiteral("taskUpdatePatch"), taskUpdatePatch->toJson());
    if (projectPayload)
        Json::put(o, QStringLiteral("projectPayload"), projectPayload->toJson());
    Json::put(o, QStringLiteral("state"), state);
    return o;
}

PendingOperation PendingOperation::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

// Starts from the unset constructor, so no identifier is generated just to be overwritten. A new
// field has to be read at its sorted place: entityID comes before entityType because "I" sorts
// before "T".
PendingOperation PendingOperation::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    PendingOperation op(Ids::unset);
    op.action = r.requiredEnum<OperationAction>("action"_L1);
    op.baseVersion = r.optionalInt64("baseVersion"_L1);
    op.entityID = r.requiredUuid("entityID"_L1);
    // Assigned even when the key is absent, so the member's default of task gives way to an empty
    // value and resolvedEntityType() supplies the task kind instead.
    op.entityType = r.optionalEnum<OperationEntityType>("entityType"_L1);
    op.operationID = r.requiredUuid("operationID"_L1);
    op.projectPayload = r.optionalNested<ProjectMutationPayload>(
        "projectPayload"_L1, [](Json::Reader& n) { return ProjectMutationPayload::fromJson(n); });
    op.state = r.requiredEnum<OperationState>("state"_L1);
    op.taskUpdatePatch = r.optionalNested<TaskUpdatePatch>(
        "taskUpdatePatch"_L1, [](Json::Reader& n) { return TaskUpdatePatch::fromJson(n); });
    return op;
}

// The entity type is compared as stored: an empty one and an explicit task differ here, although
// resolvedEntityType() answers task for both.
bool operator==(const PendingOperation& a, const PendingOperation& b) {
    return a.operationID == b.operationID && a.entityID == b.entityID && a.entityType == b.entityType &&
           a.action == b.action && a.baseVersion == b.baseVersion && a.taskUpdatePatch == b.taskUpdatePatch &&
           a.projectPayload == b.projectPayload && a.state == b.state;
}
