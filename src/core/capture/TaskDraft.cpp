#include "capture/TaskDraft.h"

#include "domain/RecordEquality.h"
#include "support/Ids.h"
#include "support/Json.h"

TaskDraft::TaskDraft(QUuid id, QString title, TaskDomain domain, TaskPriority priority, TaskSchedule schedule,
                     double confidence, QString evidence)
    : id(id), title(std::move(title)), domain(domain), priority(priority), schedule(std::move(schedule)),
      confidence(confidence), evidence(std::move(evidence)) {}

TaskDraft::TaskDraft(QString title, TaskDomain domain, TaskPriority priority, TaskSchedule schedule,
                     double confidence, QString evidence)
    : TaskDraft(Ids::newId(), std::move(title), domain, priority, std::move(schedule), confidence,
                std::move(evidence)) {}

QJsonObject TaskDraft::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("title"), title);
    Json::put(o, QStringLiteral("domain"), domain);
    Json::put(o, QStringLiteral("priority"), priority);
    Json::put(o, QStringLiteral("schedule"), schedule.toJson());
    Json::put(o, QStringLiteral("confidence"), confidence);
    Json::put(o, QStringLiteral("evidence"), evidence);
    return o;
}

TaskDraft TaskDraft::fromJson(const QJsonObject& o) {
    TaskDraft d;
    d.id = Json::requiredUuid(o, QStringLiteral("id"));
    d.title = Json::requiredString(o, QStringLiteral("title"));
    d.domain = Json::requiredEnum<TaskDomain>(o, QStringLiteral("domain"));
    d.priority = Json::requiredEnum<TaskPriority>(o, QStringLiteral("priority"));
    d.schedule = TaskSchedule::fromJson(Json::requiredObject(o, QStringLiteral("schedule")));
    d.confidence = Json::requiredDouble(o, QStringLiteral("confidence"));
    d.evidence = Json::requiredString(o, QStringLiteral("evidence"));
    return d;
}

bool operator==(const TaskDraft& a, const TaskDraft& b) {
    using RecordEquality::sameText;
    return a.id == b.id && sameText(a.title, b.title) && a.domain == b.domain && a.priority == b.priority &&
           a.schedule == b.schedule && a.confidence == b.confidence && sameText(a.evidence, b.evidence);
}
