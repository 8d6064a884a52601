/*
 * Checks what the store hands to its views: section lists and counts, project presentations, next
 * actions, focus, waiting items, captures, selection, status texts and search. A test builds a
 * StoreFixture with a settable clock, fills the repository, lets the store read it and compares
 * titles or identifiers in order. Since the store keeps answers between reads, many tests read
 * once, make one change, read again and compare with an answer made afresh; without that first
 * read nothing kept would be at stake. Changes arrive by a store command, a repository write with
 * a reload, another program's file, a refused write or the clock alone.
 */
#include "StoreFixture.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "views/components/CoalescedRefresh.h"

#include <QFileInfo>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Midnight in Shanghai: 2026-09-15 has just begun there.
const QDateTime shanghaiMidnight = utc("2026-09-14T16:00:00Z");

// Makes a schedule for an exact instant, with no date-only part.
TaskSchedule dueAt(const QDateTime& due) {
    return TaskSchedule(TimePrecision::exact, TimeRelation::at, due);
}

// Keeps the list's order, so a comparison of titles checks the sorting as well as the membership.
QList<QString> titles(const QList<AmbrelTask>& tasks) {
    QList<QString> out;
    for (const AmbrelTask& task : tasks)
        out.append(task.title);
    return out;
}

// Sets the process's time zone for its own lifetime and puts the old one back at the end of the
// scope, also when a failed check returns early. The C library has to be told to read TZ again
// after either change.
class MachineZone {
public:
    // The old value is read in the initialiser, before the body overwrites it.
    explicit MachineZone(const QByteArray& zone) : m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~MachineZone() {
        qputenv("TZ", m_old);
        ::tzset();
    }

private:
    QByteArray m_old;
};

// The hits the results view's callers read from the store.
QList<AmbrelSearchResult> hitsOf(const AmbrelStore& store) {
    return store.searchResults();
}

} // namespace

class tst_AmbrelStoreViews : public QObject {
    Q_OBJECT

    AmbrelContextRecord record(StoreFixture& f, const QString& title, ContextRecordType type,
                               std::optional<QUuid> projectID, const QDateTime& occurredAt) {
        // Builds a record without storing it; the caller adds a body, a person waited for or a
        // resolution and then puts it.
        AmbrelContextRecord r;
        r.ownerID = f.ownerID();
        r.projectID = projectID;
        r.type = type;
        r.title = title;
        r.occurredAt = occurredAt;
        // One instant serves for all three times, so a test that ranks records by time has one
        // value to set.
        r.createdAt = r.updatedAt = occurredAt;
        return r;
    }

private slots:
    // The machine's zone must not matter. At the fixture's moment it is 16:00 on the 14th in UTC,
    // noon on the 14th in New York and 06:00 on the 15th in Kiritimati, while in Shanghai the 15th
    // has just begun.
    void sectionsUseShanghaiDays_data() {
        QTest::addColumn<QByteArray>("machineZone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("New York") << QByteArray("America/New_York");
        QTest::newRow("Kiritimati (UTC+14)") << QByteArray("Pacific/Kiritimati");
        QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai");
    }

    void sectionsUseShanghaiDays() {
        QFETCH(QByteArray, machineZone);
        // Made before the fixture and so destroyed after it: the store lives entirely under the
        // row's zone.
        const MachineZone zone(machineZone);
        StoreFixture f(shanghaiMidnight);
        AmbrelTask a = f.task(QStringLiteral("A today 10:00"));
        // 02:00 UTC is 10:00 on the 15th in Shanghai. Judged by UTC days it would be tomorrow's,
        // since the clock there still says the 14th.
        a.schedule = dueAt(utc("2026-09-15T02:00:00Z"));
        AmbrelTask b = f.task(QStringLiteral("B tomorrow 01:00"));
        // 17:00 UTC on the 15th is 01:00 on the 16th in Shanghai, so this one is tomorrow's
        // although UTC still counts it to the 15th.
        b.schedule = dueAt(utc("2026-09-15T17:00:00Z"));
        const AmbrelTask c = f.task(QStringLiteral("C unscheduled"));
        const AmbrelTask d = f.task(QStringLiteral("D done"), TaskStatus::completed);
        const AmbrelTask e = f.task(QStringLiteral("E cancelled"), TaskStatus::cancelled);
        AmbrelTask trashed = f.task(QStringLiteral("F trashed"));
        trashed.deletedAt = shanghaiMidnight;
        AmbrelStage otherStage(Ids::newId(), QStringLiteral("old"), utc("2025-01-01T00:00:00Z"));
        f.repository().upsert(otherStage);
        AmbrelTask g = f.task(QStringLiteral("G other stage"));
        g.stageID = otherStage.id;
        AmbrelTask h = f.task(QStringLiteral("H other stage trashed"));
        h.stageID = otherStage.id;
        h.deletedAt = shanghaiMidnight;
        f.put(a, b, c, d, e, trashed, g, h);

        using L = QList<QString>;
        QCOMPARE(titles(f.store->tasks(AmbrelSection::today)), L{a.title});
        // The seven days include today, so A appears here as well as in its own section.
        QCOMPARE(titles(f.store->tasks(AmbrelSection::nextSevenDays)), (L{a.title, b.title}));
        QCOMPARE(titles(f.store->tasks(AmbrelSection::unscheduled)), L{c.title});
        QCOMPARE(titles(f.store->tasks(AmbrelSection::allTasks)).size(), 3);
        QCOMPARE(titles(f.store->tasks(AmbrelSection::completed)), L{d.title});
        QCOMPARE(titles(f.store->tasks(AmbrelSection::cancelled)), L{e.title});
        QCOMPARE(titles(f.store->tasks(AmbrelSection::trash)), L{trashed.title});
        for (AmbrelSection section : {AmbrelSection::ambrel, AmbrelSection::inbox, AmbrelSection::projects,
                                      AmbrelSection::goals, AmbrelSection::records, AmbrelSection::review})
            QVERIFY(f.store->tasks(section).isEmpty());

        // One second earlier it is still the 14th in Shanghai: A is not yet today.
        f.clock->set(shanghaiMidnight.addSecs(-1));
        // Nothing was written or reloaded in between, so the section has to notice the clock by
        // itself.
        QVERIFY(f.store->tasks(AmbrelSection::today).isEmpty());
    }

    void todayCommitmentsAndCounts() {
        StoreFixture f(shanghaiMidnight);
        for (int i = 0; i < 5; ++i) {
            AmbrelTask t = f.task(QStringLiteral("t%1").arg(i));
            // Due one minute apart, from 10:00 to 10:04 in Shanghai, so t0, t1 and t2 are the
            // earliest three.
            t.schedule = dueAt(utc("2026-09-15T02:00:00Z").addSecs(60 * i));
            f.repository().upsert(t);
        }
        // Upserts on the repository go past the store; it learns of them with this reload.
        f.store->reload();
        QCOMPARE(f.store->todayTaskCount(), 5);
        // The commitments stop at three, while the count above still gives all five due today.
        QCOMPARE(titles(f.store->todayCommitments()), (QList<QString>{"t0", "t1", "t2"}));
    }

    // A todo found by its id follows the store's changes: its new state once
    // done, nothing once in the trash, again once restored; a new todo is
    // found at once.
    void liveTaskFollowsTheChanges() {
        StoreFixture f(shanghaiMidnight);
        QList<AmbrelTask> tasks;
        for (int i = 0; i < 3; ++i) {
            tasks << f.task(QStringLiteral("t%1").arg(i));
            f.repository().upsert(tasks.last());
        }
        f.store->reload();
        QCOMPARE(f.store->liveTask(tasks[1].id)->title, u"t1"_s);
        QVERIFY(!f.store->liveTask(QUuid::createUuid()));
        f.store->completeTask(tasks[1].id);
        QCOMPARE(f.store->liveTask(tasks[1].id)->status, TaskStatus::completed);
        f.store->softDeleteTask(tasks[0].id);
        QVERIFY(!f.store->liveTask(tasks[0].id));
        QCOMPARE(f.store->liveTask(tasks[2].id)->title, u"t2"_s);
        f.store->restoreDeletedTask(tasks[0].id);
        QCOMPARE(f.store->liveTask(tasks[0].id)->title, u"t0"_s);
        const AmbrelTask added = f.task(u"t3"_s);
        f.repository().upsert(added);
        f.store->reload();
        QCOMPARE(f.store->liveTask(added.id)->title, u"t3"_s);
    }

    // The counts beside the sections are kept between reads and followed
    // task by task: after every kind of change they must still be the sizes
    // of the lists themselves.
    void countsFollowEveryKindOfChange() {
        StoreFixture f(shanghaiMidnight.addSecs(3600));
        const QDateTime now = f.clock->now();
        const auto make = [&](const QString& title, std::optional<QDateTime> due,
                              TaskStatus status = TaskStatus::pending) {
            AmbrelTask t = f.task(title, status);
            if (due)
                t.schedule = dueAt(*due);
            f.repository().upsert(t);
            return t.id;
        };
        const QUuid today = make(QStringLiteral("today"), now.addSecs(3600));
        const QUuid overdue = make(QStringLiteral("overdue"), now.addDays(-2));
        const QUuid soon = make(QStringLiteral("soon"), now.addDays(3));
        const QUuid later = make(QStringLiteral("later"), now.addDays(10));
        const QUuid open = make(QStringLiteral("open"), std::nullopt);
        // Due a minute ago but completed: it must count among the completed and not as overdue
        // today.
        make(QStringLiteral("done"), now.addSecs(-60), TaskStatus::completed);
        make(QStringLiteral("cancelled"), std::nullopt, TaskStatus::cancelled);
        AmbrelTask elsewhere = f.task(QStringLiteral("another stage"));
        elsewhere.stageID = QUuid::createUuid();
        f.repository().upsert(elsewhere);
        f.store->reload();

        const auto check = [&](const char* step) {
            for (const AmbrelSection section :
                 {AmbrelSection::today, AmbrelSection::nextSevenDays, AmbrelSection::allTasks,
                  AmbrelSection::unscheduled, AmbrelSection::completed, AmbrelSection::cancelled,
                  AmbrelSection::trash})
                QVERIFY2(f.store->taskCount(section) == f.store->tasks(section).size(),
                         qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(step), section.title())));
        };
        check("read");
        QCOMPARE(f.store->taskCount(AmbrelSection::today), 2);
        // The two of today and the one in three days; the one in ten days lies beyond the range.
        QCOMPARE(f.store->taskCount(AmbrelSection::nextSevenDays), 3);
        QCOMPARE(f.store->taskCount(AmbrelSection::allTasks), 5);

