#pragma once

namespace Json {
class Reader;
}

#include "domain/AmbrelObjectReference.h"
#include "domain/PlanningEnumerations.h"
#include "support/Ids.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>

// A typed, owned link from one record to another.
struct AmbrelRelation {
    QUuid id = Ids::newId();
    QUuid ownerID;
    AmbrelObjectReference source;
    AmbrelObjectReference target;
    RelationType type = RelationType::belongsTo;
    qint64 version = 1;
    QDateTime createdAt;
    QDateTime updatedAt;

    AmbrelRelation() = default;
    explicit AmbrelRelation(Ids::Unset) : id() {}
    AmbrelRelation(QUuid id, QUuid ownerID, AmbrelObjectReference source, AmbrelObjectReference target,
                   RelationType type, qint64 version, QDateTime createdAt, QDateTime updatedAt);
    // Same, with a fresh identifier and version 1.
    AmbrelRelation(QUuid ownerID, AmbrelObjectReference source, AmbrelObjectReference target,
                   RelationType type, QDateTime createdAt, QDateTime updatedAt);

    // Throws DomainValidationError for the first rule that fails.
    void validate() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError; never validates.
    static AmbrelRelation fromJson(const QJsonObject& object);
    static AmbrelRelation fromJson(Json::Reader& reader);

    friend bool operator==(const AmbrelRelation& a, const AmbrelRelation& b) = default;
};
