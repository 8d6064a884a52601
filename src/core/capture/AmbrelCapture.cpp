#include "capture/AmbrelCapture.h"

#include "capture/CaptureOperationIDFactory.h"
#include "domain/RecordEquality.h"
#include "support/Ids.h"
#include "support/Json.h"

#include <QJsonArray>

namespace {

template <typename T> QJsonArray toArray(const QList<T>& items) {
    QJsonArray a;
    for (const T& item : items)
        a.append(item.toJson());
    return a;
}

template <typename T> QList<T> listFrom(const QJsonArray& array, const QString& key) {
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array)
        out.append(T::fromJson(Json::toObject(v, key)));
    return out;
}

// A list key that may be missing or null: absent reads as empty.
template <typename T> QList<T> optionalList(const QJsonObject& o, const QString& key) {
    if (auto a = Json::optionalWith<QJsonArray>(o, key, Json::toArray))
        return listFrom<T>(*a, key);
    return {};
}

QUuid operationID(const QJsonObject& o, const QString& key, const QUuid& captureID,
                  CaptureRemoteOperationPhase phase) {
    if (auto id = Json::optionalUuid(o, key))
        return *id;
    return CaptureOperationIDFactory::stableID(captureID, phase);
}

bool sameAnswers(const QMap<QString, QString>& a, const QMap<QString, QString>& b) {
    if (a.size() != b.size())
        return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j)
        if (i.key() != j.key() || !RecordEquality::sameText(i.value(), j.value()))
            return false;
    return true;
}

} // namespace

AmbrelCapture::AmbrelCapture(
    QUuid id, std::optional<QUuid> stageID, QString rawText, TaskSource source, CaptureStatus status,
    std::optional<QUuid> parseRequestID, std::optional<QString> errorCode, QList<TaskDraft> drafts,
    std::optional<QString> routerVersion, std::optional<QString> routerMode,
    std::optional<QString> modelStatus, QList<CaptureRouteCandidate> routeCandidates,
    QList<AmbrelObjectReference> committedObjectRefs, CaptureRoutingStatus routingStatus,
    QUuid remoteCreateOperationID, QUuid remoteRouteOperationID, QUuid remoteCommitOperationID,
    QUuid remoteClientRouteOperationID, QUuid remoteCommitPlanOperationID,
    std::optional<qint64> remoteVersion, std::optional<QList<CaptureRouteCandidate>> pendingCommitCandidates,
    bool hasLocalCandidateEdits, QList<CaptureClarificationQuestion> clarificationQuestions,
    QMap<QString, QString> clarificationAnswers, qint64 clarificationRound, QDateTime createdAt,
    QDateTime updatedAt)
    : id(id), stageID(stageID), rawText(std::move(rawText)), source(source), status(status),
      parseRequestID(parseRequestID), errorCode(std::move(errorCode)), drafts(std::move(drafts)),
      routerVersion(std::move(routerVersion)), routerMode(std::move(routerMode)),
      modelStatus(std::move(modelStatus)), routeCandidates(std::move(routeCandidates)),
      committedObjectRefs(std::move(committedObjectRefs)), routingStatus(routingStatus),
      remoteCreateOperationID(remoteCreateOperationID), remoteRouteOperationID(remoteRouteOperationID),
      remoteCommitOperationID(remoteCommitOperationID),
      remoteClientRouteOperationID(remoteClientRouteOperationID),
      remoteCommitPlanOperationID(remoteCommitPlanOperationID), remoteVersion(remoteVersion),
      pendingCommitCandidates(std::move(pendingCommitCandidates)),
      hasLocalCandidateEdits(hasLocalCandidateEdits),
      clarificationQuestions(std::move(clarificationQuestions)),
      clarificationAnswers(std::move(clarificationAnswers)), clarificationRound(clarificationRound),
      createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)) {}

AmbrelCapture AmbrelCapture::received(std::optional<QUuid> stageID, QString rawText, TaskSource source,
                                      QDateTime createdAt, QDateTime updatedAt) {
    return AmbrelCapture(Ids::newId(), stageID, std::move(rawText), source, CaptureStatus::received,
                         std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}, {},
                         CaptureRoutingStatus::unclassified, Ids::newId(), Ids::newId(), Ids::newId(),
                         Ids::newId(), Ids::newId(), std::nullopt, std::nullopt, false, {}, {}, 0,
                         std::move(createdAt), std::move(updatedAt));
}

