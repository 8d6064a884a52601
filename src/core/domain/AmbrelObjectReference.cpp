/*
 * Converts a reference to one record, its type and identifier, to and from JSON.
 */
#include "domain/AmbrelObjectReference.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

QJsonObject AmbrelObjectReference::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("type"), type);
    Json::put(o, QStringLiteral("id"), id);
    return o;
}

AmbrelObjectReference AmbrelObjectReference::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

// Takes a reader so that a containing record can decode a nested reference, as the relation does
// for its source and target.
AmbrelObjectReference AmbrelObjectReference::fromJson(Json::Reader& in) {
    // In key order: the reader walks the object once.
    AmbrelObjectReference r;
    r.id = in.requiredUuid("id"_L1);
    r.type = in.requiredEnum<AmbrelObjectType>("type"_L1);
    return r;
}
