/*
 * Checks which tasks a view holds, how it sorts them, and how a kept order follows edits to the
 * task list. Small builders make tasks with fixed times, mostly in Shanghai time, and `afternoon`
 * serves as the usual present moment. The table-driven tests compare `select`, `count`, `belongs`
 * and `order` with written-out results. The `ViewOrder` tests write out no result: they apply an
 * edit to a kept order and compare it with an order built afresh from the edited list. Keys refer
 * to tasks by their place in that list, so list and order must be edited in step.
 */
#include "language/TaskQuery.h"

#include <QtTest>

// Lets a task be a column of the membership table, since test data travels through QMetaType.
Q_DECLARE_METATYPE(AmbrelTask)

namespace {

// The stage that `task()` assigns and that the tests ask for; a task moved to `otherStage` has to
// drop out of the results.
const QUuid stage = QUuid::fromString(u"11111111-1111-4111-8111-111111111111");
const QUuid otherStage = QUuid::fromString(u"22222222-2222-4222-8222-222222222222");

// Reads the numbers as wall-clock time in the zone and returns the same instant in UTC. For
// example, 00:30 on 11 March in Shanghai becomes 16:30 UTC on 10 March, so a test fails if day
// bounds are taken from the UTC date.
QDateTime local(const char* zone, int y, int m, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, mi, s, ms), QTimeZone(zone)).toUTC();
}
QDateTime sh(int y, int m, int d, int h, int mi, int s = 0, int ms = 0) {
    return local("Asia/Shanghai", y, m, d, h, mi, s, ms);
}

// Puts the moment in the schedule's third argument. `onDay` and `period` pass nullopt there and
// give the start of a day in the fourth, which is why they sort differently from a clock time.
TaskSchedule exact(const QDateTime& at) {
    return TaskSchedule(TimePrecision::exact, TimeRelation::at, at);
}
TaskSchedule onDay(const QDateTime& day) {
    return TaskSchedule(TimePrecision::date, TimeRelation::on, std::nullopt, day);
}
TaskSchedule period(const QDateTime& day) {
    return TaskSchedule(TimePrecision::period, TimeRelation::within, std::nullopt, day, u"上午"_qs);
}

// The default change time is the same for each task, so tasks built without one tie on it and a
// later criterion has to decide. No identifier is set here; the row that depends on particular
// ones uses `withId`.
AmbrelTask task(const QString& title, TaskSchedule schedule = {},
                TaskPriority priority = TaskPriority::normal, QDateTime updatedAt = sh(2024, 3, 1, 9, 0)) {
    AmbrelTask t;
    t.stageID = stage;
    t.title = title;
    t.originalInput = title;
    t.schedule = std::move(schedule);
    t.priority = priority;
    t.createdAt = updatedAt;
    t.updatedAt = updatedAt;
    return t;
}

// Takes the task by value and returns the changed copy, so these helpers can be nested and the
// caller's task stays as it was.
AmbrelTask withStatus(AmbrelTask t, TaskStatus status) {
    t.status = status;
    return t;
}
// Leaves the status alone, so a deleted task can still be pending or completed. The membership
// rows use that to show that deletion outweighs status.
AmbrelTask deleted(AmbrelTask t) {
    t.deletedAt = sh(2024, 3, 9, 8, 0);
    return t;
}
AmbrelTask withId(AmbrelTask t, const char16_t* id) {
    t.id = QUuid::fromString(QStringView(id));
    return t;
}

// Reduces a result to its titles, so a failed comparison prints readable names in the order found.
QStringList titles(const QList<AmbrelTask>& tasks) {
    QStringList out;
    for (const AmbrelTask& t : tasks)
        out << t.title;
    return out;
}

// Sunday 10 March 2024, 15:00 in Shanghai (07:00 UTC).
const QDateTime afternoon = sh(2024, 3, 10, 15, 0);

} // namespace

class TestTaskQuery : public QObject {
    Q_OBJECT

private slots:
    void emptyListYieldsEmptyViews();
    void membership_data();
    void membership();
    void ordering_data();
    void ordering();
    void changedTaskMovesToItsPlace();
    void manyChangesInOnePass_data();
    void manyChangesInOnePass();
    void leavingOrJoiningShiftsThePlaces();
    void textValues();
};

