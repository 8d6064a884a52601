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

using TaskQuery::Bounds;
using TaskQuery::SortKey;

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
    // when it was last changed. With a clock time, `due` is that time.
    const qint64 instant = task.schedule.dueAt && due ? *due : msecs(task.updatedAt);
    return {instant, task.id, qint32(index), qint16(urgencyBucket(task, due, bounds)),
            qint16(priorityRank(task.priority))};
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

// A function object, not a function: the sorts inline it.
constexpr auto precedes = [](const SortKey& a, const SortKey& b) {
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
};

constexpr unsigned bit(TaskView view) { return 1u << unsigned(view); }

constexpr unsigned datedViews = bit(TaskView::today) | bit(TaskView::nextSevenDays) | bit(TaskView::unscheduled);

// The one place that writes each view's rule, as bits of bit(), in two
// halves so that the due instant is read only where it decides: the views
// a task's deletion and status allow ...
unsigned stateViews(const AmbrelTask& task) {
    if (task.deletedAt)
        return bit(TaskView::trash);
    switch (task.status) {
    case TaskStatus::completed:
        return bit(TaskView::completed);
    case TaskStatus::cancelled:
        return bit(TaskView::cancelled);
    case TaskStatus::pending:
        break;
    }
    return bit(TaskView::activeStage) | datedViews;
}

// ... and those its effective due instant allows of the dated views (the
// others it leaves alone). Neither dated view has a lower bound: overdue
// tasks stay in both.
unsigned dueViews(const std::optional<qint64>& due, qint64 startOfTomorrow, qint64 weekBound) {
    unsigned views = ~datedViews;
    if (!due)
        return views | bit(TaskView::unscheduled);
    if (*due < startOfTomorrow)
        views |= bit(TaskView::today);
    if (*due < weekBound)
        views |= bit(TaskView::nextSevenDays);
    return views;
}

// Whether the task is in the view, with its due instant when it may be.
bool inView(const AmbrelTask& task, TaskView view, const Bounds& bounds, std::optional<qint64>& due) {
    if (!(stateViews(task) & bit(view)))
        return false;
    due = effectiveDueDate(task);
    return dueViews(due, bounds.startOfTomorrow, bounds.weekBound) & bit(view);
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
        std::optional<qint64> due;
        if (task.stageID == activeStageID && inView(task, view, bounds, due))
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
    std::optional<qint64> due;
    return task.stageID == activeStageID && inView(task, view, boundsAround(now, calendar), due);
}

