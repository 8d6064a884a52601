#include "capture/CaptureTaskFields.h"

#include "support/Json.h"

CaptureTaskFields::CaptureTaskFields(TaskDomain domain, TaskPriority priority, TaskSchedule schedule)
    : domain(domain), priority(priority), schedule(std::move(schedule)) {}

QJsonObject CaptureTaskFields::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("domain"), domain);
    Json::put(o, QStringLiteral("priority"), priority);
    Json::put(o, QStringLiteral("schedule"), schedule.toJson());
    return o;
}

CaptureTaskFields CaptureTaskFields::fromJson(const QJsonObject& o) {
    CaptureTaskFields f;
    f.domain = Json::requiredEnum<TaskDomain>(o, QStringLiteral("domain"));
    f.priority = Json::requiredEnum<TaskPriority>(o, QStringLiteral("priority"));
    f.schedule = TaskSchedule::fromJson(Json::requiredObject(o, QStringLiteral("schedule")));
    return f;
}

bool operator==(const CaptureTaskFields& a, const CaptureTaskFields& b) {
    return a.domain == b.domain && a.priority == b.priority && a.schedule == b.schedule;
}
