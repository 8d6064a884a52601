#include "repository/FileAmbrelRepository.h"
#include "oplog/OfflineOperationQueue.h"
#include "repository/AtomicDataFileWriter.h"
#include "repository/DataFileError.h"
#include "repository/PersistenceError.h"
#include "repository/PrivateFolder.h"
#include "support/Json.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

using Snapshot = PersistenceSnapshot;

template <typename T> qsizetype indexOfId(const QList<T>& list, const QUuid& id) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).id == id)
            return i;
    return -1;
}

template <typename T> const T* findById(const QList<T>& list, const QUuid& id) {
    const qsizetype i = indexOfId(list, id);
    return i < 0 ? nullptr : &list.at(i);
}

template <typename T> QList<T> live(const QList<T>& list, bool includeDeleted) {
    if (includeDeleted)
        return list;
    QList<T> out;
    for (const T& record : list)
        if (!record.deletedAt)
            out.append(record);
    return out;
}

[[noreturn]] void fail(PersistenceError::Code code, AmbrelObjectType type, const QUuid& id) {
    throw PersistenceError::related(code, AmbrelObjectReference(type, id));
}

bool isResolved(OperationState state) {
    return state == OperationState::applied || state == OperationState::duplicate;
}

QByteArray readDataFile(const QString& path) {
    const QFileInfo info(path);
    // Only a regular file: a folder or a pipe in its place is not our data.
    if (!info.isFile())
        throw DataFileError(DataFileError::read, path,
                            info.isDir() ? QStringLiteral("Is a directory")
                                         : QStringLiteral("Not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataFileError(DataFileError::read, path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DataFileError(DataFileError::read, path, file.errorString());
    return bytes;
}

} // namespace

FileAmbrelRepository::FileAmbrelRepository(std::optional<QString> fileURL,
                                           std::shared_ptr<DataFileWriter> writer)
    : m_fileURL(std::move(fileURL)),
      m_writer(writer ? std::move(writer) : std::make_shared<AtomicDataFileWriter>()) {
    m_state.snapshot.schemaVersion = currentSchemaVersion;
    std::fill(std::begin(m_state.encodedValid), std::end(m_state.encodedValid), true);
    if (!m_fileURL || !QFileInfo::exists(*m_fileURL))
        return;

    PersistenceSnapshot snapshot = PersistenceSnapshot::fromJson(Json::parseObject(readDataFile(*m_fileURL)));
    if (snapshot.schemaVersion < 1 || snapshot.schemaVersion > currentSchemaVersion)
        throw PersistenceError::schemaVersion(snapshot.schemaVersion);
    // The arrays are encoded on the first write: opening only decodes.
    m_state.snapshot = std::move(snapshot);
    std::fill(std::begin(m_state.encodedValid), std::end(m_state.encodedValid), false);
    if (m_state.snapshot.schemaVersion < currentSchemaVersion) {
        m_state.snapshot.schemaVersion = currentSchemaVersion;
        persist();
    }
}

// MARK: Writing and batches

void FileAmbrelRepository::persist() {
    if (m_batchDepth != 0) {
        m_batchPersistenceRequested = true;
        return;
    }
    persistImmediately();
}

void FileAmbrelRepository::persistImmediately() {
    if (!m_fileURL)
        return;
    PrivateFolder::ensure(QFileInfo(*m_fileURL).absolutePath());
    for (int i = 0; i < PersistenceSnapshot::slotCount; ++i)
        if (!m_state.encodedValid[i]) {
            m_state.encoded[i] = m_state.snapshot.encodedArray(Slot(i));
            m_state.encodedValid[i] = true;
        }
    m_writer->write(*m_fileURL,
                    PersistenceSnapshot::document(m_state.snapshot.schemaVersion, m_state.encoded));
}

FileAmbrelRepository::BatchFrame FileAmbrelRepository::beginBatch() {
    BatchFrame frame{m_state, m_batchDepth, m_batchPersistenceRequested};
    if (m_batchDepth == 0)
        m_batchPersistenceRequested = false;
    ++m_batchDepth;
    return frame;
}

void FileAmbrelRepository::finishBatch(const BatchFrame& frame) {
    m_batchDepth = frame.previousDepth;
    if (frame.previousDepth > 0) {
        // The outermost batch writes.
        m_batchPersistenceRequested = frame.previousRequest || m_batchPersistenceRequested;
        return;
    }
    if (m_batchPersistenceRequested)
        persistImmediately();
    m_batchPersistenceRequested = frame.previousRequest;
}

void FileAmbrelRepository::abortBatch(BatchFrame& frame) noexcept {
    m_batchDepth = frame.previousDepth;
    m_batchPersistenceRequested = frame.previousRequest;
    m_state = std::move(frame.saved);
}

// Each record is encoded before it enters memory: one that JSON cannot hold
// would otherwise make every later write fail.
template <typename T>
void FileAmbrelRepository::replaceOrAppend(QList<T> PersistenceSnapshot::*member, Slot slot, const T& value) {
    const qsizetype index = indexOfId(m_state.snapshot.*member, value.id);
    if (index >= 0)
        replaceAt(member, slot, index, value);
    else
        appendTo(member, slot, value);
}

template <typename T>
void FileAmbrelRepository::replaceAt(QList<T> PersistenceSnapshot::*member, Slot slot, qsizetype index,
                                     const T& value) {
    const QJsonObject json = value.toJson();
    (m_state.snapshot.*member)[index] = value;
    if (m_state.encodedValid[slot])
        m_state.encoded[slot].replace(index, json);
}

template <typename T>
void FileAmbrelRepository::appendTo(QList<T> PersistenceSnapshot::*member, Slot slot, const T& value) {
    const QJsonObject json = value.toJson();
    (m_state.snapshot.*member).append(value);
    if (m_state.encodedValid[slot])
        m_state.encoded[slot].append(json);
}

// MARK: Stages, tasks, captures

void FileAmbrelRepository::upsert(const AmbrelStage& stage) {
    stage.validate();
    replaceOrAppend(&Snapshot::stages, Snapshot::stagesSlot, stage);
    persist();
}

QList<AmbrelStage> FileAmbrelRepository::fetchStages() const {
    return m_state.snapshot.stages;
}

void FileAmbrelRepository::upsert(const AmbrelTask& task) {
    upsertTaskInMemory(task);
    persist();
}

void FileAmbrelRepository::upsertTaskInMemory(const AmbrelTask& task) {
    using E = PersistenceError;
    task.validate();
    const Snapshot& s = m_state.snapshot;
    if (task.goalID) {
        const AmbrelGoal* goal = findById(s.goals, *task.goalID);
        if (!goal)
            fail(E::relatedObjectNotFound, AmbrelObjectType::goal, *task.goalID);
        if (goal->ownerID != task.ownerID)
            fail(E::relatedObjectOwnerMismatch, AmbrelObjectType::goal, *task.goalID);
        if (goal->cycleID != task.stageID)
            fail(E::relatedObjectCycleMismatch, AmbrelObjectType::goal, *task.goalID);
    }
    if (task.projectID) {
        const AmbrelProject* project = findById(s.projects, *task.projectID);
        if (!project)
            fail(E::relatedObjectNotFound, AmbrelObjectType::project, *task.projectID);
        if (project->ownerID != task.ownerID)
            fail(E::relatedObjectOwnerMismatch, AmbrelObjectType::project, *task.projectID);
        if (project->cycleID != task.stageID)
            fail(E::relatedObjectCycleMismatch, AmbrelObjectType::project, *task.projectID);
    }
    if (task.waitingRecordID) {
        const AmbrelContextRecord* record = findById(s.contextRecords, *task.waitingRecordID);
        if (!record)
            fail(E::relatedObjectNotFound, AmbrelObjectType::contextRecord, *task.waitingRecordID);
        if (record->ownerID != task.ownerID)
            fail(E::relatedObjectOwnerMismatch, AmbrelObjectType::contextRecord, *task.waitingRecordID);
        if (record->type != ContextRecordType::waiting)
            throw E(E::nextActionProjectMismatch);
    }
    replaceOrAppend(&Snapshot::tasks, Snapshot::tasksSlot, task);
}

bool FileAmbrelRepository::applyTaskMutation(const AmbrelTask& task, const PendingOperation& operation) {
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
    const qsizetype index = indexOfId(m_state.snapshot.tasks, id);
    if (index < 0)
        return false;
    persistOrRestore([&] {
        AmbrelTask task = m_state.snapshot.tasks.at(index);
        task.deletedAt = at;
        task.updatedAt = at;
        task.version += 1;
        replaceAt(&Snapshot::tasks, Snapshot::tasksSlot, index, task);
        appendTo(&Snapshot::operations, Snapshot::operationsSlot, operation);
    });
    return true;
}

void FileAmbrelRepository::softDeleteTask(const QUuid& id, const QDateTime& at) {
    const qsizetype index = indexOfId(m_state.snapshot.tasks, id);
    if (index < 0)
        return;
    AmbrelTask task = m_state.snapshot.tasks.at(index);
    task.deletedAt = at;
    task.updatedAt = at;
    task.version += 1;
    replaceAt(&Snapshot::tasks, Snapshot::tasksSlot, index, task);
    persist();
}

QList<AmbrelTask> FileAmbrelRepository::fetchTasks(bool includeDeleted) const {
    return live(m_state.snapshot.tasks, includeDeleted);
}

void FileAmbrelRepository::upsert(const AmbrelCapture& capture) {
    replaceOrAppend(&Snapshot::captures, Snapshot::capturesSlot, capture);
    persist();
}

QList<AmbrelCapture> FileAmbrelRepository::fetchCaptures() const {
    QList<AmbrelCapture> out = m_state.snapshot.captures;
    std::stable_sort(out.begin(), out.end(), [](const AmbrelCapture& a, const AmbrelCapture& b) {
        return a.createdAt > b.createdAt;
    });
    return out;
}

void FileAmbrelRepository::deleteCapture(const QUuid& id) {
    QList<AmbrelCapture>& captures = m_state.snapshot.captures;
    QJsonArray& encoded = m_state.encoded[Snapshot::capturesSlot];
    const bool valid = m_state.encodedValid[Snapshot::capturesSlot];
    for (qsizetype i = captures.size() - 1; i >= 0; --i)
        if (captures.at(i).id == id) {
            captures.removeAt(i);
            if (valid)
                encoded.removeAt(i);
        }
    persist();
}

AmbrelCapture FileAmbrelRepository::mergeRemoteCapture(const AmbrelCapture& capture,
                                                       const std::optional<QUuid>& stageID,
                                                       bool preserveLocalEditing) {
    AmbrelCapture result = capture;
    const AmbrelCapture* local = findById(m_state.snapshot.captures, capture.id);
    if (!local) {
        result.stageID = stageID;
        upsert(result);
        return result;
    }
    const bool editedHere = local->pendingCommitCandidates.has_value() || local->hasLocalCandidateEdits ||
                            local->status == CaptureStatus::needsClarification ||
                            local->routerMode == QStringLiteral("local_codex_pending");
    if (editedHere || preserveLocalEditing)
        return *local;
    result.stageID = local->stageID ? local->stageID : stageID;
    result.remoteCreateOperationID = local->remoteCreateOperationID;
    result.remoteRouteOperationID = local->remoteRouteOperationID;
    result.remoteCommitOperationID = local->remoteCommitOperationID;
    result.remoteClientRouteOperationID = local->remoteClientRouteOperationID;
    result.remoteCommitPlanOperationID = local->remoteCommitPlanOperationID;
    result.pendingCommitCandidates.reset();
    result.hasLocalCandidateEdits = false;
    if (!result.routerMode)
        result.routerMode = local->routerMode;
    if (!result.modelStatus)
        result.modelStatus = local->modelStatus;
    if (capture.clarificationQuestions.isEmpty()) {
        result.clarificationQuestions = local->clarificationQuestions;
        result.clarificationAnswers = local->clarificationAnswers;
        result.clarificationRound = local->clarificationRound;
    }
    upsert(result);
    return result;
}

// MARK: Goals and projects

void FileAmbrelRepository::upsert(const AmbrelGoal& goal) {
    goal.validate();
    const Snapshot& s = m_state.snapshot;
    if (!findById(s.stages, goal.cycleID))
        fail(PersistenceError::relatedObjectNotFound, AmbrelObjectType::cycle, goal.cycleID);
    if (goal.status == GoalStatus::active && !goal.deletedAt) {
        const auto others = std::count_if(s.goals.cbegin(), s.goals.cend(), [&](const AmbrelGoal& g) {
            return g.id != goal.id && g.ownerID == goal.ownerID && g.cycleID == goal.cycleID &&
                   g.status == GoalStatus::active && !g.deletedAt;
        });
        if (others >= 5)
            throw PersistenceError(PersistenceError::activeGoalLimitExceeded);
    }
    replaceOrAppend(&Snapshot::goals, Snapshot::goalsSlot, goal);
    persist();
}

void FileAmbrelRepository::upsertProjectInMemory(const AmbrelProject& project) {
    using E = PersistenceError;
    project.validate();
    const Snapshot& s = m_state.snapshot;
    if (!findById(s.stages, project.cycleID))
        fail(E::relatedObjectNotFound, AmbrelObjectType::cycle, project.cycleID);
    if (project.goalID) {
        const AmbrelGoal* goal = findById(s.goals, *project.goalID);
        if (!goal)
            fail(E::relatedObjectNotFound, AmbrelObjectType::goal, *project.goalID);
        if (goal->ownerID != project.ownerID)
            fail(E::relatedObjectOwnerMismatch, AmbrelObjectType::goal, *project.goalID);
        if (goal->cycleID != project.cycleID)
            fail(E::relatedObjectCycleMismatch, AmbrelObjectType::goal, *project.goalID);
    }
    if (project.nextActionTaskID) {
        const AmbrelTask* task = findById(s.tasks, *project.nextActionTaskID);
        if (!task)
            fail(E::relatedObjectNotFound, AmbrelObjectType::task, *project.nextActionTaskID);
        if (task->ownerID != project.ownerID)
            fail(E::relatedObjectOwnerMismatch, AmbrelObjectType::task, *project.nextActionTaskID);
        if (task->projectID != project.id)
            throw E(E::nextActionProjectMismatch);
    }
    replaceOrAppend(&Snapshot::projects, Snapshot::projectsSlot, project);
}

void FileAmbrelRepository::upsert(const AmbrelProject& project) {
    upsertProjectInMemory(project);
    persist();
}

bool FileAmbrelRepository::applyProjectMutation(const AmbrelProject& project,
                                                const PendingOperation& operation) {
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
    const qsizetype index = indexOfId(m_state.snapshot.projects, id);
    if (index < 0)
        return false;
    persistOrRestore([&] {
        AmbrelProject project = m_state.snapshot.projects.at(index);
        project.deletedAt = at;
        project.updatedAt = at;
        project.version += 1;
        replaceAt(&Snapshot::projects, Snapshot::projectsSlot, index, project);
        appendTo(&Snapshot::operations, Snapshot::operationsSlot, operation);
    });
    return true;
}

QList<AmbrelGoal> FileAmbrelRepository::fetchGoals(bool includeDeleted) const {
    return live(m_state.snapshot.goals, includeDeleted);
}

QList<AmbrelProject> FileAmbrelRepository::fetchProjects(bool includeDeleted) const {
    return live(m_state.snapshot.projects, includeDeleted);
}

// MARK: Context records, focus sessions, reviews, relations

bool FileAmbrelRepository::contains(const AmbrelObjectReference& reference, const QUuid& ownerID) const {
    const Snapshot& s = m_state.snapshot;
    const auto owned = [&](const auto& list) {
        return std::any_of(list.cbegin(), list.cend(), [&](const auto& record) {
            return record.id == reference.id && record.ownerID == ownerID;
        });
    };
    switch (reference.type) {
    case AmbrelObjectType::cycle:
        return findById(s.stages, reference.id) != nullptr;
    case AmbrelObjectType::goal:
        return owned(s.goals);
    case AmbrelObjectType::project:
        return owned(s.projects);
    case AmbrelObjectType::task:
        return owned(s.tasks);
    case AmbrelObjectType::contextRecord:
        return owned(s.contextRecords);
    case AmbrelObjectType::focusSession:
        return owned(s.focusSessions);
    case AmbrelObjectType::review:
        return owned(s.reviews);
    case AmbrelObjectType::capture:
        return findById(s.captures, reference.id) != nullptr;
    }
    return false;
}

void FileAmbrelRepository::validateOwnedReference(AmbrelObjectType type, const std::optional<QUuid>& id,
                                                  const QUuid& ownerID) const {
    if (!id)
        return;
    const AmbrelObjectReference reference(type, *id);
    if (!contains(reference, ownerID))
        throw PersistenceError::related(PersistenceError::relatedObjectNotFound, reference);
}

void FileAmbrelRepository::upsert(const AmbrelContextRecord& record) {
    record.validate();
    validateOwnedReference(AmbrelObjectType::goal, record.goalID, record.ownerID);
    validateOwnedReference(AmbrelObjectType::project, record.projectID, record.ownerID);
    if (record.captureID && !findById(m_state.snapshot.captures, *record.captureID))
        fail(PersistenceError::relatedObjectNotFound, AmbrelObjectType::capture, *record.captureID);
    replaceOrAppend(&Snapshot::contextRecords, Snapshot::contextRecordsSlot, record);
    persist();
}

void FileAmbrelRepository::upsert(const AmbrelFocusSession& session) {
    session.validate();
    validateOwnedReference(AmbrelObjectType::goal, session.goalID, session.ownerID);
    validateOwnedReference(AmbrelObjectType::project, session.projectID, session.ownerID);
    validateOwnedReference(AmbrelObjectType::task, session.taskID, session.ownerID);
    validateOwnedReference(AmbrelObjectType::contextRecord, session.summaryRecordID, session.ownerID);
    if (session.status == FocusSessionStatus::active) {
        const QList<AmbrelFocusSession>& sessions = m_state.snapshot.focusSessions;
        const bool another =
            std::any_of(sessions.cbegin(), sessions.cend(), [&](const AmbrelFocusSession& s) {
                return s.id != session.id && s.ownerID == session.ownerID &&
                       s.status == FocusSessionStatus::active;
            });
        if (another)
            throw PersistenceError(PersistenceError::activeFocusAlreadyExists);
    }
    replaceOrAppend(&Snapshot::focusSessions, Snapshot::focusSessionsSlot, session);
    persist();
}

void FileAmbrelRepository::upsert(const AmbrelReview& review) {
    review.validate();
    if (review.cycleID && !findById(m_state.snapshot.stages, *review.cycleID))
        fail(PersistenceError::relatedObjectNotFound, AmbrelObjectType::cycle, *review.cycleID);
    replaceOrAppend(&Snapshot::reviews, Snapshot::reviewsSlot, review);
    persist();
}

void FileAmbrelRepository::upsert(const AmbrelRelation& relation) {
    relation.validate();
    for (const AmbrelObjectReference& end : {relation.source, relation.target})
        if (!contains(end, relation.ownerID))
            throw PersistenceError::related(PersistenceError::relatedObjectNotFound, end);
    replaceOrAppend(&Snapshot::relations, Snapshot::relationsSlot, relation);
    persist();
}

QList<AmbrelContextRecord> FileAmbrelRepository::fetchContextRecords(bool includeDeleted) const {
    return live(m_state.snapshot.contextRecords, includeDeleted);
}

QList<AmbrelFocusSession> FileAmbrelRepository::fetchFocusSessions() const {
    return m_state.snapshot.focusSessions;
}

QList<AmbrelReview> FileAmbrelRepository::fetchReviews() const {
    return m_state.snapshot.reviews;
}

QList<AmbrelRelation> FileAmbrelRepository::fetchRelations() const {
    return m_state.snapshot.relations;
}

// MARK: Agent records

QList<AgentProgressRecord> FileAmbrelRepository::fetchAgentProgressRecords() const {
    return m_state.snapshot.agentProgressRecords;
}

void FileAmbrelRepository::append(const AgentProgressRecord& record) {
    appendTo(&Snapshot::agentProgressRecords, Snapshot::agentProgressRecordsSlot, record);
    persist();
}

bool FileAmbrelRepository::containsAgentProgressReportKey(const QString& reportKey) const {
    const QList<AgentProgressRecord>& records = m_state.snapshot.agentProgressRecords;
    return std::any_of(records.cbegin(), records.cend(),
                       [&](const AgentProgressRecord& r) { return r.reportKey == reportKey; });
}

QList<AgentTaskLink> FileAmbrelRepository::fetchAgentTaskLinks() const {
    return m_state.snapshot.agentTaskLinks;
}

void FileAmbrelRepository::upsertAgentTaskLink(const AgentTaskLink& link) {
    replaceOrAppend(&Snapshot::agentTaskLinks, Snapshot::agentTaskLinksSlot, link);
    persist();
}

bool FileAmbrelRepository::containsAgentTaskLink(const QString& agent, const QString& externalID) const {
    const QList<AgentTaskLink>& links = m_state.snapshot.agentTaskLinks;
    return std::any_of(links.cbegin(), links.cend(), [&](const AgentTaskLink& l) {
        return l.agent == agent && l.externalID == externalID;
    });
}

// MARK: Operation log

qsizetype FileAmbrelRepository::operationIndex(const QUuid& operationID) const {
    const QList<PendingOperation>& log = m_state.snapshot.operations;
    for (qsizetype i = 0; i < log.size(); ++i)
        if (log.at(i).operationID == operationID)
            return i;
    return -1;
}

bool FileAmbrelRepository::operationLogged(const QUuid& operationID) const {
    return operationIndex(operationID) >= 0;
}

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
    for (const PendingOperation& op : m_state.snapshot.operations)
        if (op.state == OperationState::pending && (!entityType || op.resolvedEntityType() == *entityType))
            out.append(op);
    return out;
}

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
        for (qsizetype i = 0; i < queue.operations.size(); ++i)
            if (queue.operations.at(i).state != m_state.snapshot.operations.at(i).state)
                setOperationState(i, queue.operations.at(i).state);
    });
}

