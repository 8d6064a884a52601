#pragma once

#include "domain/AmbrelTask.h"
#include "oplog/TaskUpdatePatch.h"
#include "views/editors/ScheduleChoice.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

// The editable copy of one task's user-set fields, arranged as the form shows
// them. Fields of the other time choices survive a switch of choice, so going
// back restores them; only patch() decides what is written.
struct TaskEditDraft {
    static constexpr int titleLimit = 120;
    static constexpr int noteLimit = 4000;
    static constexpr int timeLabelLimit = 40;

    QString title;
    QString note;
    TaskDomain domain = TaskDomain::unclassified;
    TaskPriority priority = TaskPriority::normal;
    ScheduleChoice scheduleChoice = ScheduleChoice::none;
    // The whole instant, time of day included, for every choice.
    QDateTime taskDate;
    QString timeLabel;
    bool reminderEnabled = false;
    QDateTime reminderDate;
    std::optional<QUuid> projectID;
    bool recurrenceEnabled = false;
    std::optional<QUuid> recurrenceSeriesID;

    // `now` stands in for dates the task does not have.
    TaskEditDraft(const AmbrelTask& task, const QDateTime& now);

    // The schedule's relation when the draft was built: a due-by day stays
    // due-by while the choice is "date".
    TimeRelation originalDateRelation() const { return m_opened.relation; }

    // Moves the task's time. A reminder the user has not set keeps its lead
    // on the time (due 09:00, reminded at 08:53: moved two years on, still
    // reminded at 08:53 that day); one the user set stays where it is.
    void moveTaskDate(const QDateTime& date);
    void setReminderDate(const QDateTime& date);
    // The reminder is on but falls before the moment the form opened: it will not go off.
    bool reminderIsPast() const;

    bool isValid() const;
    // Does not validate. With the repeat on and no series yet, every call
    // starts a new series identifier.
    TaskUpdatePatch patch() const;

    // Daily repeats are kept in the fixed zone Asia/Shanghai, whatever the
    // machine's own zone.
    static QString recurrenceTime(const QDateTime& instant);
    static QDateTime recurrenceDay(const QDateTime& instant);

private:
    TaskSchedule m_opened;
    QDateTime m_now;
    bool m_reminderSetByUser = false;
};