// With no tasks, each view gives an empty list and needs no special handling by the caller.
void TestTaskQuery::emptyListYieldsEmptyViews() {
    for (TaskView view : allCases<TaskView>())
        QVERIFY(TaskQuery::select({}, view, stage, afternoon, ZonedCalendar::shanghai()).isEmpty());
}

// Each row gives one task and the full list of views that should hold it, in the order `allCases`
// yields the views. Views overlap: a pending task due today is in three of them.
void TestTaskQuery::membership_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<AmbrelTask>("task");
    QTest::addColumn<QStringList>("views");

    const QByteArray shanghai = "Asia/Shanghai";
    // The date views nest for pending tasks: what is in `today` is also in `next_7_days`, and both
    // sets lie within `active_stage`.
    const QStringList dueSoon{u"today"_qs, u"next_7_days"_qs, u"active_stage"_qs};
    const QStringList thisWeek{u"next_7_days"_qs, u"active_stage"_qs};
    const QStringList stageOnly{u"active_stage"_qs};

    // The today view has no lower bound. A task from yesterday, or from 1 February as in the next
    // row, still counts as due now.
    QTest::newRow("due yesterday") << shanghai << afternoon << task(u"t"_qs, exact(sh(2024, 3, 9, 10, 0)))
                                   << dueSoon;
    QTest::newRow("due last month by day")
        << shanghai << afternoon << task(u"t"_qs, onDay(sh(2024, 2, 1, 0, 0))) << dueSoon;
    QTest::newRow("day of today") << shanghai << afternoon << task(u"t"_qs, onDay(sh(2024, 3, 10, 0, 0)))
                                  << dueSoon;
    // Today ends just before the next midnight: 23:59:59.999 is inside, and 00:00 on 11 March in
    // the next row is already tomorrow.
    QTest::newRow("last moment of today")
        << shanghai << afternoon << task(u"t"_qs, exact(sh(2024, 3, 10, 23, 59, 59, 999))) << dueSoon;
    QTest::newRow("start of tomorrow")
        << shanghai << afternoon << task(u"t"_qs, onDay(sh(2024, 3, 11, 0, 0))) << thisWeek;
    // The week covers seven calendar days including today. From 10 March it runs through 16 March,
    // and the start of 17 March is the first moment outside.
    QTest::newRow("six days ahead") << shanghai << afternoon << task(u"t"_qs, period(sh(2024, 3, 16, 0, 0)))
                                    << thisWeek;
    QTest::newRow("week bound") << shanghai << afternoon << task(u"t"_qs, onDay(sh(2024, 3, 17, 0, 0)))
                                << stageOnly;
    QTest::newRow("no due instant") << shanghai << afternoon << task(u"t"_qs)
                                    << QStringList{u"active_stage"_qs, u"unscheduled"_qs};
    // Due today, yet absent from the date views and from the active stage: those hold pending
    // tasks, and a finished one moves to its own view.
    QTest::newRow("completed") << shanghai << afternoon
                               << withStatus(task(u"t"_qs, exact(sh(2024, 3, 10, 9, 0))),
                                             TaskStatus::completed)
                               << QStringList{u"completed"_qs};
    QTest::newRow("cancelled") << shanghai << afternoon << withStatus(task(u"t"_qs), TaskStatus::cancelled)
                               << QStringList{u"cancelled"_qs};
    // Deletion comes before both date and status, so the task leaves all the other views for the
    // trash. The next row shows the same for a completed task.
    QTest::newRow("deleted pending due today")
        << shanghai << afternoon << deleted(task(u"t"_qs, exact(sh(2024, 3, 10, 18, 0))))
        << QStringList{u"trash"_qs};
    QTest::newRow("deleted completed")
        << shanghai << afternoon << deleted(withStatus(task(u"t"_qs), TaskStatus::completed))
        << QStringList{u"trash"_qs};
    // Due today like the rows above, so the stage is the one thing that keeps it out. The deleted
    // copy shows that the trash is also kept per stage.
    AmbrelTask foreign = task(u"t"_qs, exact(sh(2024, 3, 10, 9, 0)));
    foreign.stageID = otherStage;
    QTest::newRow("other stage") << shanghai << afternoon << foreign << QStringList{};
    QTest::newRow("other stage in trash") << shanghai << afternoon << deleted(foreign) << QStringList{};

    // Midnight is Shanghai's, not UTC's: at 00:30 on 11 March in Shanghai it
    // is still 10 March in UTC.
    const QDateTime afterMidnight = sh(2024, 3, 11, 0, 30);
    // The present moment is 16:30 UTC on 10 March and the task is due at 12:00 UTC on 11 March.
    // Days cut at UTC midnight would put it in tomorrow; Shanghai's days put it in today.
    QTest::newRow("evening of the new Shanghai day")
        << shanghai << afterMidnight << task(u"t"_qs, exact(sh(2024, 3, 11, 20, 0))) << dueSoon;
    QTest::newRow("next Shanghai day")
        << shanghai << afterMidnight << task(u"t"_qs, onDay(sh(2024, 3, 12, 0, 0))) << thisWeek;
    // This row and the next use the same task with the present moment one second apart. Crossing
    // midnight alone moves it from the coming week into today.
    QTest::newRow("one second before midnight")
        << shanghai << sh(2024, 3, 10, 23, 59, 59) << task(u"t"_qs, onDay(sh(2024, 3, 11, 0, 0))) << thisWeek;
    QTest::newRow("at midnight") << shanghai << sh(2024, 3, 11, 0, 0)
                                 << task(u"t"_qs, onDay(sh(2024, 3, 11, 0, 0))) << dueSoon;

    // New York moves its clocks forward at 02:00 on 10 March 2024: that day
    // has 23 hours, so tomorrow starts 23 hours after today.
    const QByteArray newYork = "America/New_York";
    const QDateTime dstMorning = local(newYork, 2024, 3, 10, 0, 30);
    // The day runs from 05:00 UTC on 10 March to 04:00 UTC on 11 March, and this task falls at
    // 03:59 UTC, one minute before its end.
    QTest::newRow("short day, before next midnight")
        << newYork << dstMorning << task(u"t"_qs, exact(local(newYork, 2024, 3, 10, 23, 59))) << dueSoon;
    // This is 04:30 UTC on 11 March. Adding a flat 24 hours to the start of the day would give
    // 05:00 UTC and wrongly count the task as today's.
    QTest::newRow("short day, after next midnight")
        << newYork << dstMorning << task(u"t"_qs, exact(local(newYork, 2024, 3, 11, 0, 30))) << thisWeek;
    // Seven flat days of 24 hours would end at 05:00 UTC on 17 March, an hour past local midnight,
    // and would let this task into the week.
    QTest::newRow("week bound after a short day")
        << newYork << dstMorning << task(u"t"_qs, exact(local(newYork, 2024, 3, 17, 0, 0))) << stageOnly;
}

