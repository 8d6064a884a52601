/*
 * Checks records against the in-memory snapshot, stores them there and hands them back. An upsert
 * looks up the records it refers to first and throws on a mismatch, so the snapshot is not touched
 * until its checks have passed; then it replaces or appends the record and persists. Because
 * references are looked up among stored records, the record referred to has to be stored before
 * the one that refers to it. Writes to tasks and captures are also logged by list place under a
 * rising revision number, so that a reader can catch up on the places written since its last look
 * instead of reading the whole list. A change that shifts places drops the log, which sends
 * readers back to the full list.
 */
#include "repository/FileAmbrelRepositoryPrivate.h"
#include "support/FrontRoom.h"

#include <algorithm>
#include <atomic>
#include <numeric>

// Records that are stored after checking them against the ones they refer to.

using namespace RepositoryLookup;

// MARK: Stages, tasks, captures

void FileAmbrelRepository::upsert(const AmbrelStage& stage) {
    stage.validate();
    replaceOrAppend(&Snapshot::stages, Snapshot::stagesSlot, stage);
    persist();
}

QList<AmbrelStage> FileAmbrelRepository::fetchStages() const {
    // QList is implicitly shared: this copies no records, and a later write to the snapshot
    // detaches it, leaving the caller's list as it was.
    return m_state.snapshot.stages;
}

void FileAmbrelRepository::upsert(const AmbrelTask& task) {
    upsertTaskInMemory(task);
    persist();
}

// Checks and stores without persisting, so the caller has to persist afterwards. A goal or project
// named by the task must have the task's owner and lie in the task's stage, which those records
// hold as cycleID.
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
        // A context record is not compared by stage as the goal and project are; what counts
        // besides the owner is that it is of the waiting type.
        if (record->type != ContextRecordType::waiting)
            throw E(E::nextActionProjectMismatch);
    }
    replaceOrAppend(&Snapshot::tasks, Snapshot::tasksSlot, task);
}

QList<AmbrelTask> FileAmbrelRepository::fetchTasks(bool includeDeleted) const {
    return live(m_state.snapshot.tasks, includeDeleted);
}

namespace {

// Enough for any batch a reader follows place by place; beyond it reading
// the list whole costs no more.
constexpr std::size_t maxNotedTaskPlaces = 4096;

} // namespace

// Gives the places in the order written, a place written twice appearing twice. No value means the
// log does not reach that revision and the list must be read whole; an empty vector means nothing
// was written since.
std::optional<std::vector<qsizetype>> FileAmbrelRepository::taskPlacesWrittenSince(quint64 revision) const {
    if (revision < m_taskLogBase || revision > taskRevision())
        return std::nullopt;
    // The difference is the number of log entries the reader has already seen. With a base of 100
    // and five entries, revision 103 skips three and returns the last two.
    return std::vector<qsizetype>(m_taskLog.cbegin() + std::ptrdiff_t(revision - m_taskLogBase), m_taskLog.cend());
}

// Starting numbers lie 2^40 apart: 0, then 1099511627776, and so on. A revision taken from a log
// with another start thus falls outside the range check in taskPlacesWrittenSince instead of
// passing for one of this log's.
quint64 FileAmbrelRepository::firstTaskRevision() {
    static std::atomic<quint64> next{0};
    return next.fetch_add(quint64(1) << 40);
}

void FileAmbrelRepository::noteWritten(Slot slot, qsizetype index) {
    // An agent record taken back from an indexed place (a rollback).
    if (slot == Snapshot::agentProgressRecordsSlot && index < m_agentKeysIndexed)
        forgetAgentKeys();
    // Unlike the task log, this one is dropped whole once it holds 4096 entries. The write that
    // finds it full needs no entry, since forgetting already puts earlier revisions out of reach.
    if (slot == Snapshot::capturesSlot) {
        const QList<AmbrelCapture>& captures = m_state.snapshot.captures;
        // A place past the end is an append taken back: a removal.
        if (index >= captures.size() || m_captureLog.size() >= maxNotedTaskPlaces)
            forgetWrittenCaptures();
        else
            m_captureLog.push_back(index);
        return;
    }
    if (slot != Snapshot::tasksSlot)
        return;
    // The older half goes, not the whole log: a reader that followed the
    // list within the last maxNotedTaskPlaces writes still follows it place
    // by place (and so does the place index), however many came before.
    if (m_taskLog.size() >= 2 * maxNotedTaskPlaces) {
        m_taskLog.erase(m_taskLog.begin(), m_taskLog.begin() + std::ptrdiff_t(maxNotedTaskPlaces));
        // The base rises by as many entries as were erased, so the revisions of the rest stay the
        // same: entry 5000 becomes entry 904, and 4096 + 904 is still 5000 past the old base.
        m_taskLogBase += maxNotedTaskPlaces;
    }
    m_taskLog.push_back(index);
}

