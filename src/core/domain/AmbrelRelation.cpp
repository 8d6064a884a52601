/*
 * Implements a typed, directed link between two object references: construction, rule checks and
 * JSON in both directions. The two ends are nested JSON objects, written and read by the reference
 * type itself.
 */
#include "domain/AmbrelRelation.h"
#include "domain/DomainValidationError.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

// Stores the given identifier and version without checking that the two ends differ.
AmbrelRelation::AmbrelRelation(QUuid id, QUuid ownerID, AmbrelObjectReference source,
                               AmbrelObjectReference target, RelationType type, qint64 version,
                               QDateTime createdAt, QDateTime updatedAt)
    : id(id), ownerID(ownerID), source(source), target(target), type(type), version(version),
      createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)) {}

// Supplies a new identifier and version 1, then delegates to the full constructor.
AmbrelRelation::AmbrelRelation(QUuid ownerID, AmbrelObjectReference source, AmbrelObjectReference target,
                               RelationType type, QDateTime createdAt, QDateTime updatedAt)
    : AmbrelRelation(Ids::newId(), ownerID, source, target, type, 1, std::move(createdAt),
                     std::move(updatedAt)) {}

void AmbrelRelation::validate() const {
    using E = DomainValidationError;
    // References are equal only if both type and id match, so two ends with the same id but
    // different types pass. Whether the ends exist is not checked.
    if (source == target)
        throw E(E::selfRelation);
    if (version < 1)
        throw E(E::invalidVersion);
}

QJsonObject AmbrelRelation::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("ownerID"), ownerID);
    // Nested as an object with its own type and id keys, which therefore do not clash with those
    // of the relation.
    Json::put(o, QStringLiteral("source"), source.toJson());
    Json::put(o, QStringLiteral("target"), target.toJson());
    Json::put(o, QStringLiteral("type"), type);
    Json::put(o, QStringLiteral("version"), version);
    Json::put(o, QStringLiteral("createdAt"), createdAt);
    Json::put(o, QStringLiteral("updatedAt"), updatedAt);
    return o;
}

AmbrelRelation AmbrelRelation::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

AmbrelRelation AmbrelRelation::fromJson(Json::Reader& in) {
    // In key order: the reader walks the object once.
    AmbrelRelation r(Ids::unset);
    r.createdAt = in.requiredDate("createdAt"_L1);
    r.id = in.requiredUuid("id"_L1);
    r.ownerID = in.requiredUuid("ownerID"_L1);
    // The lambda gets a reader for the nested object and passes it to the reference's own decoder.
    // The outer reader then goes on with the next key, so source and target keep their place in
    // the sorted sequence.
    r.source = in.requiredNested<AmbrelObjectReference>(
        "source"_L1, [](Json::Reader& n) { return AmbrelObjectReference::fromJson(n); });
    r.target = in.requiredNested<AmbrelObjectReference>(
        "target"_L1, [](Json::Reader& n) { return AmbrelObjectReference::fromJson(n); });
    r.type = in.requiredEnum<RelationType>("type"_L1);
    r.updatedAt = in.requiredDate("updatedAt"_L1);
    r.version = in.requiredInt64("version"_L1);
    return r;
}
