/*
 * Converts a task candidate's domain, priority and schedule to and from JSON and compares them.
 * The schedule keeps its own format: TaskSchedule writes and reads the nested object, and this
 * code only places it under its key.
 */
#include "capture/CaptureTaskFields.h"

#include "support/Json.h"

using namespace Qt::StringLiterals;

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
    Json::Reader r(o);
    return fromJson(r);
}

CaptureTaskFields CaptureTaskFields::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    CaptureTaskFields f;
    // The member defaults do not apply here: a missing domain fails instead of becoming
    // unclassified.
    f.domain = r.requiredEnum<TaskDomain>("domain"_L1);
    f.priority = r.requiredEnum<TaskPriority>("priority"_L1);
    f.schedule = r.requiredNested<TaskSchedule>("schedule"_L1,
                                                [](Json::Reader& n) { return TaskSchedule::fromJson(n); });
    return f;
}

// Holds no text of its own, so plain comparison is enough; the schedule's is left to TaskSchedule.
bool operator==(const CaptureTaskFields& a, const CaptureTaskFields& b) {
    return a.domain == b.domain && a.priority == b.priority && a.schedule == b.schedule;
}