// Needed when places no longer mean what they did, as after a merge replaces the lists. With a
// base of 100 and five entries the latest revision is 105; the base becomes 106, so even a reader
// that was up to date is told to read afresh.
void FileAmbrelRepository::forgetWrittenTaskPlaces() {
    // One past every revision handed out, so that no reader's revision is
    // still within reach.
    m_taskLogBase += m_taskLog.size() + 1;
    m_taskLog.clear();
}

void FileAmbrelRepository::upsert(const AmbrelCapture& capture) {
    replaceOrAppend(&Snapshot::captures, Snapshot::capturesSlot, capture);
    persist();
}

void FileAmbrelRepository::forgetWrittenCaptures() {
    // The extra one moves the revision even when the log is empty. Without it a removal right
    // after a reset would go unseen, and fetchCaptures would return its kept list with the removed
    // capture still in it.
    m_captureLogBase += m_captureLog.size() + 1;
    m_captureLog.clear();
}

FileAmbrelRepository::WrittenIds::WrittenIds(std::vector<QUuid> ids) : m_few(std::move(ids)) {
    constexpr std::size_t fewest = 8;
    if (m_few.size() <= fewest)
        return;
    // From nine ids on they go into a set and the vector is emptied, so the ids are in one of the
    // two and not in both. Up to eight stay in the vector.
    m_many = QSet<QUuid>(m_few.cbegin(), m_few.cend());
    m_few.clear();
}

std::optional<FileAmbrelRepository::WrittenCaptures>
FileAmbrelRepository::capturesWrittenSince(quint64 revision) const {
    if (revision < m_captureLogBase || revision > captureRevision())
        return std::nullopt;
    WrittenCaptures written;
    written.places.assign(m_captureLog.cbegin() + std::ptrdiff_t(revision - m_captureLogBase), m_captureLog.cend());
    // A capture written twice is logged twice: 7, 2, 7 becomes 2, 7. The ascending order is relied
    // on by fetchCaptures, which stops its first pass at the first place past the end of its old
    // list.
    std::sort(written.places.begin(), written.places.end());
    written.places.erase(std::unique(written.places.begin(), written.places.end()), written.places.end());
    // Distinct places hold distinct captures.
    std::vector<QUuid> ids;
    ids.reserve(written.places.size());
    // The places are in range because removing a capture drops the log, so a logged place still
    // has its capture.
    for (const qsizetype place : written.places)
        ids.push_back(m_state.snapshot.captures.at(place).id);
    written.ids = WrittenIds(std::move(ids));
    return written;
}

namespace {

// More captures written than this and the order is made afresh.
constexpr qsizetype maxCapturesMended = 64;

} // namespace

// Keeps the sorted list between calls, along with a parallel vector holding the stored place of
// each entry; the two must change together. If nothing was written the list is returned as it is,
// after a few writes it is mended, otherwise it is sorted anew.
QList<AmbrelCapture> FileAmbrelRepository::fetchCaptures() const {
    const quint64 revision = captureRevision();
    if (m_capturesSortedAt == revision)
        return m_capturesSorted;
    const QList<AmbrelCapture>& stored = m_state.snapshot.captures;
    // Newest first, then by place: what a stable sort on the time gives.
    const auto before = [&stored](qsizetype a, qsizetype b) {
        const QDateTime& at = stored.at(a).createdAt;
        const QDateTime& bt = stored.at(b).createdAt;
        if (at > bt)
            return true;
        if (bt > at)
            return false;
        return a < b;
    };
    const std::optional<WrittenCaptures> written =
        m_capturesSortedAt ? capturesWrittenSince(*m_capturesSortedAt) : std::nullopt;
    if (written && written->ids.size() <= maxCapturesMended) {
        // Without removals every other capture keeps its place: the written
        // ones are taken out and put back where they now belong. Found by
        // their places, as a walk over the captures themselves would read
        // every one of them.
        const qsizetype listed = m_capturesSorted.size();
        bool held = true;
        for (auto place = written->places.cbegin(); held && place != written->places.cend() && *place < listed;
             ++place) {
            // A linear search, not a binary one: the order was made with the old times, while the
            // comparison reads the new ones from the stored captures.
            const auto at = std::find(m_capturesSortedPlaces.begin(), m_capturesSortedPlaces.end(), *place);
            held = at != m_capturesSortedPlaces.end();
            if (held) {
                m_capturesSorted.removeAt(at - m_capturesSortedPlaces.begin());
                m_capturesSortedPlaces.erase(at);
            }
        }
        // Starts only after the written places are all out. One left in with a changed time would
        // break the sorted order that upper_bound depends on.
        for (auto place = written->places.cbegin(); held && place != written->places.cend(); ++place) {
            const auto at = std::upper_bound(m_capturesSortedPlaces.begin(), m_capturesSortedPlaces.end(), *place,
                                             before);
            // The list goes first, because inserting into the vector invalidates the iterator the
            // index is worked out from.
            m_capturesSorted.insert(at - m_capturesSortedPlaces.begin(), stored.at(*place));
            m_capturesSortedPlaces.insert(at, *place);
        }
        // Otherwise not the list the log was kept against: sorted afresh.
        if (held && m_capturesSorted.size() == stored.size()) {
            m_capturesSortedAt = revision;
            return m_capturesSorted;
        }
    }
    std::vector<qsizetype> places(std::size_t(stored.size()));
    std::iota(places.begin(), places.end(), qsizetype(0));
    // No stable sort is needed: equal times are decided by place, so no two entries compare equal.
    std::sort(places.begin(), places.end(), before);
    QList<AmbrelCapture> sorted;
    sorted.reserve(stored.size());
    for (const qsizetype place : places)
        sorted.append(stored.at(place));
    // A capture newer than the rest is inserted at index 0 by the mending above, where free room
    // at the front spares moving the others.
    m_capturesSorted = FrontRoom::withRoomAtFront(std::move(sorted));
    m_capturesSortedPlaces = std::move(places);
    m_capturesSortedAt = revision;
    return m_capturesSorted;
}