// Asks about the row's task in each view by way of `select`, `count` and `belongs`, so the three
// can't drift apart in their idea of membership.
void TestTaskQuery::membership() {
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, now);
    QFETCH(AmbrelTask, task);
    QFETCH(QStringList, views);

    const ZonedCalendar calendar = ZonedCalendar::named(zone);
    // Confirms the row's premise first: in any other zone the midnights would differ and the
    // expected views would mean nothing.
    QCOMPARE(calendar.zone().id(), zone);
    QStringList found;
    for (TaskView view : allCases<TaskView>()) {
        const QList<AmbrelTask> selected = TaskQuery::select({task}, view, stage, now, calendar);
        QCOMPARE(TaskQuery::count({task}, view, stage, now, calendar), selected.size());
        QCOMPARE(TaskQuery::belongs(task, view, stage, now, calendar), !selected.isEmpty());
        if (!selected.isEmpty()) {
            QCOMPARE(selected, QList<AmbrelTask>{task});
            found << textValue(view);
        }
    }
    // Comparing the whole list catches a view that is missing as well as one too many.
    QCOMPARE(found, views);
}

// Each row lists tasks in a shuffled order and the titles as the view should show them. The titles
// describe what sets a task apart, so the expected list can be read as the sorting rule.
void TestTaskQuery::ordering_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QList<AmbrelTask>>("tasks");
    QTest::addColumn<TaskView>("view");
    QTest::addColumn<QStringList>("expected");

    // Two change times for tasks that have no clock time, where the last change is what sorts
    // them.
    const QDateTime lastWeek = sh(2024, 3, 3, 9, 0);
    const QDateTime yesterday = sh(2024, 3, 9, 9, 0);

    // Overdue tasks come first, then clock times later today, then tasks for today as a whole,
    // then high priority, then the rest. Urgency beats priority: the low-priority overdue tasks
    // precede the high-priority one for today. The two high-priority tasks near the end sort by
    // last change, 1 March before 9 March, and the due day of 12 March plays no part.
    QTest::newRow("urgency buckets")
        << afternoon
        << QList<AmbrelTask>{
               task(u"normal, unscheduled"_qs),
               task(u"high, unscheduled"_qs, {}, TaskPriority::high),
               task(u"high, due later this week"_qs, onDay(sh(2024, 3, 12, 0, 0)), TaskPriority::high, yesterday),
               task(u"today by day"_qs, onDay(sh(2024, 3, 10, 0, 0)), TaskPriority::high),
               task(u"today in a part of the day"_qs, period(sh(2024, 3, 10, 0, 0))),
               task(u"at a clock time later today"_qs, exact(sh(2024, 3, 10, 15, 1)), TaskPriority::low),
               task(u"a minute ago"_qs, exact(sh(2024, 3, 10, 14, 59)), TaskPriority::low),
               task(u"yesterday by day"_qs, onDay(sh(2024, 3, 9, 0, 0)), TaskPriority::low),
           }
        << TaskView::activeStage
        << QStringList{u"yesterday by day"_qs,
                       u"a minute ago"_qs,
                       u"at a clock time later today"_qs,
                       u"today by day"_qs,
                       u"today in a part of the day"_qs,
                       u"high, unscheduled"_qs,
                       u"high, due later this week"_qs,
                       u"normal, unscheduled"_qs};

    // A day task stays due today until the day is over.
    QTest::newRow("day task late in the day")
        << sh(2024, 3, 10, 23, 59)
        << QList<AmbrelTask>{task(u"today by day"_qs, onDay(sh(2024, 3, 10, 0, 0)), TaskPriority::high),
                             task(u"clock time in 30 s"_qs, exact(sh(2024, 3, 10, 23, 59, 30))),
                             task(u"clock time passed"_qs, exact(sh(2024, 3, 10, 23, 58)))}
        << TaskView::today
        << QStringList{u"clock time passed"_qs, u"clock time in 30 s"_qs, u"today by day"_qs};

    // The tasks share their day and change time, so priority alone separates them. They are given
    // in the reverse of the expected order.
    QTest::newRow("priority within a bucket")
        << afternoon
        << QList<AmbrelTask>{task(u"low"_qs, onDay(sh(2024, 3, 10, 0, 0)), TaskPriority::low),
                             task(u"normal"_qs, onDay(sh(2024, 3, 10, 0, 0))),
                             task(u"high"_qs, onDay(sh(2024, 3, 10, 0, 0)), TaskPriority::high)}
        << TaskView::today << QStringList{u"high"_qs, u"normal"_qs, u"low"_qs};

    // Only dueAt is a sort instant; a day-only task sorts by its last change.
    QTest::newRow("instant within a bucket")
        << afternoon
        << QList<AmbrelTask>{task(u"exact next week"_qs, exact(sh(2024, 3, 18, 9, 0)), TaskPriority::normal,
                                  yesterday),
                             task(u"day, changed yesterday"_qs, onDay(sh(2024, 3, 12, 0, 0)),
                                  TaskPriority::normal, yesterday),
                             task(u"unscheduled, changed after"_qs, {}, TaskPriority::normal,
                                  sh(2024, 3, 20, 9, 0)),
                             task(u"day, changed last week"_qs, onDay(sh(2024, 3, 20, 0, 0)),
                                  TaskPriority::normal, lastWeek),
                             task(u"exact in two days"_qs, exact(sh(2024, 3, 12, 9, 0)))}
        << TaskView::activeStage
        << QStringList{u"day, changed last week"_qs, u"day, changed yesterday"_qs, u"exact in two days"_qs,
                       u"exact next week"_qs, u"unscheduled, changed after"_qs};

    // Identifiers order by unsigned bytes: a high bit makes a byte larger.
    QTest::newRow("identifier breaks ties")
        << afternoon
        << QList<AmbrelTask>{withId(task(u"C"_qs), u"80000000-0000-4000-8000-000000000000"),
                             withId(task(u"B"_qs), u"00000000-0000-4000-8000-000000000080"),
                             withId(task(u"A"_qs), u"00000000-0000-4000-8000-000000000001"),
                             withId(task(u"D"_qs), u"FFFFFFFF-0000-4000-8000-000000000000")}
        << TaskView::activeStage << QStringList{u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs};

    // Finished tasks keep their urgency: an overdue one still sorts first.
    QTest::newRow("completed view uses the same buckets")
        << afternoon
        << QList<AmbrelTask>{withStatus(task(u"high, unscheduled"_qs, {}, TaskPriority::high),
                                        TaskStatus::completed),
                             withStatus(task(u"pending, overdue"_qs, exact(sh(2024, 3, 1, 9, 0))),
                                        TaskStatus::pending),
                             withStatus(task(u"overdue"_qs, exact(sh(2024, 3, 1, 9, 0)), TaskPriority::low),
                                        TaskStatus::completed)}
        << TaskView::completed << QStringList{u"overdue"_qs, u"high, unscheduled"_qs};

    // The trash sorts by urgency across statuses, so a cancelled overdue task precedes a pending
    // one without a date. The undeleted task has to be left out.
    QTest::newRow("trash mixes statuses")
        << afternoon
        << QList<AmbrelTask>{deleted(task(u"pending"_qs)),
                             deleted(withStatus(task(u"overdue, cancelled"_qs, onDay(sh(2024, 3, 1, 0, 0))),
                                                TaskStatus::cancelled)),
                             task(u"not deleted"_qs)}
        << TaskView::trash << QStringList{u"overdue, cancelled"_qs, u"pending"_qs};
}

