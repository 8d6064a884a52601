#include "views/editors/TaskEditDraft.h"

#include "language/Localization.h"
#include "support/Ids.h"
#include "support/Text.h"
#include "support/ZonedCalendar.h"

namespace TaskEditSchedule {

QString title(TaskEditScheduleChoice choice) {
    switch (choice) {
    case TaskEditScheduleChoice::none: return L(QStringLiteral("无日期"));
    case TaskEditScheduleChoice::date: return L(QStringLiteral("指定日期"));
    case TaskEditScheduleChoice::exact: return L(QStringLiteral("精确时间"));
    case TaskEditScheduleChoice::period: return L(QStringLiteral("日期时段"));
    }
    return QString();
}

TaskEditScheduleChoice choice(TimePrecision precision) {
    switch (precision) {
    case TimePrecision::exact: return TaskEditScheduleChoice::exact;
    case TimePrecision::date: return TaskEditScheduleChoice::date;
    case TimePrecision::period: return TaskEditScheduleChoice::period;
    case TimePrecision::none: return TaskEditScheduleChoice::none;
    }
    return TaskEditScheduleChoice::none;
}

} // namespace TaskEditSchedule

TaskEditDraft::TaskEditDraft(const AmbrelTask& task, const QDateTime& now)
    : title(task.title), note(task.note.value_or(QString())), domain(task.domain), priority(task.priority),
      scheduleChoice(TaskEditSchedule::choice(task.schedule.precision)),
      taskDate(task.schedule.dueAt.value_or(task.schedule.dueOn.value_or(now))),
      timeLabel(task.schedule.timeLabel.value_or(L(QStringLiteral("当天")))),
      reminderEnabled(task.schedule.remindAt.has_value()),
      reminderDate(task.schedule.remindAt.value_or(task.schedule.dueAt.value_or(now))), projectID(task.projectID),
      recurrenceEnabled(task.recurrenceRule == QStringLiteral("daily")),
      recurrenceSeriesID(task.recurrenceSeriesID), m_originalDateRelation(task.schedule.relation) {}

bool TaskEditDraft::isValid() const {
    const qsizetype titleLength = Text::graphemeCount(Text::trimmed(title));
    if (titleLength < 1 || titleLength > titleLimit)
        return false;
    if (Text::graphemeCount(note) > noteLimit)
        return false;
    if (scheduleChoice == TaskEditScheduleChoice::period &&
        (Text::isBlank(timeLabel) || Text::graphemeCount(timeLabel) > timeLabelLimit))
        return false;
    return true;
}

TaskUpdatePatch TaskEditDraft::patch() const {
    TaskSchedule schedule;
    switch (scheduleChoice) {
    case TaskEditScheduleChoice::none:
        break;
    case TaskEditScheduleChoice::date:
        schedule = TaskSchedule(TimePrecision::date,
                                m_originalDateRelation == TimeRelation::by ? TimeRelation::by : TimeRelation::on,
                                std::nullopt, taskDate);
        break;
    case TaskEditScheduleChoice::exact:
        schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, taskDate, std::nullopt, std::nullopt,
                                reminderEnabled ? std::optional(reminderDate) : std::nullopt);
        break;
    case TaskEditScheduleChoice::period:
        schedule = TaskSchedule(TimePrecision::period, TimeRelation::within, std::nullopt, taskDate, timeLabel);
        break;
    }

    TaskUpdatePatch result;
    result.title = Text::trimmed(title);
    result.note = Text::trimmed(note);
    result.domain = domain;
    result.priority = priority;
    result.schedule = schedule;
    result.projectID = projectID;
    if (recurrenceEnabled) {
        result.recurrenceRule = QStringLiteral("daily");
        result.recurrenceTime = recurrenceTime(taskDate);
        result.recurrenceSeriesID = recurrenceSeriesID ? *recurrenceSeriesID : Ids::newId();
        result.recurrenceOccurrenceOn = recurrenceDay(taskDate);
    }
    return result;
}

QString TaskEditDraft::recurrenceTime(const QDateTime& instant) {
    return ZonedCalendar::shanghai().localTime(instant).toString(QStringLiteral("HH:mm:ss"));
}

QDateTime TaskEditDraft::recurrenceDay(const QDateTime& instant) {
    return ZonedCalendar::shanghai().startOfDay(instant);
}
