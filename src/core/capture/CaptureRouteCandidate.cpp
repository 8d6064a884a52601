/*
 * Builds, serialises and compares one candidate. Writing and reading mirror each other: toJson
 * leaves out a nested record that is absent, and fromJson reads each of them as optional. The
 * nested records bring their own toJson and fromJson, so their formats are not known here. No step
 * checks that the records present fit the candidate's type.
 */
#include "capture/CaptureRouteCandidate.h"

#include "domain/RecordEquality.h"
#include "support/Ids.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

// In each initialiser the outer name is the member and the inner one the parameter, which is moved
// from and must not be read afterwards.
CaptureRouteCandidate::CaptureRouteCandidate(QUuid id, CaptureCandidateType type, QString title,
                                             std::optional<QString> body, std::optional<QString> reason,
                                             std::optional<QUuid> goalID, std::optional<QUuid> projectID,
                                             double confidence, QString evidence,
                                             std::optional<CaptureProjectFields> projectFields,
                                             std::optional<CaptureTaskFields> taskFields,
                                             std::optional<CaptureWaitingFields> waitingFields)
    : id(id), type(type), title(std::move(title)), body(std::move(body)), reason(std::move(reason)),
      goalID(goalID), projectID(projectID), confidence(confidence), evidence(std::move(evidence)),
      projectFields(std::move(projectFields)), taskFields(std::move(taskFields)),
      waitingFields(std::move(waitingFields)) {}

// Delegates to the full constructor so that members are set in one place. The identifier is drawn
// per call, so two candidates built from the same arguments compare unequal.
CaptureRouteCandidate::CaptureRouteCandidate(CaptureCandidateType type, QString title,
                                             std::optional<QString> body, std::optional<QString> reason,
                                             std::optional<QUuid> goalID, std::optional<QUuid> projectID,
                                             double confidence, QString evidence,
                                             std::optional<CaptureProjectFields> projectFields,
                                             std::optional<CaptureTaskFields> taskFields,
                                             std::optional<CaptureWaitingFields> waitingFields)
    : CaptureRouteCandidate(Ids::newId(), type, std::move(title), std::move(body), std::move(reason), goalID,
                            projectID, confidence, std::move(evidence), std::move(projectFields),
                            std::move(taskFields), std::move(waitingFields)) {}

QJsonObject CaptureRouteCandidate::toJson() const {
    // The order of the puts is free, because QJsonObject keeps its keys sorted; only the reading
    // side depends on order.
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("type"), type);
    Json::put(o, QStringLiteral("title"), title);
    Json::putOptional(o, QStringLiteral("body"), body);
    Json::putOptional(o, QStringLiteral("reason"), reason);
    Json::putOptional(o, QStringLiteral("goalID"), goalID);
    Json::putOptional(o, QStringLiteral("projectID"), projectID);
    Json::put(o, QStringLiteral("confidence"), confidence);
    Json::put(o, QStringLiteral("evidence"), evidence);
    // An absent record must leave its key out: an empty object in its place would fail on reading,
    // as project fields require "outcome".
    if (projectFields)
        Json::put(o, QStringLiteral("projectFields"), projectFields->toJson());
    if (taskFields)
        Json::put(o, QStringLiteral("taskFields"), taskFields->toJson());
    if (waitingFields)
        Json::put(o, QStringLiteral("waitingFields"), waitingFields->toJson());
    return o;
}

CaptureRouteCandidate CaptureRouteCandidate::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

CaptureRouteCandidate CaptureRouteCandidate::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    CaptureRouteCandidate c;
    // A new field has to be read at its key's sorted place, not at its member's: "projectFields"
    // comes before "projectID" because F sorts before I.
    c.body = r.optionalString("body"_L1);
    c.confidence = r.requiredDouble("confidence"_L1);
    c.evidence = r.requiredString("evidence"_L1);
    c.goalID = r.optionalUuid("goalID"_L1);
    c.id = r.requiredUuid("id"_L1);
    // The lambda selects the reader overload, so a nested record is decoded by the same code as a
    // standalone one.
    c.projectFields = r.optionalNested<CaptureProjectFields>(
        "projectFields"_L1, [](Json::Reader& n) { return CaptureProjectFields::fromJson(n); });
    c.projectID = r.optionalUuid("projectID"_L1);
    c.reason = r.optionalString("reason"_L1);
    c.taskFields = r.optionalNested<CaptureTaskFields>(
        "taskFields"_L1, [](Json::Reader& n) { return CaptureTaskFields::fromJson(n); });
    c.title = r.requiredString("title"_L1);
    // Required, so the member's default of unknown does not stand in for a missing key.
    c.type = r.requiredEnum<CaptureCandidateType>("type"_L1);
    c.waitingFields = r.optionalNested<CaptureWaitingFields>(
        "waitingFields"_L1, [](Json::Reader& n) { return CaptureWaitingFields::fromJson(n); });
    return c;
}

// Optional identifiers match when both are empty or both hold the same value. Confidence is
// compared exactly, so 0.8 and 0.80001 differ, and a NaN makes a candidate unequal even to itself.
bool operator==(const CaptureRouteCandidate& a, const CaptureRouteCandidate& b) {
    using RecordEquality::sameText;
    return a.id == b.id && a.type == b.type && sameText(a.title, b.title) && sameText(a.body, b.body) &&
           sameText(a.reason, b.reason) && a.goalID == b.goalID && a.projectID == b.projectID &&
           a.confidence == b.confidence && sameText(a.evidence, b.evidence) &&
           a.projectFields == b.projectFields && a.taskFields == b.taskFields &&
           a.waitingFields == b.waitingFields;
}
