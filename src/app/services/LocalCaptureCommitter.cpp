/*
 * Turns a confirmed capture into stored projects, tasks and context records. One path takes routed
 * candidates: it looks up the identifiers they mention, plans projects before everything that may
 * link to them, then writes what is not yet stored in a single batch. The other path takes the
 * capture's plain drafts and writes them straight away as tasks. Both build their tasks through
 * the same helper, so the fields common to a confirmed task are set in one place.
 */
#include "services/LocalCaptureCommitter.h"

#include "repository/FileAmbrelRepository.h"
#include "support/Text.h"

#include <QSet>
#include <algorithm>
#include <variant>
#include <vector>

namespace {

using PlannedObject = std::variant<AmbrelProject, AmbrelTask, AmbrelContextRecord>;

// One record ready to write, with the reference handed back to the caller whether or not the write
// turns out to be needed.
struct Planned {
    PlannedObject object;
    AmbrelObjectReference reference;
    // Already stored under the candidate's identifier.
    bool exists = false;
};

// Which of the `asked` identifiers the records `fetch` gives hold (live ones
// only when `liveOnly`): fetched only when something is asked, in a pass that
// compares with the few asked for rather than a set of every identifier.
template <typename Fetch> QSet<QUuid> heldOf(Fetch fetch, const std::vector<QUuid>& asked, bool liveOnly) {
    QSet<QUuid> held;
    if (asked.empty())
        return held;
    const auto records = fetch();
    for (const auto& record : records)
        if ((!liveOnly || !record.deletedAt) && std::find(asked.cbegin(), asked.cend(), record.id) != asked.cend())
            held.insert(record.id);
    return held;
}

// The visit picks the upsert overload for the kind of record held, so a new kind in the variant
// needs an overload of its own.
void write(FileAmbrelRepository& repository, const PlannedObject& object) {
    std::visit([&repository](const auto& record) { repository.upsert(record); }, object);
}

} // namespace

// Keeps a pointer to the repository and does not own it: the repository must outlive the
// committer.
LocalCaptureCommitter::LocalCaptureCommitter(FileAmbrelRepository& repository, QUuid ownerID, QUuid stageID)
    : m_repository(&repository), m_ownerID(ownerID), m_stageID(stageID) {}

// Kinds without a record type of their own become notes. Projects, tasks and unknown candidates
// would too, but commit sorts those out before it asks.
ContextRecordType LocalCaptureCommitter::contextType(CaptureCandidateType type) {
    switch (type) {
    case CaptureCandidateType::idea:
        return ContextRecordType::idea;
    case CaptureCandidateType::reference:
        return ContextRecordType::reference;
    case CaptureCandidateType::decision:
        return ContextRecordType::decision;
    case CaptureCandidateType::projectUpdate:
        return ContextRecordType::projectUpdate;
    case CaptureCandidateType::waiting:
        return ContextRecordType::waiting;
    default:
        return ContextRecordType::note;
    }
}

