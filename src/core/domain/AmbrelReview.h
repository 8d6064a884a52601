#pragma once

namespace Json {
class Reader;
}

#include "domain/JSONValue.h"
#include "domain/PlanningEnumerations.h"
#include "support/Ids.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <optional>

// One review of a period of work; its three bodies are free-form JSON.
struct AmbrelReview {
    QUuid id = Ids::newId();
    QUuid ownerID;
    std::optional<QUuid> cycleID;
    ReviewScope scope = ReviewScope::daily;
    QDateTime periodStart;
    QDateTime periodEnd;
    ReviewStatus status = ReviewStatus::draft;
    JSONValue::Object facts;
    JSONValue::Object aiDraft;
    JSONValue::Object confirmedContent;
    std::optional<QDateTime> confirmedAt;
    qint64 version = 1;
    QDateTime createdAt;
    QDateTime updatedAt;

    AmbrelReview() = default;
    explicit AmbrelReview(Ids::Unset) : id() {}
    AmbrelReview(QUuid id, QUuid ownerID, std::optional<QUuid> cycleID, ReviewScope scope,
                 QDateTime periodStart, QDateTime periodEnd, ReviewStatus status, JSONValue::Object facts,
                 JSONValue::Object aiDraft, JSONValue::Object confirmedContent,
                 std::optional<QDateTime> confirmedAt, qint64 version, QDateTime createdAt,
                 QDateTime updatedAt);
    // The fields without a default, in order; the others take their defaults.
    AmbrelReview(QUuid ownerID, std::optional<QUuid> cycleID, ReviewScope scope, QDateTime periodStart,
                 QDateTime periodEnd, std::optional<QDateTime> confirmedAt, QDateTime createdAt,
                 QDateTime updatedAt);

    // Throws DomainValidationError for the first rule that fails.
    void validate() const;

    // Throws JsonEncodeError for a body holding a non-finite number or
    // nested too deeply.
    QJsonObject toJson() const;
    // Throws JsonDecodeError; never validates.
    static AmbrelReview fromJson(const QJsonObject& object);
    static AmbrelReview fromJson(Json::Reader& reader);

    friend bool operator==(const AmbrelReview& a, const AmbrelReview& b);
};
