#include "oplog/PendingOperation.h"
#include "support/Json.h"

PendingOperation::PendingOperation(QUuid operationID, QUuid entityID,
                                   std::optional<OperationEntityType> entityType, OperationAction action,
                                   std::optional<qint64> baseVersion,
                                   std::optional<TaskUpdatePatch> taskUpdatePatch,
                                   std::optional<ProjectMutationPayload> projectPayload, OperationState state)
    : operationID(operationID), entityID(entityID), entityType(entityType), action(action),
      baseVersion(baseVersion), taskUpdatePatch(std::move(taskUpdatePatch)),
      projectPayload(std::move(projectPayload)), state(state) {}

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
    if (taskUpdatePatch)
        Json::put(o, QStringLiteral("taskUpdatePatch"), taskUpdatePatch->toJson());
    if (projectPayload)
        Json::put(o, QStringLiteral("projectPayload"), projectPayload->toJson());
    Json::put(o, QStringLiteral("state"), state);
    return o;
}

PendingOperation PendingOperation::fromJson(const QJsonObject& o) {
    PendingOperation op;
    op.operationID = Json::requiredUuid(o, QStringLiteral("operationID"));
    op.entityID = Json::requiredUuid(o, QStringLiteral("entityID"));
    op.entityType = Json::optionalEnum<OperationEntityType>(o, QStringLiteral("entityType"));
    op.action = Json::requiredEnum<OperationAction>(o, QStringLiteral("action"));
    op.baseVersion = Json::optionalInt64(o, QStringLiteral("baseVersion"));
    op.taskUpdatePatch = Json::optionalWith<TaskUpdatePatch>(
        o, QStringLiteral("taskUpdatePatch"), [](const QJsonValue& v, const QString& k) {
            return TaskUpdatePatch::fromJson(Json::toObject(v, k));
        });
    op.projectPayload = Json::optionalWith<ProjectMutationPayload>(
        o, QStringLiteral("projectPayload"), [](const QJsonValue& v, const QString& k) {
            return ProjectMutationPayload::fromJson(Json::toObject(v, k));
        });
    op.state = Json::requiredEnum<OperationState>(o, QStringLiteral("state"));
    return op;
}

bool operator==(const PendingOperation& a, const PendingOperation& b) {
    return a.operationID == b.operationID && a.entityID == b.entityID && a.entityType == b.entityType &&
           a.action == b.action && a.baseVersion == b.baseVersion && a.taskUpdatePatch == b.taskUpdatePatch &&
           a.projectPayload == b.projectPayload && a.state == b.state;
}
