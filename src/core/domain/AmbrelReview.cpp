/*
 * Builds, checks, serializes and compares review records. A record is constructed from typed
 * values or read from JSON, and neither path checks the domain rules, so validate() is a separate
 * step. The three free-form bodies go through JSONValue's object helpers, which apply its nesting
 * limit on reading and writing and its own text rules on comparing. A field added to the struct
 * has to be added to toJson(), fromJson() and operator== together, or it is lost or ignored.
 */
#include "domain/AmbrelReview.h"
#include "domain/DomainValidationError.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

// Naming the id here replaces the member's default, so no fresh identifier is generated. Several
// neighbouring parameters share a type, such as the two period dates, and swapping them still
// compiles.
AmbrelReview::AmbrelReview(QUuid id, QUuid ownerID, std::optional<QUuid> cycleID, ReviewScope scope,
                           QDateTime periodStart, QDateTime periodEnd, ReviewStatus status,
                           JSONValue::Object facts, JSONValue::Object aiDraft,
                           JSONValue::Object confirmedContent, std::optional<QDateTime> confirmedAt,
                           qint64 version, QDateTime createdAt, QDateTime updatedAt)
    : id(id), ownerID(ownerID), cycleID(cycleID), scope(scope), periodStart(std::move(periodStart)),
      periodEnd(std::move(periodEnd)), status(status), facts(std::move(facts)), aiDraft(std::move(aiDraft)),
      confirmedContent(std::move(confirmedContent)), confirmedAt(std::move(confirmedAt)), version(version),
      createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)) {}

// The id is left out of the list, so its default generates a new one. The status stays draft, and
// a confirmedAt passed here fails validate() until the status is set to confirmed.
AmbrelReview::AmbrelReview(QUuid ownerID, std::optional<QUuid> cycleID, ReviewScope scope,
                           QDateTime periodStart, QDateTime periodEnd, std::optional<QDateTime> confirmedAt,
                           QDateTime createdAt, QDateTime updatedAt)
    : ownerID(ownerID), cycleID(cycleID), scope(scope), periodStart(std::move(periodStart)),
      periodEnd(std::move(periodEnd)), confirmedAt(std::move(confirmedAt)), createdAt(std::move(createdAt)),
      updatedAt(std::move(updatedAt)) {}

void AmbrelReview::validate() const {
    using E = DomainValidationError;
    // A period that starts and ends at the same instant passes.
    if (periodEnd < periodStart)
        throw E(E::invalidReviewPeriod);
    if (version < 1)
        throw E(E::invalidVersion);
    // One-way rule: a review of another scope may carry a cycle or leave it out.
    if (scope == ReviewScope::cycle && !cycleID)
        throw E(E::reviewCycleRequired);
    switch (status) {
    case ReviewStatus::confirmed:
        if (!confirmedAt)
            throw E(E::reviewConfirmationMismatch);
        break;
    // A draft must have neither a confirmation date nor confirmed content; facts and aiDraft are
    // free to be filled.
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
    // The bodies can throw while being encoded, in which case the partly filled object is
    // discarded and the caller gets nothing.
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
    Json::Reader r(o);
    return fromJson(r);
}

AmbrelReview AmbrelReview::fromJson(Json::Reader& in) {
    // In key order: the reader walks the object once.
    AmbrelReview r(Ids::unset);
    // Shared by the three bodies. The nesting check runs inside objectFromJson, so a body that is
    // too deep throws before its numbers are noted.
    const auto content = [&in](QLatin1StringView key) {
        const QJsonObject object = in.requiredObject(key);
        JSONValue::Object members = JSONValue::objectFromJson(object);
        in.noteNumbers(object);
        return members;
    };
    r.aiDraft = content("aiDraft"_L1);
    r.confirmedAt = in.optionalDate("confirmedAt"_L1);
    r.confirmedContent = content("confirmedContent"_L1);
    r.createdAt = in.requiredDate("createdAt"_L1);
    r.cycleID = in.optionalUuid("cycleID"_L1);
    r.facts = content("facts"_L1);
    r.id = in.requiredUuid("id"_L1);
    r.ownerID = in.requiredUuid("ownerID"_L1);
    r.periodEnd = in.requiredDate("periodEnd"_L1);
    r.periodStart = in.requiredDate("periodStart"_L1);
    r.scope = in.requiredEnum<ReviewScope>("scope"_L1);
    r.status = in.requiredEnum<ReviewStatus>("status"_L1);
    r.updatedAt = in.requiredDate("updatedAt"_L1);
    r.version = in.requiredInt64("version"_L1);
    return r;
}

// The bodies use objectsEqual so that keys and strings differing only in Unicode normalization
// form still count as equal.
bool operator==(const AmbrelReview& a, const AmbrelReview& b) {
    return a.id == b.id && a.ownerID == b.ownerID && a.cycleID == b.cycleID && a.scope == b.scope &&
           a.periodStart == b.periodStart && a.periodEnd == b.periodEnd && a.status == b.status &&
           JSONValue::objectsEqual(a.facts, b.facts) && JSONValue::objectsEqual(a.aiDraft, b.aiDraft) &&
           JSONValue::objectsEqual(a.confirmedContent, b.confirmedContent) &&
           a.confirmedAt == b.confirmedAt && a.version == b.version && a.createdAt == b.createdAt &&
           a.updatedAt == b.updatedAt;
}