// Puts one row through the sorted selection, its reversed input, its limits, the list of places
// and a kept order, expecting the same sequence from each.
void TestTaskQuery::ordering() {
    QFETCH(QDateTime, now);
    QFETCH(QList<AmbrelTask>, tasks);
    QFETCH(TaskView, view);
    QFETCH(QStringList, expected);

    QCOMPARE(titles(TaskQuery::select(tasks, view, stage, now, ZonedCalendar::shanghai())), expected);
    // The order is a property of the tasks, not of their order in the input.
    std::reverse(tasks.begin(), tasks.end());
    QCOMPARE(titles(TaskQuery::select(tasks, view, stage, now, ZonedCalendar::shanghai())), expected);
    // A limit keeps the first ones of the same order, and the places name the same tasks.
    for (qsizetype limit = 0; limit <= expected.size() + 1; ++limit)
        QCOMPARE(titles(TaskQuery::select(tasks, view, stage, now, ZonedCalendar::shanghai(), limit)),
                 expected.mid(0, limit));
    QStringList placed;
    for (const qsizetype place : TaskQuery::order(tasks, view, stage, now, ZonedCalendar::shanghai()))
        placed << tasks.at(place).title;
    QCOMPARE(placed, expected);

    // A list that keeps the order's keys keeps them as they were when the
    // order moves on: the first task leaves the stage.
    TaskQuery::ViewOrder order(tasks, view, stage, now, ZonedCalendar::shanghai());
    // Taken before the edit and not refreshed afterwards, so the comparison at the end fails if
    // the order's own change reaches this list.
    const QList<TaskQuery::SortKey> shown = order.keys();
    if (shown.isEmpty())
        return;
    // `index` is a place in `tasks`, which was reversed above, and not a place in the sorted
    // result.
    const qsizetype first = shown.first().index;
    AmbrelTask gone = tasks.at(first);
    // A new random stage puts the task outside the view whichever view the row uses.
    gone.stageID = QUuid::createUuid();
    QVERIFY(order.replace(first, &tasks.at(first), gone));
    QCOMPARE(order.keys().size(), shown.size() - 1);
    QStringList stillShown;
    for (const TaskQuery::SortKey& key : shown)
        stillShown << tasks.at(key.index).title;
    QCOMPARE(stillShown, expected);
}