bool FileAmbrelRepository::upsertRemoteTaskUnlessLocallyModified(const AmbrelTask& task) {
    if (hasUnresolvedOperation(OperationEntityType::task, task.id, 0))
        return false;
    upsert(task);
    return true;
}

bool FileAmbrelRepository::upsertRemoteProjectUnlessLocallyModified(const AmbrelProject& project) {
    if (hasUnresolvedOperation(OperationEntityType::project, project.id, 0))
        return false;
    upsert(project);
    return true;
}

void FileAmbrelRepository::acceptRemoteTask(const AmbrelTask& task, const QUuid& operationID) {
    const qsizetype index = operationIndex(operationID);
    if (index < 0)
        return;
    persistOrRestore([&] {
        // A later local change of the task wins over the remote copy.
        if (!hasUnresolvedOperation(OperationEntityType::task, task.id, index + 1))
            upsertTaskInMemory(task);
        setOperationState(index, OperationState::applied);
    });
}

void FileAmbrelRepository::acceptRemoteProject(const AmbrelProject& project, const QUuid& operationID) {
    const qsizetype index = operationIndex(operationID);
    if (index < 0)
        return;
    persistOrRestore([&] {
        if (!hasUnresolvedOperation(OperationEntityType::project, project.id, index + 1))
            upsertProjectInMemory(project);
        setOperationState(index, OperationState::applied);
    });
}