qsizetype count(const QList<AmbrelTask>& tasks, TaskView view, const QUuid& activeStageID, const QDateTime& now,
                const ZonedCalendar& calendar) {
    const Bounds bounds = boundsAround(now, calendar);
    return std::count_if(tasks.cbegin(), tasks.cend(), [&](const AmbrelTask& task) {
        std::optional<qint64> due;
        return task.stageID == activeStageID && inView(task, view, bounds, due);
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

// Every view the task is in, in one go.
void ViewCounts::tally(const AmbrelTask& task, qsizetype step) {
    if (task.stageID != m_stageID)
        return;
    unsigned views = stateViews(task);
    if (views & datedViews)
        views &= dueViews(effectiveDueDate(task), m_startOfTomorrow, m_weekBound);
    for (std::size_t view = 0; view < m_counts.size(); ++view)
        if (views & (1u << view))
            m_counts[view] += step;
}

ViewOrder::ViewOrder(const QList<AmbrelTask>& tasks, TaskView view, const QUuid& activeStageID, const QDateTime& now,
                     const ZonedCalendar& calendar)
    : m_view(view), m_stageID(activeStageID), m_bounds(boundsAround(now, calendar)),
      m_holdsFrom(m_bounds.startOfToday), m_holdsUntil(m_bounds.startOfTomorrow) {
    // Room for every task at once and for the tasks to come: growing would
    // copy every key, the first new task after a start included, and room
    // that stays unused is never touched.
    m_kept.reserve(tasks.size() + tasks.size() / 8 + 64);
    for (qsizetype i = 0; i < tasks.size(); ++i)
        keep(tasks[i], i);
    std::sort(m_kept.begin(), m_kept.end(), precedes);
}

// Keeps the task's key (unsorted) when the view holds it.
void ViewOrder::keep(const AmbrelTask& task, qsizetype place) {
    if (const std::optional<SortKey> key = admit(task, place))
        m_kept.push_back(*key);
}

// The task's key when the view holds it, narrowing the span in which the
// order holds to the instants its urgency stays the same.
std::optional<SortKey> ViewOrder::admit(const AmbrelTask& task, qsizetype place) {
    std::optional<qint64> due;
    if (task.stageID != m_stageID || !inView(task, m_view, m_bounds, due))
        return std::nullopt;
    // A timed task is overdue from the millisecond after its time.
    if (due && task.schedule.precision == TimePrecision::exact) {
        if (*due < m_bounds.now)
            m_holdsFrom = std::max(m_holdsFrom, *due + 1);
        else
            m_holdsUntil = std::min(m_holdsUntil, *due + 1);
    }
    return rank(task, due, m_bounds, place);
}

bool ViewOrder::holdsFor(const QUuid& activeStageID, const QDateTime& now) const {
    const qint64 at = msecs(now);
    return activeStageID == m_stageID && at >= m_holdsFrom && at < m_holdsUntil;
}

bool ViewOrder::replace(qsizetype place, const AmbrelTask* before, const AmbrelTask& after) {
    // Searched through const iterators: a shared list is copied only when
    // it changes.
    const QList<SortKey>& kept = m_kept;
    qsizetype from = -1;
    std::optional<qint64> due;
    if (before && before->stageID == m_stageID && inView(*before, m_view, m_bounds, due)) {
        const SortKey old = rank(*before, due, m_bounds, place);
        const auto found = std::lower_bound(kept.begin(), kept.end(), old, precedes);
        if (found == kept.end() || found->index != place)
            return false;
        from = found - kept.begin();
    }
    const std::optional<SortKey> added = admit(after, place);
    if (!added) {
        if (from >= 0)
            m_kept.remove(from);
        return true;
    }
    // Where the new key goes among the others: the old one, still in
    // place, sorts among them as they do.
    const qsizetype to = std::upper_bound(kept.begin(), kept.end(), *added, precedes) - kept.begin();
    if (from < 0) {
        m_kept.insert(to, *added);
        return true;
    }
    // One shift of the keys between the two places, not a removal and an
    // insertion that each move the rest of the list.
    SortKey* keys = m_kept.data();
    if (to > from) {
        std::rotate(keys + from, keys + from + 1, keys + to);
        keys[to - 1] = *added;
    } else {
        std::rotate(keys + to, keys + from, keys + from + 1);
        keys[to] = *added;
    }
    return true;
}

bool ViewOrder::replace(std::span<const Change> changes) {
    if (changes.size() == 1)
        return replace(changes.front().place, changes.front().before, *changes.front().after);
    const QList<SortKey>& kept = m_kept;
    std::vector<qsizetype> leaving;
    std::vector<SortKey> coming;
    for (const Change& change : changes) {
        std::optional<qint64> due;
        if (change.before && change.before->stageID == m_stageID && inView(*change.before, m_view, m_bounds, due)) {
            const SortKey old = rank(*change.before, due, m_bounds, change.place);
            const auto found = std::lower_bound(kept.begin(), kept.end(), old, precedes);
            if (found == kept.end() || found->index != change.place)
                return false;
            leaving.push_back(found - kept.begin());
        }
        if (const std::optional<SortKey> added = admit(*change.after, change.place))
            coming.push_back(*added);
    }
    if (leaving.empty() && coming.empty())
        return true;
    std::sort(leaving.begin(), leaving.end());
    // Two changes of one place: not a set of changes this can take.
    if (std::adjacent_find(leaving.cbegin(), leaving.cend()) != leaving.cend())
        return false;
    std::sort(coming.begin(), coming.end(), precedes);
    const qsizetype size = kept.size();
    const qsizetype stays = size - qsizetype(leaving.size());
    // The keys that stay close up over the ones that leave...
    if (!leaving.empty()) {
        SortKey* keys = m_kept.data();
        qsizetype out = leaving.front();
        std::size_t next = 0;
        for (qsizetype in = leaving.front(); in < size; ++in) {
            if (next < leaving.size() && leaving[next] == in) {
                ++next;
                continue;
            }
            keys[out++] = keys[in];
        }
    }
    // ...and the new ones merge in from the back, each after its equals as
    // replace() puts one.
    m_kept.resize(stays + qsizetype(coming.size()));
    SortKey* keys = m_kept.data();
    qsizetype from = stays - 1;
    qsizetype to = m_kept.size() - 1;
    for (auto added = coming.crbegin(); added != coming.crend(); --to) {
        if (from >= 0 && precedes(*added, keys[from]))
            keys[to] = keys[from--];
        else
            keys[to] = *added++;
    }
    return true;
}

// A place's shift keeps the keys' order: only duplicated identifiers sort
// by place, and those keep theirs among each other.
bool ViewOrder::remove(qsizetype place, const AmbrelTask& before) {
    const QList<SortKey>& kept = m_kept;
    qsizetype from = -1;
    std::optional<qint64> due;
    if (before.stageID == m_stageID && inView(before, m_view, m_bounds, due)) {
        const SortKey old = rank(before, due, m_bounds, place);
        const auto found = std::lower_bound(kept.begin(), kept.end(), old, precedes);
        if (found == kept.end() || found->index != place)
            return false;
        from = found - kept.begin();
    }
    SortKey* keys = m_kept.data();
    const qsizetype size = m_kept.size();
    qsizetype out = 0;
    for (qsizetype in = 0; in < size; ++in) {
        if (in == from)
            continue;
        keys[out] = keys[in];
        if (keys[out].index > place)
            --keys[out].index;
        ++out;
    }
    m_kept.resize(out);
    return true;
}

void ViewOrder::insert(qsizetype place, const AmbrelTask& after) {
    const std::optional<SortKey> added = admit(after, place);
    SortKey* keys = m_kept.data();
    for (qsizetype i = 0; i < m_kept.size(); ++i)
        if (keys[i].index >= place)
            ++keys[i].index;
    if (added) {
        const QList<SortKey>& kept = m_kept;
        m_kept.insert(std::upper_bound(kept.begin(), kept.end(), *added, precedes) - kept.begin(), *added);
    }
}

std::vector<qsizetype> ViewOrder::places(qsizetype limit) const {
    const qsizetype count = limit >= 0 ? std::min(m_kept.size(), limit) : m_kept.size();
    std::vector<qsizetype> places;
    places.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        places.push_back(m_kept[i].index);
    return places;
}

} // namespace TaskQuery