// A kept order that takes one changed task matches one made afresh, for
// every task moved to every place, up and down, and out of and into view.
void TestTaskQuery::changedTaskMovesToItsPlace() {
    // Tasks are spaced ten minutes apart and a moved one gets a time ending in five, so it falls
    // strictly between two neighbours. Slot -1 means 08:55, before task 0 at 09:00; slot 5 means
    // 09:55, after task 5 at 09:50.
    const auto changedAt = [](int minutes) { return sh(2024, 3, 1, 9, 0).addSecs(60 * minutes); };
    QList<AmbrelTask> tasks;
    for (int i = 0; i < 6; ++i)
        tasks << task(QString::number(i), {}, TaskPriority::normal, changedAt(10 * i));
    // Reduces the keys to places in the task list, which is enough to compare a kept order with a
    // fresh one.
    const auto places = [](const TaskQuery::ViewOrder& order) {
        QList<qsizetype> out;
        for (const TaskQuery::SortKey& key : order.keys())
            out << key.index;
        return out;
    };
    for (qsizetype moved = 0; moved < tasks.size(); ++moved) {
        // Before the first, between each pair, after the last, and leaving the view.
        for (int slot = -1; slot <= int(tasks.size()); ++slot) {
            // Built anew for each pair of task and slot, so one failing edit can't spoil the pairs
            // after it.
            TaskQuery::ViewOrder order(tasks, TaskView::activeStage, stage, afternoon,
                                       ZonedCalendar::shanghai());
            QList<AmbrelTask> changed = tasks;
            // The highest slot number stands for leaving the view, which completing the task
            // brings about.
            if (slot == int(tasks.size()))
                changed[moved].status = TaskStatus::completed;
            else
                changed[moved].updatedAt = changedAt(10 * slot + 5);
            // The order is told the old value along with the new one. The old value has to agree
            // with what the order holds at that place, or the edit is refused, as the later tests
            // show.
            QVERIFY(order.replace(moved, &tasks.at(moved), changed.at(moved)));
            // The reference result: sorting the edited list from scratch, with no memory of the
            // edit.
            const TaskQuery::ViewOrder fresh(changed, TaskView::activeStage, stage, afternoon,
                                             ZonedCalendar::shanghai());
            QVERIFY2(places(order) == places(fresh),
                     qPrintable(u"task %1 to slot %2"_qs.arg(moved).arg(slot)));
            // And back into view where it was.
            QVERIFY(order.replace(moved, &changed.at(moved), tasks.at(moved)));
            const TaskQuery::ViewOrder original(tasks, TaskView::activeStage, stage, afternoon,
                                                ZonedCalendar::shanghai());
            QCOMPARE(places(order), places(original));
        }
    }
}

