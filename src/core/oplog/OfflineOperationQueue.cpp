/*
 * Keeps local changes in the order they were added and turns that list to and from JSON. enqueue()
 * appends, mark() moves one entry to a new state and pending() copies out what still waits, all
 * over the one list `operations`. Its order carries meaning: mark() tells later changes of a
 * record from earlier ones by position alone.
 */
#include "oplog/OfflineOperationQueue.h"
#include "support/Json.h"

#include <QJsonArray>

OfflineOperationQueue::OfflineOperationQueue(QList<PendingOperation> operations)
    : operations(std::move(operations)) {}

bool OfflineOperationQueue::enqueue(const PendingOperation& operation) {
    // as_const keeps the loop from detaching a list that shares its data with a copy.
    for (const PendingOperation& held : std::as_const(operations))
        if (held.operationID == operation.operationID)
            return false;
    operations.append(operation);
    return true;
}

void OfflineOperationQueue::mark(const QUuid& operationID, OperationState state) {
    qsizetype index = -1;
    for (qsizetype i = 0; i < operations.size(); ++i)
        if (operations.at(i).operationID == operationID) {
            index = i;
            break;
        }
    if (index < 0)
        return;
    operations[index].state = state;
    if (state != OperationState::conflict && state != OperationState::rejected)
        return;
    // Example: with pending changes A and B of one task and C of another, marking A as conflict
    // leaves B rejected and C pending. A later change already in flight keeps its state, as do
    // changes before A.
    const QUuid entityID = operations.at(index).entityID;
    const OperationEntityType type = operations.at(index).resolvedEntityType();
    for (qsizetype i = index + 1; i < operations.size(); ++i) {
        const PendingOperation& later = operations.at(i);
        if (later.entityID == entityID && later.resolvedEntityType() == type &&
            later.state == OperationState::pending)
            operations[i].state = OperationState::rejected;
    }
}

QList<PendingOperation> OfflineOperationQueue::pending() const {
    QList<PendingOperation> out;
    for (const PendingOperation& op : operations)
        if (op.state == OperationState::pending)
            out.append(op);
    return out;
}

QJsonObject OfflineOperationQueue::toJson() const {
    QJsonArray array;
    for (const PendingOperation& op : operations)
        array.append(op.toJson());
    QJsonObject o;
    Json::put(o, QStringLiteral("operations"), array);
    return o;
}

OfflineOperationQueue OfflineOperationQueue::fromJson(const QJsonObject& o) {
    OfflineOperationQueue queue;
    const QJsonArray array = Json::requiredArray(o, QStringLiteral("operations"));
    queue.operations.reserve(array.size());
    // The label carries the index, so the third entry is operations[2].
    for (qsizetype i = 0; i < array.size(); ++i)
        queue.operations.append(
            PendingOperation::fromJson(Json::toObject(array.at(i), QStringLiteral("operations[%1]").arg(i))));
    return queue;
}
