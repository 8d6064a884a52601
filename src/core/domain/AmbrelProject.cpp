/*
 * Implements the project record: construction, checks on its text and version, JSON in both
 * directions and equality. Data comes in through a constructor or fromJson without being checked,
 * and validate() then looks at this record alone. It does not test whether the referenced cycle,
 * goal or next task exists, nor whether status and health fit together; code that needs this has
 * to establish it elsewhere.
 */
#include "domain/AmbrelProject.h"
#include "domain/DomainValidationError.h"
#include "domain/RecordEquality.h"
#include "support/Json.h"
#include "support/Text.h"

using namespace Qt::StringLiterals;

// Takes all fields explicitly, for a project whose identifier, version and health are already
// known.
AmbrelProject::AmbrelProject(QUuid id, QUuid ownerID, QUuid cycleID, std::optional<QUuid> goalID,
                             QString title, QString outcome, ProjectStatus status, ProjectHealth health,
                             ProjectHealthSource healthSource, std::optional<QUuid> nextActionTaskID,
                             qint64 version, std::optional<QDateTime> deletedAt, QDateTime createdAt,
                             QDateTime updatedAt)
    : id(id), ownerID(ownerID), cycleID(cycleID), goalID(goalID), title(std::move(title)),
      outcome(std::move(outcome)), status(status), health(health), healthSource(healthSource),
      nextActionTaskID(nextActionTaskID), version(version), deletedAt(std::move(deletedAt)),
      createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)) {}

// The omitted fields come from the class initializers: a new identifier, planned status, unknown
// health with system as its source, and version 1.
AmbrelProject::AmbrelProject(QUuid ownerID, QUuid cycleID, std::optional<QUuid> goalID, QString title,
                             QString outcome, std::optional<QUuid> nextActionTaskID,
                             std::optional<QDateTime> deletedAt, QDateTime createdAt, QDateTime updatedAt)
    : ownerID(ownerID), cycleID(cycleID), goalID(goalID), title(std::move(title)),
      outcome(std::move(outcome)), nextActionTaskID(nextActionTaskID), deletedAt(std::move(deletedAt)),
      createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)) {}

// Stops at the first failure, in the order title, outcome, version. An optional reference that is
// absent is no error.
void AmbrelProject::validate() const {
    using E = DomainValidationError;
    // Lengths are in graphemes, not UTF-16 units, so an emoji stored as a surrogate pair counts
    // once. Titles of 1 to 120 pass, as do outcomes of 1 to 1000.
    const qsizetype titleLength = Text::graphemeCount(title);
    if (titleLength < 1 || titleLength > 120)
        throw E(E::invalidProjectTitle);
    const qsizetype outcomeLength = Text::graphemeCount(outcome);
    if (outcomeLength < 1 || outcomeLength > 1000)
        throw E(E::invalidOutcome);
    // Zero and negative versions are rejected; there is no upper limit.
    if (version < 1)
        throw E(E::invalidVersion);
}

// Writes health and healthSource as two separate keys, and fromJson requires both. The three
// putOptional fields are the ones a reader may find absent.
QJsonObject AmbrelProject::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("ownerID"), ownerID);
    Json::put(o, QStringLiteral("cycleID"), cycleID);
    Json::putOptional(o, QStringLiteral("goalID"), goalID);
    Json::put(o, QStringLiteral("title"), title);
    Json::put(o, QStringLiteral("outcome"), outcome);
    Json::put(o, QStringLiteral("status"), status);
    Json::put(o, QStringLiteral("health"), health);
    Json::put(o, QStringLiteral("healthSource"), healthSource);
    Json::putOptional(o, QStringLiteral("nextActionTaskID"), nextActionTaskID);
    Json::put(o, QStringLiteral("version"), version);
    Json::putOptional(o, QStringLiteral("deletedAt"), deletedAt);
    Json::put(o, QStringLiteral("createdAt"), createdAt);
    Json::put(o, QStringLiteral("updatedAt"), updatedAt);
    return o;
}

// Wraps the object in a reader and hands over to the overload below, so there is a single decoding
// path to maintain.
AmbrelProject AmbrelProject::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

// The unset constructor avoids creating an identifier that the JSON would replace. Reads follow
// the sorted keys, so health precedes healthSource and both precede id; a new key has to respect
// that order.
AmbrelProject AmbrelProject::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    AmbrelProject p(Ids::unset);
    p.createdAt = r.requiredDate("createdAt"_L1);
    p.cycleID = r.requiredUuid("cycleID"_L1);
    p.deletedAt = r.optionalDate("deletedAt"_L1);
    p.goalID = r.optionalUuid("goalID"_L1);
    p.health = r.requiredEnum<ProjectHealth>("health"_L1);
    p.healthSource = r.requiredEnum<ProjectHealthSource>("healthSource"_L1);
    p.id = r.requiredUuid("id"_L1);
    p.nextActionTaskID = r.optionalUuid("nextActionTaskID"_L1);
    p.outcome = r.requiredString("outcome"_L1);
    p.ownerID = r.requiredUuid("ownerID"_L1);
    p.status = r.requiredEnum<ProjectStatus>("status"_L1);
    p.title = r.requiredString("title"_L1);
    p.updatedAt = r.requiredDate("updatedAt"_L1);
    p.version = r.requiredInt64("version"_L1);
    return p;
}

// Compares the whole record, timestamps and version included, so a copy with only a new updatedAt
// is already unequal. Title and outcome use sameText, the other fields their own operators.
bool operator==(const AmbrelProject& a, const AmbrelProject& b) {
    using RecordEquality::sameText;
    return a.id == b.id && a.ownerID == b.ownerID && a.cycleID == b.cycleID && a.goalID == b.goalID &&
           sameText(a.title, b.title) && sameText(a.outcome, b.outcome) && a.status == b.status &&
           a.health == b.health && a.healthSource == b.healthSource &&
           a.nextActionTaskID == b.nextActionTaskID && a.version == b.version && a.deletedAt == b.deletedAt &&
           a.createdAt == b.createdAt && a.updatedAt == b.updatedAt;
}
