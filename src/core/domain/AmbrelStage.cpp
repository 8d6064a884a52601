/*
 * Builds, checks, serializes and compares planning cycles. Construction and JSON reading accept
 * values that break the domain rules; validate() is the step that rejects them. Both fromJson()
 * overloads end in the one that takes a reader, so the field list for reading exists once.
 */
#include "domain/AmbrelStage.h"
#include "domain/DomainValidationError.h"
#include "domain/RecordEquality.h"
#include "support/Json.h"
#include "support/Text.h"

using namespace Qt::StringLiterals;

AmbrelStage::AmbrelStage(QUuid id, QString name, QDateTime startsOn, std::optional<QDateTime> endsOn,
                         StageStatus status, qint64 version)
    : id(id), name(std::move(name)), startsOn(std::move(startsOn)), endsOn(std::move(endsOn)), status(status),
      version(version) {}

// Delegates to the full constructor, so member initialization stays in one place.
AmbrelStage::AmbrelStage(QString name, QDateTime startsOn, std::optional<QDateTime> endsOn,
                         StageStatus status, qint64 version)
    : AmbrelStage(Ids::newId(), std::move(name), std::move(startsOn), std::move(endsOn), status, version) {}

void AmbrelStage::validate() const {
    using E = DomainValidationError;
    // Counts what a reader sees as characters, not UTF-16 units, so an emoji built from several
    // units takes one of the 40 places. A name of 40 passes; an empty one or one of 41 throws.
    const qsizetype length = Text::graphemeCount(name);
    if (length < 1 || length > 40)
        throw E(E::invalidStageName);
    // A stage without an end skips this check, and one that ends at the instant it starts passes.
    if (endsOn && *endsOn < startsOn)
        throw E(E::invalidStageRange);
    if (version < 1)
        throw E(E::invalidVersion);
}

QJsonObject AmbrelStage::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("name"), name);
    Json::put(o, QStringLiteral("startsOn"), startsOn);
    Json::putOptional(o, QStringLiteral("endsOn"), endsOn);
    Json::put(o, QStringLiteral("status"), status);
    Json::put(o, QStringLiteral("version"), version);
    return o;
}

AmbrelStage AmbrelStage::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

AmbrelStage AmbrelStage::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    AmbrelStage s(Ids::unset);
    s.endsOn = r.optionalDate("endsOn"_L1);
    s.id = r.requiredUuid("id"_L1);
    s.name = r.requiredString("name"_L1);
    s.startsOn = r.requiredDate("startsOn"_L1);
    s.status = r.requiredEnum<StageStatus>("status"_L1);
    s.version = r.requiredInt64("version"_L1);
    return s;
}

// The name goes through sameText instead of QString's own comparison; a text field added later
// belongs on the same path.
bool operator==(const AmbrelStage& a, const AmbrelStage& b) {
    return a.id == b.id && RecordEquality::sameText(a.name, b.name) && a.startsOn == b.startsOn &&
           a.endsOn == b.endsOn && a.status == b.status && a.version == b.version;
}
