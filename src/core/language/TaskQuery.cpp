#include "language/TaskQuery.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Instants are compared as milliseconds; an unset instant sorts before all others.
qint64 msecs(const QDateTime& instant) {
    return instant.isValid() ? instant.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

struct Bounds {
    qint64 now;
    qint64 startOfToday;
    qint64 startOfTomorrow;
    qint64 weekBound;
};

struct SortKey {
    int bucket;
    int priority;
    qint64 instant;
    QUuid id;
    qsizetype index;
};

std::optional<qint64> effectiveDueDate(const AmbrelTask& task) {
    if (task.schedule.dueAt)
        return msecs(*task.schedule.dueAt);
    if (task.schedule.dueOn)
        return msecs(*task.schedule.dueOn);
    return std::nullopt;
}

// A clock time is overdue the moment it passes; a day or part of a day only
// once that day is over.
bool isOverdue(const AmbrelTask& task, qint64 due, const Bounds& bounds) {
    if (task.schedule.precision == TimePrecision::exact)
        return due < bounds.now;
    return due < bounds.startOfToday;
}

int priorityRank(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::high:
        return 0;
    case TaskPriority::normal:
        return 1;
    case TaskPriority::low:
        return 2;
    }
    return 2;
}

int urgencyBucket(const AmbrelTask& task, const std::optional<qint64>& due, const Bounds& bounds) {
    const bool dueToday = due && *due >= bounds.startOfToday && *due < bounds.startOfTomorrow;
    if (due && isOverdue(task, *due, bounds))
        return 0;
    if (dueToday && task.schedule.precision == TimePrecision::exact)
        return 1;
    if (dueToday)
        return 2;
    if (task.priority == TaskPriority::high)
        return 3;
    return 4;
}

SortKey rank(const AmbrelTask& task, const std::optional<qint64>& due, const Bounds& bounds,
             qsizetype index) {
    // The instant part deliberately ignores dueOn: a day-only task sorts by
    // when it was last changed.
    const qint64 instant = task.schedule.dueAt ? msecs(*task.schedule.dueAt) : msecs(task.updatedAt);
    return {urgencyBucket(task, due, bounds), priorityRank(task.priority), instant, task.id, index};
}

// The identifier's 16 bytes in order, as unsigned numbers; QUuid keeps them
// as big-endian fields, so comparing the fields in turn gives the same order.
int compareIdBytes(const QUuid& a, const QUuid& b) {
    if (a.data1 != b.data1)
        return a.data1 < b.data1 ? -1 : 1;
    if (a.data2 != b.data2)
        return a.data2 < b.data2 ? -1 : 1;
    if (a.data3 != b.data3)
        return a.data3 < b.data3 ? -1 : 1;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return a.data4[i] < b.data4[i] ? -1 : 1;
    return 0;
}

bool precedes(const SortKey& a, const SortKey& b) {
    if (a.bucket != b.bucket)
        return a.bucket < b.bucket;
    if (a.priority != b.priority)
        return a.priority < b.priority;
    if (a.instant != b.instant)
        return a.instant < b.instant;
    if (const int byId = compareIdBytes(a.id, b.id); byId != 0)
        return byId < 0;
    // Only duplicated identifiers get here; keep them in input order.
    return a.index < b.index;
}

// The view's rule on deletion and status.
bool hasViewState(const AmbrelTask& task, TaskView view) {
    if (view == TaskView::trash)
        return task.deletedAt.has_value();
    if (task.deletedAt)
        return false;
    switch (view) {
    case TaskView::today:
    case TaskView::nextSevenDays:
    case TaskView::activeStage:
    case TaskView::unscheduled:
        return task.status == TaskStatus::pending;
    case TaskView::completed:
        return task.status == TaskStatus::completed;
    case TaskView::cancelled:
        return task.status == TaskStatus::cancelled;
    case TaskView::trash:
        break;
    }
    return false;
}

// The view's rule on the effective due instant. Neither dated view has a
// lower bound: overdue tasks stay in both.
bool hasViewDue(TaskView view, const std::optional<qint64>& due, const Bounds& bounds) {
    switch (view) {
    case TaskView::today:
        return due && *due < bounds.startOfTomorrow;
    case TaskView::nextSevenDays:
        return due && *due < bounds.weekBound;
    case TaskView::unscheduled:
        return !due;
    default:
        return true;
    }
}

