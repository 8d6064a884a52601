/*
 * Holds a capture record's construction, its JSON form in both directions and its equality. A new
 * record comes from received(), which gives it fresh identifiers; a stored one comes from
 * fromJson, which walks the reader in key order and fills what the record lacks. Absent lists,
 * answers and operation identifiers are reported to the reader as not canonical, as toJson always
 * writes those keys, the unset pending list aside. Fallbacks that depend on another field, such as
 * the routing status, wait until that field is read.
 */
#include "capture/AmbrelCapture.h"

#include "capture/CaptureOperationIDFactory.h"
#include "domain/RecordEquality.h"
#include "support/Ids.h"
#include "support/Json.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

template <typename T> QJsonArray toArray(const QList<T>& items) {
    QJsonArray a;
    for (const T& item : items)
        a.append(item.toJson());
    return a;
}

// QMap iterates in key order, so equal maps can be walked side by side; the size check first keeps
// `j` from running past its end. Keys must match exactly, while values are compared by sameText
// like the other texts of the record.
bool sameAnswers(const QMap<QString, QString>& a, const QMap<QString, QString>& b) {
    if (a.size() != b.size())
        return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j)
        if (i.key() != j.key() || !RecordEquality::sameText(i.value(), j.value()))
            return false;
    return true;
}

} // namespace

// Takes every field in this order. Several neighbours share a type, above all the five operation
// identifiers, so two swapped arguments still compile.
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

// Makes six separate identifiers: the capture's own and one for each remote operation. They are
// set here at once, so toJson can save them and fromJson need not derive them. Lists start empty,
// the round at 0, and there is no remote version yet.
AmbrelCapture AmbrelCapture::received(std::optional<QUuid> stageID, QString rawText, TaskSource source,
                                      QDateTime createdAt, QDateTime updatedAt) {
    return AmbrelCapture(Ids::newId(), stageID, std::move(rawText), source, CaptureStatus::received,
                         std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}, {},
                         CaptureRoutingStatus::unclassified, Ids::newId(), Ids::newId(), Ids::newId(),
                         Ids::newId(), Ids::newId(), std::nullopt, std::nullopt, false, {}, {}, 0,
                         std::move(createdAt), std::move(updatedAt));
}

// Gives a routing status for a record that has none, from its capture status; fromJson uses it as
// the fallback. received and parsing both map to unclassified, and the other four keep their
// names.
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
    // Reached only by a value with no case above. Without a default label, compilers can warn when
    // a new status is not handled.
    return CaptureRoutingStatus::unclassified;
}

// The order of these calls does not matter: QJsonObject keeps its keys sorted, which is the order
// fromJson reads in. The key names must match those in fromJson.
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
    // No list and an empty list differ: the first leaves the key out, the second writes an empty
    // array.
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
    Json::Reader r(o);
    return fromJson(r);
}

