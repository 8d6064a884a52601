/*
 * Selects the tasks that need a reminder and turns them into an ordered list of descriptors.
 * reminds() makes the decision, descriptor() applies it to one task, and descriptors() runs that
 * over a list and sorts what remains. The caller passes the current time, so the same tasks and
 * time give the same list.
 */
#include "reminders/AmbrelReminderPlanner.h"

#include "support/Ids.h"

#include <algorithm>
#include <cstring>
#include <vector>

const QString& AmbrelReminderPlanner::identifierPrefix() {
    static const QString prefix = QStringLiteral("ambrel.task.");
    return prefix;
}

QString AmbrelReminderPlanner::identifier(const QUuid& taskID) {
    return identifierPrefix() + Ids::lowerText(taskID);
}

bool AmbrelReminderPlanner::reminds(const AmbrelTask& task, const QDateTime& now) {
    // The test that remindAt is set must come before the dereference. The comparison is strict:
    // with now at 09:00:00.000, a reminder at that instant is dropped and one a millisecond later
    // is kept.
    return !task.deletedAt && task.status == TaskStatus::pending && task.schedule.precision == TimePrecision::exact &&
           task.schedule.remindAt && *task.schedule.remindAt > now;
}

std::optional<AmbrelReminderDescriptor> AmbrelReminderPlanner::descriptor(const AmbrelTask& task,
                                                                          const QDateTime& now) {
    if (!reminds(task, now))
        return std::nullopt;
    // Relies on reminds() having established that remindAt is set.
    return AmbrelReminderDescriptor(identifier(task.id), task.id, task.title, *task.schedule.remindAt);
}

namespace {

// The order of the upper-case UUID texts: their hex digits field by field.
bool textBefore(const QUuid& a, const QUuid& b) {
    if (a.data1 != b.data1)
        return a.data1 < b.data1;
    if (a.data2 != b.data2)
        return a.data2 < b.data2;
    if (a.data3 != b.data3)
        return a.data3 < b.data3;
    // memcmp compares bytes as unsigned values, so 0x7F comes before 0x80, just as their hex
    // digits do.
    return std::memcmp(a.data4, b.data4, sizeof a.data4) < 0;
}

template <typename Tasks> QList<AmbrelReminderDescriptor> sortedDescriptors(const Tasks& tasks, const QDateTime& now) {
    // Each fire time read once: comparing QDateTimes works it out again.
    struct Keyed {
        qint64 fireAt;
        AmbrelReminderDescriptor descriptor;
    };
    std::vector<Keyed> keyed;
    for (const AmbrelTask& task : tasks) {
        // The braces evaluate from left to right, so the fire time is read before the descriptor
        // is moved from; keep fireAt ahead of descriptor in Keyed.
        if (auto found = AmbrelReminderPlanner::descriptor(task, now))
            keyed.push_back({found->fireDate.toMSecsSinceEpoch(), std::move(*found)});
    }
    // std::sort does not preserve the order of equal elements, so the task identifier settles
    // ties. Two reminders at 5000 ms, for tasks starting 0A and B2, come out with 0A first
    // whatever the input order.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.fireAt != b.fireAt)
            return a.fireAt < b.fireAt;
        return textBefore(a.descriptor.taskID, b.descriptor.taskID);
    });
    QList<AmbrelReminderDescriptor> result;
    result.reserve(qsizetype(keyed.size()));
    for (Keyed& entry : keyed)
        result.append(std::move(entry.descriptor));
    return result;
}

} // namespace

QList<AmbrelReminderDescriptor> AmbrelReminderPlanner::descriptors(const QList<AmbrelTask>& tasks,
                                                                   const QDateTime& now) {
    return sortedDescriptors(tasks, now);
}
