// Confirming a reviewed capture: the reviewed list is normalised and saved as
// the confirmation draft, checked, and committed as projects, tasks and
// context records.
#include "capture/CaptureWorkflow.h"
#include "language/Localization.h"
#include "planning/CaptureProjectAssociationPolicy.h"
#include "repository/FileAmbrelRepository.h"
#include "services/LocalCaptureCommitter.h"
#include "stores/AmbrelStore.h"
#include "stores/ErrorDescription.h"
#include "support/Text.h"

namespace {

std::optional<AmbrelCapture> storedCapture(const FileAmbrelRepository& repository, const QUuid& id) {
    // Read as const: a loop over the shared list would copy it whole.
    const QList<AmbrelCapture> captures = repository.fetchCaptures();
    for (const AmbrelCapture& capture : captures)
        if (capture.id == id)
            return capture;
    return std::nullopt;
}

bool titleFits(const QString& title, qsizetype limit) {
    return !Text::isBlank(title) && Text::graphemeCount(title) <= limit;
}

bool passesTypeRules(const CaptureRouteCandidate& c) {
    switch (c.type) {
    case CaptureCandidateType::project:
        return titleFits(c.title, 120) && c.projectFields && !Text::isBlank(c.projectFields->outcome) &&
               Text::graphemeCount(c.projectFields->outcome) <= 1000;
    case CaptureCandidateType::task:
        return titleFits(c.title, 120) && c.taskFields;
    case CaptureCandidateType::note:
    case CaptureCandidateType::idea:
    case CaptureCandidateType::reference:
    case CaptureCandidateType::decision:
    case CaptureCandidateType::projectUpdate:
        return titleFits(c.title, 160);
    case CaptureCandidateType::waiting:
        return titleFits(c.title, 160) && c.waitingFields && !Text::isBlank(c.waitingFields->waitingFor) &&
               Text::graphemeCount(c.waitingFields->waitingFor) <= 240;
    case CaptureCandidateType::unknown:
        break;
    }
    return false;
}

} // namespace

CaptureRouteCandidate AmbrelStore::normalizedCaptureCandidate(const CaptureRouteCandidate& candidate) {
    CaptureRouteCandidate c = candidate;
    const CaptureCandidateType type = c.type;
    if (type != CaptureCandidateType::decision)
        c.reason.reset();
    if (type == CaptureCandidateType::project)
        c.projectID.reset();
    else
        c.projectFields.reset();
    if (type == CaptureCandidateType::task) {
        if (!c.taskFields)
            c.taskFields = CaptureTaskFields();
    } else {
        c.taskFields.reset();
    }
    if (type == CaptureCandidateType::waiting) {
        if (!c.waitingFields)
            c.waitingFields = CaptureWaitingFields(c.title, std::nullopt);
    } else {
        c.waitingFields.reset();
    }
    return c;
}

bool AmbrelStore::canConfirmCapture(const AmbrelCapture& capture,
                                    const std::optional<QList<CaptureRouteCandidate>>& candidates) const {
    const QList<CaptureRouteCandidate>& list = candidates ? *candidates : capture.routeCandidates;
    if (list.isEmpty())
        return !capture.drafts.isEmpty();
    if (list.size() > 20)
        return false;
    QSet<QUuid> projectCandidates;
    for (const CaptureRouteCandidate& c : list)
        if (c.type == CaptureCandidateType::project)
            projectCandidates.insert(c.id);
    if (projectCandidates.size() > 5)
        return false;

    // A project that is neither in the list nor live would be dropped by the
    // commit, leaving the item without one: the policy must see it that way.
    QList<CaptureRouteCandidate> asCommitted = list;
    for (CaptureRouteCandidate& c : asCommitted) {
        if (!c.projectID || projectCandidates.contains(*c.projectID))
            continue;
        const bool live = std::any_of(m_projects.cbegin(), m_projects.cend(), [&](const AmbrelProject& p) {
            return p.id == *c.projectID && !p.deletedAt;
        });
        if (!live)
            c.projectID.reset();
    }
    if (!CaptureProjectAssociationPolicy::canConfirm(capture.rawText, asCommitted))
        return false;
    return std::all_of(list.cbegin(), list.cend(),
                       [](const CaptureRouteCandidate& c) { return passesTypeRules(normalizedCaptureCandidate(c)); });
}

void AmbrelStore::confirm(const QUuid& captureID) {
    const ChangeBatch batch(*this);
    const auto found = std::find_if(m_captures.cbegin(), m_captures.cend(),
                                    [&](const AmbrelCapture& c) { return c.id == captureID; });
    if (found == m_captures.cend())
        return;
    if (!found->routeCandidates.isEmpty()) {
        commitCaptureLocally(*found);
        return;
    }
    // Only a capture still waiting for review is confirmed: a second click or
    // a stale list writes nothing.
    const std::optional<AmbrelCapture> stored = storedCapture(*m_repository, captureID);
    if (stored && stored->status == CaptureStatus::needsReview)
        confirmLocally(*stored);
}

