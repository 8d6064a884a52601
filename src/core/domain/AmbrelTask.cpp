/*
 * Builds, checks, serializes and compares tasks. Values enter through a constructor or through
 * fromJson(), which fills a blank task field by field, and neither applies the domain rules.
 * validate() checks the task's own fields and then hands over to its schedule, which also reads,
 * writes and compares itself. The field list is repeated in the full constructor, toJson(),
 * fromJson() and operator==, so a new field has to be added to each of them.
 */
#include "domain/AmbrelTask.h"
#include "domain/DomainValidationError.h"
#include "domain/RecordEquality.h"
#include "support/Json.h"
#include "support/Text.h"

using namespace Qt::StringLiterals;

// Takes a value for each field, so none of the struct's defaults apply and no identifier is
// generated. The three optional links after stageID share one type, as do the dates at the end, so
// the compiler does not catch swapped arguments. Strings and dates are taken by value and moved
// into place, which spares a copy when the caller passes temporaries.
AmbrelTask::AmbrelTask(QUuid id, QUuid ownerID, QUuid stageID, std::optional<QUuid> goalID,
                       std::optional<QUuid> projectID, std::optional<QUuid> waitingRecordID, QString title,
                       std::optional<QString> note, TaskDomain domain, TaskStatus status,
                       TaskPriority priority, TaskSchedule schedule, std::optional<QString> recurrenceRule,
                       std::optional<QString> recurrenceTime, std::optional<QUuid> recurrenceSeriesID,
                       std::optional<QDateTime> recurrenceOccurrenceOn, QString timezone, TaskSource source,
                       QString originalInput, double parseConfidence, ConfirmationState confirmationState,
                       qint64 version, std::optional<QDateTime> completedAt,
                       std::optional<QDateTime> deletedAt, QDateTime createdAt, QDateTime updatedAt)
    : id(id), ownerID(ownerID), stageID(stageID), goalID(goalID), projectID(projectID),
      waitingRecordID(waitingRecordID), title(std::move(title)), note(std::move(note)), domain(domain),
      status(status), priority(priority), schedule(std::move(schedule)),
      recurrenceRule(std::move(recurrenceRule)), recurrenceTime(std::move(recurrenceTime)),
      recurrenceSeriesID(recurrenceSeriesID), recurrenceOccurrenceOn(std::move(recurrenceOccurrenceOn)),
      timezone(std::move(timezone)), source(source), originalInput(std::move(originalInput)),
      parseConfidence(parseConfidence), confirmationState(confirmationState), version(version),
      completedAt(std::move(completedAt)), deletedAt(std::move(deletedAt)), createdAt(std::move(createdAt)),
      updatedAt(std::move(updatedAt)) {}

// Fields missing from this list fall back to the defaults in the struct: a fresh id, pending
// status, normal priority, full confidence and version 1. A default changed in the header
// therefore changes the tasks built here.
AmbrelTask::AmbrelTask(QUuid ownerID, QUuid stageID, std::optional<QUuid> goalID,
                       std::optional<QUuid> projectID, std::optional<QUuid> waitingRecordID, QString title,
                       std::optional<QString> note, std::optional<QString> recurrenceRule,
                       std::optional<QString> recurrenceTime, std::optional<QUuid> recurrenceSeriesID,
                       std::optional<QDateTime> recurrenceOccurrenceOn, QString originalInput,
                       std::optional<QDateTime> completedAt, std::optional<QDateTime> deletedAt,
                       QDateTime createdAt, QDateTime updatedAt)
    : ownerID(ownerID), stageID(stageID), goalID(goalID), projectID(projectID),
      waitingRecordID(waitingRecordID), title(std::move(title)), note(std::move(note)),
      recurrenceRule(std::move(recurrenceRule)), recurrenceTime(std::move(recurrenceTime)),
      recurrenceSeriesID(recurrenceSeriesID), recurrenceOccurrenceOn(std::move(recurrenceOccurrenceOn)),
      originalInput(std::move(originalInput)), completedAt(std::move(completedAt)),
      deletedAt(std::move(deletedAt)), createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)) {}

void AmbrelTask::validate() const {
    using E = DomainValidationError;
    // The limit counts visible characters, so a letter followed by a combining accent uses one
    // place, not two. Titles of 1 to 120 pass; 0 or 121 throws.
    const qsizetype length = Text::graphemeCount(title);
    if (length < 1 || length > 120)
        throw E(E::invalidTaskTitle);
    // Written so that NaN fails too.
    if (!(parseConfidence >= 0.0 && parseConfidence <= 1.0))
        throw E(E::invalidConfidence);
    // Versions start at 1, so 0 and negative numbers are rejected.
    if (version < 1)
        throw E(E::invalidVersion);
    // Runs last, so a task with both a bad title and a bad schedule reports the title. Reordering
    // the checks would change which error callers see.
    schedule.validate();
}

