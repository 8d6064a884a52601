#pragma once

namespace Json {
class Reader;
}

#include "domain/TaskEnumerations.h"
#include "domain/TaskSchedule.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

// One task proposed for a capture by the on-device draft parser.
struct TaskDraft {
    QUuid id;
    QString title;
    TaskDomain domain = TaskDomain::unclassified;
    TaskPriority priority = TaskPriority::normal;
    TaskSchedule schedule;
    double confidence = 0;
    QString evidence;

    TaskDraft() = default;
    TaskDraft(QUuid id, QString title, TaskDomain domain, TaskPriority priority, TaskSchedule schedule,
              double confidence, QString evidence);
    // Draws a new random identifier.
    TaskDraft(QString title, TaskDomain domain, TaskPriority priority, TaskSchedule schedule,
              double confidence, QString evidence);

    QJsonObject toJson() const;
    // Throws JsonDecodeError; all seven keys are required.
    static TaskDraft fromJson(const QJsonObject& object);
    static TaskDraft fromJson(Json::Reader& reader);

    friend bool operator==(const TaskDraft& a, const TaskDraft& b);
};
