#pragma once

namespace Json {
class Reader;
}

#include "domain/TaskEnumerations.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// When a task happens: how precisely it is placed in time and the instant,
// day and label that carry that time.
struct TaskSchedule {
    TimePrecision precision = TimePrecision::none;
    TimeRelation relation = TimeRelation::none;
    std::optional<QDateTime> dueAt;
    std::optional<QDateTime> dueOn;
    std::optional<QString> timeLabel;
    std::optional<QDateTime> remindAt;

    TaskSchedule() = default;
    TaskSchedule(TimePrecision precision, TimeRelation relation,
                 std::optional<QDateTime> dueAt = std::nullopt, std::optional<QDateTime> dueOn = std::nullopt,
                 std::optional<QString> timeLabel = std::nullopt,
                 std::optional<QDateTime> remindAt = std::nullopt);

    // Throws DomainValidationError for the first rule that fails.
    void validate() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError; never validates.
    static TaskSchedule fromJson(const QJsonObject& object);
    static TaskSchedule fromJson(Json::Reader& reader);

    friend bool operator==(const TaskSchedule& a, const TaskSchedule& b);
};
