#include "domain/AmbrelRelation.h"
#include "domain/DomainValidationError.h"
#include "support/Json.h"

AmbrelRelation::AmbrelRelation(QUuid id, QUuid ownerID, AmbrelObjectReference source,
                               AmbrelObjectReference target, RelationType type, qint64 version,
                               QDateTime createdAt, QDateTime updatedAt)
    : id(id), ownerID(ownerID), source(source), target(target), type(type), version(version),
      createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)) {}

AmbrelRelation::AmbrelRelation(QUuid ownerID, AmbrelObjectReference source, AmbrelObjectReference target,
                               RelationType type, QDateTime createdAt, QDateTime updatedAt)
    : AmbrelRelation(Ids::newId(), ownerID, source, target, type, 1, std::move(createdAt),
                     std::move(updatedAt)) {}

void AmbrelRelation::validate() const {
    using E = DomainValidationError;
    if (source == target)
        throw E(E::selfRelation);
    if (version < 1)
        throw E(E::invalidVersion);
}

QJsonObject AmbrelRelation::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("ownerID"), ownerID);
    Json::put(o, QStringLiteral("source"), source.toJson());
    Json::put(o, QStringLiteral("target"), target.toJson());
    Json::put(o, QStringLiteral("type"), type);
    Json::put(o, QStringLiteral("version"), version);
    Json::put(o, QStringLiteral("createdAt"), createdAt);
    Json::put(o, QStringLiteral("updatedAt"), updatedAt);
    return o;
}

AmbrelRelation AmbrelRelation::fromJson(const QJsonObject& o) {
    AmbrelRelation r;
    r.id = Json::requiredUuid(o, QStringLiteral("id"));
    r.ownerID = Json::requiredUuid(o, QStringLiteral("ownerID"));
    r.source = AmbrelObjectReference::fromJson(Json::requiredObject(o, QStringLiteral("source")));
    r.target = AmbrelObjectReference::fromJson(Json::requiredObject(o, QStringLiteral("target")));
    r.type = Json::requiredEnum<RelationType>(o, QStringLiteral("type"));
    r.version = Json::requiredInt64(o, QStringLiteral("version"));
    r.createdAt = Json::requiredDate(o, QStringLiteral("createdAt"));
    r.updatedAt = Json::requiredDate(o, QStringLiteral("updatedAt"));
    return r;
}
