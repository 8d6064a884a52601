// Completing a daily task schedules its next occurrence: the product promises
// that finishing today's occurrence creates tomorrow's at the same time, and
// finishing an overdue one brings today's when it is missing.
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "support/Ids.h"
#include "support/ZonedCalendar.h"

#include <QTime>

#include <algorithm>

namespace {

bool isDaily(const AmbrelTask& task) {
    return task.recurrenceRule == QStringLiteral("daily");
}

// The day the occurrence stood for: its own day, else the day it was due.
QDate occurrenceDay(const AmbrelTask& task, const ZonedCalendar& calendar, const QDateTime& now) {
    if (task.recurrenceOccurrenceOn)
        return calendar.localDate(*task.recurrenceOccurrenceOn);
    if (task.schedule.dueAt)
        return calendar.localDate(*task.schedule.dueAt);
    if (task.schedule.dueOn)
        return calendar.localDate(*task.schedule.dueOn);
    return calendar.localDate(now);
}

} // namespace

std::optional<AmbrelTask> AmbrelStore::nextDailyOccurrence(const AmbrelTask& completed, const QDateTime& now) const {
    if (!isDaily(completed))
        return std::nullopt;
    const ZonedCalendar calendar = ZonedCalendar::shanghai();
    const QDate completedDay = occurrenceDay(completed, calendar, now);
    const QDate today = calendar.localDate(now);
    const QUuid series = completed.recurrenceSeriesID.value_or(completed.id);
    const auto hasOccurrenceOn = [&](const QDate& day) {
        return std::any_of(m_tasks.cbegin(), m_tasks.cend(), [&](const AmbrelTask& task) {
            const bool inSeries = task.recurrenceSeriesID == series || task.id == series;
            const bool dated = task.recurrenceOccurrenceOn || task.schedule.dueAt || task.schedule.dueOn;
            return inSeries && task.id != completed.id && dated && occurrenceDay(task, calendar, now) == day;
        });
    };
    // Never a day already past, never two for one day: an overdue
    // occurrence is followed by today's, or by tomorrow's once today has one.
    QDate nextDay = completedDay.addDays(1);
    if (completedDay < today)
        nextDay = hasOccurrenceOn(today) ? today.addDays(1) : today;
    if (hasOccurrenceOn(nextDay))
        return std::nullopt;

    AmbrelTask next = completed;
    next.id = Ids::newId();
    next.recurrenceSeriesID = series;
    next.recurrenceOccurrenceOn = calendar.startOfDay(nextDay);
    next.status = TaskStatus::pending;
    next.completedAt.reset();
    next.deletedAt.reset();
    // A waiting link belongs to the occurrence it was made for.
    next.waitingRecordID.reset();
    next.version = 1;
    next.createdAt = now;
    next.updatedAt = now;

    // The schedule moves by whole Shanghai days; the clock time stays.
    TaskSchedule& schedule = next.schedule;
    const QDate anchorDay = schedule.dueAt   ? calendar.localDate(*schedule.dueAt)
                            : schedule.dueOn ? calendar.localDate(*schedule.dueOn)
                                             : completedDay;
    const int shift = int(anchorDay.daysTo(nextDay));
    const std::optional<QDateTime> oldDueAt = schedule.dueAt;
    if (schedule.dueAt) {
        const QTime time = completed.recurrenceTime
                               ? QTime::fromString(*completed.recurrenceTime, QStringLiteral("HH:mm:ss"))
                               : QTime();
        schedule.dueAt = time.isValid() ? calendar.at(nextDay, time.hour(), time.minute(), time.second())
                                        : calendar.addDays(*schedule.dueAt, shift);
    }
    if (schedule.dueOn)
        schedule.dueOn = calendar.startOfDay(calendar.localDate(calendar.addDays(*schedule.dueOn, shift)));
    if (schedule.remindAt) {
        // Keeps the reminder's lead before the due time.
        schedule.remindAt = oldDueAt && schedule.dueAt
                                ? *schedule.dueAt + (*schedule.remindAt - *oldDueAt)
                                : calendar.addDays(*schedule.remindAt, shift);
    }
    return next;
}

void AmbrelStore::writeCompletion(const AmbrelTask& completed, const PendingOperation& operation) {
    // Only a pending task becomes completed, so this is always a fresh completion.
    const std::optional<AmbrelTask> next = nextDailyOccurrence(completed, completed.updatedAt);
    if (!next) {
        m_repository->applyTaskMutation(completed, operation);
        return;
    }
    const PendingOperation create(next->id, OperationEntityType::task, OperationAction::create, std::nullopt,
                                  std::nullopt, std::nullopt);
    m_repository->performBatch([&] {
        m_repository->applyTaskMutation(completed, operation);
        m_repository->applyTaskMutation(*next, create);
    });
    // The next day's reminder is filed with the completed one's update,
    // however the list is read back.
    if (next->schedule.remindAt && remindersActive())
        m_reminderTasks.insert(next->id);
}
