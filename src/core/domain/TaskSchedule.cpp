/*
 * Builds, checks, converts and compares schedules. Neither construction nor reading from JSON
 * checks the rules between fields, so a schedule may hold a contradictory mix until validate() is
 * called. The precision decides which relation and which time fields are acceptable.
 */
#include "domain/TaskSchedule.h"
#include "domain/DomainValidationError.h"
#include "domain/RecordEquality.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

TaskSchedule::TaskSchedule(TimePrecision precision, TimeRelation relation, std::optional<QDateTime> dueAt,
                           std::optional<QDateTime> dueOn, std::optional<QString> timeLabel,
                           std::optional<QDateTime> remindAt)
    : precision(precision), relation(relation), dueAt(std::move(dueAt)), dueOn(std::move(dueOn)),
      timeLabel(std::move(timeLabel)), remindAt(std::move(remindAt)) {}

// The relation is tested first in each case, so exact with on and no dueAt reports
// timeRelationMismatch, not dueAtRequired.
void TaskSchedule::validate() const {
    using E = DomainValidationError;
    switch (precision) {
    case TimePrecision::exact:
        if (relation != TimeRelation::at)
            throw E(E::timeRelationMismatch);
        // dueOn and timeLabel are not looked at for exact, so either may accompany dueAt.
        if (!dueAt)
            throw E(E::dueAtRequired);
        break;
    case TimePrecision::date:
        if (relation != TimeRelation::on && relation != TimeRelation::by)
            throw E(E::timeRelationMismatch);
        if (!dueOn)
            throw E(E::dueOnRequired);
        // A timeLabel is let through here; only dueAt is refused.
        if (dueAt)
            throw E(E::forbiddenTimeField);
        break;
    case TimePrecision::period:
        if (relation != TimeRelation::within)
            throw E(E::timeRelationMismatch);
        if (!dueOn)
            throw E(E::dueOnRequired);
        // Tested as stored: a label of blanks passes.
        if (!timeLabel || timeLabel->isEmpty())
            throw E(E::timeLabelRequired);
        if (dueAt)
            throw E(E::forbiddenTimeField);
        break;
    case TimePrecision::none:
        if (relation != TimeRelation::none)
            throw E(E::timeRelationMismatch);
        if (dueAt || dueOn || timeLabel || remindAt)
            throw E(E::forbiddenTimeField);
        break;
    }
    // Reached by date and period, since none has already refused a reminder above: date, on, a
    // dueOn and a remindAt pass the switch and fail here.
    if (remindAt && precision != TimePrecision::exact)
        throw E(E::impreciseReminder);
}

// The order of the puts does not matter, as QJsonObject keeps its keys sorted.
QJsonObject TaskSchedule::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("precision"), precision);
    Json::put(o, QStringLiteral("relation"), relation);
    Json::putOptional(o, QStringLiteral("dueAt"), dueAt);
    Json::putOptional(o, QStringLiteral("dueOn"), dueOn);
    Json::putOptional(o, QStringLiteral("timeLabel"), timeLabel);
    Json::putOptional(o, QStringLiteral("remindAt"), remindAt);
    return o;
}

TaskSchedule TaskSchedule::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

TaskSchedule TaskSchedule::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    TaskSchedule s;
    s.dueAt = r.optionalDate("dueAt"_L1);
    s.dueOn = r.optionalDate("dueOn"_L1);
    // Precision and relation are read as required, the other four fields as optional.
    s.precision = r.requiredEnum<TimePrecision>("precision"_L1);
    s.relation = r.requiredEnum<TimeRelation>("relation"_L1);
    s.remindAt = r.optionalDate("remindAt"_L1);
    s.timeLabel = r.optionalString("timeLabel"_L1);
    return s;
}

// Dates compare as instants, so 10:00 UTC equals 12:00 at UTC+2. An absent label differs from an
// empty one.
bool operator==(const TaskSchedule& a, const TaskSchedule& b) {
    return a.precision == b.precision && a.relation == b.relation && a.dueAt == b.dueAt &&
           a.dueOn == b.dueOn && RecordEquality::sameText(a.timeLabel, b.timeLabel) &&
           a.remindAt == b.remindAt;
}
