#include "reminders/AmbrelReminderPlanner.h"

#include "support/Ids.h"

#include <algorithm>

const QString& AmbrelReminderPlanner::identifierPrefix() {
    static const QString prefix = QStringLiteral("ambrel.task.");
    return prefix;
}

QString AmbrelReminderPlanner::identifier(const QUuid& taskID) {
    return identifierPrefix() + Ids::lowerText(taskID);
}

bool AmbrelReminderPlanner::reminds(const AmbrelTask& task, const QDateTime& now) {
    return !task.deletedAt && task.status == TaskStatus::pending && task.schedule.precision == TimePrecision::exact &&
           task.schedule.remindAt && *task.schedule.remindAt > now;
}

std::optional<AmbrelReminderDescriptor> AmbrelReminderPlanner::descriptor(const AmbrelTask& task,
                                                                          const QDateTime& now) {
    if (!reminds(task, now))
        return std::nullopt;
    return AmbrelReminderDescriptor(identifier(task.id), task.id, task.title, *task.schedule.remindAt);
}

QList<AmbrelReminderDescriptor> AmbrelReminderPlanner::descriptors(const QList<AmbrelTask>& tasks,
                                                                   const QDateTime& now) {
    struct Keyed {
        AmbrelReminderDescriptor descriptor;
        QString idText;
    };
    std::vector<Keyed> keyed;
    for (const AmbrelTask& task : tasks) {
        if (auto found = descriptor(task, now))
            keyed.push_back({*found, Ids::text(found->taskID)});
    }
    // QString's operator< compares UTF-16 code units, which for the ASCII of a
    // UUID is code-point order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.descriptor.fireDate != b.descriptor.fireDate)
            return a.descriptor.fireDate < b.descriptor.fireDate;
        return a.idText < b.idText;
    });
    QList<AmbrelReminderDescriptor> result;
    result.reserve(qsizetype(keyed.size()));
    for (Keyed& entry : keyed)
        result.append(std::move(entry.descriptor));
    return result;
}