CaptureRoutingStatus AmbrelCapture::legacyRoutingStatus(CaptureStatus status) {
    switch (status) {
    case CaptureStatus::received:
    case CaptureStatus::parsing:
        return CaptureRoutingStatus::unclassified;
    case CaptureStatus::needsClarification:
        return CaptureRoutingStatus::needsClarification;
    case CaptureStatus::needsReview:
        return CaptureRoutingStatus::needsReview;
    case CaptureStatus::committed:
        return CaptureRoutingStatus::committed;
    case CaptureStatus::failed:
        return CaptureRoutingStatus::failed;
    }
    return CaptureRoutingStatus::unclassified;
}

QJsonObject AmbrelCapture::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::putOptional(o, QStringLiteral("stageID"), stageID);
    Json::put(o, QStringLiteral("rawText"), rawText);
    Json::put(o, QStringLiteral("source"), source);
    Json::put(o, QStringLiteral("status"), status);
    Json::putOptional(o, QStringLiteral("parseRequestID"), parseRequestID);
    Json::putOptional(o, QStringLiteral("errorCode"), errorCode);
    Json::put(o, QStringLiteral("drafts"), toArray(drafts));
    Json::putOptional(o, QStringLiteral("routerVersion"), routerVersion);
    Json::putOptional(o, QStringLiteral("routerMode"), routerMode);
    Json::putOptional(o, QStringLiteral("modelStatus"), modelStatus);
    Json::put(o, QStringLiteral("routeCandidates"), toArray(routeCandidates));
    Json::put(o, QStringLiteral("committedObjectRefs"), toArray(committedObjectRefs));
    Json::put(o, QStringLiteral("routingStatus"), routingStatus);
    Json::put(o, QStringLiteral("remoteCreateOperationID"), remoteCreateOperationID);
    Json::put(o, QStringLiteral("remoteRouteOperationID"), remoteRouteOperationID);
    Json::put(o, QStringLiteral("remoteCommitOperationID"), remoteCommitOperationID);
    Json::put(o, QStringLiteral("remoteClientRouteOperationID"), remoteClientRouteOperationID);
    Json::put(o, QStringLiteral("remoteCommitPlanOperationID"), remoteCommitPlanOperationID);
    Json::putOptional(o, QStringLiteral("remoteVersion"), remoteVersion);
    if (pendingCommitCandidates)
        Json::put(o, QStringLiteral("pendingCommitCandidates"), toArray(*pendingCommitCandidates));
    Json::put(o, QStringLiteral("hasLocalCandidateEdits"), hasLocalCandidateEdits);
    Json::put(o, QStringLiteral("clarificationQuestions"), toArray(clarificationQuestions));
    QJsonObject answers;
    for (auto it = clarificationAnswers.cbegin(); it != clarificationAnswers.cend(); ++it)
        answers.insert(it.key(), it.value());
    Json::put(o, QStringLiteral("clarificationAnswers"), answers);
    Json::put(o, QStringLiteral("clarificationRound"), clarificationRound);
    Json::put(o, QStringLiteral("createdAt"), createdAt);
    Json::put(o, QStringLiteral("updatedAt"), updatedAt);
    return o;
}

