/*
 * Declares a plain value type with public members, so code can change a field at any time and the
 * rules hold only as of the last validate() call. Its default state is a manual note with a new
 * identifier, no owner and an empty title, which has to be filled in before it can pass
 * validation. JSON decoding goes through the unset constructor instead.
 */
#pragma once

namespace Json {
// A forward declaration is enough, since the reader is only passed by reference here; the source
// file includes the full definition.
class Reader;
}

#include "domain/PlanningEnumerations.h"
#include "support/Ids.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// A piece of context that is not a task: a note, idea, reference, decision,
// project update or something the user is waiting for.
struct AmbrelContextRecord {
    // Runs for each constructor that does not initialize id itself, so two default-built records
    // are not meant to share an identifier.
    QUuid id = Ids::newId();
    QUuid ownerID;
    std::optional<QUuid> projectID;
    std::optional<QUuid> goalID;
    // Required when source is capture and forbidden otherwise; validate() enforces both.
    std::optional<QUuid> captureID;
    ContextRecordType type = ContextRecordType::note;
    ContextRecordSource source = ContextRecordSource::manual;
    QString title;
    std::optional<QString> body;
    std::optional<QString> reason;
    QDateTime occurredAt;
    // This field and the next two belong to the waiting type alone. Of the three, only waitingFor
    // is mandatory there.
    std::optional<QString> waitingFor;
    std::optional<QDateTime> followUpAt;
    std::optional<QDateTime> resolvedAt;
    // Starts at 1, the lowest value validate() accepts.
    qint64 version = 1;
    std::optional<QDateTime> deletedAt;
    QDateTime createdAt;
    QDateTime updatedAt;

    AmbrelContextRecord() = default;
    // Naming id in the initializer list replaces its default initializer, so Ids::newId() is not
    // called and the identifier stays null until the decoder sets it.
    explicit AmbrelContextRecord(Ids::Unset) : id() {}
    AmbrelContextRecord(QUuid id, QUuid ownerID, std::optional<QUuid> projectID, std::optional<QUuid> goalID,
                        std::optional<QUuid> captureID, ContextRecordType type, ContextRecordSource source,
                        QString title, std::optional<QString> body, std::optional<QString> reason,
                        QDateTime occurredAt, std::optional<QString> waitingFor,
                        std::optional<QDateTime> followUpAt, std::optional<QDateTime> resolvedAt,
                        qint64 version, std::optional<QDateTime> deletedAt, QDateTime createdAt,
                        QDateTime updatedAt);
    // The fields without a default, in order; the others take their defaults.
    AmbrelContextRecord(QUuid ownerID, std::optional<QUuid> projectID, std::optional<QUuid> goalID,
                        std::optional<QUuid> captureID, ContextRecordType type, ContextRecordSource source,
                        QString title, std::optional<QString> body, std::optional<QString> reason,
                        QDateTime occurredAt, std::optional<QString> waitingFor,
                        std::optional<QDateTime> followUpAt, std::optional<QDateTime> resolvedAt,
                        std::optional<QDateTime> deletedAt, QDateTime createdAt, QDateTime updatedAt);

    // Throws DomainValidationError for the first rule that fails.
    void validate() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError; never validates.
    static AmbrelContextRecord fromJson(const QJsonObject& object);
    static AmbrelContextRecord fromJson(Json::Reader& reader);

    friend bool operator==(const AmbrelContextRecord& a, const AmbrelContextRecord& b);
};
