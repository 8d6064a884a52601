/*
 * Implements the context record: construction, rule checks, JSON in both directions and equality.
 * Building a record and decoding one both leave it unchecked, so a caller who needs the rules
 * enforced has to call validate() itself. The JSON writer and reader mirror each other: a field
 * written with put is read back with a required call, and one written with putOptional with an
 * optional call. A new field therefore has to be added to the constructors, both JSON directions
 * and the equality operator together.
 */
#include "domain/AmbrelContextRecord.h"
#include "domain/DomainValidationError.h"
#include "domain/RecordEquality.h"
#include "support/Json.h"
#include "support/Text.h"

using namespace Qt::StringLiterals;

// Takes each field as given, version and identifier included, which suits rebuilding a known
// record. The parameters share the members' names, so std::move in the initializer list empties
// the by-value parameter, not the member.
AmbrelContextRecord::AmbrelContextRecord(QUuid id, QUuid ownerID, std::optional<QUuid> projectID,
                                         std::optional<QUuid> goalID, std::optional<QUuid> captureID,
                                         ContextRecordType type, ContextRecordSource source, QString title,
                                         std::optional<QString> body, std::optional<QString> reason,
                                         QDateTime occurredAt, std::optional<QString> waitingFor,
                                         std::optional<QDateTime> followUpAt,
                                         std::optional<QDateTime> resolvedAt, qint64 version,
                                         std::optional<QDateTime> deletedAt, QDateTime createdAt,
                                         QDateTime updatedAt)
    : id(id), ownerID(ownerID), projectID(projectID), goalID(goalID), captureID(captureID), type(type),
      source(source), title(std::move(title)), body(std::move(body)), reason(std::move(reason)),
      occurredAt(std::move(occurredAt)), waitingFor(std::move(waitingFor)), followUpAt(std::move(followUpAt)),
      resolvedAt(std::move(resolvedAt)), version(version), deletedAt(std::move(deletedAt)),
      createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)) {}

// Delegates to the full constructor with a fresh identifier and version 1. That literal repeats
// the default in the class, so the two have to change together. Type and source stay the caller's
// choice.
AmbrelContextRecord::AmbrelContextRecord(QUuid ownerID, std::optional<QUuid> projectID,
                                         std::optional<QUuid> goalID, std::optional<QUuid> captureID,
                                         ContextRecordType type, ContextRecordSource source, QString title,
                                         std::optional<QString> body, std::optional<QString> reason,
                                         QDateTime occurredAt, std::optional<QString> waitingFor,
                                         std::optional<QDateTime> followUpAt,
                                         std::optional<QDateTime> resolvedAt,
                                         std::optional<QDateTime> deletedAt, QDateTime createdAt,
                                         QDateTime updatedAt)
    : AmbrelContextRecord(Ids::newId(), ownerID, projectID, goalID, captureID, type, source, std::move(title),
                          std::move(body), std::move(reason), std::move(occurredAt), std::move(waitingFor),
                          std::move(followUpAt), std::move(resolvedAt), 1, std::move(deletedAt),
                          std::move(createdAt), std::move(updatedAt)) {}

// Checks run from top to bottom and stop at the first throw, so a record that breaks several rules
// reports just the earliest one. The record itself is left unchanged.
void AmbrelContextRecord::validate() const {
    using E = DomainValidationError;
    // Counts graphemes rather than QString::size(), which counts UTF-16 units, so an accented
    // letter built from two code points takes up one place. A title of 160 passes and one of 161
    // throws.
    const qsizetype titleLength = Text::graphemeCount(title);
    if (titleLength < 1 || titleLength > 160)
        throw E(E::invalidContextTitle);
    // An absent body skips the test, and the limit itself is allowed: 20000 passes, 20001 throws.
    // The reason below works the same way with 4000.
    if (body && Text::graphemeCount(*body) > 20000)
        throw E(E::contextBodyTooLong);
    if (reason && Text::graphemeCount(*reason) > 4000)
        throw E(E::contextReasonTooLong);
    if (version < 1)
        throw E(E::invalidVersion);
    // Source and capture reference have to agree in both directions. A record from a capture
    // without captureID fails the first test; a manual record that carries one fails the second.
    const bool fromCapture = source == ContextRecordSource::capture;
    if (fromCapture && !captureID)
        throw E(E::captureReferenceRequired);
    if (!fromCapture && captureID)
        throw E(E::captureReferenceForbidden);
    if (type == ContextRecordType::waiting) {
        // Trimmed for this test only; the stored text keeps its blanks.
        if (!waitingFor || Text::isBlank(*waitingFor))
            throw E(E::waitingForRequired);
        // An equal time is accepted: with occurredAt at 10:00, a resolvedAt of 10:00 passes and
        // 09:59 throws. followUpAt is optional here and is not compared with the other times.
        if (resolvedAt && *resolvedAt < occurredAt)
            throw E(E::invalidResolvedAt);
    } else if (waitingFor || followUpAt || resolvedAt) {
        // For the other types the mere presence of one of the three fields is enough to throw.
        // Changing a record's type away from waiting thus means resetting all three optionals, as
        // an empty string in waitingFor still counts as present.
        throw E(E::waitingFieldsForbidden);
    }
}

