/*
 * Declares the record a task candidate carries, two enumerations and a schedule, with defaults
 * that serve building one in code.
 */
#pragma once

namespace Json {
class Reader;
}

#include "domain/TaskEnumerations.h"
#include "domain/TaskSchedule.h"

#include <QJsonObject>

// The fields of a task candidate.
struct CaptureTaskFields {
    TaskDomain domain = TaskDomain::unclassified;
    TaskPriority priority = TaskPriority::normal;
    TaskSchedule schedule;

    CaptureTaskFields() = default;
    // Not explicit, and two arguments have defaults, so a bare TaskDomain converts to a record
    // with normal priority and a default schedule.
    CaptureTaskFields(TaskDomain domain, TaskPriority priority = TaskPriority::normal,
                      TaskSchedule schedule = {});

    QJsonObject toJson() const;
    // Throws JsonDecodeError; all three keys are required.
    static CaptureTaskFields fromJson(const QJsonObject& object);
    static CaptureTaskFields fromJson(Json::Reader& reader);

    friend bool operator==(const CaptureTaskFields& a, const CaptureTaskFields& b);
};
