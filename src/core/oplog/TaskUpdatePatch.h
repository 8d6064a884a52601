#pragma once

namespace Json {
class Reader;
}

#include "domain/TaskEnumerations.h"
#include "domain/TaskSchedule.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// The editable fields of a task after an edit, all of them: an absent
// optional means the task has no such value afterwards. Carried unchecked.
struct TaskUpdatePatch {
    QString title;
    std::optional<QString> note;
    TaskDomain domain = TaskDomain::unclassified;
    TaskPriority priority = TaskPriority::normal;
    TaskSchedule schedule;
    std::optional<QUuid> projectID;
    std::optional<QString> recurrenceRule;
    std::optional<QString> recurrenceTime;
    std::optional<QUuid> recurrenceSeriesID;
    std::optional<QDateTime> recurrenceOccurrenceOn;

    TaskUpdatePatch() = default;
    TaskUpdatePatch(QString title, std::optional<QString> note, TaskDomain domain, TaskPriority priority,
                    TaskSchedule schedule, std::optional<QUuid> projectID,
                    std::optional<QString> recurrenceRule, std::optional<QString> recurrenceTime,
                    std::optional<QUuid> recurrenceSeriesID, std::optional<QDateTime> recurrenceOccurrenceOn);

    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static TaskUpdatePatch fromJson(const QJsonObject& object);
    static TaskUpdatePatch fromJson(Json::Reader& reader);

    friend bool operator==(const TaskUpdatePatch& a, const TaskUpdatePatch& b);
};