AmbrelCapture AmbrelCapture::fromJson(const QJsonObject& o) {
    AmbrelCapture c;
    c.id = Json::requiredUuid(o, QStringLiteral("id"));
    c.stageID = Json::optionalUuid(o, QStringLiteral("stageID"));
    c.rawText = Json::requiredString(o, QStringLiteral("rawText"));
    c.source = Json::requiredEnum<TaskSource>(o, QStringLiteral("source"));
    c.status = Json::requiredEnum<CaptureStatus>(o, QStringLiteral("status"));
    c.parseRequestID = Json::optionalUuid(o, QStringLiteral("parseRequestID"));
    c.errorCode = Json::optionalString(o, QStringLiteral("errorCode"));
    c.drafts = optionalList<TaskDraft>(o, QStringLiteral("drafts"));
    c.routerVersion = Json::optionalString(o, QStringLiteral("routerVersion"));
    c.routerMode = Json::optionalString(o, QStringLiteral("routerMode"));
    c.modelStatus = Json::optionalString(o, QStringLiteral("modelStatus"));
    c.routeCandidates = optionalList<CaptureRouteCandidate>(o, QStringLiteral("routeCandidates"));
    c.committedObjectRefs = optionalList<AmbrelObjectReference>(o, QStringLiteral("committedObjectRefs"));
    c.routingStatus = Json::optionalEnum<CaptureRoutingStatus>(o, QStringLiteral("routingStatus"))
                          .value_or(legacyRoutingStatus(c.status));
    using Phase = CaptureRemoteOperationPhase;
    c.remoteCreateOperationID =
        operationID(o, QStringLiteral("remoteCreateOperationID"), c.id, Phase::create);
    c.remoteRouteOperationID = operationID(o, QStringLiteral("remoteRouteOperationID"), c.id, Phase::route);
    c.remoteCommitOperationID =
        operationID(o, QStringLiteral("remoteCommitOperationID"), c.id, Phase::commit);
    c.remoteClientRouteOperationID =
        operationID(o, QStringLiteral("remoteClientRouteOperationID"), c.id, Phase::routeClient);
    c.remoteCommitPlanOperationID =
        operationID(o, QStringLiteral("remoteCommitPlanOperationID"), c.id, Phase::commitPlan);
    c.remoteVersion = Json::optionalInt64(o, QStringLiteral("remoteVersion"));
    if (auto a = Json::optionalWith<QJsonArray>(o, QStringLiteral("pendingCommitCandidates"), Json::toArray))
        c.pendingCommitCandidates =
            listFrom<CaptureRouteCandidate>(*a, QStringLiteral("pendingCommitCandidates"));
    c.hasLocalCandidateEdits =
        Json::optionalBool(o, QStringLiteral("hasLocalCandidateEdits")).value_or(false);
    c.clarificationQuestions =
        optionalList<CaptureClarificationQuestion>(o, QStringLiteral("clarificationQuestions"));
    if (auto answers =
            Json::optionalWith<QJsonObject>(o, QStringLiteral("clarificationAnswers"), Json::toObject))
        for (auto it = answers->constBegin(); it != answers->constEnd(); ++it)
            c.clarificationAnswers.insert(it.key(),
                                          Json::toString(it.value(), QStringLiteral("clarificationAnswers")));
    c.clarificationRound = Json::optionalInt64(o, QStringLiteral("clarificationRound")).value_or(0);
    c.createdAt = Json::requiredDate(o, QStringLiteral("createdAt"));
    c.updatedAt = Json::requiredDate(o, QStringLiteral("updatedAt"));
    return c;
}

bool operator==(const AmbrelCapture& a, const AmbrelCapture& b) {
    using RecordEquality::sameText;
    return a.id == b.id && a.stageID == b.stageID && sameText(a.rawText, b.rawText) && a.source == b.source &&
           a.status == b.status && a.parseRequestID == b.parseRequestID &&
           sameText(a.errorCode, b.errorCode) && a.drafts == b.drafts &&
           sameText(a.routerVersion, b.routerVersion) && sameText(a.routerMode, b.routerMode) &&
           sameText(a.modelStatus, b.modelStatus) && a.routeCandidates == b.routeCandidates &&
           a.committedObjectRefs == b.committedObjectRefs && a.routingStatus == b.routingStatus &&
           a.remoteCreateOperationID == b.remoteCreateOperationID &&
           a.remoteRouteOperationID == b.remoteRouteOperationID &&
           a.remoteCommitOperationID == b.remoteCommitOperationID &&
           a.remoteClientRouteOperationID == b.remoteClientRouteOperationID &&
           a.remoteCommitPlanOperationID == b.remoteCommitPlanOperationID &&
           a.remoteVersion == b.remoteVersion && a.pendingCommitCandidates == b.pendingCommitCandidates &&
           a.hasLocalCandidateEdits == b.hasLocalCandidateEdits &&
           a.clarificationQuestions == b.clarificationQuestions &&
           sameAnswers(a.clarificationAnswers, b.clarificationAnswers) &&
           a.clarificationRound == b.clarificationRound && a.createdAt == b.createdAt &&
           a.updatedAt == b.updatedAt;
}
