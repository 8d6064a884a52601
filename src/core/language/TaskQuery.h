#pragma once

#include "domain/AmbrelTask.h"
#include "domain/EnumerationHash.h"
#include "support/EnumText.h"
#include "support/ZonedCalendar.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <array>
#include <optional>
#include <span>
#include <vector>

// The task lists of the main window. Text values of the first four are shared
// with the query scopes and eyewear views of the same names.
enum class TaskView { today, nextSevenDays, activeStage, unscheduled, completed, cancelled, trash };

template <> struct EnumTable<TaskView> {
    static constexpr std::array<std::pair<TaskView, const char16_t*>, 7> cases{{
        {TaskView::today, u"today"},
        {TaskView::nextSevenDays, u"next_7_days"},
        {TaskView::activeStage, u"active_stage"},
        {TaskView::unscheduled, u"unscheduled"},
        {TaskView::completed, u"completed"},
        {TaskView::cancelled, u"cancelled"},
        {TaskView::trash, u"trash"},
    }};
};

// The one place that decides what each task view holds and how urgent a task is.
namespace TaskQuery {

// Tasks of the active stage that belong to `view`, most urgent first. Day
// boundaries are the calendar's local midnights around `now`. A `limit` of
// zero or more keeps only that many of the most urgent.
QList<AmbrelTask> select(const QList<AmbrelTask>& tasks, TaskView view, const QUuid& activeStageID,
                         const QDateTime& now, const ZonedCalendar& calendar, qsizetype limit = -1);
// The same tasks as select(), as places in `tasks`, without copying them.
std::vector<qsizetype> order(const QList<AmbrelTask>& tasks, TaskView view, const QUuid& activeStageID,
                             const QDateTime& now, const ZonedCalendar& calendar, qsizetype limit = -1);
// Whether select() over a list holding `task` would keep it.
bool belongs(const AmbrelTask& task, TaskView view, const QUuid& activeStageID, const QDateTime& now,
             const ZonedCalendar& calendar);
// How many tasks select() would return, without copying or ordering them.
qsizetype count(const QList<AmbrelTask>& tasks, TaskView view, const QUuid& activeStageID, const QDateTime& now,
                const ZonedCalendar& calendar);

// What count() says for every view at once, kept in step one task at a time:
// a change then costs what it touches, not a pass per view. The counts hold
// for one stage and one day; holdsFor() says whether they still do.
class ViewCounts {
public:
    ViewCounts(const QUuid& activeStageID, const QDateTime& now, const ZonedCalendar& calendar);
    bool holdsFor(const QUuid& activeStageID, const QDateTime& now, const ZonedCalendar& calendar) const;
    void add(const AmbrelTask& task) { tally(task, 1); }
    void remove(const AmbrelTask& task) { tally(task, -1); }
    qsizetype operator[](TaskView view) const { return m_counts[std::size_t(view)]; }

private:
    void tally(const AmbrelTask& task, qsizetype step);
    QUuid m_stageID;
    qint64 m_startOfTomorrow;
    qint64 m_weekBound;
    std::array<qsizetype, 7> m_counts{};
};

// The instants a view's rules read, as milliseconds since the epoch.
struct Bounds {
    qint64 now;
    qint64 startOfToday;
    qint64 startOfTomorrow;
    qint64 weekBound;
};

// Where a task sorts in a view; the first of two precedes. Kept small: a
// long list's order holds one per task.
struct SortKey {
    qint64 instant;
    QUuid id;
    qint32 index;
    qint16 bucket;
    qint16 priority;
};

// What order() says for one view, kept between reads: a change to a few
// tasks moves only those (a binary search each) instead of sorting every
// kept task again. A task's place in the order moves with the clock only
// when a timed task falls overdue (or, with the clock set back, is no
// longer) or a day ends, so the order holds while the clock stays between
// the nearest such instants around the one it was made at; holdsFor() says
// whether it still does.
class ViewOrder {
public:
    ViewOrder(const QList<AmbrelTask>& tasks, TaskView view, const QUuid& activeStageID, const QDateTime& now,
              const ZonedCalendar& calendar);
    bool holdsFor(const QUuid& activeStageID, const QDateTime& now) const;
    // The task at `place` in the list the order was made from is now
    // `after`; `before` is what was there (none: it was added). False when
    // `before` was not where the order had it: the order must then be made
    // afresh.
    [[nodiscard]] bool replace(qsizetype place, const AmbrelTask* before, const AmbrelTask& after);
    // Many tasks changed at once, each at a place of its own, as replace()
    // takes one: the keys that leave are closed up and the new ones merged
    // in, in one pass over the order, where one change at a time would
    // shift the rest of the keys once per task.
    struct Change {
        qsizetype place;
        const AmbrelTask* before;
        const AmbrelTask* after;
    };
    [[nodiscard]] bool replace(std::span<const Change> changes);
    // The task `before` at `place` left the list, and the places after it
    // moved up by one; false as replace() says. One pass over the keys.
    [[nodiscard]] bool remove(qsizetype place, const AmbrelTask& before);
    // `after` came into the list at `place`, and the places from there on
    // moved down by one.
    void insert(qsizetype place, const AmbrelTask& after);
    // Places in the list, as order() gives them; at most `limit` (when zero
    // or more).
    std::vector<qsizetype> places(qsizetype limit = -1) const;
    // The same as kept, each with the task's identifier (`index` is the
    // place): a list can be told apart from another without reading its
    // tasks. Shared, not copied: a list that keeps it while the order moves
    // on costs one copy at the next change.
    const QList<SortKey>& keys() const { return m_kept; }

private:
    void keep(const AmbrelTask& task, qsizetype place);
    std::optional<SortKey> admit(const AmbrelTask& task, qsizetype place);
    TaskView m_view;
    QUuid m_stageID;
    Bounds m_bounds;
    // The clock's span in which every kept task sorts as it did at m_bounds.now.
    qint64 m_holdsFrom;
    qint64 m_holdsUntil;
    QList<SortKey> m_kept;
};

} // namespace TaskQuery
