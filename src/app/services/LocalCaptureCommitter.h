#pragma once

#include "capture/AmbrelCapture.h"
#include "capture/CaptureRouteCandidate.h"
#include "domain/AmbrelObjectReference.h"
#include "domain/PlanningEnumerations.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

class FileAmbrelRepository;

// Turns the confirmed candidates of one capture into projects, tasks and
// context records, each under its candidate's identifier, and returns the
// references of the objects in creation order (projects first).
//
// Every object is built and checked against the repository (its own rules and
// the references between records) before the first write, so content that the
// repository would refuse writes nothing. Each object is then written on its
// own; only a failure of the file itself can leave part of a commit behind.
// An object that already exists under a candidate's identifier (an earlier,
// interrupted commit of the same list) is kept as it is, not rewritten.
// Main thread, like the repository.
class LocalCaptureCommitter {
public:
    LocalCaptureCommitter(FileAmbrelRepository& repository, QUuid ownerID, QUuid stageID);

    FileAmbrelRepository& repository() const { return *m_repository; }
    QUuid ownerID() const { return m_ownerID; }
    QUuid stageID() const { return m_stageID; }

    // Throws the first error of a check or a write, unchanged.
    QList<AmbrelObjectReference> commit(const AmbrelCapture& capture, const QList<CaptureRouteCandidate>& candidates,
                                        const QDateTime& at) const;

private:
    static ContextRecordType contextType(CaptureCandidateType type);

    FileAmbrelRepository* m_repository;
    QUuid m_ownerID;
    QUuid m_stageID;
};
