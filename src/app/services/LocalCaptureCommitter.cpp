#include "services/LocalCaptureCommitter.h"

#include "repository/FileAmbrelRepository.h"
#include "support/Text.h"

#include <QSet>
#include <variant>

namespace {

using PlannedObject = std::variant<AmbrelProject, AmbrelTask, AmbrelContextRecord>;

struct Planned {
    PlannedObject object;
    AmbrelObjectReference reference;
    // Already stored by an earlier, interrupted commit of the same list.
    bool exists = false;
};

// Thrown at the end of the trial run so that the batch puts memory back.
struct TrialRunFinished {};

template <typename Record> QSet<QUuid> idsOf(const QList<Record>& records) {
    QSet<QUuid> ids;
    ids.reserve(records.size());
    for (const Record& record : records)
        ids.insert(record.id);
    return ids;
}

template <typename Record> QSet<QUuid> liveIdsOf(const QList<Record>& records) {
    QSet<QUuid> ids;
    for (const Record& record : records)
        if (!record.deletedAt)
            ids.insert(record.id);
    return ids;
}

void write(FileAmbrelRepository& repository, const PlannedObject& object) {
    std::visit([&repository](const auto& record) { repository.upsert(record); }, object);
}

} // namespace

LocalCaptureCommitter::LocalCaptureCommitter(FileAmbrelRepository& repository, QUuid ownerID, QUuid stageID)
    : m_repository(&repository), m_ownerID(ownerID), m_stageID(stageID) {}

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

QList<AmbrelObjectReference> LocalCaptureCommitter::commit(const AmbrelCapture& capture,
                                                           const QList<CaptureRouteCandidate>& candidates,
                                                           const QDateTime& at) const {
    FileAmbrelRepository& repository = *m_repository;
    const QSet<QUuid> knownGoals = liveIdsOf(repository.fetchGoals(false));
    QSet<QUuid> knownProjects = liveIdsOf(repository.fetchProjects(false));
    const QSet<QUuid> storedProjects = idsOf(repository.fetchProjects(true));
    const QSet<QUuid> storedTasks = idsOf(repository.fetchTasks(true));
    const QSet<QUuid> storedRecords = idsOf(repository.fetchContextRecords(true));

    const auto goalOf = [&](const CaptureRouteCandidate& c) -> std::optional<QUuid> {
        return c.goalID && knownGoals.contains(*c.goalID) ? c.goalID : std::nullopt;
    };
    const auto projectOf = [&](const CaptureRouteCandidate& c) -> std::optional<QUuid> {
        return c.projectID && knownProjects.contains(*c.projectID) ? c.projectID : std::nullopt;
    };

    QList<Planned> plan;
    for (const CaptureRouteCandidate& c : candidates) {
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
            const CaptureTaskFields fields = c.taskFields.value_or(CaptureTaskFields());
            AmbrelTask task;
            task.id = c.id;
            task.ownerID = m_ownerID;
            task.stageID = m_stageID;
            task.goalID = goalOf(c);
            task.projectID = projectOf(c);
            task.title = Text::trimmed(c.title);
            task.note = c.body;
            task.domain = fields.domain;
            task.priority = fields.priority;
            task.schedule = fields.schedule;
            task.status = TaskStatus::pending;
            task.timezone = QStringLiteral("Asia/Shanghai");
            task.source = capture.source;
            task.originalInput = capture.rawText;
            task.parseConfidence = c.confidence;
            task.confirmationState = ConfirmationState::confirmed;
            task.version = 1;
            task.createdAt = task.updatedAt = at;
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

    // Trial run: the same writes inside a batch that is then thrown away, so
    // every record rule and reference check runs before anything is stored.
    try {
        repository.performBatch([&] {
            for (const Planned& p : std::as_const(plan))
                if (!p.exists)
                    write(repository, p.object);
            throw TrialRunFinished();
        });
    } catch (const TrialRunFinished&) {
    }

    QList<AmbrelObjectReference> references;
    references.reserve(plan.size());
    for (const Planned& p : std::as_const(plan)) {
        if (!p.exists)
            write(repository, p.object);
        references.append(p.reference);
    }
    return references;
}
