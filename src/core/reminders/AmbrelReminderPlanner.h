#pragma once

#include "domain/AmbrelTask.h"
#include "reminders/AmbrelReminderDescriptor.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// Which task reminders should exist, and the identifier each is filed under.
// Pure: callable from any thread.
class AmbrelReminderPlanner {
public:
    AmbrelReminderPlanner() = delete;

    // "ambrel.task."; the scheduler recognises its own requests by it (case-sensitive).
    static const QString& identifierPrefix();
    // The prefix and the task's UUID in lower case.
    static QString identifier(const QUuid& taskID);
    // Whether a reminder is filed for the task: a live pending task with an
    // exact schedule whose reminder lies strictly after `now`.
    static bool reminds(const AmbrelTask& task, const QDateTime& now);
    // A descriptor for a task that reminds(); nothing otherwise.
    static std::optional<AmbrelReminderDescriptor> descriptor(const AmbrelTask& task, const QDateTime& now);
    // Every descriptor, earliest first; equal times by the task's upper-case UUID text.
    static QList<AmbrelReminderDescriptor> descriptors(const QList<AmbrelTask>& tasks, const QDateTime& now);
};
