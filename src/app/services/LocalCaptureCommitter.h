#pragma once

#include "capture/AmbrelCapture.h"
#include "capture/CaptureRouteCandidate.h"
#include "domain/AmbrelObjectReference.h"
#include "domain/AmbrelTask.h"
#include "domain/PlanningEnumerations.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

class FileAmbrelRepository;

// Turns what a capture's confirmation holds into stored objects: its reviewed
// candidates into projects, tasks and context records under the candidates'
// identifiers, or its task drafts into new tasks.
//
// Everything of one call goes into the repository as one batch: one write
// that holds every object, and when a record's rules, a reference or the
// write refuse, nothing of it stays. Called inside a batch of the caller's,
// it joins that batch, so the capture's own change shares the write.
// An object that already exists under a candidate's identifier (left by an
// older version that wrote object by object) is kept as it is, not rewritten.
// Main thread, like the repository.
class LocalCaptureCommitter {
public:
    LocalCaptureCommitter(FileAmbrelRepository& repository, QUuid ownerID, QUuid stageID);

    FileAmbrelRepository& repository() const { return *m_repository; }
    QUuid ownerID() const { return m_ownerID; }
    QUuid stageID() const { return m_stageID; }

    // The references of the objects in creation order (projects first).
    // Throws the first error of a check or the write, unchanged.
    QList<AmbrelObjectReference> commit(const AmbrelCapture& capture, const QList<CaptureRouteCandidate>& candidates,
                                        const QDateTime& at) const;
    // One new task per draft, in the drafts' order; returns their identifiers.
    // Throws as commit() does.
    QList<QUuid> commitDrafts(const AmbrelCapture& capture, const QDateTime& at) const;

private:
    static ContextRecordType contextType(CaptureCandidateType type);
    // A confirmed, pending task of this owner and stage taken from `capture`.
    AmbrelTask confirmedTask(const AmbrelCapture& capture, const QString& title, TaskDomain domain,
                             TaskPriority priority, const TaskSchedule& schedule, double confidence,
                             const QDateTime& at) const;

    FileAmbrelRepository* m_repository;
    QUuid m_ownerID;
    QUuid m_stageID;
};
