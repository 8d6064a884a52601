#pragma once

#include "agent/AgentProgressRecord.h"
#include "agent/AgentTaskLink.h"
#include "capture/AmbrelCapture.h"
#include "domain/AmbrelContextRecord.h"
#include "domain/AmbrelFocusSession.h"
#include "domain/AmbrelGoal.h"
#include "domain/AmbrelProject.h"
#include "domain/AmbrelRelation.h"
#include "domain/AmbrelReview.h"
#include "domain/AmbrelStage.h"
#include "domain/AmbrelTask.h"
#include "oplog/PendingOperation.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

// The whole content of the data file: its schema version and one array per
// record kind, each in the order its records were first stored.
struct PersistenceSnapshot {
    // The twelve arrays, in field order; `Slot` indexes them where code
    // handles all arrays alike.
    enum Slot : int {
        stagesSlot,
        tasksSlot,
        capturesSlot,
        operationsSlot,
        goalsSlot,
        projectsSlot,
        contextRecordsSlot,
        focusSessionsSlot,
        reviewsSlot,
        relationsSlot,
        agentProgressRecordsSlot,
        agentTaskLinksSlot,
    };
    static constexpr int slotCount = 12;
    static QString key(Slot slot);

    qint64 schemaVersion = 1;
    QList<AmbrelStage> stages;
    QList<AmbrelTask> tasks;
    QList<AmbrelCapture> captures;
    QList<PendingOperation> operations;
    QList<AmbrelGoal> goals;
    QList<AmbrelProject> projects;
    QList<AmbrelContextRecord> contextRecords;
    QList<AmbrelFocusSession> focusSessions;
    QList<AmbrelReview> reviews;
    QList<AmbrelRelation> relations;
    QList<AgentProgressRecord> agentProgressRecords;
    QList<AgentTaskLink> agentTaskLinks;

    // One array as JSON. Throws JsonEncodeError for a value JSON cannot hold.
    QJsonArray encodedArray(Slot slot) const;
    // The whole file: every key, sorted (QJsonObject keeps keys ordered).
    QJsonObject toJson() const;
    // Every key is optional (absent or null: version 1, empty array); a
    // present key of the wrong type or an element that does not read fails
    // the whole snapshot with JsonDecodeError. Extra keys are ignored.
    static PersistenceSnapshot fromJson(const QJsonObject& object);

    // Compact UTF-8 JSON with sorted keys, built from ready-made arrays.
    static QByteArray document(qint64 schemaVersion, const QJsonArray (&arrays)[slotCount]);

    friend bool operator==(const PersistenceSnapshot& a, const PersistenceSnapshot& b);
};