// The order of these calls does not shape the result, because QJsonObject keeps its keys sorted.
// The key strings do matter, as fromJson looks for exactly the same ones.
QJsonObject AmbrelContextRecord::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("ownerID"), ownerID);
    Json::putOptional(o, QStringLiteral("projectID"), projectID);
    Json::putOptional(o, QStringLiteral("goalID"), goalID);
    Json::putOptional(o, QStringLiteral("captureID"), captureID);
    Json::put(o, QStringLiteral("type"), type);
    Json::put(o, QStringLiteral("source"), source);
    Json::put(o, QStringLiteral("title"), title);
    Json::putOptional(o, QStringLiteral("body"), body);
    Json::putOptional(o, QStringLiteral("reason"), reason);
    Json::put(o, QStringLiteral("occurredAt"), occurredAt);
    Json::putOptional(o, QStringLiteral("waitingFor"), waitingFor);
    Json::putOptional(o, QStringLiteral("followUpAt"), followUpAt);
    Json::putOptional(o, QStringLiteral("resolvedAt"), resolvedAt);
    Json::put(o, QStringLiteral("version"), version);
    Json::putOptional(o, QStringLiteral("deletedAt"), deletedAt);
    Json::put(o, QStringLiteral("createdAt"), createdAt);
    Json::put(o, QStringLiteral("updatedAt"), updatedAt);
    return o;
}

// The reader is a local that lives for the whole decoding; the record comes back by value.
AmbrelContextRecord AmbrelContextRecord::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

// Starts from the unset record, so no identifier is generated just to be overwritten by the one in
// the JSON. A new key has to be read at its sorted place, as reason sits between projectID and
// resolvedAt, and not where the struct declares it.
AmbrelContextRecord AmbrelContextRecord::fromJson(Json::Reader& in) {
    // In key order: the reader walks the object once.
    AmbrelContextRecord r(Ids::unset);
    r.body = in.optionalString("body"_L1);
    r.captureID = in.optionalUuid("captureID"_L1);
    r.createdAt = in.requiredDate("createdAt"_L1);
    r.deletedAt = in.optionalDate("deletedAt"_L1);
    r.followUpAt = in.optionalDate("followUpAt"_L1);
    r.goalID = in.optionalUuid("goalID"_L1);
    r.id = in.requiredUuid("id"_L1);
    r.occurredAt = in.requiredDate("occurredAt"_L1);
    r.ownerID = in.requiredUuid("ownerID"_L1);
    r.projectID = in.optionalUuid("projectID"_L1);
    r.reason = in.optionalString("reason"_L1);
    r.resolvedAt = in.optionalDate("resolvedAt"_L1);
    r.source = in.requiredEnum<ContextRecordSource>("source"_L1);
    r.title = in.requiredString("title"_L1);
    r.type = in.requiredEnum<ContextRecordType>("type"_L1);
    r.updatedAt = in.requiredDate("updatedAt"_L1);
    r.version = in.requiredInt64("version"_L1);
    r.waitingFor = in.optionalString("waitingFor"_L1);
    return r;
}

// Written out by hand because the text fields compare through sameText instead of QString's own
// operator. A field left out of this chain would be ignored silently, so additions to the struct
// belong here too. Version and timestamps count, so two records with the same content but
// different versions are unequal.
bool operator==(const AmbrelContextRecord& a, const AmbrelContextRecord& b) {
    using RecordEquality::sameText;
    return a.id == b.id && a.ownerID == b.ownerID && a.projectID == b.projectID && a.goalID == b.goalID &&
           a.captureID == b.captureID && a.type == b.type && a.source == b.source &&
           sameText(a.title, b.title) && sameText(a.body, b.body) && sameText(a.reason, b.reason) &&
           a.occurredAt == b.occurredAt && sameText(a.waitingFor, b.waitingFor) &&
           a.followUpAt == b.followUpAt && a.resolvedAt == b.resolvedAt && a.version == b.version &&
           a.deletedAt == b.deletedAt && a.createdAt == b.createdAt && a.updatedAt == b.updatedAt;
}
