#pragma once

namespace Json {
class Reader;
}

#include "capture/CaptureClarificationQuestion.h"
#include "capture/CaptureEnumerations.h"
#include "capture/CaptureRouteCandidate.h"
#include "capture/TaskDraft.h"
#include "domain/AmbrelObjectReference.h"
#include "domain/TaskEnumerations.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <optional>

// One piece of captured free text with everything its processing produced.
// A passive value: it validates and trims nothing; state changes go through
// CaptureWorkflow.
struct AmbrelCapture {
    QUuid id;
    std::optional<QUuid> stageID;
    QString rawText;
    TaskSource source = TaskSource::macText;
    CaptureStatus status = CaptureStatus::received;
    std::optional<QUuid> parseRequestID;
    std::optional<QString> errorCode;
    QList<TaskDraft> drafts;
    std::optional<QString> routerVersion;
    std::optional<QString> routerMode;
    std::optional<QString> modelStatus;
    QList<CaptureRouteCandidate> routeCandidates;
    QList<AmbrelObjectReference> committedObjectRefs;
    CaptureRoutingStatus routingStatus = CaptureRoutingStatus::unclassified;
    QUuid remoteCreateOperationID;
    QUuid remoteRouteOperationID;
    QUuid remoteCommitOperationID;
    QUuid remoteClientRouteOperationID;
    QUuid remoteCommitPlanOperationID;
    std::optional<qint64> remoteVersion;
    // Absent and empty differ: absent means nothing is waiting to be committed.
    std::optional<QList<CaptureRouteCandidate>> pendingCommitCandidates;
    bool hasLocalCandidateEdits = false;
    QList<CaptureClarificationQuestion> clarificationQuestions;
    // Answers keyed by question id.
    QMap<QString, QString> clarificationAnswers;
    qint64 clarificationRound = 0;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Every field, in order; stored unchanged.
    AmbrelCapture(QUuid id, std::optional<QUuid> stageID, QString rawText, TaskSource source,
                  CaptureStatus status, std::optional<QUuid> parseRequestID, std::optional<QString> errorCode,
                  QList<TaskDraft> drafts, std::optional<QString> routerVersion,
                  std::optional<QString> routerMode, std::optional<QString> modelStatus,
                  QList<CaptureRouteCandidate> routeCandidates,
                  QList<AmbrelObjectReference> committedObjectRefs, CaptureRoutingStatus routingStatus,
                  QUuid remoteCreateOperationID, QUuid remoteRouteOperationID, QUuid remoteCommitOperationID,
                  QUuid remoteClientRouteOperationID, QUuid remoteCommitPlanOperationID,
                  std::optional<qint64> remoteVersion,
                  std::optional<QList<CaptureRouteCandidate>> pendingCommitCandidates,
                  bool hasLocalCandidateEdits, QList<CaptureClarificationQuestion> clarificationQuestions,
                  QMap<QString, QString> clarificationAnswers, qint64 clarificationRound, QDateTime createdAt,
                  QDateTime updatedAt);

    // A capture just submitted: a new identifier, status received, routing
    // unclassified, five independent random operation identifiers, empty
    // lists and no optional values besides the stage.
    static AmbrelCapture received(std::optional<QUuid> stageID, QString rawText, TaskSource source,
                                  QDateTime createdAt, QDateTime updatedAt);

    QJsonObject toJson() const;
    // Throws JsonDecodeError. A missing routing state or operation identifier
    // is derived (older files lacked them); required keys are never defaulted.
    static AmbrelCapture fromJson(const QJsonObject& object);
    static AmbrelCapture fromJson(Json::Reader& reader);

    friend bool operator==(const AmbrelCapture& a, const AmbrelCapture& b);

private:
    AmbrelCapture() = default;
    static CaptureRoutingStatus legacyRoutingStatus(CaptureStatus status);
};
