#pragma once

namespace Json {
class Reader;
}

#include "domain/PlanningEnumerations.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QUuid>
#include <functional>

// Names one stored record by its kind and identifier (`cycle` names a stage).
struct AmbrelObjectReference {
    AmbrelObjectType type = AmbrelObjectType::cycle;
    QUuid id;

    AmbrelObjectReference() = default;
    AmbrelObjectReference(AmbrelObjectType type, QUuid id) : type(type), id(id) {}

    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static AmbrelObjectReference fromJson(const QJsonObject& object);
    static AmbrelObjectReference fromJson(Json::Reader& reader);

    friend bool operator==(const AmbrelObjectReference& a, const AmbrelObjectReference& b) {
        return a.type == b.type && a.id == b.id;
    }
};

inline size_t qHash(const AmbrelObjectReference& reference, size_t seed) noexcept {
    // The kind first, then the identifier.
    return qHash(reference.id, qHash(reference.type, seed));
}

template <> struct std::hash<AmbrelObjectReference> {
    size_t operator()(const AmbrelObjectReference& reference) const noexcept { return qHash(reference, 0); }
};
