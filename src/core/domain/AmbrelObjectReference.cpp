#include "domain/AmbrelObjectReference.h"
#include "support/Json.h"

QJsonObject AmbrelObjectReference::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("type"), type);
    Json::put(o, QStringLiteral("id"), id);
    return o;
}

AmbrelObjectReference AmbrelObjectReference::fromJson(const QJsonObject& o) {
    AmbrelObjectReference r;
    r.type = Json::requiredEnum<AmbrelObjectType>(o, QStringLiteral("type"));
    r.id = Json::requiredUuid(o, QStringLiteral("id"));
    return r;
}