// Many tasks changed at once (moved past each other, out of and into view,
// added) leave the kept order as one made afresh from the changed list.
void TestTaskQuery::manyChangesInOnePass_data() {
    // Flat pairs of task place and slot, so the number of entries is even and the loops step by
    // two.
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<int>("added");
    // A move is a task's place and its new slot: -1 leaves the view, -2
    // comes back into it, any other is the ten-minute step it moves to.
    QTest::newRow("crossing") << QList<int>{0, 9, 9, -1} << 0;
    // Covers both ends of the order, places 0 and 9, as well as two tasks in the middle.
    QTest::newRow("all leave") << QList<int>{0, -1, 3, -1, 5, -1, 9, -1} << 0;
    // Mixes each kind of change in one pass: task 1 leaves, task 2 goes to minute 115, past the
    // last one at 90, the completed task 4 comes in, and task 7 goes to minute 5. Two new tasks
    // join at minutes 1 and 31.
    QTest::newRow("leave, move and come") << QList<int>{1, -1, 2, 11, 4, -2, 7, 0} << 2;
    // Four tasks all land on minute 55, between tasks 5 and 6. Their times tie, so the pass also
    // has to apply the tie-break among the changed tasks themselves.
    QTest::newRow("to one slot") << QList<int>{0, 5, 1, 5, 8, 5, 9, 5} << 1;
    // With no moves, the batch consists of additions alone.
    QTest::newRow("added only") << QList<int>{} << 3;
}

