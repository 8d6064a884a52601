/*
 * Checks which tasks lead to a reminder and what the reminder carries. The planner gets the
 * current time as an argument, so every row is placed relative to one fixed instant. The tests
 * first cover a single task, then the identifier and title, and last a whole list, where tasks
 * that qualify must come out sorted and the others must be dropped.
 */
#include "reminders/AmbrelReminderPlanner.h"

#include "core/domain/DomainTestSupport.h"

#include <QtTest>

// Lets a task be stored in a test data column. The macro has to stand at global scope, hence its
// place before the unnamed namespace.
Q_DECLARE_METATYPE(AmbrelTask)

using DomainTest::at;
using DomainTest::uuid;

namespace {

const QDateTime now = at("2026-03-01T08:00:00Z");

// Builds a task that qualifies if remindAt is after now. Without a reminder the schedule still
// gets a time, one day after now, so it stays exact and only the reminder is absent.
AmbrelTask task(const QUuid& id, std::optional<QDateTime> remindAt, const QString& title = QStringLiteral("缴电费")) {
    AmbrelTask t;
    t.id = id;
    t.title = title;
    t.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, remindAt.value_or(now.addDays(1)),
                              std::nullopt, std::nullopt, remindAt);
    return t;
}

} // namespace

class TestAmbrelReminderPlanner : public QObject {
    Q_OBJECT

private slots:
    void eligibility_data() {
        QTest::addColumn<AmbrelTask>("task");
        QTest::addColumn<bool>("wanted");

        // The limit is strict: one second after now qualifies, while now itself, in the next row,
        // does not.
        QTest::newRow("pending, exact, one second ahead") << task(uuid(1), now.addSecs(1)) << true;
        QTest::newRow("due exactly now") << task(uuid(1), now) << false;
        QTest::newRow("already past") << task(uuid(1), now.addSecs(-60)) << false;
        QTest::newRow("no reminder, due in a minute") << task(uuid(1), std::nullopt) << false;

        // The rows from here on keep the reminder an hour ahead, so only the property being
        // changed can rule the task out.
        AmbrelTask completed = task(uuid(1), now.addSecs(3600));
        completed.status = TaskStatus::completed;
        QTest::newRow("completed") << completed << false;
        AmbrelTask cancelled = completed;
        cancelled.status = TaskStatus::cancelled;
        QTest::newRow("cancelled") << cancelled << false;
        AmbrelTask deleted = task(uuid(1), now.addSecs(3600));
        deleted.deletedAt = now.addSecs(-1);
        QTest::newRow("deleted") << deleted << false;

        for (TimePrecision precision : {TimePrecision::date, TimePrecision::period, TimePrecision::none}) {
            AmbrelTask vague = task(uuid(1), now.addSecs(3600));
            // Changed after construction, so remindAt remains set and the precision alone must
            // prevent the reminder.
            vague.schedule.precision = precision;
            QTest::newRow(qPrintable(QStringLiteral("precision %1").arg(textValue(precision)))) << vague << false;
        }
    }

    void eligibility() {
        // Inside this slot the fetched value hides the helper function of the same name.
        QFETCH(AmbrelTask, task);
        QFETCH(bool, wanted);
        const auto descriptor = AmbrelReminderPlanner::descriptor(task, now);
        // Returns on a mismatch, so the dereference below is reached only when a descriptor
        // exists.
        QCOMPARE(descriptor.has_value(), wanted);
        if (wanted)
            QCOMPARE(*descriptor, AmbrelReminderDescriptor(AmbrelReminderPlanner::identifier(task.id), task.id,
                                                           task.title, *task.schedule.remindAt));
    }

    void identifierIsPrefixAndLowerCaseUuid() {
        // Given in upper case to show that the identifier lowers it; it also has no braces, which
        // QUuid's default text form would add.
        const QUuid id = *Ids::parse(u"9F1C2B3A-0D4E-4F5A-8B6C-7D8E9FA0B1C2");
        QCOMPARE(AmbrelReminderPlanner::identifier(id),
                 QStringLiteral("ambrel.task.9f1c2b3a-0d4e-4f5a-8b6c-7d8e9fa0b1c2"));
    }

    void titleIsKeptAsItStands() {
        // Blanks at both ends and 500 characters in between would reveal any trimming or
        // shortening.
        const QString title = QStringLiteral("  ") + QStringLiteral("长").repeated(500) + QStringLiteral(" \n");
        QCOMPARE(AmbrelReminderPlanner::descriptor(task(uuid(1), now.addSecs(5), title), now)->title, title);
    }

    // Earliest first; equal times by the upper-case UUID text, where digits sort before letters.
    void descriptorsComeInFiringOrder() {
        const QUuid letter = *Ids::parse(u"a0000000-0000-4000-8000-000000000000");
        const QUuid digit = *Ids::parse(u"90000000-0000-4000-8000-000000000000");
        const QUuid later = uuid(1);
        // Its time is the earliest of all, so it would head the list if completed tasks were not
        // dropped.
        AmbrelTask done = task(uuid(2), now.addSecs(10));
        done.status = TaskStatus::completed;
        // The input order differs from the wanted one, and the two tasks at 60 seconds come letter
        // first, so merely keeping the input order for ties would fail.
        const QList<AmbrelTask> tasks = {task(later, now.addSecs(120)), task(letter, now.addSecs(60)), done,
                                         task(digit, now.addSecs(60))};

        QList<QUuid> order;
        for (const auto& descriptor : AmbrelReminderPlanner::descriptors(tasks, now))
            order.append(descriptor.taskID);
        // The outer parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE(order, (QList<QUuid>{digit, letter, later}));
        QVERIFY(AmbrelReminderPlanner::descriptors({}, now).isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestAmbrelReminderPlanner)
#include "tst_AmbrelReminderPlanner.moc"