AmbrelCapture AmbrelCapture::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    AmbrelCapture c;
    using Phase = CaptureRemoteOperationPhase;
    // Missing operation identifiers are derived from the capture's own, read first.
    struct MissingOperation {
        QUuid AmbrelCapture::*field;
        Phase phase;
    };
    QList<MissingOperation> missing;
    // Reads one identifier into the given field, or remembers field and phase for the loop at the
    // end. Each phase must go with its own field, or the derived identifiers would be mixed up.
    const auto operation = [&](QLatin1StringView key, QUuid AmbrelCapture::*field, Phase phase) {
        if (auto id = r.optionalUuid(key))
            c.*field = *id;
        else
            missing.append({field, phase});
    };
    // An absent list leaves `out` empty but is noted, because toJson writes an array even for no
    // items. T is deduced from `out`, and its fromJson reads each element.
    const auto list = [&r]<typename T>(QLatin1StringView key, QList<T>& out) {
        if (auto read = r.optionalList<T>(key, [](Json::Reader& e) { return T::fromJson(e); }))
            out = std::move(*read);
        else
            r.noteNotCanonical();
    };
    // Absent answers are noted too, as toJson writes an object even when there are none.
    if (auto answers = r.optionalObject("clarificationAnswers"_L1)) {
        for (auto it = answers->constBegin(); it != answers->constEnd(); ++it)
            c.clarificationAnswers.insert(it.key(),
                                          Json::toString(it.value(), QStringLiteral("clarificationAnswers")));
    } else {
        r.noteNotCanonical();
    }
    list("clarificationQuestions"_L1, c.clarificationQuestions);
    c.clarificationRound = r.filled<qint64>(r.optionalInt64("clarificationRound"_L1), 0);
    list("committedObjectRefs"_L1, c.committedObjectRefs);
    c.createdAt = r.requiredDate("createdAt"_L1);
    list("drafts"_L1, c.drafts);
    c.errorCode = r.optionalString("errorCode"_L1);
    c.hasLocalCandidateEdits = r.filled(r.optionalBool("hasLocalCandidateEdits"_L1), false);
    c.id = r.requiredUuid("id"_L1);
    c.modelStatus = r.optionalString("modelStatus"_L1);
    c.parseRequestID = r.optionalUuid("parseRequestID"_L1);
    // Read without the `list` helper: a missing key is a normal state here, so the field stays
    // unset and this function does not note it.
    c.pendingCommitCandidates = r.optionalList<CaptureRouteCandidate>(
        "pendingCommitCandidates"_L1, [](Json::Reader& e) { return CaptureRouteCandidate::fromJson(e); });
    c.rawText = r.requiredString("rawText"_L1);
    // The calls follow the sorted keys: "remoteCommitOperationID" precedes
    // "remoteCommitPlanOperationID", as O sorts before P. A call moved out of place would break
    // the single walk.
    operation("remoteClientRouteOperationID"_L1, &AmbrelCapture::remoteClientRouteOperationID,
              Phase::routeClient);
    operation("remoteCommitOperationID"_L1, &AmbrelCapture::remoteCommitOperationID, Phase::commit);
    operation("remoteCommitPlanOperationID"_L1, &AmbrelCapture::remoteCommitPlanOperationID,
              Phase::commitPlan);
    operation("remoteCreateOperationID"_L1, &AmbrelCapture::remoteCreateOperationID, Phase::create);
    operation("remoteRouteOperationID"_L1, &AmbrelCapture::remoteRouteOperationID, Phase::route);
    c.remoteVersion = r.optionalInt64("remoteVersion"_L1);
    list("routeCandidates"_L1, c.routeCandidates);
    c.routerMode = r.optionalString("routerMode"_L1);
    c.routerVersion = r.optionalString("routerVersion"_L1);
    // Held aside, since its fallback needs the status, and "status" sorts after "routingStatus".
    const std::optional<CaptureRoutingStatus> routingStatus =
        r.optionalEnum<CaptureRoutingStatus>("routingStatus"_L1);
    c.source = r.requiredEnum<TaskSource>("source"_L1);
    c.stageID = r.optionalUuid("stageID"_L1);
    c.status = r.requiredEnum<CaptureStatus>("status"_L1);
    c.updatedAt = r.requiredDate("updatedAt"_L1);
    // A record with status parsing and no routing status becomes unclassified; a routing status
    // that was read is kept.
    c.routingStatus = r.filled(routingStatus, legacyRoutingStatus(c.status));
    // The capture's own identifier has been read by now. Each gap is filled with its own phase, so
    // a record lacking create and route is noted twice here and filled from two different inputs.
    for (const MissingOperation& m : missing) {
        r.noteNotCanonical();
        c.*(m.field) = CaptureOperationIDFactory::stableID(c.id, m.phase);
    }
    return c;
}

// Compares each field the constructor takes; texts go through sameText, answers through
// sameAnswers, the rest through ==. An unset pending list is not equal to an empty one. A field
// added to the record must be added here, in toJson and in fromJson, or a change to it goes unseen
// or is lost on saving.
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