QJsonObject AmbrelTask::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("ownerID"), ownerID);
    Json::put(o, QStringLiteral("stageID"), stageID);
    Json::putOptional(o, QStringLiteral("goalID"), goalID);
    Json::putOptional(o, QStringLiteral("projectID"), projectID);
    Json::putOptional(o, QStringLiteral("waitingRecordID"), waitingRecordID);
    Json::put(o, QStringLiteral("title"), title);
    Json::putOptional(o, QStringLiteral("note"), note);
    Json::put(o, QStringLiteral("domain"), domain);
    Json::put(o, QStringLiteral("status"), status);
    Json::put(o, QStringLiteral("priority"), priority);
    // The schedule is stored as a nested object under its own key, which matches the nested read
    // in fromJson().
    Json::put(o, QStringLiteral("schedule"), schedule.toJson());
    Json::putOptional(o, QStringLiteral("recurrenceRule"), recurrenceRule);
    Json::putOptional(o, QStringLiteral("recurrenceTime"), recurrenceTime);
    Json::putOptional(o, QStringLiteral("recurrenceSeriesID"), recurrenceSeriesID);
    Json::putOptional(o, QStringLiteral("recurrenceOccurrenceOn"), recurrenceOccurrenceOn);
    Json::put(o, QStringLiteral("timezone"), timezone);
    Json::put(o, QStringLiteral("source"), source);
    Json::put(o, QStringLiteral("originalInput"), originalInput);
    // A confidence that is NaN or infinite throws here even if validate() was never called, since
    // JSON has no form for such numbers.
    Json::put(o, QStringLiteral("parseConfidence"), parseConfidence);
    Json::put(o, QStringLiteral("confirmationState"), confirmationState);
    Json::put(o, QStringLiteral("version"), version);
    Json::putOptional(o, QStringLiteral("completedAt"), completedAt);
    Json::putOptional(o, QStringLiteral("deletedAt"), deletedAt);
    Json::put(o, QStringLiteral("createdAt"), createdAt);
    Json::put(o, QStringLiteral("updatedAt"), updatedAt);
    return o;
}

// The reader lives only for this call; the task is returned by value, so it does not depend on the
// reader afterwards.
AmbrelTask AmbrelTask::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

// Each field is assigned from the input, so the struct's defaults, such as the time zone, never
// stand in for a value here. A failed read throws, and the partly filled task is dropped.
AmbrelTask AmbrelTask::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    AmbrelTask t(Ids::unset);
    // A new key goes at its sorted position, not at its place in the struct. For example, "source"
    // comes before "stageID", which comes before "status", because g sorts before t.
    t.completedAt = r.optionalDate("completedAt"_L1);
    t.confirmationState = r.requiredEnum<ConfirmationState>("confirmationState"_L1);
    t.createdAt = r.requiredDate("createdAt"_L1);
    t.deletedAt = r.optionalDate("deletedAt"_L1);
    t.domain = r.requiredEnum<TaskDomain>("domain"_L1);
    t.goalID = r.optionalUuid("goalID"_L1);
    t.id = r.requiredUuid("id"_L1);
    t.note = r.optionalString("note"_L1);
    t.originalInput = r.requiredString("originalInput"_L1);
    t.ownerID = r.requiredUuid("ownerID"_L1);
    t.parseConfidence = r.requiredDouble("parseConfidence"_L1);
    t.priority = r.requiredEnum<TaskPriority>("priority"_L1);
    t.projectID = r.optionalUuid("projectID"_L1);
    t.recurrenceOccurrenceOn = r.optionalDate("recurrenceOccurrenceOn"_L1);
    t.recurrenceRule = r.optionalString("recurrenceRule"_L1);
    t.recurrenceSeriesID = r.optionalUuid("recurrenceSeriesID"_L1);
    t.recurrenceTime = r.optionalString("recurrenceTime"_L1);
    // The schedule is read through a nested reader passed to the lambda, so its keys follow their
    // own order, separate from the keys of the task.
    t.schedule = r.requiredNested<TaskSchedule>("schedule"_L1,
                                                [](Json::Reader& n) { return TaskSchedule::fromJson(n); });
    t.source = r.requiredEnum<TaskSource>("source"_L1);
    t.stageID = r.requiredUuid("stageID"_L1);
    t.status = r.requiredEnum<TaskStatus>("status"_L1);
    t.timezone = r.requiredString("timezone"_L1);
    t.title = r.requiredString("title"_L1);
    t.updatedAt = r.requiredDate("updatedAt"_L1);
    t.version = r.requiredInt64("version"_L1);
    t.waitingRecordID = r.optionalUuid("waitingRecordID"_L1);
    return t;
}

// Text fields, the optional ones included, are compared with sameText, while the other fields use
// their own equality. Version and timestamps count too, so two copies of a task saved at different
// times differ. A task whose confidence is NaN is not equal even to itself.
bool operator==(const AmbrelTask& a, const AmbrelTask& b) {
    using RecordEquality::sameText;
    return a.id == b.id && a.ownerID == b.ownerID && a.stageID == b.stageID && a.goalID == b.goalID &&
           a.projectID == b.projectID && a.waitingRecordID == b.waitingRecordID &&
           sameText(a.title, b.title) && sameText(a.note, b.note) && a.domain == b.domain &&
           a.status == b.status && a.priority == b.priority && a.schedule == b.schedule &&
           sameText(a.recurrenceRule, b.recurrenceRule) && sameText(a.recurrenceTime, b.recurrenceTime) &&
           a.recurrenceSeriesID == b.recurrenceSeriesID &&
           a.recurrenceOccurrenceOn == b.recurrenceOccurrenceOn && sameText(a.timezone, b.timezone) &&
           a.source == b.source && sameText(a.originalInput, b.originalInput) &&
           a.parseConfidence == b.parseConfidence && a.confirmationState == b.confirmationState &&
           a.version == b.version && a.completedAt == b.completedAt && a.deletedAt == b.deletedAt &&
           a.createdAt == b.createdAt && a.updatedAt == b.updatedAt;
}