        f.store->completeTask(today);
        check("done");
        f.store->undoCompleteTask(today);
        check("open again");
        f.store->cancelTask(soon);
        check("cancelled");
        const AmbrelTask* moved = nullptr;
        for (const AmbrelTask& task : f.store->tasks())
            if (task.id == open)
                moved = &task;
        QVERIFY(moved);
        f.store->editTask(open, TaskUpdatePatch(moved->title, moved->note, moved->domain, moved->priority,
                                                dueAt(now.addSecs(600)), moved->projectID, moved->recurrenceRule,
                                                moved->recurrenceTime, moved->recurrenceSeriesID,
                                                moved->recurrenceOccurrenceOn));
        check("rescheduled");
        QCOMPARE(f.store->taskCount(AmbrelSection::today), 3);
        f.store->softDeleteTask(overdue);
        check("deleted");
        QCOMPARE(f.store->taskCount(AmbrelSection::trash), 1);
        f.store->restoreDeletedTask(overdue);
        check("restored");
        make(QStringLiteral("added"), now.addDays(1));
        f.store->reload();
        check("added");
        // A new day moves tasks between the dated sections.
        f.clock->set(now.addDays(6));
        check("six days on");
        QCOMPARE(f.store->taskCount(AmbrelSection::nextSevenDays), 5);
        // A write refused once the folder is known not to take saves is
        // rolled back: the counts go back with it.
        f.refuseWrites();
        // Read after the refusal is set up and before the command, so it is the number the
        // rollback must come back to.
        const int before = f.store->taskCount(AmbrelSection::allTasks);
        f.store->completeTask(later);
        check("rolled back");
        QCOMPARE(f.store->taskCount(AmbrelSection::allTasks), before);
    }

    // Each section's order is kept between reads and moved task by task. After
    // every kind of change, and as the clock moves it, it must be the order
    // made afresh from the store's own lists.
    void ordersFollowEveryKindOfChange_data() {
        // The row's name is also the value the test compares to pick its change, so a name altered
        // here has to be altered there too.
        QTest::addColumn<QString>("change");
        for (const char* change :
             {"marked done", "reopened", "cancelled", "priority raised", "rescheduled", "trashed", "restored",
              "added", "timed todo falls overdue", "new day", "clock set back",
              "rescheduled into time the clock has passed", "another program's file", "rolled back"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    // Reads the seven sections, makes the row's one change, reads them again and compares each
    // with TaskQuery's own answer for the same tasks and time.
    void ordersFollowEveryKindOfChange() {
        QFETCH(QString, change);
        const QDateTime now = shanghaiMidnight.addSecs(10 * 3600);
        StoreFixture f(now);
        const auto make = [&](const QString& title, TaskSchedule schedule,
                              TaskPriority priority = TaskPriority::normal) {
            AmbrelTask t = f.task(title);
            t.schedule = std::move(schedule);
            t.priority = priority;
            f.repository().upsert(t);
            return t.id;
        };
        const TaskSchedule today(TimePrecision::date, TimeRelation::on, std::nullopt, shanghaiMidnight);
        const QUuid soon = make(QStringLiteral("timed, in half an hour"), dueAt(now.addSecs(1800)));
        const QUuid past = make(QStringLiteral("timed, an hour ago"), dueAt(now.addSecs(-3600)));
        make(QStringLiteral("timed, tonight"), dueAt(now.addSecs(5 * 3600)), TaskPriority::high);
        make(QStringLiteral("today, no time"), today);
        const QUuid tomorrow = make(QStringLiteral("tomorrow"), dueAt(now.addDays(1)));
        make(QStringLiteral("in three days"), dueAt(now.addDays(3)), TaskPriority::high);
        make(QStringLiteral("next month"), dueAt(now.addDays(30)));
        const QUuid open = make(QStringLiteral("open"), {});
        make(QStringLiteral("open, high"), {}, TaskPriority::high);
        const AmbrelTask done = f.task(QStringLiteral("done"), TaskStatus::completed);
        f.repository().upsert(done);
        AmbrelTask trashed = f.task(QStringLiteral("trashed"));
        trashed.deletedAt = now.addSecs(-60);
        f.repository().upsert(trashed);
        f.store->reload();

        const std::array<std::pair<AmbrelSection, TaskView>, 7> sections{{
            {AmbrelSection::today, TaskView::today},
            {AmbrelSection::nextSevenDays, TaskView::nextSevenDays},
            {AmbrelSection::allTasks, TaskView::activeStage},
            {AmbrelSection::unscheduled, TaskView::unscheduled},
            {AmbrelSection::completed, TaskView::completed},
            {AmbrelSection::cancelled, TaskView::cancelled},
            {AmbrelSection::trash, TaskView::trash},
        }};
        // Reading the sections is also what makes the store hold an order for them.
        const auto shown = [&] {
            QList<QList<QString>> lists;
            for (const auto& [section, view] : sections)
                lists.append(titles(f.store->tasks(section)));
            return lists;
        };
        // This read has to come before the change: an order first made afterwards would be right
        // even if the store did not follow changes.
        const QList<QList<QString>> before = shown();
        const auto task = [&](const QUuid& id) {
            for (const AmbrelTask& t : f.store->tasks())
                if (t.id == id)
                    return t;
            return AmbrelTask();
        };
        // Replaces the schedule and the priority and hands the other fields back unchanged.
        const auto reschedule = [&](const QUuid& id, TaskSchedule schedule, TaskPriority priority) {
            const AmbrelTask t = task(id);
            f.store->editTask(id, TaskUpdatePatch(t.title, t.note, t.domain, priority, std::move(schedule),
                                                  t.projectID, t.recurrenceRule, t.recurrenceTime,
                                                  t.recurrenceSeriesID, t.recurrenceOccurrenceOn));
        };

        if (change == "marked done") {
            f.store->completeTask(soon);
        } else if (change == "reopened") {
            f.store->undoCompleteTask(done.id);
        } else if (change == "cancelled") {
            f.store->cancelTask(past);
        } else if (change == "priority raised") {
            // The due time stays the same, so a difference in the order comes from the priority
            // alone.
            reschedule(tomorrow, dueAt(now.addDays(1)), TaskPriority::high);
        } else if (change == "rescheduled") {
            reschedule(open, dueAt(now.addSecs(600)), TaskPriority::normal);
        } else if (change == "trashed") {
            f.store->softDeleteTask(past);
        } else if (change == "restored") {
            f.store->restoreDeletedTask(trashed.id);
        } else if (change == "added") {
            make(QStringLiteral("added, overdue"), dueAt(now.addSecs(-60)));
            f.store->reload();
        } else if (change == "timed todo falls overdue") {
            f.clock->set(now.addSecs(1801));
        } else if (change == "new day") {
            f.clock->set(now.addDays(1));
        } else if (change == "clock set back") {
            f.clock->set(now.addSecs(-2 * 3600));
        } else if (change == "rescheduled into time the clock has passed") {
            // The order was made at `now`; the todo is due at a time after it
            // that the clock has already passed.
            f.clock->set(now.addSecs(600));
            // Due at 10:05 with the clock at 10:10 and the order made at 10:00. Placed by the
            // order's old time it would count as still to come, though it is already overdue.
            reschedule(open, dueAt(now.addSecs(300)), TaskPriority::normal);
        } else if (change == "another program's file") {
            // Writes the data file from outside the store, which has to find the change through
            // its watch on the file.
            f.writeAsAnotherProgram([&](FileAmbrelRepository& repository) {
                for (AmbrelTask t : repository.fetchTasks())
                    if (t.id == open) {
                        t.priority = TaskPriority::high;
                        t.schedule = dueAt(now.addSecs(-120));
                        // A later version: at the same one, in the same
                        // second, the merge goes by content.
                        t.version += 1;
                        repository.upsert(t);
                    }
            });
            // The watch answers in its own time, so the test waits up to ten seconds for the new
            // priority before comparing orders.
            QTRY_COMPARE_WITH_TIMEOUT(task(open).priority, TaskPriority::high, 10000);
        } else if (change == "rolled back") {
            f.refuseWrites();
            f.store->completeTask(tomorrow);
        }

        const QList<QList<QString>> after = shown();
        if (change == "rolled back")
            QCOMPARE(after, before);
        else
            QVERIFY2(after != before, "the change moves no task: the row shows nothing");
        for (qsizetype i = 0; i < qsizetype(sections.size()); ++i) {
            const auto [section, view] = sections[std::size_t(i)];
            // Takes the time from the clock and not from `now`, because some rows have moved the
            // clock.
            const QList<AmbrelTask> fresh = TaskQuery::select(f.store->sectionSource(section), view, f.stageID(),
                                                              f.clock->now(), ZonedCalendar::shanghai());
            QCOMPARE(after[i], titles(fresh));
        }
    }

    // A todo sent to the trash or brought back is followed in place: the
    // sections, their counts, the projects' next actions and lists, and the
    // reminders to come read as in a store that opens the file afresh, while
    // the edits since still name just the todos that moved, and no reminder
    // but theirs is looked at again. Each step is one reload: one op goes
    // through the store's command, several through one write of their own
    // (dN delete, rN restore, eN edit, a add).
    void movesToAndFromTheTrashAreFollowedInPlace_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("delete in the middle") << QStringList{"d7"};
        QTest::newRow("delete the first") << QStringList{"d0"};
        QTest::newRow("delete the last") << QStringList{"d11"};
        QTest::newRow("delete, then one before it") << QStringList{"d7", "d3"};
        QTest::newRow("restore into the middle") << QStringList{"d2", "d6", "d9", "r6"};
        QTest::newRow("restore the trash's first and last") << QStringList{"d2", "d6", "d9", "r2", "r9"};
        QTest::newRow("delete and restore the same") << QStringList{"d5", "r5"};
        QTest::newRow("moves, an edit and an addition in one write")
            << QStringList{"d4", "d1 d8 r4 e10 a d0", "d11"};
    }

    void movesToAndFromTheTrashAreFollowedInPlace() {
        QFETCH(QStringList, steps);
        const QDateTime now = shanghaiMidnight.addSecs(10 * 3600);
        StoreFixture f(now);
        // Notifications are allowed, so reminders are filed with the fixture's center and can be
        // checked at the end.
        f.center->status = NotificationAuthorizationStatus::authorized;
        const AmbrelProject first = f.project(QStringLiteral("first"));
        AmbrelProject second = f.project(QStringLiteral("second"));
        f.put(first, second);
        QList<AmbrelTask> todos;
        f.repository().performBatch([&] {
            for (int i = 0; i < 12; ++i) {
                AmbrelTask t = f.task(QStringLiteral("todo %1").arg(i), i == 3 ? TaskStatus::completed
                                                                        : TaskStatus::pending);
                t.updatedAt = now.addSecs(-60 * ((i * 7) % 12));
                if (i % 4 == 1)
                    t.projectID = first.id;
                else if (i % 4 == 2)
                    t.projectID = second.id;
                if (i % 3 == 0)
                    t.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, now.addSecs(3600 * (i + 1)),
                                              std::nullopt, std::nullopt, now.addSecs(3600 * i + 60));
                else if (i % 3 == 1)
                    t.schedule = dueAt(now.addDays(i - 4));
                todos.append(t);
                f.repository().upsert(t);
            }
            // Named, not the newest: found by its identifier.
            second.nextActionTaskID = todos[10].id;
            f.repository().upsert(second);
        });
        f.store->reload();
        const QList<AmbrelSection> sections{AmbrelSection::today,       AmbrelSection::nextSevenDays,
                                            AmbrelSection::allTasks,    AmbrelSection::unscheduled,
                                            AmbrelSection::completed,   AmbrelSection::cancelled,
                                            AmbrelSection::trash};
        const auto state = [&](const AmbrelStore& store) {
            QStringList out;
            for (const AmbrelSection section : sections)
                out << QStringLiteral("%1: %2 (%3)")
                           .arg(section.title(), titles(store.tasks(section)).join(QStringLiteral(", ")))
                           .arg(store.taskCount(section));
            for (const ProjectPresentation& presentation : store.allProjectPresentations()) {
                const std::optional<AmbrelTask> next = store.nextAction(presentation.project);
                out << QStringLiteral("%1 next: %2 / %3, holds: %4")
                           .arg(presentation.project.title,
                                presentation.nextAction ? presentation.nextAction->title : QString(),
                                next ? next->title : QString(),
                                titles(store.projectTasks(presentation.id())).join(QStringLiteral(", ")));
            }
            return out;
        };
        // Everything kept is made and every reminder filed before the moves.
        state(*f.store);
        // The filing reports back through the callback, so the flag has to be awaited before the
        // listings are counted.
        bool filed = false;
        f.store->refreshSystemReminderStatus([&] { filed = true; });
        QTRY_VERIFY(filed);
        // Both marks are taken after the first read and the filing, so what is counted or named
        // later comes from the steps alone.
        const int listings = f.center->pendingListings;
        const quint64 edits = f.store->taskEdits();

        QSet<QString> trashed, madeOrChanged;
        for (const QString& step : std::as_const(steps)) {
            const QStringList ops = step.split(u' ');
            // Carries out one operation and records what it should leave behind. A step's lone
            // operation goes through the store; one of several writes to the repository, and the
            // reload after the batch shows them together.
            const auto apply = [&](const QString& op) {
                const int i = op.mid(1).toInt();
                const QString title = op == u"a" ? QStringLiteral("added") : todos.value(i).title;
                if (op.startsWith(u'd')) {
                    trashed.insert(title);
                    madeOrChanged.remove(title);
                } else {
                    trashed.remove(title);
                    madeOrChanged.insert(title);
                }
                AmbrelTask t;
                for (const AmbrelTask& candidate : f.repository().fetchTasks(true))
                    if (candidate.id == todos.value(i).id)
                        t = candidate;
                if (ops.size() == 1) {
                    op.startsWith(u'd') ? f.store->softDeleteTask(t.id) : f.store->restoreDeletedTask(t.id);
                    return;
                }
                if (op.startsWith(u'd')) {
                    f.repository().softDeleteTask(t.id, now);
                    return;
                }
                if (op == u"a") {
                    t = f.task(title);
                    t.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, now.addDays(2), std::nullopt,
                                              std::nullopt, now.addDays(2).addSecs(-600));
                } else if (op.startsWith(u'r')) {
                    t.deletedAt.reset();
                } else {
                    // The expected set takes the new title, because places are later turned into
                    // titles from the list as it then stands. The old title is removed for the
                    // same reason.
                    t.title += QStringLiteral(" edited");
                    madeOrChanged.remove(title);
                    madeOrChanged.insert(t.title);
                    // Later steps look titles up here and must find the new one.
                    todos[i].title = t.title;
                }
                t.version += 1;
                f.repository().upsert(t);
            };
            if (ops.size() == 1) {
                apply(ops.first());
            } else {
                f.repository().performBatch([&] {
                    for (const QString& op : ops)
                        apply(op);
                });
                // One reload for the whole batch: the store must follow a mixture of moves, an
                // edit and an addition at once.
                f.store->reload();
            }
        }
        f.settle();

        // Followed in place: the edits since reach back, and name the moved todos.
        const auto edited = [&](const QList<AmbrelTask>& list) {
            // Turns the places edited since the mark into titles. When the store cannot reach back
            // that far it gives no places, and the marker text makes the comparison fail with its
            // reason.
            QSet<QString> named;
            const auto places = f.store->taskPlacesEditedSince(edits, list);
            if (!places)
                return QSet<QString>{QStringLiteral("(read whole)")};
            for (const qsizetype place : *places)
                named.insert(list.at(place).title);
            return named;
        };
        QCOMPARE(edited(f.store->deletedTasks()), trashed);
        QCOMPARE(edited(f.store->tasks()), madeOrChanged);

        // As a store that opens the file afresh reads it.
        QVERIFY(writesEnded(*f.store));
        // The copy is made after the writes have ended and lies in a folder of its own, so the
        // second store reads the finished file and does not share it with the first.
        const QString copy = f.dir.path() + QStringLiteral("/fresh/Ambrel/ambrel-v1.json");
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
        QVERIFY(QFile::copy(f.dataFile(), copy));
        AmbrelStoreServices services;
        auto settings = std::make_shared<MemorySettings>();
        settings->setValue(QStringLiteral("localOwnerID"), Ids::text(f.ownerID()));
        settings->setValue(QStringLiteral("localStageID"), Ids::text(f.stageID()));
        services.settings = settings;
        services.secrets = std::make_shared<MemorySecretStore>();
        // The clock is shared, so the dated sections of both stores are judged at the same
        // instant.
        services.clock = f.clock;
        services.dataFileLocation = copy;
        services.arguments = QStringList{QStringLiteral("ambrel")};
        // A separate center keeps the second store's reminders out of those the fixture's center
        // holds.
        services.notificationCenter = std::make_shared<FakeNotificationCenter>();
        const AmbrelStore fresh(nullptr, AmbrelLaunchMode::live, nullptr, services);
        QCOMPARE(fresh.tasks().size() + fresh.deletedTasks().size(), f.store->tasks().size() + f.store->deletedTasks().size());
        QCOMPARE(state(*f.store), state(fresh));

        // The reminders to come are those of the live todos, none listed again.
        const auto [held, planned] = f.heldAndPlanned(now);
        QCOMPARE(held, planned);
        // The number has not grown since the first filing, so the moves were handled without
        // asking the center again for what is pending.
        QCOMPARE(f.center->pendingListings, listings);
    }

    // Read whole (here: another program's file), the tasks are ordered for
    // every section in the turns after, before any section is read, and as
    // a read made then would order them.
    void sectionsAreOrderedBeforeTheirFirstVisit() {
        // Lets the store take in a file written outside it, waits until the views are ordered
        // without reading any section, and then compares three of them with a fresh query.
        const QDateTime now = shanghaiMidnight.addSecs(10 * 3600);
        StoreFixture f(now);
        f.writeAsAnotherProgram([&](FileAmbrelRepository& repository) {
            for (int i = 0; i < 12; ++i) {
                AmbrelTask t = f.task(QStringLiteral("todo %1").arg(i),
                                      i % 4 == 3 ? TaskStatus::completed : TaskStatus::pending);
                t.updatedAt = now.addSecs(-60 * ((i * 7) % 12));
                if (i % 3 == 0)
                    t.schedule = dueAt(now.addSecs(3600 * (i - 5)));
                if (i == 10)
                    t.deletedAt = now.addSecs(-30);
                repository.upsert(t);
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(f.store->tasks().size() + f.store->deletedTasks().size(), 12, 10000);
        // Asks through test access whether an order exists. Reading a section instead would make
        // the order and prove nothing.
        for (const TaskView view : allCases<TaskView>())
            QTRY_VERIFY(AmbrelStoreTestAccess::ordered(*f.store, view));
        for (const auto& [section, view] : std::array<std::pair<AmbrelSection, TaskView>, 3>{
                 {{AmbrelSection::allTasks, TaskView::activeStage},
                  {AmbrelSection::completed, TaskView::completed},
                  {AmbrelSection::trash, TaskView::trash}}}) {
            const QList<AmbrelTask> fresh = TaskQuery::select(f.store->sectionSource(section), view,
                                                              f.stageID(), now, ZonedCalendar::shanghai());
            QVERIFY(!fresh.isEmpty());
            QCOMPARE(titles(f.store->tasks(section)), titles(fresh));
        }
    }

    // Sets up ties and a misleading named action, then checks that the whole list, the single
    // presentation and nextAction agree.
    void nextActionAndLatestUpdate() {
        StoreFixture f(shanghaiMidnight);
        const QDateTime t = shanghaiMidnight.addSecs(-600);
        AmbrelProject p1 = f.project(QStringLiteral("p1"));
        const AmbrelProject p2 = f.project(QStringLiteral("p2 nothing open"));
        // Appears in the list of all projects but not in the shorter one, which is why three and
        // two are expected below.
        const AmbrelProject planned = f.project(QStringLiteral("planned"), ProjectStatus::planned);
        f.put(p1, p2, planned);
        AmbrelTask done = f.task(QStringLiteral("done"), TaskStatus::completed);
        done.projectID = p1.id;
        AmbrelTask older = f.task(QStringLiteral("older"));
        older.projectID = p1.id;
        // One second older than the two that tie, so it can be next only when it is named.
        older.updatedAt = t.addSecs(-1);
        AmbrelTask first = f.task(QStringLiteral("first of the tie"));
        first.projectID = p1.id;
        first.updatedAt = t;
        AmbrelTask second = f.task(QStringLiteral("second of the tie"));
        second.projectID = p1.id;
        second.updatedAt = t;
        f.put(done, older, first, second);
        p1.nextActionTaskID = done.id;
        f.put(p1);
        const AmbrelContextRecord u1 = record(f, QStringLiteral("update 1"), ContextRecordType::projectUpdate, p1.id, t);
        const AmbrelContextRecord u2 = record(f, QStringLiteral("update 2"), ContextRecordType::projectUpdate, p1.id, t);
        // Later than both updates but of another type, so it must not be taken for the latest
        // update.
        const AmbrelContextRecord note = record(f, QStringLiteral("later note"), ContextRecordType::note, p1.id, t.addSecs(60));
        f.put(u1, u2, note);

        const QList<ProjectPresentation> all = f.store->allProjectPresentations();
        QCOMPARE(all.size(), 3);
        // A completed named next action gives way to the newest pending task; ties keep list order.
        QCOMPARE(all.at(0).nextAction->id, first.id);
        QCOMPARE(all.at(0).latestUpdate->id, u1.id);
        QVERIFY(!all.at(1).nextAction);
        QVERIFY(!all.at(1).latestUpdate);
        // The presentation and the direct question are two routes to the same answer and must not
        // drift apart, also where there is none.
        for (const ProjectPresentation& presentation : all)
            QCOMPARE(presentation.nextAction, f.store->nextAction(presentation.project));
        QCOMPARE(f.store->projectPresentations().size(), 2);
        // One project at a time reads the same, and an unlisted one reads as none.
        for (const ProjectPresentation& presentation : all) {
            // Checks presence as well as content: the planned project is in the full list, yet
            // asking for it alone gives nothing.
            const std::optional<ProjectPresentation> one = f.store->projectPresentation(presentation.id());
            const bool listed = f.store->projectPresentations().contains(presentation);
            QCOMPARE(one.has_value(), listed);
            if (listed)
                QCOMPARE(*one, presentation);
        }
        QVERIFY(!f.store->projectPresentation(QUuid::createUuid()));

        // A pending named next action wins over a newer task.
        p1.nextActionTaskID = older.id;
        f.put(p1);
        QCOMPARE(f.store->nextAction(f.store->projects().first())->id, older.id);
        QCOMPARE(f.store->allProjectPresentations().first().nextAction->id, older.id);
    }

    // The presentations are kept between reads too: read once, then each
    // change must show in both lists.
    void presentationsFollowProjectsAndRecords_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("a newer update") << "update";
        QTest::newRow("the update's project moved") << "moved update";
        QTest::newRow("project renamed") << "renamed";
        QTest::newRow("project put on hold") << "planned";
        QTest::newRow("project deleted") << "deleted";
        QTest::newRow("its next task ticked") << "ticked";
    }

    void presentationsFollowProjectsAndRecords() {
        QFETCH(QString, change);
        StoreFixture f(shanghaiMidnight);
        const QDateTime t = shanghaiMidnight.addSecs(-600);
        AmbrelProject kept = f.project(QStringLiteral("kept"));
        AmbrelProject other = f.project(QStringLiteral("other"));
        f.put(kept, other);
        AmbrelTask older = f.task(QStringLiteral("older"));
        older.projectID = kept.id;
        older.updatedAt = t.addSecs(-60);
        AmbrelTask newer = f.task(QStringLiteral("newer"));
        newer.projectID = kept.id;
        newer.updatedAt = t;
        AmbrelContextRecord update =
            record(f, QStringLiteral("update"), ContextRecordType::projectUpdate, kept.id, t);
        f.put(older, newer, update);
        // What a fresh read gives: every presentation made anew from the lists.
        const auto fresh = [&] {
            // Goes through the plain lists without the store's kept answers. The strict
            // comparisons let the first of two equal times stand, matching the rule that ties keep
            // list order.
            QList<ProjectPresentation> made;
            for (const AmbrelProject& project : f.store->projects()) {
                std::optional<AmbrelContextRecord> latest;
                for (const AmbrelContextRecord& r : f.store->contextRecords())
                    if (r.type == ContextRecordType::projectUpdate && r.projectID == project.id &&
                        (!latest || r.occurredAt > latest->occurredAt))
                        latest = r;
                std::optional<AmbrelTask> next;
                for (const AmbrelTask& task : f.store->tasks())
                    if (task.projectID == project.id && task.status == TaskStatus::pending &&
                        (!next || task.updatedAt > next->updatedAt))
                        next = task;
                made.append(ProjectPresentation{project, next, latest});
            }
            return made;
        };
        // Also the first read, which makes the store keep the presentations that the change must
        // then renew.
        QCOMPARE(f.store->allProjectPresentations(), fresh());
        QCOMPARE(f.store->projectPresentations().size(), 2);

        if (change == "update") {
            f.put(
                record(f, QStringLiteral("later"), ContextRecordType::projectUpdate, kept.id, t.addSecs(60)));
        } else if (change == "moved update") {
            // Affects two projects at once: the old one loses its latest update and the new one
            // gains it.
            update.projectID = other.id;
            f.put(update);
        } else if (change == "renamed") {
            kept.title = QStringLiteral("renamed");
            f.put(kept);
        } else if (change == "planned") {
            // The project stays in the full list and must leave the list of active ones.
            kept.status = ProjectStatus::planned;
            f.put(kept);
        } else if (change == "deleted") {
            f.store->deleteProject(kept.id);
        } else if (change == "ticked") {
            f.store->completeTask(newer.id);
        }

        const QList<ProjectPresentation> all = f.store->allProjectPresentations();
        QCOMPARE(all, fresh());
        // The shorter list should be the full one with the active projects picked out, in the same
        // order.
        QList<ProjectPresentation> listed;
        for (const ProjectPresentation& presentation : all)
            if (presentation.project.status == ProjectStatus::active)
                listed.append(presentation);
        QCOMPARE(f.store->projectPresentations(), listed);
    }

    // The next action is kept between reads: each change below is read
    // after a first read, so a kept answer that missed the change fails.
    void nextActionFollowsChanges_data() {
        // The two further columns give the title expected next for either project after the
        // change. Before it they are "c" and "d".
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("firstNext");
        QTest::addColumn<QString>("secondNext");
        QTest::newRow("ticked") << "ticked" << "b" << "d";
        QTest::newRow("cancelled") << "cancelled" << "b" << "d";
        QTest::newRow("ticked, then unticked") << "unticked" << "c" << "d";
        QTest::newRow("an older one edited") << "edited" << "a" << "d";
        QTest::newRow("moved to the other project") << "moved" << "b" << "c";
        QTest::newRow("deleted") << "deleted" << "b" << "d";
        QTest::newRow("deleted, then restored") << "restored" << "c" << "d";
        QTest::newRow("a newer one added") << "added" << "e" << "d";
        QTest::newRow("named, then the named one ticked") << "named ticked" << "c" << "d";
        QTest::newRow("named, moved to the other project, then ticked") << "named moved ticked" << "c" << "d";
        QTest::newRow("another program's file moves one") << "another program" << "b" << "c";
    }

    void nextActionFollowsChanges() {
        QFETCH(QString, change);
        QFETCH(QString, firstNext);
        QFETCH(QString, secondNext);
        StoreFixture f(shanghaiMidnight);
        const QDateTime t = shanghaiMidnight.addSecs(-600);
        AmbrelProject first = f.project(QStringLiteral("first"));
        const AmbrelProject second = f.project(QStringLiteral("second"));
        f.put(first, second);
        QHash<QString, QUuid> ids;
        // The age is in seconds before a common time, so a smaller one is newer: of a (3), b (2)
        // and c (1), c is next.
        const auto make = [&](const QString& title, const AmbrelProject& project, int age) {
            AmbrelTask task = f.task(title);
            task.projectID = project.id;
            task.updatedAt = t.addSecs(-age);
            ids.insert(title, task.id);
            return task;
        };
        f.put(make(QStringLiteral("a"), first, 3), make(QStringLiteral("b"), first, 2),
              make(QStringLiteral("c"), first, 1), make(QStringLiteral("d"), second, 2));
        const auto task = [&](const QString& title) {
            for (const AmbrelTask& candidate : f.store->tasks())
                if (candidate.id == ids.value(title))
                    return candidate;
            return AmbrelTask();
        };
        const auto next = [&](const QUuid& projectID) {
            for (const AmbrelProject& project : f.store->projects())
                if (project.id == projectID) {
                    const std::optional<AmbrelTask> found = f.store->nextAction(project);
                    return found ? found->title : QString();
                }
            return QString();
        };
        const auto edit = [&](const QString& title, const QUuid& projectID) {
            const AmbrelTask e = task(title);
            f.store->editTask(e.id, TaskUpdatePatch(e.title + QStringLiteral("2"), e.note, e.domain, e.priority,
                                                    e.schedule, projectID, e.recurrenceRule, e.recurrenceTime,
                                                    e.recurrenceSeriesID, e.recurrenceOccurrenceOn));
        };
        // "c" taken out of the pending ones must hand over to "b" before it comes back.
        const auto awayAndBack = [&](auto away, auto back) {
            const QUuid c = ids.value(QStringLiteral("c"));
            (f.store.get()->*away)(c);
            // Read while "c" is away, so the store has "b" as its kept answer and must give it up
            // again when "c" returns.
            const bool handedOver = next(first.id) == QStringLiteral("b");
            (f.store.get()->*back)(c);
            return handedOver;
        };
        QCOMPARE(next(first.id), QStringLiteral("c"));
        QCOMPARE(next(second.id), QStringLiteral("d"));

        if (change == "ticked") {
            f.store->completeTask(ids.value(QStringLiteral("c")));
        } else if (change == "cancelled") {
            f.store->cancelTask(ids.value(QStringLiteral("c")));
        } else if (change == "unticked") {
            QVERIFY(awayAndBack(&AmbrelStore::completeTask, &AmbrelStore::undoCompleteTask));
        } else if (change == "edited") {
            // "a" is the oldest of the three; the edit makes it the newest, and so it is next,
            // under its new title.
            edit(QStringLiteral("a"), first.id);
            firstNext += QStringLiteral("2");
        } else if (change == "moved") {
            // "c" leaves the first project to "b" and, freshly edited, overtakes "d" in the
            // second.
            edit(QStringLiteral("c"), second.id);
            secondNext += QStringLiteral("2");
        } else if (change == "deleted") {
            f.store->softDeleteTask(ids.value(QStringLiteral("c")));
        } else if (change == "restored") {
            QVERIFY(awayAndBack(&AmbrelStore::softDeleteTask, &AmbrelStore::restoreDeletedTask));
        } else if (change == "added") {
            f.put(make(QStringLiteral("e"), first, 0));
        } else if (change == "named ticked") {
            // "a" is the oldest but is named, so it is next until it is ticked; then the choice
            // falls back to the newest pending one, "c".
            first.nextActionTaskID = ids.value(QStringLiteral("a"));
            f.put(first);
            QCOMPARE(next(first.id), QStringLiteral("a"));
            f.store->completeTask(ids.value(QStringLiteral("a")));
        } else if (change == "named moved ticked") {
            // The projects' list, read between the steps, keeps naming it for
            // the first project while the todo is the second's.
            first.nextActionTaskID = ids.value(QStringLiteral("a"));
            f.put(first);
            edit(QStringLiteral("a"), second.id);
            QCOMPARE(f.store->allProjectPresentations().first().nextAction->title, QStringLiteral("a2"));
            f.store->completeTask(ids.value(QStringLiteral("a")));
        } else if (change == "another program") {
            f.writeAsAnotherProgram([&](FileAmbrelRepository& repository) {
                for (AmbrelTask moved : repository.fetchTasks())
                    if (moved.id == ids.value(QStringLiteral("c"))) {
                        // The update time is left alone: "c" at age 1 is still newer than "d" at
                        // age 2 and so becomes the second project's next.
                        moved.projectID = second.id;
                        // The later version lets the file's copy win over the store's in the
                        // merge.
                        moved.version += 1;
                        repository.upsert(moved);
                    }
            });
            QTRY_COMPARE_WITH_TIMEOUT(task(QStringLiteral("c")).projectID, std::optional(second.id), 10000);
        }

        QCOMPARE(next(first.id), firstNext);
        QCOMPARE(next(second.id), secondNext);
        // The projects' list reads the same.
        for (const ProjectPresentation& presentation : f.store->allProjectPresentations())
            QCOMPARE(presentation.nextAction ? presentation.nextAction->title : QString(),
                     presentation.id() == first.id ? firstNext : secondNext);
        // The inspector's list of a project's tasks, whatever their status,
        // follows from the same index: it reads as a scan of every task.
        for (const QUuid& projectID : {first.id, second.id}) {
            // One list is collected from the tasks themselves and one from the index; comparing
            // them also checks that the order is the same.
            QStringList scanned, indexed;
            for (const AmbrelTask& t : f.store->tasks())
                if (t.projectID == projectID && !t.deletedAt)
                    scanned.append(t.title);
            for (const AmbrelTask& t : f.store->projectTasks(projectID))
                indexed.append(t.title);
            QCOMPARE(indexed, scanned);
        }
        // A project the store does not know has an empty list.
        QVERIFY(f.store->projectTasks(QUuid::createUuid()).isEmpty());
    }

    // A todo an agent last reported blocked is not suggested next, and is
    // listed as blocked with the agent's summary until a later report lifts it.
    void agentBlockedTodo() {
        StoreFixture f(shanghaiMidnight);
        const AmbrelProject project = f.project(QStringLiteral("garden"));
        AmbrelTask only = f.task(QStringLiteral("dig"));
        only.projectID = project.id;
        f.put(project, only);
        QCOMPARE(f.store->focusCandidate()->id, only.id);
        // The number before any report, so the checks count what the report itself adds and takes
        // away.
        const qsizetype waiting = f.store->waitingItems().size();
        const auto report = [&](const QString& key, AgentWorkStatus status) {
            AgentProgressRecord record(AgentProgressReport(key, QStringLiteral("codex"), only.id, status, std::nullopt,
                                                           QStringLiteral("needs a key"), std::nullopt, shanghaiMidnight),
                                       shanghaiMidnight);
            f.repository().append(record);
            f.store->reload();
        };
        report(QStringLiteral("k1"), AgentWorkStatus::blocked);
        QVERIFY(!f.store->focusCandidate());
        QList<WaitingPresentation> items = f.store->waitingItems();
        QCOMPARE(items.size(), waiting + 1);
        QCOMPARE(items.last().id, only.id);
        QVERIFY(items.last().isBlocked);
        // The agent's name, a fixed phrase saying that it reports being blocked, and then the
        // summary.
        QCOMPARE(items.last().detail, QStringLiteral("codex 报告受阻：needs a key"));
        report(QStringLiteral("k2"), AgentWorkStatus::inProgress);
        QCOMPARE(f.store->focusCandidate()->id, only.id);
        QCOMPARE(f.store->waitingItems().size(), waiting);
    }

    void focusCard() {
        StoreFixture f(shanghaiMidnight);
        QVERIFY(!f.store->focusCandidate());
        const AmbrelProject project = f.project(QStringLiteral("garden"));
        f.put(project);
        AmbrelTask loose = f.task(QStringLiteral("due today, no project"));
        loose.schedule = dueAt(utc("2026-09-15T02:00:00Z"));
        AmbrelTask open = f.task(QStringLiteral("open with project"));
        open.projectID = project.id;
        f.put(loose, open);

        std::optional<FocusPresentation> card = f.store->focusCandidate();
        QVERIFY(card);
        QCOMPARE(card->id, open.id);
        QCOMPARE(card->projectTitle, std::optional(project.title));
        QCOMPARE(card->reason, project.outcome);
        // With no session running the card proposes 50 minutes; once one runs it shows the
        // session's own 25.
        QCOMPARE(card->plannedMinutes, 50);
        QVERIFY(!card->isActive);

        AmbrelGoal goal;
        goal.ownerID = f.ownerID();
        goal.cycleID = f.stageID();
        goal.title = QStringLiteral("be fit");
        goal.outcome = QStringLiteral("run 10k");
        goal.createdAt = goal.updatedAt = shanghaiMidnight;
        AmbrelFocusSession session;
        session.ownerID = f.ownerID();
        session.goalID = goal.id;
        session.plannedMinutes = 25;
        session.startedAt = session.createdAt = session.updatedAt = shanghaiMidnight;
        f.put(goal, session);
        card = f.store->focusCandidate();
        QCOMPARE(card->title, goal.title);
        QCOMPARE(card->reason, goal.outcome);
        QCOMPARE(card->nextAction, QStringLiteral("为当前焦点补充下一步"));
        QCOMPARE(card->plannedMinutes, 25);
        QVERIFY(card->isActive);

        // The session's task is gone: the project's title and next action.
        AmbrelTask gone = f.task(QStringLiteral("gone"));
        gone.projectID = project.id;
        f.put(gone);
        // The session still has its goal, and the checks below show that the project goes before
        // it for both the title and the reason.
        session.projectID = project.id;
        session.taskID = gone.id;
        f.put(session);
        f.store->softDeleteTask(gone.id);
        card = f.store->currentFocus();
        QCOMPARE(card->title, project.title);
        QCOMPARE(card->nextAction, open.title);
        QCOMPARE(card->reason, project.outcome);
    }

    // Projects with and without open waiting records are mixed, to show when a project is listed
    // by its record and when by itself.
    void waitingList() {
        StoreFixture f(shanghaiMidnight);
        const AmbrelProject blockedWithRecord = f.project(QStringLiteral("blocked with record"), ProjectStatus::blocked);
        const AmbrelProject waitingResolved = f.project(QStringLiteral("waiting, record resolved"), ProjectStatus::waiting);
        const AmbrelProject waitingWithRecord = f.project(QStringLiteral("waiting with record"), ProjectStatus::waiting);
        const AmbrelProject blockedAlone = f.project(QStringLiteral("blocked alone"), ProjectStatus::blocked);
        const AmbrelProject active = f.project(QStringLiteral("active"));
        f.put(blockedWithRecord, waitingResolved, waitingWithRecord, blockedAlone, active);
        const QDateTime t = shanghaiMidnight;
        AmbrelContextRecord body = record(f, QStringLiteral("body"), ContextRecordType::waiting, std::nullopt, t);
        // With both a body and a person given, the body is the detail shown; the records without a
        // body show the person.
        body.body = QStringLiteral("the quote");
        body.waitingFor = QStringLiteral("Li");
        body.followUpAt = t.addDays(3);
        // A waiting record always names whom it waits for, so the detail's
        // last fallback cannot be stored.
        AmbrelContextRecord bare = record(f, QStringLiteral("bare"), ContextRecordType::waiting, blockedWithRecord.id, t);
        bare.waitingFor = QStringLiteral("Zhao");
        AmbrelContextRecord resolved = record(f, QStringLiteral("resolved"), ContextRecordType::waiting, waitingResolved.id, t);
        resolved.waitingFor = QStringLiteral("Sun");
        // A resolved record no longer counts, so its project is listed by itself with the general
        // text for waiting.
        resolved.resolvedAt = t;
        AmbrelContextRecord onWaiting = record(f, QStringLiteral("on waiting"), ContextRecordType::waiting, waitingWithRecord.id, t);
        onWaiting.waitingFor = QStringLiteral("Wang");
        // A note is not a waiting record, so it does not stand in for the blocked project, which
        // is listed by itself.
        const AmbrelContextRecord note = record(f, QStringLiteral("a note"), ContextRecordType::note, blockedAlone.id, t);
        f.put(body, bare, resolved, onWaiting, note);

        struct Row {
            QUuid id;
            QString detail;
            bool blocked;
        };
        // Open records come first, then the projects that have none; the active project is absent.
        // "bare" counts as blocked because its project is, while the one on a waiting project does
        // not.
        const QList<Row> expected{
            {body.id, QStringLiteral("the quote"), false},
            {bare.id, QStringLiteral("Zhao"), true},
            {onWaiting.id, QStringLiteral("Wang"), false},
            {waitingResolved.id, QStringLiteral("项目正在等回复"), false},
            {blockedAlone.id, QStringLiteral("项目目前卡住了"), true},
        };
        const QList<WaitingPresentation> items = f.store->waitingItems();
        QCOMPARE(items.size(), expected.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(items.at(i).id, expected.at(i).id);
            QCOMPARE(items.at(i).detail, expected.at(i).detail);
            QCOMPARE(items.at(i).isBlocked, expected.at(i).blocked);
        }
        QCOMPARE(items.first().followUpAt, body.followUpAt);
        // The entry made from a project has no date to follow up, unlike the record at the front.
        QVERIFY(!items.at(3).followUpAt);
    }

    void capturesToReview() {
        StoreFixture f(shanghaiMidnight);
        QList<AmbrelCapture> captures;
        // A committed capture is settled; the failed one and the one needing review are left,
        // hence the count of two.
        for (CaptureStatus status : {CaptureStatus::failed, CaptureStatus::committed, CaptureStatus::needsReview}) {
            AmbrelCapture capture = AmbrelCapture::received(f.stageID(), QStringLiteral("raw"), TaskSource::macText,
                                                            shanghaiMidnight, shanghaiMidnight);
            capture.status = status;
            f.repository().upsert(capture);
        }
        f.store->reload();
        QCOMPARE(f.store->unresolvedCaptureCount(), 2);
        for (const AmbrelCapture& capture : f.store->reviewCaptures())
            QVERIFY(capture.status != CaptureStatus::committed);
    }

    // Follows the selection as sections change, first with no project in the data and then with
    // two.
    void selection() {
        StoreFixture f(shanghaiMidnight);
        const AmbrelTask task = f.task(QStringLiteral("t"));
        f.put(task);
        // No project at all: the projects section keeps the task selection.
        f.store->selectTask(task.id);
        f.store->selectSection(AmbrelSection::projects);
        QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection::task(task.id)));
        QVERIFY(!f.store->selectedProject());

        const AmbrelProject a = f.project(QStringLiteral("a"));
        const AmbrelProject b = f.project(QStringLiteral("b"));
        f.put(a, b);
        // No project has been chosen yet, so the first one counts as selected.
        QCOMPARE(f.store->selectedProject()->id, a.id);
        f.store->selectProject(b.id);
        f.store->selectTask(task.id);
        f.store->selectSection(AmbrelSection::today);
        QVERIFY(!f.store->selectedEntity());
        f.store->selectSection(AmbrelSection::ambrel);
        QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection::project(b.id)));

        // A task in the trash is still found; an unknown one is selected but not found.
        f.store->softDeleteTask(task.id);
        f.store->selectTask(task.id);
        QCOMPARE(f.store->selectedTask()->id, task.id);
        f.store->selectTask(Ids::newId());
        QVERIFY(f.store->selectedEntity());
        QVERIFY(!f.store->selectedTask());
        QVERIFY(!f.store->selectedContextRecord());
    }

    // The live store has no header text, so that column is optional; the demo data announces
    // itself in both texts.
    void statusTexts_data() {
        QTest::addColumn<AmbrelLaunchMode>("mode");
        QTest::addColumn<std::optional<QString>>("header");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("image");
        QTest::newRow("live") << AmbrelLaunchMode(AmbrelLaunchMode::live) << std::optional<QString>()
                              << "目前仅保存在本机" << "externaldrive";
        QTest::newRow("demo") << AmbrelLaunchMode(AmbrelLaunchMode::syntheticEmpty)
                              << std::optional(QStringLiteral("演示数据 · 不会读写你的本机数据"))
                              << "演示数据 · 不会保存" << "play.rectangle";
    }

    void statusTexts() {
        QFETCH(AmbrelLaunchMode, mode);
        QFETCH(std::optional<QString>, header);
        QFETCH(QString, compact);
        QFETCH(QString, image);
        StoreFixture f(shanghaiMidnight, {QStringLiteral("ambrel")}, mode);
        QCOMPARE(f.store->headerStatusLabel(), header);
        QCOMPARE(f.store->compactStatusLabel(), compact);
        QCOMPARE(f.store->compactStatusSystemImage(), image);
    }

    // The last column tells whether opening the hit also selects the garden project. Where it is
    // false, the project selected before must stay.
    void openSearchHit_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<AmbrelSection>("section");
        QTest::addColumn<AmbrelEntitySelection::Kind>("kind");
        QTest::addColumn<bool>("selectsProject");
        using K = AmbrelEntitySelection::Kind;
        QTest::newRow("project") << "garden" << AmbrelSection(AmbrelSection::projects) << K::project << true;
        QTest::newRow("record of a project") << "soil" << AmbrelSection(AmbrelSection::records) << K::contextRecord << true;
        QTest::newRow("record without project") << "loose" << AmbrelSection(AmbrelSection::records) << K::contextRecord << false;
        QTest::newRow("completed task") << "finished" << AmbrelSection(AmbrelSection::completed) << K::task << false;
        QTest::newRow("due today") << "water" << AmbrelSection(AmbrelSection::today) << K::task << true;
        QTest::newRow("due in three days") << "prune" << AmbrelSection(AmbrelSection::nextSevenDays) << K::task << false;
        QTest::newRow("no due date") << "someday" << AmbrelSection(AmbrelSection::unscheduled) << K::task << false;
        QTest::newRow("cancelled") << "dropped" << AmbrelSection(AmbrelSection::unscheduled) << K::task << false;
        // A date beyond the next seven days belongs to neither dated section, so the hit opens
        // among the unscheduled ones.
        QTest::newRow("due in a month") << "harvest" << AmbrelSection(AmbrelSection::unscheduled) << K::task << false;
    }

    void openSearchHit() {
        QFETCH(QString, query);
        QFETCH(AmbrelSection, section);
        QFETCH(AmbrelEntitySelection::Kind, kind);
        QFETCH(bool, selectsProject);
        StoreFixture f(shanghaiMidnight);
        const AmbrelProject other = f.project(QStringLiteral("other"));
        const AmbrelProject garden = f.project(QStringLiteral("garden"));
        f.put(other, garden);
        f.put(record(f, QStringLiteral("soil test"), ContextRecordType::note, garden.id, shanghaiMidnight),
              record(f, QStringLiteral("loose thought"), ContextRecordType::idea, std::nullopt, shanghaiMidnight));
        AmbrelTask water = f.task(QStringLiteral("water plants"));
        water.projectID = garden.id;
        water.schedule = dueAt(utc("2026-09-15T02:00:00Z"));
        AmbrelTask prune = f.task(QStringLiteral("prune"));
        // 10:00 on the 18th in Shanghai, three days on and within the seven; the harvest a month
        // later is outside them.
        prune.schedule = dueAt(utc("2026-09-18T02:00:00Z"));
        AmbrelTask harvest = f.task(QStringLiteral("harvest"));
        harvest.schedule = dueAt(utc("2026-10-15T02:00:00Z"));
        f.put(water, prune, harvest, f.task(QStringLiteral("finished"), TaskStatus::completed),
              f.task(QStringLiteral("someday")), f.task(QStringLiteral("dropped"), TaskStatus::cancelled));
        // Selected beforehand, so a hit without a project can be seen to leave the selection
        // alone.
        f.store->selectProject(other.id);

        // The blanks around the query must not stop it from matching.
        f.store->setSearchText(QStringLiteral("  ") + query + QStringLiteral(" "));
        const QList<AmbrelSearchResult> hits = hitsOf(*f.store);
        // The data is made so that each query fits one item, which lets the test open the first
        // hit without choosing.
        QCOMPARE(hits.size(), 1);
        f.store->openSearchResult(hits.first());

        QCOMPARE(f.store->selectedSection(), section);
        QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection(kind, hits.first().id)));
        QCOMPARE(f.store->selectedProjectID(), std::optional(selectsProject ? garden.id : other.id));
        // Opening a hit ends the search.
        QVERIFY(f.store->searchText().isEmpty());
    }

    void searchEdgeCases() {
        StoreFixture f(shanghaiMidnight);
        const AmbrelProject project = f.project(QStringLiteral("garden"));
        AmbrelTask task = f.task(QStringLiteral("water"));
        task.projectID = project.id;
        f.put(project, task);
        f.put(record(f, QStringLiteral("watered the garden"), ContextRecordType::note, project.id, shanghaiMidnight));
        // Blanks and a line break alone count as no query and find nothing, rather than matching
        // everything.
        f.store->setSearchText(QStringLiteral(" \n "));
        QVERIFY(hitsOf(*f.store).isEmpty());

        // Tasks first, then records, as the index orders them.
        f.store->setSearchText(QStringLiteral("water"));
        QList<AmbrelSearchResultKind> kinds;
        for (const AmbrelSearchResult& found : hitsOf(*f.store))
            kinds.append(found.kind);
        QCOMPARE(kinds, (QList{AmbrelSearchResultKind::task, AmbrelSearchResultKind::contextRecord}));

        // The task went away since the search: only the project is remembered.
        const AmbrelSearchResult hit = hitsOf(*f.store).first();
        f.store->softDeleteTask(task.id);
        // Cleared first, so the project found afterwards can only come from opening the hit.
        f.store->setSelectedProjectID(std::nullopt);
        f.store->openSearchResult(hit);
        QCOMPARE(f.store->selectedProjectID(), std::optional(project.id));
        QCOMPARE(f.store->selectedSection(), AmbrelSection(AmbrelSection::ambrel));
        QVERIFY(!f.store->selectedEntity());
        // The hit could not be opened, so the search stays as it was and the section does not
        // change.
        QCOMPARE(f.store->searchText(), QStringLiteral("water"));
        // Read afresh: a deleted task is no hit any more.
        QCOMPARE(hitsOf(*f.store).size(), 1);
        QCOMPARE(hitsOf(*f.store).first().kind, AmbrelSearchResultKind::contextRecord);
    }

    // A command that changes several things (the lists, the advice, the
    // selection, the search) has a view that follows them all refresh once,
    // before it returns, and read the state the command left.
    void viewRefreshesOncePerCommand_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("select a project") << 0;
        QTest::newRow("open a search hit") << 1;
        QTest::newRow("complete a todo") << 2;
        QTest::newRow("two commands in one batch") << 3;
    }

    // Connects one refresh to six of the store's signals, runs the row's command and counts how
    // often the refresh ran and what it read.
    void viewRefreshesOncePerCommand() {
        QFETCH(int, command);
        StoreFixture f(shanghaiMidnight);
        const AmbrelProject project = f.project(QStringLiteral("garden"));
        AmbrelTask task = f.task(QStringLiteral("water"));
        task.projectID = project.id;
        f.put(project, task);
        // Set before the refresh is connected, so this change is not counted with the command's.
        f.store->setSearchText(QStringLiteral("water"));
        const AmbrelSearchResult hit = hitsOf(*f.store).first();

        const auto state = [&] {
            const auto entity = f.store->selectedEntity();
            return QStringList{entity ? Ids::text(entity->id()) : QString(),
                               f.store->selectedProjectID() ? Ids::text(*f.store->selectedProjectID()) : QString(),
                               QString::number(int(f.store->selectedSection().value())), f.store->searchText(),
                               QString::number(f.store->tasks(AmbrelSection::completed).size())};
        };
        QList<QStringList> seen;
        // Stores what the view would read at the moment it refreshes. A refresh that came before
        // the command was finished would differ from the state read afterwards.
        CoalescedRefresh refresh(*f.store, nullptr, [&] { seen.append(state()); });
        for (auto signal : {&AmbrelStore::recordsChanged, &AmbrelStore::adviceChanged,
                            &AmbrelStore::selectedProjectIDChanged, &AmbrelStore::selectedEntityChanged,
                            &AmbrelStore::selectedSectionChanged, &AmbrelStore::searchTextChanged})
            connect(f.store.get(), signal, &refresh, &CoalescedRefresh::request);

        switch (command) {
        case 0: f.store->selectProject(project.id); break;
        case 1: f.store->openSearchResult(hit); break;
        case 2: f.store->completeTask(task.id); break;
        default: {
            // Holds the refresh back until it goes out of scope at the end of the block, which is
            // why nothing has been seen after two commands.
            const AmbrelStore::ChangeBatch batch(*f.store);
            f.store->selectProject(project.id);
            f.store->completeTask(task.id);
            QVERIFY(seen.isEmpty());
        }
        }
        // Checked without turning the event loop, so the one refresh must have run before the
        // command returned or the batch ended.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first(), state());

        // Between commands a signal refreshes at once.
        f.store->setSearchText(QStringLiteral("garden"));
        // Outside a batch the single change brings its own refresh straight away, which makes two
        // in all.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), state());
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelStoreViews)
#include "tst_AmbrelStoreViews.moc"
