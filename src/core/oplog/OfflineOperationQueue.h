#pragma once

#include "oplog/PendingOperation.h"

#include <QJsonObject>
#include <QList>

// An ordered log of local changes waiting for a remote copy: appends
// without duplicates and marks states, rejecting the later pending changes
// of a record after a conflict or rejection.
struct OfflineOperationQueue {
    QList<PendingOperation> operations;

    OfflineOperationQueue() = default;
    explicit OfflineOperationQueue(QList<PendingOperation> operations);

    // False (and unchanged) when an operation with that identifier is held.
    bool enqueue(const PendingOperation& operation);
    // Sets the state of the first operation with the identifier; conflict
    // and rejected also reject the later pending operations of its record.
    void mark(const QUuid& operationID, OperationState state);
    QList<PendingOperation> pending() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static OfflineOperationQueue fromJson(const QJsonObject& object);

    friend bool operator==(const OfflineOperationQueue& a, const OfflineOperationQueue& b) {
        return a.operations == b.operations;
    }
};