// Turns a row into an edited list plus a batch of change records, applies the batch to a kept
// order, and compares the result with sorting the edited list.
void TestTaskQuery::manyChangesInOnePass() {
    QFETCH(QList<int>, moves);
    QFETCH(int, added);
    const auto changedAt = [](int minutes) { return sh(2024, 3, 1, 9, 0).addSecs(60 * minutes); };
    QList<AmbrelTask> tasks;
    for (int i = 0; i < 10; ++i) {
        tasks << task(QString::number(i), {}, TaskPriority::normal, changedAt(10 * i));
        // Out of view at first: these come into it.
        if (i == 4)
            tasks.last().status = TaskStatus::completed;
    }
    const auto places = [](const TaskQuery::ViewOrder& order) {
        QList<qsizetype> out;
        for (const TaskQuery::SortKey& key : order.keys())
            out << key.index;
        return out;
    };
    TaskQuery::ViewOrder order(tasks, TaskView::activeStage, stage, afternoon, ZonedCalendar::shanghai());
    // Both lists are needed in full: `tasks` supplies the old values and `changed` the new ones.
    // Writing to `changed` detaches it from the shared data, so `tasks` is not altered.
    QList<AmbrelTask> changed = tasks;
    for (qsizetype i = 0; i < moves.size(); i += 2) {
        AmbrelTask& t = changed[moves.at(i)];
        const int slot = moves.at(i + 1);
        if (slot == -1)
            t.status = TaskStatus::completed;
        else if (slot == -2)
            t.status = TaskStatus::pending;
        else
            t.updatedAt = changedAt(10 * slot + 5);
    }
    // New tasks go to the end of the list but sort among the old ones: minutes 1, 31 and 61 fall
    // just after tasks 0, 3 and 6.
    for (int i = 0; i < added; ++i)
        changed << task(u"new %1"_qs.arg(i), {}, TaskPriority::normal, changedAt(10 * (3 * i) + 1));
    // The records point into `tasks` and `changed`, so they are gathered once both lists are
    // complete. Appending to `changed` after this could move its elements and leave the pointers
    // dangling.
    std::vector<TaskQuery::ViewOrder::Change> changes;
    for (qsizetype i = 0; i < moves.size(); i += 2)
        changes.push_back({moves.at(i), &tasks.at(moves.at(i)), &changed.at(moves.at(i))});
    // A null old value marks a task that was not in the list before; its place is the one it has
    // at the end of the edited list.
    for (qsizetype i = tasks.size(); i < changed.size(); ++i)
        changes.push_back({i, nullptr, &changed.at(i)});
    QVERIFY(order.replace(changes));
    const TaskQuery::ViewOrder fresh(changed, TaskView::activeStage, stage, afternoon, ZonedCalendar::shanghai());
    QCOMPARE(places(order), places(fresh));

    // A change whose task was not where the order had it is refused.
    if (!changes.empty()) {
        // Claims that task 0 was at minute 45, while the order has it at minute 0.
        AmbrelTask elsewhere = tasks.at(0);
        elsewhere.updatedAt = changedAt(45);
        // The second record is correct and changes nothing, so it is the false old value in the
        // first that has the whole batch refused.
        std::vector<TaskQuery::ViewOrder::Change> wrong{{0, &elsewhere, &tasks.at(0)}, {1, &tasks.at(1), &tasks.at(1)}};
        TaskQuery::ViewOrder other(tasks, TaskView::activeStage, stage, afternoon, ZonedCalendar::shanghai());
        QVERIFY(!other.replace(wrong));
    }
}