Bounds boundsAround(const QDateTime& now, const ZonedCalendar& calendar) {
    // Next midnights come from the local calendar day, so a daylight-saving
    // change makes the day longer or shorter rather than moving midnight.
    const QDate today = calendar.localDate(now);
    return Bounds{msecs(now), msecs(calendar.startOfDay(today)), msecs(calendar.startOfDay(today.addDays(1))),
                  msecs(calendar.startOfDay(today.addDays(7)))};
}

} // namespace

namespace TaskQuery {

std::vector<qsizetype> order(const QList<AmbrelTask>& tasks, TaskView view, const QUuid& activeStageID,
                             const QDateTime& now, const ZonedCalendar& calendar, qsizetype limit) {
    const Bounds bounds = boundsAround(now, calendar);
    std::vector<SortKey> kept;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const AmbrelTask& task = tasks[i];
        if (task.stageID != activeStageID || !hasViewState(task, view))
            continue;
        const std::optional<qint64> due = effectiveDueDate(task);
        if (hasViewDue(view, due, bounds))
            kept.push_back(rank(task, due, bounds, i));
    }
    if (limit >= 0 && size_t(limit) < kept.size()) {
        std::partial_sort(kept.begin(), kept.begin() + limit, kept.end(), precedes);
        kept.resize(size_t(limit));
    } else {
        std::sort(kept.begin(), kept.end(), precedes);
    }
    std::vector<qsizetype> places;
    places.reserve(kept.size());
    for (const SortKey& key : kept)
        places.push_back(key.index);
    return places;
}

QList<AmbrelTask> select(const QList<AmbrelTask>& tasks, TaskView view, const QUuid& activeStageID,
                         const QDateTime& now, const ZonedCalendar& calendar, qsizetype limit) {
    const std::vector<qsizetype> places = order(tasks, view, activeStageID, now, calendar, limit);
    QList<AmbrelTask> selected;
    selected.reserve(static_cast<qsizetype>(places.size()));
    for (const qsizetype place : places)
        selected.append(tasks[place]);
    return selected;
}

bool belongs(const AmbrelTask& task, TaskView view, const QUuid& activeStageID, const QDateTime& now,
             const ZonedCalendar& calendar) {
    return task.stageID == activeStageID && hasViewState(task, view) &&
           hasViewDue(view, effectiveDueDate(task), boundsAround(now, calendar));
}

qsizetype count(const QList<AmbrelTask>& tasks, TaskView view, const QUuid& activeStageID, const QDateTime& now,
                const ZonedCalendar& calendar) {
    const Bounds bounds = boundsAround(now, calendar);
    return std::count_if(tasks.cbegin(), tasks.cend(), [&](const AmbrelTask& task) {
        return task.stageID == activeStageID && hasViewState(task, view)
            && hasViewDue(view, effectiveDueDate(task), bounds);
    });
}

ViewCounts::ViewCounts(const QUuid& activeStageID, const QDateTime& now, const ZonedCalendar& calendar)
    : m_stageID(activeStageID) {
    const Bounds bounds = boundsAround(now, calendar);
    m_startOfTomorrow = bounds.startOfTomorrow;
    m_weekBound = bounds.weekBound;
}

bool ViewCounts::holdsFor(const QUuid& activeStageID, const QDateTime& now, const ZonedCalendar& calendar) const {
    // Only the day bounds decide a count, not the moment within the day.
    const Bounds bounds = boundsAround(now, calendar);
    return activeStageID == m_stageID && bounds.startOfTomorrow == m_startOfTomorrow &&
           bounds.weekBound == m_weekBound;
}

// The rules of hasViewState() and hasViewDue(), for all views in one go.
void ViewCounts::tally(const AmbrelTask& task, qsizetype step) {
    const auto at = [this](TaskView view) -> qsizetype& { return m_counts[std::size_t(view)]; };
    if (task.stageID != m_stageID)
        return;
    if (task.deletedAt) {
        at(TaskView::trash) += step;
        return;
    }
    switch (task.status) {
    case TaskStatus::completed:
        at(TaskView::completed) += step;
        return;
    case TaskStatus::cancelled:
        at(TaskView::cancelled) += step;
        return;
    case TaskStatus::pending:
        break;
    }
    at(TaskView::activeStage) += step;
    const std::optional<qint64> due = effectiveDueDate(task);
    if (!due) {
        at(TaskView::unscheduled) += step;
        return;
    }
    if (*due < m_startOfTomorrow)
        at(TaskView::today) += step;
    if (*due < m_weekBound)
        at(TaskView::nextSevenDays) += step;
}

} // namespace TaskQuery
