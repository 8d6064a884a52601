#pragma once

#include "capture/AmbrelCapture.h"
#include "domain/AmbrelContextRecord.h"
#include "domain/AmbrelFocusSession.h"
#include "domain/AmbrelGoal.h"
#include "domain/AmbrelProject.h"
#include "domain/AmbrelReview.h"
#include "domain/AmbrelStage.h"
#include "domain/AmbrelTask.h"
#include "models/AmbrelAdvice.h"
#include "models/WaitingPresentation.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// A whole-state snapshot as a remote side would deliver it. No remote peer
// exists yet; only the shape is fixed.
struct RemoteAmbrelSnapshot {
    std::optional<AmbrelStage> cycle;
    std::optional<QUuid> ownerID;
    QList<AmbrelGoal> goals;
    QList<AmbrelProject> projects;
    QList<AmbrelTask> tasks;
    QList<AmbrelContextRecord> contextRecords;
    QList<AmbrelFocusSession> focusSessions;
    QList<AmbrelReview> reviews;
    QList<AmbrelCapture> captures;
    QList<WaitingPresentation> waitingItems;
    qint64 inboxCount = 0;
    QList<AmbrelAdvice> advice;
    qint64 factsVersion = 0;
    QString homeTraceID;
    QString briefTraceID;
    QString briefStatus;
};
