/*
 * Checks the round trip from a route candidate to an editable draft and back through candidate().
 * Most tests build a candidate with bare or taskWith, open a draft on it at a fixed time, change
 * the draft's fields as an editor would, and then look at isValid() or at the candidate that comes
 * out. The tables cover length limits, schedule choices and reminder shifts. The interface
 * language is shared state that affects default labels, so it is set again before each test.
 */
#include "language/Localization.h"
#include "support/Ids.h"
#include "views/capture/CaptureCandidateDraft.h"

#include <QtTest>

namespace {

// Both instants are fixed in UTC, so results depend neither on the day the tests run nor on the
// machine's time zone. They differ, which lets a test tell a date taken from the schedule from the
// fallback to now.
const QDateTime now(QDate(2026, 9, 15), QTime(1, 0), Qt::UTC);
const QDateTime due(QDate(2026, 9, 20), QTime(6, 30), Qt::UTC);

// Leaves out the task, project and waiting fields on purpose, so the draft has to supply its own
// defaults. Body, reason and evidence have distinct texts, so a mix-up between them would show.
CaptureRouteCandidate bare(CaptureCandidateType type, const QString& title) {
    return CaptureRouteCandidate(Ids::newId(), type, title, QStringLiteral("body"), QStringLiteral("why"),
                                 std::nullopt, std::nullopt, 0.7, QStringLiteral("evidence"));
}

// Life and high differ from the defaults unclassified and normal, so a draft that dropped the task
// fields would be caught.
CaptureRouteCandidate taskWith(const TaskSchedule& schedule) {
    CaptureRouteCandidate c = bare(CaptureCandidateType::task, QStringLiteral("Call the bank"));
    c.taskFields = CaptureTaskFields(TaskDomain::life, TaskPriority::high, schedule);
    return c;
}

QString repeated(const QString& piece, int times) { return piece.repeated(times); }

} // namespace

class CaptureCandidateDraftTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before every test function and every data row, so a test that ends in
    // English does not affect the next one.
    void init() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    void draftOfACandidateWithoutTaskFieldsUsesDefaults() {
        const CaptureRouteCandidate note = bare(CaptureCandidateType::note, QStringLiteral("n"));
        const CaptureCandidateDraft draft(note, now);
        QCOMPARE(draft.taskDomain, TaskDomain::unclassified);
        QCOMPARE(draft.taskPriority, TaskPriority::normal);
        QCOMPARE(draft.scheduleChoice, ScheduleChoice::none);
        // With no schedule to read a date from, the draft takes the time passed to its
        // constructor.
        QCOMPARE(draft.taskDate, now);
        QCOMPARE(draft.timeLabel, QStringLiteral("当天"));
        QCOMPARE(draft.openedSchedule.relation, TimeRelation::none);
        QVERIFY(!draft.remindAt);
        // Without waiting fields the title stands in for what is awaited, while the project
        // outcome below starts empty.
        QCOMPARE(draft.waitingFor, note.title);
        QVERIFY(draft.projectOutcome.isEmpty());

        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(CaptureCandidateDraft(note, now).timeLabel, QStringLiteral("Same day"));
        // The label is the one of the language shown when the draft was built.
        QCOMPARE(draft.timeLabel, QStringLiteral("当天"));
    }

    // The first schedule has both an instant on 20 September and a day on 23 September, and the
    // draft must open on the 20th. The second has only the day, so the draft opens on the 23rd.
    void dueInstantWinsOverDueDay() {
        const TaskSchedule both(TimePrecision::exact, TimeRelation::at, due, due.addDays(3));
        QCOMPARE(CaptureCandidateDraft(taskWith(both), now).taskDate, due);
        const TaskSchedule dayOnly(TimePrecision::date, TimeRelation::by, std::nullopt, due.addDays(3));
        const CaptureCandidateDraft draft(taskWith(dayOnly), now);
        QCOMPARE(draft.taskDate, due.addDays(3));
        QCOMPARE(draft.scheduleChoice, ScheduleChoice::date);
        // The draft keeps the schedule it was opened with, because scheduleChoice alone cannot
        // tell "by" from "on" when the day is written back.
        QCOMPARE(draft.openedSchedule.relation, TimeRelation::by);
    }

    // Each row changes the field under test and keeps the others acceptable, so a false result
    // points at one rule. Enums travel as int and are cast back in validity(). Values must be
    // streamed in the order the columns are added.
    void validity_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("waitingFor");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("valid");
        const int project = int(CaptureCandidateType::project), task = int(CaptureCandidateType::task),
                  note = int(CaptureCandidateType::note), waiting = int(CaptureCandidateType::waiting),
                  decision = int(CaptureCandidateType::decision), unknown = int(CaptureCandidateType::unknown);
        const int none = int(ScheduleChoice::none), date = int(ScheduleChoice::date),
                  period = int(ScheduleChoice::period);
        const QString ok = QStringLiteral("ok"), a = QStringLiteral("a");
        QTest::newRow("task title 119") << task << repeated(a, 119) << ok << ok << none << ok << true;
        QTest::newRow("task title 120") << task << repeated(a, 120) << ok << ok << none << ok << true;
        QTest::newRow("task title 121") << task << repeated(a, 121) << ok << ok << none << ok << false;
        // Each family emoji is one visible character but 8 UTF-16 units, so this title has a
        // QString size of 960 and still counts as 120. A limit based on size() would reject it.
        QTest::newRow("task title 120 emoji") << task << repeated(QStringLiteral("👩‍👩‍👧"), 120) << ok << ok << none
                                              << ok << true;
        // Title length is counted without trimming: 119 letters plus 2 spaces make 121, one over
        // the limit.
        QTest::newRow("task 119 + two spaces") << task << repeated(a, 119) + QStringLiteral("  ") << ok << ok << none
                                               << ok << false;
        QTest::newRow("project title 121") << project << repeated(a, 121) << ok << ok << none << ok << false;
        QTest::newRow("note title 159") << note << repeated(a, 159) << ok << ok << none << ok << true;
        QTest::newRow("note title 160") << note << repeated(a, 160) << ok << ok << none << ok << true;
        QTest::newRow("note title 161") << note << repeated(a, 161) << ok << ok << none << ok << false;
        // At 150 this passes, which shows that the task and project limit of 120 does not apply to
        // decisions.
        QTest::newRow("decision title 150") << decision << repeated(a, 150) << ok << ok << none << ok << true;
        // U+3000 is the full-width space used in Chinese text; it counts as blank just like the
        // ASCII space and the newline.
        QTest::newRow("blank title") << note << QStringLiteral(" \n\u3000") << ok << ok << none << ok << false;
        // Unlike titles, the outcome is trimmed before it is counted: the raw text has 2 + 1000 +
        // 1 = 1003 characters, yet it passes the limit of 1000.
        QTest::newRow("outcome 1000 padded") << project << ok << QStringLiteral("  ") + repeated(a, 1000) + "\n"
                                             << ok << none << ok << true;
        QTest::newRow("outcome 1001") << project << ok << repeated(a, 1001) << ok << none << ok << false;
        QTest::newRow("outcome blank") << project << ok << QStringLiteral("   ") << ok << none << ok << false;
        QTest::newRow("waiting 240") << waiting << ok << ok << repeated(a, 240) << none << ok << true;
        QTest::newRow("waiting 241") << waiting << ok << ok << repeated(a, 241) << none << ok << false;
        // Counted untrimmed, like a title: 239 + 2 = 241, over the limit of 240.
        QTest::newRow("waiting 239 + two spaces") << waiting << ok << ok << repeated(a, 239) + "  " << none << ok
                                                  << false;
        QTest::newRow("waiting blank") << waiting << ok << ok << QStringLiteral(" ") << none << ok << false;
        QTest::newRow("period blank label") << task << ok << ok << ok << period << QStringLiteral(" ") << false;
        // The label is checked only when the choice is a period, so the same blank label that
        // fails in the row above passes here.
        QTest::newRow("date ignores blank label") << task << ok << ok << ok << date << QStringLiteral(" ") << true;
        QTest::newRow("period label 40") << task << ok << ok << ok << period << repeated(a, 40) << true;
        QTest::newRow("period label 41") << task << ok << ok << ok << period << repeated(a, 41) << false;
        // Every text is acceptable here, so the type alone makes the draft invalid.
        QTest::newRow("unknown") << unknown << ok << ok << ok << none << ok << false;
    }

    void validity() {
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(QString, outcome);
        QFETCH(QString, waitingFor);
        QFETCH(int, choice);
        QFETCH(QString, label);
        QFETCH(bool, valid);
        // The candidate has no type-specific fields, so the values set below are the ones
        // isValid() judges. The title is not set again, as it already comes in through the
        // candidate.
        CaptureCandidateDraft draft(bare(CaptureCandidateType(type), title), now);
        draft.projectOutcome = outcome;
        draft.waitingFor = waitingFor;
        draft.scheduleChoice = ScheduleChoice(choice);
        draft.timeLabel = label;
        QCOMPARE(draft.isValid(), valid);
    }

    // The later calls must give the same id and date as the first, so callers can compare
    // placeholder drafts without seeing a change.
    void emptyDraftIsStableAndNeverValid() {
        const CaptureCandidateDraft& first = CaptureCandidateDraft::empty();
        QCOMPARE(first.type, CaptureCandidateType::unknown);
        QCOMPARE(first.evidence, QStringLiteral("placeholder"));
        QVERIFY(!first.isValid());
        QCOMPARE(CaptureCandidateDraft::empty().id, first.id);
        QCOMPARE(CaptureCandidateDraft::empty().taskDate, first.taskDate);
    }

    // The choice decides precision and relation, and which of instant, day and label survive. Only
    // the date choice looks at the original relation: "by" stays, and the other four become "on".
    void scheduleOfEachChoice_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("originalRelation");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("relation");
        QTest::addColumn<bool>("hasDueAt");
        QTest::addColumn<bool>("hasDueOn");
        QTest::addColumn<bool>("hasLabel");
        const int at = int(TimeRelation::at), on = int(TimeRelation::on), by = int(TimeRelation::by),
                  within = int(TimeRelation::within), none = int(TimeRelation::none);
        // Choosing none drops the day and the label, although the original schedule has both.
        QTest::newRow("none") << int(ScheduleChoice::none) << by << int(TimePrecision::none) << none << false
                              << false << false;
        // The day is left as it was, so it keeps the wording it came with.
        QTest::newRow("date keeps by") << int(ScheduleChoice::date) << by << int(TimePrecision::date) << by
                                       << false << true << true;
        // addRow formats the relation's number into the name, so each pass gets a distinct row
        // name.
        for (const int other : {at, on, within, none})
            QTest::addRow("date from relation %d", other)
                << int(ScheduleChoice::date) << other << int(TimePrecision::date) << on << false << true
                << true;
        // The original has no instant, so the one expected here must come from the draft's
        // taskDate, which was opened from the due day.
        QTest::newRow("exact") << int(ScheduleChoice::exact) << by << int(TimePrecision::exact) << at << true
                               << false << false;
        QTest::newRow("period") << int(ScheduleChoice::period) << none << int(TimePrecision::period) << within
                                << false << true << true;
    }

    void scheduleOfEachChoice() {
        QFETCH(int, choice);
        QFETCH(int, originalRelation);
        QFETCH(int, precision);
        QFETCH(int, relation);
        QFETCH(bool, hasDueAt);
        QFETCH(bool, hasDueOn);
        QFETCH(bool, hasLabel);
        // The due day carries the time 06:30 rather than midnight, so the comparisons below would
        // fail if the time were cut off.
        const TaskSchedule original(TimePrecision::date, TimeRelation(originalRelation), std::nullopt, due,
                                    QStringLiteral("下午"));
        CaptureCandidateDraft draft(taskWith(original), now);
        draft.scheduleChoice = ScheduleChoice(choice);
        // Dereferencing taskFields relies on candidate() filling it for a draft of type task.
        const TaskSchedule schedule = draft.candidate().taskFields->schedule;
        QCOMPARE(int(schedule.precision), precision);
        QCOMPARE(int(schedule.relation), relation);
        QCOMPARE(schedule.dueAt.has_value(), hasDueAt);
        QCOMPARE(schedule.dueOn.has_value(), hasDueOn);
        // The instant goes in as it is, never cut to the start of its day.
        if (hasDueAt)
            QCOMPARE(*schedule.dueAt, due);
        if (hasDueOn)
            QCOMPARE(*schedule.dueOn, due);
        QCOMPARE(schedule.timeLabel.has_value(), hasLabel);
        // The original has no reminder, and no choice, exact included, makes one up.
        QVERIFY(!schedule.remindAt);
    }

    // A reminder 30 minutes before the due time stays 30 minutes before it
    // when the user moves the due time; unmoved, it is carried over as is.
    void exactReminderKeepsItsLead_data() {
        QTest::addColumn<bool>("hasReminder");
        QTest::addColumn<qint64>("moveSeconds");
        QTest::newRow("unmoved") << true << qint64(0);
        QTest::newRow("moved two days later") << true << qint64(2 * 86400);
        QTest::newRow("moved three hours earlier") << true << qint64(-3 * 3600);
        QTest::newRow("no reminder, moved") << false << qint64(86400);
    }

    // The lead is the gap between the original instant and its reminder, here 1800 seconds. Moved
    // three hours earlier, 06:30 becomes 03:30 and the 06:00 reminder becomes 03:00.
    void exactReminderKeepsItsLead() {
        QFETCH(bool, hasReminder);
        QFETCH(qint64, moveSeconds);
        const std::optional<QDateTime> reminder =
            hasReminder ? std::optional<QDateTime>(due.addSecs(-1800)) : std::nullopt;
        const TaskSchedule original(TimePrecision::exact, TimeRelation::at, due, std::nullopt, std::nullopt,
                                    reminder);
        CaptureCandidateDraft draft(taskWith(original), now);
        // Only taskDate changes, as if the user had picked another time; the reminder has to
        // follow without being set.
        draft.taskDate = due.addSecs(moveSeconds);
        const TaskSchedule schedule = draft.candidate().taskFields->schedule;
        QCOMPARE(*schedule.dueAt, due.addSecs(moveSeconds));
        if (!hasReminder)
            QVERIFY(!schedule.remindAt);
        else
            QCOMPARE(*schedule.remindAt, due.addSecs(moveSeconds - 1800));
    }

    // Hidden values stay in the draft and are left out only of the candidate it builds. Switching
    // task to note and back therefore loses nothing, and calling candidate() in between does not
    // alter the draft.
    void typeSwitchesKeepTypedValuesUntilSaved() {
        const TaskSchedule original(TimePrecision::period, TimeRelation::within, std::nullopt, due,
                                    QStringLiteral("下午"));
        CaptureCandidateDraft draft(taskWith(original), now);
        draft.type = CaptureCandidateType::note;
        const CaptureRouteCandidate asNote = draft.candidate();
        QVERIFY(!asNote.taskFields);
        // The reason is left out for a note but not erased; it returns at the end, once the type
        // is decision.
        QVERIFY(!asNote.reason);
        draft.type = CaptureCandidateType::task;
        const CaptureRouteCandidate asTask = draft.candidate();
        QCOMPARE(asTask.taskFields->domain, TaskDomain::life);
        QCOMPARE(asTask.taskFields->priority, TaskPriority::high);
        // Compares the whole schedule, so the period label and the due day must both survive the
        // two switches.
        QCOMPARE(asTask.taskFields->schedule, original);
        QCOMPARE(asTask.body, QStringLiteral("body"));
        QCOMPARE(asTask.evidence, QStringLiteral("evidence"));
        QCOMPARE(asTask.confidence, 0.7);

        draft.type = CaptureCandidateType::decision;
        QCOMPARE(draft.candidate().reason, QStringLiteral("why"));
    }

    // candidate() adds the fields its type needs even when the source had none. For waiting, the
    // title becomes the awaited text and the optional second value stays empty.
    void missingTypeFieldsAreFilledIn() {
        const CaptureRouteCandidate waiting = bare(CaptureCandidateType::waiting, QStringLiteral("Supplier reply"));
        const CaptureRouteCandidate back = CaptureCandidateDraft(waiting, now).candidate();
        QCOMPARE(back.waitingFields, CaptureWaitingFields(QStringLiteral("Supplier reply"), std::nullopt));

        const CaptureRouteCandidate project = bare(CaptureCandidateType::project, QStringLiteral("Launch"));
        // The outcome is left empty instead of being copied from the title, so the user still has
        // to enter one: a blank outcome does not pass isValid().
        QCOMPARE(CaptureCandidateDraft(project, now).candidate().projectFields, CaptureProjectFields(QString()));

        const CaptureRouteCandidate task = bare(CaptureCandidateType::task, QStringLiteral("t"));
        QCOMPARE(CaptureCandidateDraft(task, now).candidate().taskFields,
                 CaptureTaskFields(TaskDomain::unclassified, TaskPriority::normal, TaskSchedule()));

        // A task without a label that the user switches to a period gets the
        // default label, which passes the period rule.
        CaptureCandidateDraft draft(task, now);
        draft.scheduleChoice = ScheduleChoice::period;
        QVERIFY(draft.isValid());
        QCOMPARE(draft.candidate().taskFields->schedule.timeLabel, QStringLiteral("当天"));
    }

    void choiceTexts() {
        QCOMPARE(ScheduleChoices::fromPrecision(TimePrecision::period), ScheduleChoice::period);
        QCOMPARE(enumFromText<ScheduleChoice>(u"exact"), ScheduleChoice::exact);
        // Text lookup is case-sensitive, and text that matches no choice gives an empty result
        // instead of a default.
        QVERIFY(!enumFromText<ScheduleChoice>(u"Exact"));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(ScheduleChoices::title(ScheduleChoice::period), QStringLiteral("Date and period"));
    }
};

// Starts a QCoreApplication without any GUI, so the tests need no display. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(CaptureCandidateDraftTest)
#include "tst_CaptureCandidateDraft.moc"