void AmbrelStore::confirm(const QUuid& captureID, const QList<CaptureRouteCandidate>& candidates) {
    const ChangeBatch batch(*this);
    if (std::none_of(m_captures.cbegin(), m_captures.cend(), [&](const AmbrelCapture& c) { return c.id == captureID; }))
        return;
    if (candidates.isEmpty()) {
        confirm(captureID);
        return;
    }
    std::optional<AmbrelCapture> stored = storedCapture(*m_repository, captureID);
    if (!stored || stored->status != CaptureStatus::needsReview)
        return;

    AmbrelCapture capture = *stored;
    QList<CaptureRouteCandidate> normalized;
    normalized.reserve(candidates.size());
    for (const CaptureRouteCandidate& candidate : candidates)
        normalized.append(normalizedCaptureCandidate(candidate));
    if (normalized != capture.routeCandidates)
        capture.hasLocalCandidateEdits = true;
    capture.routeCandidates = normalized;
    capture.pendingCommitCandidates = normalized;
    capture.updatedAt = m_clock->now();
    // The committed capture carries the reviewed list itself, so a list that
    // commits needs no draft write of its own.
    const bool confirmable = canConfirmCapture(capture, normalized);
    if (confirmable) {
        try {
            writeCommittedCapture(capture, normalized);
            finishLocalCommit(captureID);
            return;
        } catch (...) {
            // Kept below as the confirmation draft.
        }
    }
    try {
        m_repository->performBatch([&] { m_repository->upsert(capture); });
    } catch (...) {
        setErrorMessage(L(QStringLiteral("保存确认稿失败：%@"), {ErrorDescription::current()}));
        return;
    }
    m_dirtyCaptureDraftIDs.remove(captureID);
    m_editingCaptureIDs.remove(captureID);
    setErrorMessage(confirmable ? L(QStringLiteral("确认失败，确认稿仍已保留。"))
                                : L(QStringLiteral("请先补全类型和必填内容。")));
    reload();
}

void AmbrelStore::commitCaptureLocally(const AmbrelCapture& given) {
    const AmbrelCapture capture = storedCapture(*m_repository, given.id).value_or(given);
    if (capture.status != CaptureStatus::needsReview)
        return;
    // The list that is checked is the list that is committed.
    const QList<CaptureRouteCandidate> list = capture.pendingCommitCandidates.value_or(capture.routeCandidates);
    if (!canConfirmCapture(capture, list)) {
        setErrorMessage(L(QStringLiteral("请先补全类型和必填内容。")));
        return;
    }
    try {
        writeCommittedCapture(capture, list);
    } catch (...) {
        setErrorMessage(L(QStringLiteral("确认失败，确认稿仍已保留。")));
        reload();
        return;
    }
    finishLocalCommit(capture.id);
}

void AmbrelStore::writeCommittedCapture(AmbrelCapture capture, const QList<CaptureRouteCandidate>& list) {
    const QDateTime now = m_clock->now();
    const LocalCaptureCommitter committer(*m_repository, m_ownerID, m_stage.id);
    // One write for the objects and the capture; on failure memory goes back
    // to the capture as it was stored.
    m_repository->performBatch([&] {
        capture.committedObjectRefs = committer.commit(capture, list, now);
        capture.pendingCommitCandidates.reset();
        capture.hasLocalCandidateEdits = false;
        capture.updatedAt = now;
        CaptureWorkflow workflow(capture);
        workflow.commit(now);
        m_repository->upsert(workflow.capture());
    });
}

void AmbrelStore::finishLocalCommit(const QUuid& captureID) {
    noteConfirmation(captureID);
    m_locallyCreatedCaptureIDs.remove(captureID);
    m_editingCaptureIDs.remove(captureID);
    m_dirtyCaptureDraftIDs.remove(captureID);
    showConfirmed();
    reload();
    QSet<QUuid> taskIDs;
    for (const AmbrelCapture& capture : std::as_const(m_captures))
        if (capture.id == captureID)
            for (const AmbrelObjectReference& reference : capture.committedObjectRefs)
                if (reference.type == AmbrelObjectType::task)
                    taskIDs.insert(reference.id);
    reconcileRemindersForStoredTasks(taskIDs);
}

void AmbrelStore::showConfirmed() {
    // Shown, and spoken, anew after another confirmation; once the file holds
    // it (a write that fails says so itself).
    whenSaved(this, [this] { setCaptureActivity([] { return L(QStringLiteral("已确认入库")); }, false, true); });
}

void AmbrelStore::confirmLocally(const AmbrelCapture& capture) {
    QList<QUuid> taskIDs;
    try {
        CaptureWorkflow workflow(capture);
        const QDateTime now = m_clock->now();
        const LocalCaptureCommitter committer(*m_repository, m_ownerID, capture.stageID.value_or(m_stage.id));
        // One batch: a failure leaves no tasks behind, so confirming again
        // cannot duplicate them under new identifiers.
        m_repository->performBatch([&] {
            taskIDs = committer.commitDrafts(capture, now);
            workflow.commit(now);
            m_repository->upsert(workflow.capture());
        });
    } catch (...) {
        setErrorMessage(L(QStringLiteral("确认失败：%@"), {ErrorDescription::current()}));
        return;
    }
    noteConfirmation(capture.id);
    // Confirmed drafts are as much a result as confirmed candidates.
    showConfirmed();
    reload();
    reconcileRemindersForStoredTasks(QSet<QUuid>(taskIDs.cbegin(), taskIDs.cend()));
}

// A kill before the write lands would put the capture back to review with
// nothing said: the note lets the next start say it.
void AmbrelStore::noteConfirmation(const QUuid& captureID) {
    if (!m_interruptedWorkNote || m_runsInMemory || !savePending())
        return;
    const std::optional<AmbrelCapture> stored = storedCapture(*m_repository, captureID);
    m_interruptedWorkNote->add({QStringLiteral("confirmation"), captureID, stored ? stored->rawText : QString(), {}});
    whenSaved(this, [this, captureID] {
        if (m_interruptedWorkNote)
            m_interruptedWorkNote->forget(captureID);
    });
}