void FileAmbrelRepository::deleteCapture(const QUuid& id) {
    QList<AmbrelCapture>& captures = m_state.snapshot.captures;
    // Runs parallel to the captures, so both lists must gain and lose entries at the same index. A
    // null entry has no bytes yet, and they are then made from the record for the history.
    QList<QByteArray>& encoded = m_state.encoded[Snapshot::capturesSlot];
    // Goes from the back, so that a removal does not shift the places still to be visited.
    for (qsizetype i = captures.size() - 1; i >= 0; --i)
        if (captures.at(i).id == id) {
            // Removed outright, it leaves a tombstone: a version elsewhere
            // that still holds it cannot bring it back.
            const QByteArray before =
                encoded.at(i).isNull() ? PersistenceSnapshot::recordBytes(captures.at(i)) : encoded.at(i);
            // The first function puts the capture back, the second takes it out. The first holds
            // its values by copy, taken before the removal, as it may run after this loop has
            // ended. Its index is right only once later changes to the list have been undone.
            recordUndo(
                [this, i, old = captures.at(i), oldBytes = encoded.at(i),
                 unnote = noteUnsaved(Snapshot::capturesSlot, captures.at(i), &captures.at(i)),
                 unhistory = historyRestorer(Snapshot::capturesSlot, id)] {
                    m_state.snapshot.captures.insert(i, old);
                    m_state.encoded[Snapshot::capturesSlot].insert(i, oldBytes);
                    forgetWrittenCaptures();
                    // Either function can be empty, as historyRestorer returns none outside an
                    // undo scope, and calling an empty std::function throws.
                    if (unnote)
                        unnote();
                    if (unhistory)
                        unhistory();
                },
                [&] {
                    // Passing no bytes for the state after is what makes noteHistory record a
                    // removal instead of a change.
                    noteHistory(Snapshot::capturesSlot, id, &before, nullptr);
                    captures.removeAt(i);
                    encoded.removeAt(i);
                    // Captures behind this one move down a place, so logged places would point at
                    // the wrong ones.
                    forgetWrittenCaptures();
                });
        }
    persist();
}

// MARK: Goals and projects

void FileAmbrelRepository::upsert(const AmbrelGoal& goal) {
    goal.validate();
    const Snapshot& s = m_state.snapshot;
    if (!findById(s.stages, goal.cycleID))
        fail(PersistenceError::relatedObjectNotFound, AmbrelObjectType::cycle, goal.cycleID);
    // Finished or deleted goals skip the limit, so a goal can still be closed when its owner has
    // reached it.
    if (goal.status == GoalStatus::active && !goal.deletedAt) {
        const auto others = std::count_if(s.goals.cbegin(), s.goals.cend(), [&](const AmbrelGoal& g) {
            return g.id != goal.id && g.ownerID == goal.ownerID && g.cycleID == goal.cycleID &&
                   g.status == GoalStatus::active && !g.deletedAt;
        });
        // The goal itself is left out of the count, so saving an active one again does not count
        // it twice. With four others it becomes the fifth and is stored; with five it is refused.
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
    // The task must already be stored and point back at this project, while a task is refused if
    // its project is not stored. A new pair therefore takes three steps: the project without a
    // next action, the task, then the project again with it.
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
    // Stages and captures are looked up by id alone, and the owner passed in plays no part; the
    // other types must belong to that owner.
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
    // Reached for a type without a case above. The reference then counts as missing, so a newly
    // added type is refused until it gets a case here.
    return false;
}

void FileAmbrelRepository::validateOwnedReference(AmbrelObjectType type, const std::optional<QUuid>& id,
                                                  const QUuid& ownerID) const {
    // An absent id passes, as these references are optional. One that belongs to another owner is
    // reported as not found, where the task and project upserts report an owner mismatch.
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
        // At most one active session per owner is let in here. The session's own id is left out,
        // so an active one can be saved again.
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
    // Both ends must exist for the relation's owner; the first that does not is the one named in
    // the error.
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
    // The ends were checked when the relation was upserted and are not looked up again, so a
    // capture at one end may have been deleted since.
    return m_state.snapshot.relations;
}
