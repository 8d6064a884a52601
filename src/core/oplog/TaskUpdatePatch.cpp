/*
 * Converts the editable fields of a task to and from JSON and compares two sets of them. The patch
 * carries whole values, not differences: title, domain, priority and schedule are required on
 * reading, and the JSON has no separate mark for an optional field left unchanged.
 * PendingOperation nests the patch, and the schedule inside it is in turn encoded and decoded by
 * TaskSchedule.
 */
#include "oplog/TaskUpdatePatch.h"
#include "domain/RecordEquality.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

// In the initializer list the names in parentheses are the parameters, which hide the members, so
// std::move empties the by-value arguments and not the new patch.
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
    Json::Reader r(o);
    return fromJson(r);
}

TaskUpdatePatch TaskUpdatePatch::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    TaskUpdatePatch p;
    // The sorted order differs from that of toJson(): "priority" is read before "projectID", and
    // "recurrenceOccurrenceOn", last there, comes first among the recurrence keys here. A new
    // field has to be slotted in the same way.
    p.domain = r.requiredEnum<TaskDomain>("domain"_L1);
    p.note = r.optionalString("note"_L1);
    p.priority = r.requiredEnum<TaskPriority>("priority"_L1);
    p.projectID = r.optionalUuid("projectID"_L1);
    p.recurrenceOccurrenceOn = r.optionalDate("recurrenceOccurrenceOn"_L1);
    p.recurrenceRule = r.optionalString("recurrenceRule"_L1);
    p.recurrenceSeriesID = r.optionalUuid("recurrenceSeriesID"_L1);
    p.recurrenceTime = r.optionalString("recurrenceTime"_L1);
    // The nested object gets a reader of its own, so the key order inside the schedule is
    // independent of the keys around it.
    p.schedule = r.requiredNested<TaskSchedule>("schedule"_L1,
                                                [](Json::Reader& n) { return TaskSchedule::fromJson(n); });
    p.title = r.requiredString("title"_L1);
    return p;
}

// Title, note and the two recurrence texts go through sameText(), the other fields through their
// own ==. PendingOperation compares its patches with this operator, so a field missing here would
// also go unnoticed between two operations.
bool operator==(const TaskUpdatePatch& a, const TaskUpdatePatch& b) {
    using RecordEquality::sameText;
    return sameText(a.title, b.title) && sameText(a.note, b.note) && a.domain == b.domain &&
           a.priority == b.priority && a.schedule == b.schedule && a.projectID == b.projectID &&
           sameText(a.recurrenceRule, b.recurrenceRule) && sameText(a.recurrenceTime, b.recurrenceTime) &&
           a.recurrenceSeriesID == b.recurrenceSeriesID &&
           a.recurrenceOccurrenceOn == b.recurrenceOccurrenceOn;
}
