/*
 * Changes records together with their entries in the operation log, and lets a group of changes
 * reach the file as one write or be taken back. The mutating methods first refuse an operation
 * already logged, then change the snapshot through replaceAt, appendTo or the in-memory upserts,
 * which leave an undo step while a scope is open. beginBatch opens such a scope and must be
 * followed by finishBatch, or by abortBatch with the same frame. The log is held in order of
 * arrival and is searched by identifier through an index that catches up on demand.
 */
#include "oplog/OfflineOperationQueue.h"
#include "repository/FileAmbrelRepositoryPrivate.h"

// Batches, and logged changes: a record change and its pending operation
// reach the file in one write, or neither stays.

using namespace RepositoryLookup;

// MARK: Batches

std::size_t FileAmbrelRepository::openUndo() {
    // recordUndo keeps steps only while this count is above zero, so each call needs its
    // closeUndo. The returned mark is the number of steps so far: with 3 kept already, undoTo(3)
    // takes back only what follows.
    ++m_undoScopes;
    return m_undo.size();
}

void FileAmbrelRepository::closeUndo() noexcept {
    // An inner scope leaves its steps in place, because the scope around it may still have to take
    // them back.
    if (--m_undoScopes == 0)
        m_undo.clear();
}

void FileAmbrelRepository::undoTo(std::size_t mark) noexcept {
    // A step may put back a record that had no bytes yet: the next write
    // looks again (a rollback is rare).
    if (m_undo.size() > mark)
        m_state.allEncoded = false;
    // Newest first: the step of an append removes the last record, which is the right one only
    // once later appends are gone.
    while (m_undo.size() > mark) {
        m_undo.back()();
        m_undo.pop_back();
    }
}

FileAmbrelRepository::BatchFrame FileAmbrelRepository::beginBatch() {
    // The frame keeps the depth and the write request as they were before this batch, for
    // finishBatch or abortBatch to put back.
    BatchFrame frame{openUndo(), m_batchDepth, m_batchPersistenceRequested};
    // Only the outermost batch starts with no request; a nested one keeps the request already made
    // around it.
    if (m_batchDepth == 0)
        m_batchPersistenceRequested = false;
    ++m_batchDepth;
    return frame;
}

void FileAmbrelRepository::finishBatch(const BatchFrame& frame) {
    // The depth goes down before the write below, so persistImmediately runs at the depth the
    // batch was opened from.
    m_batchDepth = frame.previousDepth;
    if (frame.previousDepth > 0) {
        // The outermost batch writes.
        m_batchPersistenceRequested = frame.previousRequest || m_batchPersistenceRequested;
        closeUndo();
        return;
    }
    // The scope is still open here: if the write throws, the steps are kept and abortBatch can
    // still run them with this frame.
    if (m_batchPersistenceRequested)
        persistImmediately();
    m_batchPersistenceRequested = frame.previousRequest;
    closeUndo();
}

void FileAmbrelRepository::abortBatch(BatchFrame& frame) noexcept {
    m_batchDepth = frame.previousDepth;
    m_batchPersistenceRequested = frame.previousRequest;
    // Steps have to run before the scope closes, since closing the outermost one drops them
    // without running them.
    undoTo(frame.undoMark);
    closeUndo();
}

// MARK: Logged record changes

bool FileAmbrelRepository::applyTaskMutation(const AmbrelTask& task, const PendingOperation& operation) {
    // The same operation delivered twice changes nothing the second time: the task is not touched
    // and the caller gets false.
    if (operationLogged(operation.operationID))
        return false;
    persistOrRestore([&] {
        upsertTaskInMemory(task);
        appendTo(&Snapshot::operations, Snapshot::operationsSlot, operation);
    });
    return true;
}

bool FileAmbrelRepository::softDeleteTask(const QUuid& id, const QDateTime& at,
                                          const PendingOperation& operation) {
    if (operationLogged(operation.operationID))
        return false;
    const qsizetype index = placeOf(&Snapshot::tasks, id);
    if (index < 0)
        return false;
    persistOrRestore([&] {
        // A copy is edited, so a version that cannot be raised throws before the stored task
        // changes. With version 4 the stored record becomes version 5, with both dates set to the
        // same moment.
        AmbrelTask task = m_state.snapshot.tasks.at(index);
        task.deletedAt = at;
        task.updatedAt = at;
        task.version = raisedVersion(task.version);
        replaceAt(&Snapshot::tasks, Snapshot::tasksSlot, index, task);
        appendTo(&Snapshot::operations, Snapshot::operationsSlot, operation);
    });
    return true;
}

// Leaves no entry in the operation log, unlike the overload above. An unknown identifier is
// ignored without a write.
void FileAmbrelRepository::softDeleteTask(const QUuid& id, const QDateTime& at) {
    const qsizetype index = placeOf(&Snapshot::tasks, id);
    if (index < 0)
        return;
    AmbrelTask task = m_state.snapshot.tasks.at(index);
    task.deletedAt = at;
    task.updatedAt = at;
    task.version = raisedVersion(task.version);
    replaceAt(&Snapshot::tasks, Snapshot::tasksSlot, index, task);
    persist();
}

bool FileAmbrelRepository::applyProjectMutation(const AmbrelProject& project,
                                                const PendingOperation& operation) {
    // An operation that resolves to another kind of entity is refused before the log or the
    // project is looked at.
    if (operation.resolvedEntityType() != OperationEntityType::project)
        return false;
    if (operationLogged(operation.operationID))
        return false;
    persistOrRestore([&] {
        upsertProjectInMemory(project);
        appendTo(&Snapshot::operations, Snapshot::operationsSlot, operation);
    });
    return true;
}