// A task that leaves the list, or joins it at any place, leaves the kept
// order as one made afresh from the list as it then is: the places after it
// shift, whether it was in view or not, and a duplicated identifier's tasks
// keep their order among each other.
void TestTaskQuery::leavingOrJoiningShiftsThePlaces() {
    const auto changedAt = [](int minutes) { return sh(2024, 3, 1, 9, 0).addSecs(60 * minutes); };
    QList<AmbrelTask> tasks;
    // Eight tasks share three change times, so there are groups of ties: 0, 3 and 6, then 1, 4 and
    // 7, then 2 and 5.
    for (int i = 0; i < 8; ++i)
        tasks << task(QString::number(i), {}, TaskPriority::normal, changedAt(10 * (i % 3)));
    // Out of view, so it has no key of its own, but its leaving or joining still shifts the places
    // of the tasks after it.
    tasks[2].status = TaskStatus::completed;
    // Tasks 1 and 7 already share a change time. With the same identifier as well, nothing but
    // their places in the list tells them apart.
    tasks[7].id = tasks[1].id;
    const auto places = [](const TaskQuery::ViewOrder& order) {
        QList<qsizetype> out;
        for (const TaskQuery::SortKey& key : order.keys())
            out << key.index;
        return out;
    };
    // Builds the fresh order for a list; it serves as the starting point of an edit and as the
    // result to compare with.
    const auto ordered = [](const QList<AmbrelTask>& list) {
        return TaskQuery::ViewOrder(list, TaskView::activeStage, stage, afternoon, ZonedCalendar::shanghai());
    };
    for (qsizetype place = 0; place < tasks.size(); ++place) {
        TaskQuery::ViewOrder order = ordered(tasks);
        QList<AmbrelTask> without = tasks;
        without.removeAt(place);
        // The order is edited separately from the list. Removing place 3, for example, means that
        // the key for place 5 must now say 4.
        QVERIFY(order.remove(place, tasks.at(place)));
        QVERIFY2(places(order) == places(ordered(without)), qPrintable(u"task %1 left"_qs.arg(place)));
        // Runs up to and including the size, so joining at the very end is tried too. Taking out
        // task 1 and putting it back at place 7 sets it behind its twin, which now stands at place
        // 6, and the two must then sort the other way round.
        for (qsizetype at = 0; at <= without.size(); ++at) {
            TaskQuery::ViewOrder joined = ordered(without);
            QList<AmbrelTask> with = without;
            with.insert(at, tasks.at(place));
            joined.insert(at, tasks.at(place));
            QVERIFY2(places(joined) == places(ordered(with)),
                     qPrintable(u"task %1 joined at %2"_qs.arg(place).arg(at)));
        }
    }
    // A task that was not where the order had it is refused.
    TaskQuery::ViewOrder order = ordered(tasks);
    // Tasks 0 and 3 agree in change time, status and priority, so a check of those alone would not
    // notice that the wrong task was named.
    QVERIFY(!order.remove(0, tasks.at(3)));
}

// Fixes the text of each view and also the order of `allCases`, on which the expected lists of the
// membership test depend.
void TestTaskQuery::textValues() {
    QStringList values;
    for (TaskView view : allCases<TaskView>())
        values << textValue(view);
    QCOMPARE(values, (QStringList{u"today"_qs, u"next_7_days"_qs, u"active_stage"_qs, u"unscheduled"_qs,
                                  u"completed"_qs, u"cancelled"_qs, u"trash"_qs}));
    // The match is by exact case: `trash` is the text of a view, `Trash` is not.
    QCOMPARE(enumFromText<TaskView>(u"Trash"), std::nullopt);
    const auto cases = allCases<TaskView>();
    QCOMPARE(QSet<TaskView>(cases.begin(), cases.end()).size(), 7);
}

QTEST_APPLESS_MAIN(TestTaskQuery)
#include "tst_TaskQuery.moc"
