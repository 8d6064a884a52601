/*
 * Converts between a task's stored schedule and the choice a form offers. fromPrecision() and
 * editedDate() split an opened schedule into a segment and an instant. schedule() builds one back
 * from the form's values and calls the same two to see whether the time was left alone.
 */
#include "views/editors/ScheduleChoice.h"

#include "language/Localization.h"

namespace ScheduleChoices {

ScheduleChoice fromPrecision(TimePrecision precision) {
    switch (precision) {
    case TimePrecision::exact: return ScheduleChoice::exact;
    case TimePrecision::date: return ScheduleChoice::date;
    case TimePrecision::period: return ScheduleChoice::period;
    case TimePrecision::none: break;
    }
    return ScheduleChoice::none;
}

QString title(ScheduleChoice choice) {
    switch (choice) {
    case ScheduleChoice::none: return L(QStringLiteral("无日期"));
    case ScheduleChoice::date: return L(QStringLiteral("指定日期"));
    case ScheduleChoice::exact: return L(QStringLiteral("精确时间"));
    case ScheduleChoice::period: return L(QStringLiteral("日期时段"));
    }
    return {};
}

QDateTime editedDate(const TaskSchedule& schedule, const QDateTime& fallback) {
    return schedule.dueAt ? *schedule.dueAt : schedule.dueOn ? *schedule.dueOn : fallback;
}

TaskSchedule schedule(ScheduleChoice choice, const TaskSchedule& opened, const QDateTime& taskDate,
                      const QString& periodLabel, const std::optional<QDateTime>& remindAt) {
    TaskSchedule result;
    switch (choice) {
    case ScheduleChoice::none:
        return result;
    case ScheduleChoice::date:
        // Of the opened relation just `by` survives: an exact task, opened with `at` and switched
        // to a date, gets `on`.
        result = TaskSchedule(TimePrecision::date, opened.relation == TimeRelation::by ? TimeRelation::by : TimeRelation::on,
                              std::nullopt, taskDate);
        break;
    case ScheduleChoice::exact:
        result = TaskSchedule(TimePrecision::exact, TimeRelation::at, taskDate, std::nullopt, std::nullopt, remindAt);
        break;
    case ScheduleChoice::period:
        // Skips the wording check below, since a period's label comes from the form's field and
        // the opened one must not replace it.
        return TaskSchedule(TimePrecision::period, TimeRelation::within, std::nullopt, taskDate, periodLabel);
    }
    // Opened as exact 15:00, a move to 16:00 fails the second test and a switch to date fails the
    // first.
    if (choice == fromPrecision(opened.precision) && taskDate == editedDate(opened, QDateTime()))
        result.timeLabel = opened.timeLabel;
    return result;
}

} // namespace ScheduleChoices
