/*
 * Builds, encodes, decodes and compares task drafts. Both public ways to build one with values end
 * in the constructor that takes an identifier. toJson() writes seven keys and fromJson() requires
 * the same seven, so a new field has to be added to both and to operator==.
 */
#include "capture/TaskDraft.h"

#include "domain/RecordEquality.h"
#include "support/Ids.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

TaskDraft::TaskDraft(QUuid id, QString title, TaskDomain domain, TaskPriority priority, TaskSchedule schedule,
                     double confidence, QString evidence)
    : id(id), title(std::move(title)), domain(domain), priority(priority), schedule(std::move(schedule)),
      confidence(confidence), evidence(std::move(evidence)) {}

// Two calls with the same arguments give unequal drafts, because each draws its own identifier and
// operator== compares it.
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
    Json::Reader r(o);
    return fromJson(r);
}

TaskDraft TaskDraft::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    TaskDraft d;
    // Alphabetical: confidence, domain, evidence, id, priority, schedule, title. A new key is read
    // at its sorted place, not at its place in the struct.
    d.confidence = r.requiredDouble("confidence"_L1);
    d.domain = r.requiredEnum<TaskDomain>("domain"_L1);
    d.evidence = r.requiredString("evidence"_L1);
    d.id = r.requiredUuid("id"_L1);
    d.priority = r.requiredEnum<TaskPriority>("priority"_L1);
    // The counterpart of the nested object toJson() writes: TaskSchedule decodes its own part.
    d.schedule = r.requiredNested<TaskSchedule>("schedule"_L1,
                                                [](Json::Reader& n) { return TaskSchedule::fromJson(n); });
    d.title = r.requiredString("title"_L1);
    return d;
}

bool operator==(const TaskDraft& a, const TaskDraft& b) {
    using RecordEquality::sameText;
    // Confidence is compared exactly, with no tolerance: 0.8 and 0.8000001 differ.
    return a.id == b.id && sameText(a.title, b.title) && a.domain == b.domain && a.priority == b.priority &&
           a.schedule == b.schedule && a.confidence == b.confidence && sameText(a.evidence, b.evidence);
}
