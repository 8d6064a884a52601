/*
 * Implements the goal record: construction, length and version checks, JSON in both directions and
 * equality. A goal can be built or decoded in a state that breaks the rules, and only validate()
 * reports it. Title, outcome and success criteria are the user's text; they are measured in
 * graphemes and compared through a shared text helper.
 */
#include "domain/AmbrelGoal.h"
#include "domain/DomainValidationError.h"
#include "domain/RecordEquality.h"
#include "support/Json.h"
#include "support/Text.h"

using namespace Qt::StringLiterals;

// Sets each field from its argument, with no defaults and no checks.
AmbrelGoal::AmbrelGoal(QUuid id, QUuid ownerID, QUuid cycleID, QString title, QString outcome,
                       std::optional<QString> successCriteria, GoalStatus status, TaskPriority priority,
                       qint64 version, std::optional<QDateTime> deletedAt, QDateTime createdAt,
                       QDateTime updatedAt)
    : id(id), ownerID(ownerID), cycleID(cycleID), title(std::move(title)), outcome(std::move(outcome)),
      successCriteria(std::move(successCriteria)), status(status), priority(priority), version(version),
      deletedAt(std::move(deletedAt)), createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)) {}

// Leaves the rest to the class initializers: a new identifier, planned status, normal priority,
// version 1, no success criteria and no deletion time.
AmbrelGoal::AmbrelGoal(QUuid ownerID, QUuid cycleID, QString title, QString outcome, QDateTime createdAt,
                       QDateTime updatedAt)
    : ownerID(ownerID), cycleID(cycleID), title(std::move(title)), outcome(std::move(outcome)),
      createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)) {}

// The first broken rule ends the check, so a goal with both a bad title and a bad outcome reports
// the title.
void AmbrelGoal::validate() const {
    using E = DomainValidationError;
    // A title needs at least one grapheme and may have 120; the 121st makes it throw. The outcome
    // follows the same pattern with 1000.
    const qsizetype titleLength = Text::graphemeCount(title);
    if (titleLength < 1 || titleLength > 120)
        throw E(E::invalidGoalTitle);
    const qsizetype outcomeLength = Text::graphemeCount(outcome);
    if (outcomeLength < 1 || outcomeLength > 1000)
        throw E(E::invalidOutcome);
    // Only an upper limit applies, so criteria may be missing altogether, and 2000 graphemes still
    // pass.
    if (successCriteria && Text::graphemeCount(*successCriteria) > 2000)
        throw E(E::invalidSuccessCriteria);
    if (version < 1)
        throw E(E::invalidVersion);
}

// Each key here has its counterpart in fromJson, so renaming one means changing both. Only
// successCriteria and deletedAt may be absent.
QJsonObject AmbrelGoal::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("ownerID"), ownerID);
    Json::put(o, QStringLiteral("cycleID"), cycleID);
    Json::put(o, QStringLiteral("title"), title);
    Json::put(o, QStringLiteral("outcome"), outcome);
    Json::putOptional(o, QStringLiteral("successCriteria"), successCriteria);
    Json::put(o, QStringLiteral("status"), status);
    Json::put(o, QStringLiteral("priority"), priority);
    Json::put(o, QStringLiteral("version"), version);
    Json::putOptional(o, QStringLiteral("deletedAt"), deletedAt);
    Json::put(o, QStringLiteral("createdAt"), createdAt);
    Json::put(o, QStringLiteral("updatedAt"), updatedAt);
    return o;
}

AmbrelGoal AmbrelGoal::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

// Keys are read in sorted order, which differs from the order of the struct: createdAt comes first
// and id fourth. A new field goes in at its alphabetical position.
AmbrelGoal AmbrelGoal::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    AmbrelGoal g(Ids::unset);
    g.createdAt = r.requiredDate("createdAt"_L1);
    g.cycleID = r.requiredUuid("cycleID"_L1);
    g.deletedAt = r.optionalDate("deletedAt"_L1);
    g.id = r.requiredUuid("id"_L1);
    g.outcome = r.requiredString("outcome"_L1);
    g.ownerID = r.requiredUuid("ownerID"_L1);
    g.priority = r.requiredEnum<TaskPriority>("priority"_L1);
    g.status = r.requiredEnum<GoalStatus>("status"_L1);
    g.successCriteria = r.optionalString("successCriteria"_L1);
    g.title = r.requiredString("title"_L1);
    g.updatedAt = r.requiredDate("updatedAt"_L1);
    g.version = r.requiredInt64("version"_L1);
    return g;
}

// Has to be extended by hand with each new field, as the compiler does not notice one that is
// missing.
bool operator==(const AmbrelGoal& a, const AmbrelGoal& b) {
    using RecordEquality::sameText;
    return a.id == b.id && a.ownerID == b.ownerID && a.cycleID == b.cycleID && sameText(a.title, b.title) &&
           sameText(a.outcome, b.outcome) && sameText(a.successCriteria, b.successCriteria) &&
           a.status == b.status && a.priority == b.priority && a.version == b.version &&
           a.deletedAt == b.deletedAt && a.createdAt == b.createdAt && a.updatedAt == b.updatedAt;
}
