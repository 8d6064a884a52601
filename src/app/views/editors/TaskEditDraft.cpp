/*
 * Carries a user's edits to one task from the opened form to the patch that saves them. The
 * constructor copies the task, the form then changes the fields, isValid() applies the length
 * limits and patch() combines the fields with the schedule kept from opening. Calling
 * setReminderDate() changes what later moveTaskDate() calls do, because it stops the reminder from
 * following the task.
 */
#include "views/editors/TaskEditDraft.h"

#include "language/Localization.h"
#include "support/Ids.h"
#include "support/Text.h"
#include "support/ZonedCalendar.h"

// A missing reminder starts at the due time, or at `now` without one, so the picker has a date
// before the reminder is switched on.
TaskEditDraft::TaskEditDraft(const AmbrelTask& task, const QDateTime& now)
    : title(task.title), note(task.note.value_or(QString())), domain(task.domain), priority(task.priority),
      scheduleChoice(ScheduleChoices::fromPrecision(task.schedule.precision)),
      taskDate(ScheduleChoices::editedDate(task.schedule, now)),
      timeLabel(task.schedule.timeLabel.value_or(L(QStringLiteral("当天")))),
      reminderEnabled(task.schedule.remindAt.has_value()),
      reminderDate(task.schedule.remindAt.value_or(task.schedule.dueAt.value_or(now))), projectID(task.projectID),
      recurrenceEnabled(task.recurrenceRule == QStringLiteral("daily")),
      recurrenceSeriesID(task.recurrenceSeriesID), m_opened(task.schedule), m_now(now) {}

void TaskEditDraft::moveTaskDate(const QDateTime& date) {
    // The shift is measured from the old taskDate, so this must run before the assignment below.
    // Moving 09:00 to 10:30 adds 90 minutes, and a reminder at 08:53 becomes 10:23.
    if (!m_reminderSetByUser && taskDate.isValid() && reminderDate.isValid() && date.isValid())
        reminderDate = reminderDate.addMSecs(taskDate.msecsTo(date));
    taskDate = date;
}

void TaskEditDraft::setReminderDate(const QDateTime& date) {
    reminderDate = date;
    m_reminderSetByUser = true;
}

bool TaskEditDraft::reminderIsPast() const {
    return scheduleChoice == ScheduleChoice::exact && reminderEnabled && reminderDate.isValid() &&
           m_now.isValid() && reminderDate < m_now;
}

bool TaskEditDraft::isValid() const {
    // Counted after trimming, as patch() writes it: a title of spaces counts 0 and fails.
    const qsizetype titleLength = Text::graphemeCount(Text::trimmed(title));
    if (titleLength < 1 || titleLength > titleLimit)
        return false;
    if (Text::graphemeCount(note) > noteLimit)
        return false;
    // Checked for a period alone, as the other choices do not write this field.
    if (scheduleChoice == ScheduleChoice::period &&
        (Text::isBlank(timeLabel) || Text::graphemeCount(timeLabel) > timeLabelLimit))
        return false;
    return true;
}

TaskUpdatePatch TaskEditDraft::patch() const {
    const TaskSchedule schedule =
        ScheduleChoices::schedule(scheduleChoice, m_opened, taskDate, timeLabel,
                                  reminderEnabled ? std::optional(reminderDate) : std::nullopt);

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

// The day is Shanghai's, not UTC's: 17:00 UTC on 1 May is 01:00 on 2 May there, so the result is
// the start of 2 May.
QDateTime TaskEditDraft::recurrenceDay(const QDateTime& instant) {
    return ZonedCalendar::shanghai().startOfDay(instant);
}