bool FileAmbrelRepository::softDeleteProject(const QUuid& id, const QDateTime& at,
                                             const PendingOperation& operation) {
    if (operation.resolvedEntityType() != OperationEntityType::project)
        return false;
    if (operationLogged(operation.operationID))
        return false;
    // Projects have no place index, so this is a pass over the list; the first match counts.
    const qsizetype index = indexOfId(m_state.snapshot.projects, id);
    if (index < 0)
        return false;
    persistOrRestore([&] {
        AmbrelProject project = m_state.snapshot.projects.at(index);
        project.deletedAt = at;
        project.updatedAt = at;
        project.version = raisedVersion(project.version);
        replaceAt(&Snapshot::projects, Snapshot::projectsSlot, index, project);
        appendTo(&Snapshot::operations, Snapshot::operationsSlot, operation);
    });
    return true;
}

// MARK: Operation log

// Looked up in an index, not by a pass over the log: a burst of logged
// changes looks each one up, and the log holds thousands.
qsizetype FileAmbrelRepository::operationIndex(const QUuid& operationID) const {
    const QList<PendingOperation>& log = m_state.snapshot.operations;
    // The index is a cache brought up to date inside this const method. It covers the first
    // `indexed` entries of the log, and `last` is the identifier of the final one covered.
    OperationPlaces& index = m_operationPlaces;
    // Detects a log cut back by an undo, even if it has grown again since: with 5 entries indexed,
    // a log of 4 fails the first test, and a different fifth entry fails the second.
    const auto valid = [&] {
        return index.indexed <= log.size() &&
               (index.indexed == 0 || log.at(index.indexed - 1).operationID == index.last);
    };
    // The second pass starts from an empty index and runs only when the first found a place that
    // no longer holds the identifier. An identifier missing from the index is answered at once.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0 || !valid())
            index = {};
        if (index.indexed < log.size()) {
            if (index.indexed == 0)
                index.places.reserve(log.size());
            // The first place of an identifier, as a pass over the log finds it.
            for (; index.indexed < log.size(); ++index.indexed)
                if (const QUuid& id = log.at(index.indexed).operationID; !index.places.contains(id))
                    index.places.insert(id, index.indexed);
            index.last = log.at(index.indexed - 1).operationID;
        }
        const auto found = index.places.constFind(operationID);
        if (found == index.places.cend())
            return -1;
        // A place that no longer holds it: an operation replaced in place.
        if (*found < log.size() && log.at(*found).operationID == operationID)
            return *found;
    }
    return -1;
}

bool FileAmbrelRepository::operationLogged(const QUuid& operationID) const {
    return operationIndex(operationID) >= 0;
}

// Looks only at entries from place `from` on: 0 asks about the whole log, and an operation's place
// plus one asks about what was logged after it.
bool FileAmbrelRepository::hasUnresolvedOperation(OperationEntityType type, const QUuid& entityID,
                                                  qsizetype from) const {
    const QList<PendingOperation>& log = m_state.snapshot.operations;
    for (qsizetype i = from; i < log.size(); ++i) {
        const PendingOperation& op = log.at(i);
        if (op.entityID == entityID && op.resolvedEntityType() == type && !isResolved(op.state))
            return true;
    }
    return false;
}

// Goes through replaceAt so that the encoded bytes and the undo step follow the state. It does not
// write; the caller does.
void FileAmbrelRepository::setOperationState(qsizetype index, OperationState state) {
    PendingOperation op = m_state.snapshot.operations.at(index);
    op.state = state;
    replaceAt(&Snapshot::operations, Snapshot::operationsSlot, index, op);
}

QList<PendingOperation> FileAmbrelRepository::fetchOperations() const {
    return m_state.snapshot.operations;
}

QList<PendingOperation>
FileAmbrelRepository::fetchPendingOperations(std::optional<OperationEntityType> entityType) const {
    QList<PendingOperation> out;
    // Without an entity type, pending operations of every kind match.
    for (const PendingOperation& op : m_state.snapshot.operations)
        if (op.state == OperationState::pending && (!entityType || op.resolvedEntityType() == *entityType))
            out.append(op);
    return out;
}

// Wider than the pending ones: whatever is neither applied nor duplicate is included, in log
// order.
QList<PendingOperation> FileAmbrelRepository::fetchOperationsNeedingResolution() const {
    QList<PendingOperation> out;
    for (const PendingOperation& op : m_state.snapshot.operations)
        if (!isResolved(op.state))
            out.append(op);
    return out;
}

bool FileAmbrelRepository::enqueue(const PendingOperation& operation) {
    if (operationLogged(operation.operationID))
        return false;
    appendTo(&Snapshot::operations, Snapshot::operationsSlot, operation);
    persist();
    return true;
}

// The operation keeps its place in the log, so the order of arrival stays. One that was never
// logged is ignored, not added.
void FileAmbrelRepository::replaceOperation(const PendingOperation& operation) {
    const qsizetype index = operationIndex(operation.operationID);
    if (index < 0)
        return;
    replaceAt(&Snapshot::operations, Snapshot::operationsSlot, index, operation);
    persist();
}

void FileAmbrelRepository::markOperation(const QUuid& operationID, OperationState state) {
    persistOrRestore([&] {
        OfflineOperationQueue queue(m_state.snapshot.operations);
        queue.mark(operationID, state);
        // The two lists are compared place by place, so mark must neither reorder nor remove
        // entries. Only entries whose state differs are encoded again.
        for (qsizetype i = 0; i < queue.operations.size(); ++i)
            if (queue.operations.at(i).state != m_state.snapshot.operations.at(i).state)
                setOperationState(i, queue.operations.at(i).state);
    });
}
