/*
 * Declares the task record: a plain value with public fields, whose defaults describe a new,
 * pending, already confirmed task. Nothing guards the fields on assignment, so the rules hold only
 * where validate() has been called after the last change. A default-constructed task does not pass
 * yet, because its title is empty. The JSON functions are a pair that carries the whole record,
 * its schedule included.
 */
#pragma once

namespace Json {
// Declared ahead so that fromJson() can name the reader without pulling the JSON support header
// into each file that includes this one.
class Reader;
}

#include "domain/TaskEnumerations.h"
#include "domain/TaskSchedule.h"
#include "support/Ids.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// One thing the user has to do.
struct AmbrelTask {
    // Evaluated anew for each task that does not set its id, so two default-constructed tasks get
    // different identifiers.
    QUuid id = Ids::newId();
    QUuid ownerID;
    // Unlike the links below it, the stage is not optional. validate() does not look at it, so a
    // null identifier is not reported there.
    QUuid stageID;
    std::optional<QUuid> goalID;
    std::optional<QUuid> projectID;
    std::optional<QUuid> waitingRecordID;
    // Must hold 1 to 120 visible characters to pass validate().
    QString title;
    std::optional<QString> note;
    TaskDomain domain = TaskDomain::unclassified;
    TaskStatus status = TaskStatus::pending;
    TaskPriority priority = TaskPriority::normal;
    TaskSchedule schedule;
    std::optional<QString> recurrenceRule;
    // "HH:mm:ss" on a 24-hour clock.
    std::optional<QString> recurrenceTime;
    std::optional<QUuid> recurrenceSeriesID;
    std::optional<QDateTime> recurrenceOccurrenceOn;
    QString timezone = QStringLiteral("Asia/Shanghai");
    TaskSource source = TaskSource::macText;
    QString originalInput;
    // Runs from 0.0 to 1.0, both ends allowed.
    double parseConfidence = 1.0;
    ConfirmationState confirmationState = ConfirmationState::confirmed;
    qint64 version = 1;
    // Not tied to the status by validate(): setting one does not set or check the other.
    std::optional<QDateTime> completedAt;
    std::optional<QDateTime> deletedAt;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Every field keeps its default; set the others by name.
    AmbrelTask() = default;
    // Leaves the id null instead of generating one that fromJson() would overwrite at once.
    explicit AmbrelTask(Ids::Unset) : id() {}
    AmbrelTask(QUuid id, QUuid ownerID, QUuid stageID, std::optional<QUuid> goalID,
               std::optional<QUuid> projectID, std::optional<QUuid> waitingRecordID, QString title,
               std::optional<QString> note, TaskDomain domain, TaskStatus status, TaskPriority priority,
               TaskSchedule schedule, std::optional<QString> recurrenceRule,
               std::optional<QString> recurrenceTime, std::optional<QUuid> recurrenceSeriesID,
               std::optional<QDateTime> recurrenceOccurrenceOn, QString timezone, TaskSource source,
               QString originalInput, double parseConfidence, ConfirmationState confirmationState,
               qint64 version, std::optional<QDateTime> completedAt, std::optional<QDateTime> deletedAt,
               QDateTime createdAt, QDateTime updatedAt);
    // The fields without a default, in order; the others take their defaults.
    AmbrelTask(QUuid ownerID, QUuid stageID, std::optional<QUuid> goalID, std::optional<QUuid> projectID,
               std::optional<QUuid> waitingRecordID, QString title, std::optional<QString> note,
               std::optional<QString> recurrenceRule, std::optional<QString> recurrenceTime,
               std::optional<QUuid> recurrenceSeriesID, std::optional<QDateTime> recurrenceOccurrenceOn,
               QString originalInput, std::optional<QDateTime> completedAt,
               std::optional<QDateTime> deletedAt, QDateTime createdAt, QDateTime updatedAt);

    // Throws DomainValidationError for the first rule that fails, the
    // schedule's own rules last.
    void validate() const;

    // Throws JsonEncodeError for a non-finite confidence.
    QJsonObject toJson() const;
    // Throws JsonDecodeError; never validates.
    static AmbrelTask fromJson(const QJsonObject& object);
    static AmbrelTask fromJson(Json::Reader& reader);

    friend bool operator==(const AmbrelTask& a, const AmbrelTask& b);
};
