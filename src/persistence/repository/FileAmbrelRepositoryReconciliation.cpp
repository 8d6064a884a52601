/*
 * Decides, for each capture, task or project received from elsewhere, whether it replaces the
 * local record. Captures are merged field by field unless they were edited here, while tasks and
 * projects are taken whole or not at all, depending on unresolved operations in the log. The
 * accept methods also settle the operation that the remote copy answers, in the same step as the
 * record.
 */
#include "repository/FileAmbrelRepositoryPrivate.h"

// Records that come back from elsewhere, merged with what changed here.

using namespace RepositoryLookup;

AmbrelCapture FileAmbrelRepository::mergeRemoteCapture(const AmbrelCapture& capture,
                                                       const std::optional<QUuid>& stageID,
                                                       bool preserveLocalEditing) {
    AmbrelCapture result = capture;
    // Points into the snapshot, so it must not be read after upsert, which may move the captures.
    const AmbrelCapture* local = findById(m_state.snapshot.captures, capture.id);
    if (!local) {
        result.stageID = stageID;
        upsert(result);
        return result;
    }
    const bool editedHere = local->pendingCommitCandidates.has_value() || local->hasLocalCandidateEdits ||
                            local->status == CaptureStatus::needsClarification ||
                            local->routerMode == QStringLiteral("local_codex_pending");
    // The local capture is returned untouched and nothing is stored; the caller gets the version
    // that counts.
    if (editedHere || preserveLocalEditing)
        return *local;
    // A stage chosen locally stays; the argument only fills in when the local capture has none.
    result.stageID = local->stageID ? local->stageID : stageID;
    // The operation identifiers are taken from the local capture even where the remote copy
    // carries others.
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
    // Questions, answers and round belong together and are kept as a set. A remote copy without
    // questions would otherwise leave the local answers with nothing to refer to.
    if (capture.clarificationQuestions.isEmpty()) {
        result.clarificationQuestions = local->clarificationQuestions;
        result.clarificationAnswers = local->clarificationAnswers;
        result.clarificationRound = local->clarificationRound;
    }
    upsert(result);
    return result;
}

// Searches the whole log: one unresolved operation on the task is enough to refuse the remote
// copy.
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

// An operation missing from the log means nothing is stored, not even the task.
void FileAmbrelRepository::acceptRemoteTask(const AmbrelTask& task, const QUuid& operationID) {
    const qsizetype index = operationIndex(operationID);
    if (index < 0)
        return;
    persistOrRestore([&] {
        // A later local change of the task wins over the remote copy.
        if (!hasUnresolvedOperation(OperationEntityType::task, task.id, index + 1))
            upsertTaskInMemory(task);
        // Applied even when the remote copy was passed over: this operation is done, and the later
        // one still stands for the local change.
        setOperationState(index, OperationState::applied);
    });
}

void FileAmbrelRepository::acceptRemoteProject(const AmbrelProject& project, const QUuid& operationID) {
    const qsizetype index = operationIndex(operationID);
    if (index < 0)
        return;
    persistOrRestore([&] {
        // The search starts after the operation itself, which is usually still unresolved and
        // would block its own result.
        if (!hasUnresolvedOperation(OperationEntityType::project, project.id, index + 1))
            upsertProjectInMemory(project);
        setOperationState(index, OperationState::applied);
    });
}