// Candidates keep their own identifiers, so committing the same ones again finds them stored,
// writes nothing over them and still returns their references. The references come with projects
// first, then the rest in candidate order, which need not match the order of the input.
QList<AmbrelObjectReference> LocalCaptureCommitter::commit(const AmbrelCapture& capture,
                                                           const QList<CaptureRouteCandidate>& candidates,
                                                           const QDateTime& at) const {
    FileAmbrelRepository& repository = *m_repository;
    // Each kind of record is asked only for the identifiers that could be
    // one of its own: a confirmation of todos never walks the records.
    std::vector<QUuid> goals, projects, newProjects, tasks, records;
    for (const CaptureRouteCandidate& c : candidates) {
        if (c.type == CaptureCandidateType::project)
            newProjects.push_back(c.id);
        else if (c.type == CaptureCandidateType::task)
            tasks.push_back(c.id);
        else if (c.type != CaptureCandidateType::unknown)
            records.push_back(c.id);
        if (c.goalID)
            goals.push_back(*c.goalID);
        if (c.projectID)
            projects.push_back(*c.projectID);
    }
    // Links and existence are judged differently. A goal or project can be linked only while it
    // has no deletedAt; the stored sets below also count deleted records the fetch returns, so a
    // candidate never overwrites one.
    const QSet<QUuid> knownGoals = heldOf([&] { return repository.fetchGoals(false); }, goals, true);
    QSet<QUuid> knownProjects = heldOf([&] { return repository.fetchProjects(false); }, projects, true);
    const QSet<QUuid> storedProjects = heldOf([&] { return repository.fetchProjects(true); }, newProjects, false);
    const QSet<QUuid> storedTasks = heldOf([&] { return repository.fetchTasks(true); }, tasks, false);
    const QSet<QUuid> storedRecords = heldOf([&] { return repository.fetchContextRecords(true); }, records, false);

    // An identifier that names no known goal is dropped, and the record is saved without the link
    // instead of pointing at nothing.
    const auto goalOf = [&](const CaptureRouteCandidate& c) -> std::optional<QUuid> {
        return c.goalID && knownGoals.contains(*c.goalID) ? c.goalID : std::nullopt;
    };
    const auto projectOf = [&](const CaptureRouteCandidate& c) -> std::optional<QUuid> {
        return c.projectID && knownProjects.contains(*c.projectID) ? c.projectID : std::nullopt;
    };

    QList<Planned> plan;
    // Projects go first so that a task can link to a project from the same capture wherever it
    // stands in the list. With a task for project P listed before P itself, this pass adds P to
    // knownProjects and the next one keeps the task's link.
    for (const CaptureRouteCandidate& c : candidates) {
        // A project candidate without its fields is skipped: it gives no reference, and does not
        // become a link target here.
        if (c.type != CaptureCandidateType::project || !c.projectFields)
            continue;
        AmbrelProject project(c.id, m_ownerID, m_stageID, goalOf(c), Text::trimmed(c.title),
                              Text::trimmed(c.projectFields->outcome), ProjectStatus::active,
                              ProjectHealth::onTrack, ProjectHealthSource::system, std::nullopt, 1, std::nullopt,
                              at, at);
        knownProjects.insert(c.id);
        plan.append({project, {AmbrelObjectType::project, c.id}, storedProjects.contains(c.id)});
    }
    for (const CaptureRouteCandidate& c : candidates) {
        if (c.type == CaptureCandidateType::project || c.type == CaptureCandidateType::unknown)
            continue;
        if (c.type == CaptureCandidateType::task) {
            // A task candidate without fields still becomes a task, with the default domain,
            // priority and schedule.
            const CaptureTaskFields fields = c.taskFields.value_or(CaptureTaskFields());
            AmbrelTask task = confirmedTask(capture, Text::trimmed(c.title), fields.domain, fields.priority,
                                            fields.schedule, c.confidence, at);
            // The helper leaves the identifier, links and note alone. Taking the candidate's
            // identifier is what lets a later commit recognise this task as stored.
            task.id = c.id;
            task.goalID = goalOf(c);
            task.projectID = projectOf(c);
            task.note = c.body;
            plan.append({task, {AmbrelObjectType::task, c.id}, storedTasks.contains(c.id)});
            continue;
        }
        AmbrelContextRecord record(c.id, m_ownerID, projectOf(c), goalOf(c), capture.id, contextType(c.type),
                                   ContextRecordSource::capture, Text::trimmed(c.title), c.body, c.reason, at,
                                   c.waitingFields ? std::optional<QString>(c.waitingFields->waitingFor)
                                                   : std::nullopt,
                                   c.waitingFields ? c.waitingFields->followUpAt : std::nullopt, std::nullopt, 1,
                                   std::nullopt, at, at);
        plan.append({record, {AmbrelObjectType::contextRecord, c.id}, storedRecords.contains(c.id)});
    }

    QList<AmbrelObjectReference> references;
    references.reserve(plan.size());
    // The plan is complete before the batch opens, so the batch holds only writes.
    repository.performBatch([&] {
        for (const Planned& p : std::as_const(plan))
            if (!p.exists)
                write(repository, p.object);
    });
    for (const Planned& p : std::as_const(plan))
        references.append(p.reference);
    return references;
}

// Drafts carry no identifier into the task: each call makes new tasks and returns their ids in
// draft order. The list is filled inside the batch, so performBatch has to run its callback before
// it returns.
QList<QUuid> LocalCaptureCommitter::commitDrafts(const AmbrelCapture& capture, const QDateTime& at) const {
    FileAmbrelRepository& repository = *m_repository;
    QList<QUuid> ids;
    repository.performBatch([&] {
        for (const TaskDraft& draft : capture.drafts) {
            const AmbrelTask task = confirmedTask(capture, draft.title, draft.domain, draft.priority, draft.schedule,
                                                  draft.confidence, at);
            repository.upsert(task);
            ids.append(task.id);
        }
    });
    return ids;
}

// Sets what every confirmed task shares and takes the title as given; commit trims its titles
// beforehand, commitDrafts passes them unchanged.
AmbrelTask LocalCaptureCommitter::confirmedTask(const AmbrelCapture& capture, const QString& title,
                                                TaskDomain domain, TaskPriority priority,
                                                const TaskSchedule& schedule, double confidence,
                                                const QDateTime& at) const {
    AmbrelTask task;
    task.ownerID = m_ownerID;
    task.stageID = m_stageID;
    task.title = title;
    task.domain = domain;
    task.priority = priority;
    task.schedule = schedule;
    task.status = TaskStatus::pending;
    task.timezone = QStringLiteral("Asia/Shanghai");
    task.source = capture.source;
    task.originalInput = capture.rawText;
    task.parseConfidence = confidence;
    task.confirmationState = ConfirmationState::confirmed;
    task.version = 1;
    // Both times take the caller's moment, so tasks from one commit carry the same timestamp.
    task.createdAt = task.updatedAt = at;
    return task;
}
