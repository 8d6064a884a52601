#include "oplog/TaskUpdatePatch.h"
#include "domain/RecordEquality.h"
#include "support/Json.h"

TaskUpdatePatch::TaskUpdatePatch(QString title, std::optional<QString> note, TaskDomain domain,
                                 TaskPriority priority, TaskSchedule schedule, std::optional<QUuid> projectID,
                                 std::optional<QString> recurrenceRule, std::optional<QString> recurrenceTime,
                                 std::optional<QUuid> recurrenceSeriesID,
                                 std::optional<QDateTime> recurrenceOccurrenceOn)
    : title(std::move(title)), note(std::move(note)), domain(domain), priority(priority),
      schedule(std::move(schedule)), projectID(projectID), recurrenceRule(std::move(recurrenceRule)),
      recurrenceTime(std::move(recurrenceTime)), recurrenceSeriesID(recurrenceSeriesID),
      recurrenceOccurrenceOn(std::move(recurrenceOccurrenceOn)) {}

QJsonObject TaskUpdatePatch::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("title"), title);
    Json::putOptional(o, QStringLiteral("note"), note);
    Json::put(o, QStringLiteral("domain"), domain);
    Json::put(o, QStringLiteral("priority"), priority);
    Json::put(o, QStringLiteral("schedule"), schedule.toJson());
    Json::putOptional(o, QStringLiteral("projectID"), projectID);
    Json::putOptional(o, QStringLiteral("recurrenceRule"), recurrenceRule);
    Json::putOptional(o, QStringLiteral("recurrenceTime"), recurrenceTime);
    Json::putOptional(o, QStringLiteral("recurrenceSeriesID"), recurrenceSeriesID);
    Json::putOptional(o, QStringLiteral("recurrenceOccurrenceOn"), recurrenceOccurrenceOn);
    return o;
}

TaskUpdatePatch TaskUpdatePatch::fromJson(const QJsonObject& o) {
    TaskUpdatePatch p;
    p.title = Json::requiredString(o, QStringLiteral("title"));
    p.note = Json::optionalString(o, QStringLiteral("note"));
    p.domain = Json::requiredEnum<TaskDomain>(o, QStringLiteral("domain"));
    p.priority = Json::requiredEnum<TaskPriority>(o, QStringLiteral("priority"));
    p.schedule = TaskSchedule::fromJson(Json::requiredObject(o, QStringLiteral("schedule")));
    p.projectID = Json::optionalUuid(o, QStringLiteral("projectID"));
    p.recurrenceRule = Json::optionalString(o, QStringLiteral("recurrenceRule"));
    p.recurrenceTime = Json::optionalString(o, QStringLiteral("recurrenceTime"));
    p.recurrenceSeriesID = Json::optionalUuid(o, QStringLiteral("recurrenceSeriesID"));
    p.recurrenceOccurrenceOn = Json::optionalDate(o, QStringLiteral("recurrenceOccurrenceOn"));
    return p;
}

bool operator==(const TaskUpdatePatch& a, const TaskUpdatePatch& b) {
    using RecordEquality::sameText;
    return sameText(a.title, b.title) && sameText(a.note, b.note) && a.domain == b.domain &&
           a.priority == b.priority && a.schedule == b.schedule && a.projectID == b.projectID &&
           sameText(a.recurrenceRule, b.recurrenceRule) && sameText(a.recurrenceTime, b.recurrenceTime) &&
           a.recurrenceSeriesID == b.recurrenceSeriesID &&
           a.recurrenceOccurrenceOn == b.recurrenceOccurrenceOn;
}
