#include "domain/AmbrelReview.h"
#include "domain/DomainValidationError.h"
#include "support/Json.h"

AmbrelReview::AmbrelReview(QUuid id, QUuid ownerID, std::optional<QUuid> cycleID, ReviewScope scope,
                           QDateTime periodStart, QDateTime periodEnd, ReviewStatus status,
                           JSONValue::Object facts, JSONValue::Object aiDraft,
                           JSONValue::Object confirmedContent, std::optional<QDateTime> confirmedAt,
                           qint64 version, QDateTime createdAt, QDateTime updatedAt)
    : id(id), ownerID(ownerID), cycleID(cycleID), scope(scope), periodStart(std::move(periodStart)),
      periodEnd(std::move(periodEnd)), status(status), facts(std::move(facts)), aiDraft(std::move(aiDraft)),
      confirmedContent(std::move(confirmedContent)), confirmedAt(std::move(confirmedAt)), version(version),
      createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)) {}

AmbrelReview::AmbrelReview(QUuid ownerID, std::optional<QUuid> cycleID, ReviewScope scope,
                           QDateTime periodStart, QDateTime periodEnd, std::optional<QDateTime> confirmedAt,
                           QDateTime createdAt, QDateTime updatedAt)
    : ownerID(ownerID), cycleID(cycleID), scope(scope), periodStart(std::move(periodStart)),
      periodEnd(std::move(periodEnd)), confirmedAt(std::move(confirmedAt)), createdAt(std::move(createdAt)),
      updatedAt(std::move(updatedAt)) {}

void AmbrelReview::validate() const {
    using E = DomainValidationError;
    if (periodEnd < periodStart)
        throw E(E::invalidReviewPeriod);
    if (version < 1)
        throw E(E::invalidVersion);
    if (scope == ReviewScope::cycle && !cycleID)
        throw E(E::reviewCycleRequired);
    switch (status) {
    case ReviewStatus::confirmed:
        if (!confirmedAt)
            throw E(E::reviewConfirmationMismatch);
        break;
    case ReviewStatus::draft:
        // Any entry counts, a null one included.
        if (confirmedAt || !confirmedContent.empty())
            throw E(E::reviewConfirmationMismatch);
        break;
    }
}

QJsonObject AmbrelReview::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("ownerID"), ownerID);
    Json::putOptional(o, QStringLiteral("cycleID"), cycleID);
    Json::put(o, QStringLiteral("scope"), scope);
    Json::put(o, QStringLiteral("periodStart"), periodStart);
    Json::put(o, QStringLiteral("periodEnd"), periodEnd);
    Json::put(o, QStringLiteral("status"), status);
    Json::put(o, QStringLiteral("facts"), JSONValue::objectToJson(facts));
    Json::put(o, QStringLiteral("aiDraft"), JSONValue::objectToJson(aiDraft));
    Json::put(o, QStringLiteral("confirmedContent"), JSONValue::objectToJson(confirmedContent));
    Json::putOptional(o, QStringLiteral("confirmedAt"), confirmedAt);
    Json::put(o, QStringLiteral("version"), version);
    Json::put(o, QStringLiteral("createdAt"), createdAt);
    Json::put(o, QStringLiteral("updatedAt"), updatedAt);
    return o;
}

AmbrelReview AmbrelReview::fromJson(const QJsonObject& o) {
    AmbrelReview r;
    r.id = Json::requiredUuid(o, QStringLiteral("id"));
    r.ownerID = Json::requiredUuid(o, QStringLiteral("ownerID"));
    r.cycleID = Json::optionalUuid(o, QStringLiteral("cycleID"));
    r.scope = Json::requiredEnum<ReviewScope>(o, QStringLiteral("scope"));
    r.periodStart = Json::requiredDate(o, QStringLiteral("periodStart"));
    r.periodEnd = Json::requiredDate(o, QStringLiteral("periodEnd"));
    r.status = Json::requiredEnum<ReviewStatus>(o, QStringLiteral("status"));
    r.facts = JSONValue::objectFromJson(Json::requiredObject(o, QStringLiteral("facts")));
    r.aiDraft = JSONValue::objectFromJson(Json::requiredObject(o, QStringLiteral("aiDraft")));
    r.confirmedContent =
        JSONValue::objectFromJson(Json::requiredObject(o, QStringLiteral("confirmedContent")));
    r.confirmedAt = Json::optionalDate(o, QStringLiteral("confirmedAt"));
    r.version = Json::requiredInt64(o, QStringLiteral("version"));
    r.createdAt = Json::requiredDate(o, QStringLiteral("createdAt"));
    r.updatedAt = Json::requiredDate(o, QStringLiteral("updatedAt"));
    return r;
}

bool operator==(const AmbrelReview& a, const AmbrelReview& b) {
    return a.id == b.id && a.ownerID == b.ownerID && a.cycleID == b.cycleID && a.scope == b.scope &&
           a.periodStart == b.periodStart && a.periodEnd == b.periodEnd && a.status == b.status &&
           JSONValue::objectsEqual(a.facts, b.facts) && JSONValue::objectsEqual(a.aiDraft, b.aiDraft) &&
           JSONValue::objectsEqual(a.confirmedContent, b.confirmedContent) &&
           a.confirmedAt == b.confirmedAt && a.version == b.version && a.createdAt == b.createdAt &&
           a.updatedAt == b.updatedAt;
}
