// The task draft: what it opens with, when it may be saved, and the patch it
// turns into, daily repeat included.
#include "language/Localization.h"
#include "views/editors/TaskEditDraft.h"

#include <QtTest>
#include <ctime>

namespace {

// Expected instants are spelled in UTC, so they mean the same moment whatever zone setMachineZone
// has put in force.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// 04:00 UTC is 12:00 in Shanghai. Passing this fixed instant to the draft keeps the fallbacks
// checked below independent of the real clock.
const QDateTime now = utc(2026, 3, 10, 4, 0);
// The odd 15 seconds are deliberate data: a schedule cut to whole minutes or to midnight on its
// way through the draft would no longer compare equal.
const QDateTime due = utc(2026, 3, 12, 9, 30, 15);
const QDateTime remind = utc(2026, 3, 12, 9, 0);

// Builds texts of an exact length for the limit rows, for example 120 and 121 characters on either
// side of the title limit. Zero times gives an empty string.
QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Sets the title and the schedule and leaves the other fields at their defaults. The title is
// there so that a draft opened on this task starts from a non-blank one.
AmbrelTask task(const TaskSchedule& schedule = {}) {
    AmbrelTask t;
    t.title = QStringLiteral("Call the bank");
    t.schedule = schedule;
    return t;
}

// qputenv changes only the environment; tzset makes the C library take up the new value. Both act
// on the whole process, so the zone outlasts the test that set it until cleanup puts UTC back.
void setMachineZone(const QByteArray& zone) {
    qputenv("TZ", zone);
    tzset();
}

} // namespace

// Most cases build a draft from a task and a fixed now, set its public fields directly as a form
// would, and compare patch() or isValid() with an expected value. Slots ending in _data supply the
// rows for the slot of the same name, and Qt Test runs that slot once per row.
class TaskEditDraftTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each data row, including one that
    // stopped early at a failed check. Zone and language are process-wide, so without it the
    // English set in one test would break the Chinese texts expected in another.
    void cleanup() {
        setMachineZone("UTC");
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    }

    void opensTimelessTaskOnNow() {
        const TaskEditDraft draft(task(), now);
        QCOMPARE(draft.scheduleChoice, ScheduleChoice::none);
        QCOMPARE(draft.taskDate, now);
        QCOMPARE(draft.reminderDate, now);
        QCOMPARE(draft.timeLabel, QStringLiteral("当天"));
        QVERIFY(!draft.reminderEnabled);
        QVERIFY(!draft.recurrenceEnabled);
        QCOMPARE(draft.note, QString());
        const TaskUpdatePatch patch = draft.patch();
        // The dates above only fill the fields. While the choice is none, now must not leak into
        // the saved schedule, so opening and saving a timeless task leaves it timeless.
        QCOMPARE(patch.schedule, TaskSchedule());
        QCOMPARE(patch.note, QString());

        // The default label follows the language active when the draft is built.
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(TaskEditDraft(task(), now).timeLabel, QStringLiteral("Same day"));
    }

    void opensDatesWithFallbacks() {
        // A due day stands in for a missing due instant; the due instant for a missing reminder.
        const TaskEditDraft onDay(task(TaskSchedule(TimePrecision::date, TimeRelation::on, std::nullopt, due)), now);
        QCOMPARE(onDay.taskDate, due);
        // The reminder falls back on the due instant, not on the due day. This schedule has a day
        // but no instant, so the reminder date goes on to now.
        QCOMPARE(onDay.reminderDate, now);
        const TaskEditDraft exact(task(TaskSchedule(TimePrecision::exact, TimeRelation::at, due)), now);
        QCOMPARE(exact.reminderDate, due);
        // Having a date to start from does not switch the reminder on. The stored schedule has no
        // reminder, so the due time is merely what the field would begin with.
        QVERIFY(!exact.reminderEnabled);
        const TaskEditDraft reminded(
            task(TaskSchedule(TimePrecision::exact, TimeRelation::at, due, std::nullopt, std::nullopt, remind)), now);
        QVERIFY(reminded.reminderEnabled);
        QCOMPARE(reminded.reminderDate, remind);
        QCOMPARE(reminded.scheduleChoice, ScheduleChoice::exact);
    }

    // A row reads as: the stored schedule, the choice and reminder switch set in the draft, and
    // the schedule the patch must then hold.
    void scheduleTable_data() {
        QTest::addColumn<TaskSchedule>("stored");
        QTest::addColumn<ScheduleChoice>("choice");
        QTest::addColumn<bool>("reminder");
        QTest::addColumn<TaskSchedule>("saved");
        // As the calls here use it, the constructor takes the due instant third, the due day
        // fourth, the label fifth and the reminder sixth. The same value, due, therefore means
        // different things in the third and fourth place.
        const TaskSchedule byDay(TimePrecision::date, TimeRelation::by, std::nullopt, due);
        const TaskSchedule onDay(TimePrecision::date, TimeRelation::on, std::nullopt, due);
        const TaskSchedule exact(TimePrecision::exact, TimeRelation::at, due, std::nullopt, std::nullopt, remind);
        const TaskSchedule period(TimePrecision::period, TimeRelation::within, std::nullopt, due,
                                  QStringLiteral(" afternoon "));
        QTest::newRow("none clears everything") << exact << ScheduleChoice::none << true << TaskSchedule();
        // By and on both open as the choice date, so the choice alone cannot tell them apart. The
        // draft has to remember the stored relation, or saving an untouched "due by" task would
        // turn it into "due on".
        QTest::newRow("due by stays by") << byDay << ScheduleChoice::date << false << byDay;
        QTest::newRow("due on stays on") << onDay << ScheduleChoice::date << false << onDay;
        // The due instant moves to the due day with its 09:30:15 intact rather than being cut to
        // midnight. The reminder switch is on in this row, yet the result has no reminder because
        // the choice is no longer exact.
        QTest::newRow("exact to date is on, time of day kept, no reminder")
            << exact << ScheduleChoice::date << true << onDay;
        QTest::newRow("exact with reminder") << exact << ScheduleChoice::exact << true << exact;
        QTest::newRow("exact with reminder off")
            << exact << ScheduleChoice::exact << false << TaskSchedule(TimePrecision::exact, TimeRelation::at, due);
        // The remembered relation by does not carry over: an exact time is saved with at. The
        // stored day supplies the instant, 12 March 09:30:15 UTC.
        QTest::newRow("day to exact has no reminder unless switched on")
            << byDay << ScheduleChoice::exact << false << TaskSchedule(TimePrecision::exact, TimeRelation::at, due);
        // The spaces around the label survive, unlike those around the title and note, which the
        // patch trims.
        QTest::newRow("period keeps the label as typed") << period << ScheduleChoice::period << false << period;
        // The stored schedule has no label, so the draft's default wording for the active language
        // fills it in.
        QTest::newRow("due by to period")
            << byDay << ScheduleChoice::period << false
            << TaskSchedule(TimePrecision::period, TimeRelation::within, std::nullopt, due, QStringLiteral("当天"));
    }
    void scheduleTable() {
        QFETCH(TaskSchedule, stored);
        QFETCH(ScheduleChoice, choice);
        QFETCH(bool, reminder);
        QFETCH(TaskSchedule, saved);
        TaskEditDraft draft(task(stored), now);
        draft.scheduleChoice = choice;
        draft.reminderEnabled = reminder;
        // The whole schedule is compared, so a leftover label, reminder or due instant from the
        // stored one fails the row as well.
        QCOMPARE(draft.patch().schedule, saved);
    }

    // The wording captured with a task describes its stored time. The rows show that it is kept
    // while precision and time both stay the same, and dropped when either changes: 3600 moves the
    // time by an hour, 86400 by a day, and "exact to date" changes the precision with no move at
    // all.
    void capturedWordingStaysWhileTheTimeDoes_data() {
        QTest::addColumn<TimePrecision>("precision");
        QTest::addColumn<ScheduleChoice>("choice");
        QTest::addColumn<int>("movedBySeconds");
        QTest::addColumn<bool>("keepsLabel");
        QTest::newRow("exact unchanged") << TimePrecision::exact << ScheduleChoice::exact << 0 << true;
        QTest::newRow("exact moved") << TimePrecision::exact << ScheduleChoice::exact << 3600 << false;
        QTest::newRow("exact to date") << TimePrecision::exact << ScheduleChoice::date << 0 << false;
        QTest::newRow("day unchanged") << TimePrecision::date << ScheduleChoice::date << 0 << true;
        QTest::newRow("day moved") << TimePrecision::date << ScheduleChoice::date << 86400 << false;
    }
    void capturedWordingStaysWhileTheTimeDoes() {
        QFETCH(TimePrecision, precision);
        QFETCH(ScheduleChoice, choice);
        QFETCH(int, movedBySeconds);
        QFETCH(bool, keepsLabel);
        const bool exact = precision == TimePrecision::exact;
        // The due value goes into the instant or the day slot according to precision, with the
        // other left empty. The explicit std::optional gives both branches of the conditional a
        // common type, which a bare QDateTime and nullopt lack.
        const TaskSchedule stored(precision, exact ? TimeRelation::at : TimeRelation::on,
                                  exact ? std::optional(due) : std::nullopt, exact ? std::nullopt : std::optional(due),
                                  QStringLiteral("下午3点"));
        TaskEditDraft draft(task(stored), now);
        draft.scheduleChoice = choice;
        // taskDate already holds the stored time here, so adding 0 seconds is the unchanged case
        // and adding 86400 gives 13 March 09:30:15.
        draft.taskDate = draft.taskDate.addSecs(movedBySeconds);
        QCOMPARE(draft.patch().schedule.timeLabel, keepsLabel ? std::optional(QStringLiteral("下午3点")) : std::nullopt);
        // Keeping the label is not enough: an untouched time must give back the stored schedule in
        // full.
        if (keepsLabel)
            QCOMPARE(draft.patch().schedule, stored);
    }

    // Changing the choice selects which values are saved but does not erase the others. A user who
    // looks at another choice and comes back must find the relation by, and the reminder, as they
    // were.
    void switchingChoicesRestoresTheirValues() {
        TaskEditDraft draft(task(TaskSchedule(TimePrecision::date, TimeRelation::by, std::nullopt, due)), now);
        draft.scheduleChoice = ScheduleChoice::exact;
        draft.scheduleChoice = ScheduleChoice::date;
        QCOMPARE(draft.patch().schedule.relation, TimeRelation::by);

        TaskEditDraft reminded(
            task(TaskSchedule(TimePrecision::exact, TimeRelation::at, due, std::nullopt, std::nullopt, remind)), now);
        reminded.scheduleChoice = ScheduleChoice::date;
        // patch() is called between the two switches on purpose: leaving the reminder out of this
        // patch must not clear it in the draft, or the next check would find nothing.
        QCOMPARE(reminded.patch().schedule.remindAt, std::nullopt);
        reminded.scheduleChoice = ScheduleChoice::exact;
        QCOMPARE(reminded.patch().schedule.remindAt, remind);
    }

    // The limits differ in what they count. The title is measured after trimming, so 120 letters
    // with a space on each side pass. The note and the label are measured as typed, so 4000 or 40
    // characters plus one trailing space fail. The label matters only under period.
    void validity_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        QTest::addColumn<ScheduleChoice>("choice");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("valid");
        const QString t = QStringLiteral("Task");
        const auto none = ScheduleChoice::none;
        const auto period = ScheduleChoice::period;
        const QString label = QStringLiteral("afternoon");
        QTest::newRow("plain") << t << QString() << none << label << true;
        QTest::newRow("blank title") << QStringLiteral(" \t\n") << QString() << none << label << false;
        // U+3000, the full-width space of Chinese input, counts as white space here, so a title
        // made of it is blank.
        QTest::newRow("ideographic space title") << QStringLiteral("\u3000") << QString() << none << label << false;
        QTest::newRow("title 120 padded") << QStringLiteral(" ") + repeated(QStringLiteral("t"), 120) + QStringLiteral(" ")
                                          << QString() << none << label << true;
        QTest::newRow("title 121") << repeated(QStringLiteral("t"), 121) << QString() << none << label << false;
        QTest::newRow("note 4000") << t << repeated(QStringLiteral("n"), 4000) << none << label << true;
        QTest::newRow("note 4000 and a trailing space")
            << t << repeated(QStringLiteral("n"), 4000) + QStringLiteral(" ") << none << label << false;
        QTest::newRow("period blank label") << t << QString() << period << QStringLiteral(" \u3000 ") << false;
        QTest::newRow("period label 40") << t << QString() << period << repeated(QStringLiteral("l"), 40) << true;
        QTest::newRow("period label 40 and a trailing space")
            << t << QString() << period << repeated(QStringLiteral("l"), 40) + QStringLiteral(" ") << false;
        // Blankness is judged on the trimmed label and length on the typed one: this label is
        // eight characters long, is not blank and passes.
        QTest::newRow("period label padded") << t << QString() << period << QStringLiteral("  noon  ") << true;
        QTest::newRow("long label ignored outside period")
            << t << QString() << ScheduleChoice::date << repeated(QStringLiteral("l"), 100) << true;
        QTest::newRow("blank label ignored outside period")
            << t << QString() << ScheduleChoice::exact << QString() << true;
    }
    void validity() {
        QFETCH(QString, title);
        QFETCH(QString, note);
        QFETCH(ScheduleChoice, choice);
        QFETCH(QString, label);
        QFETCH(bool, valid);
        TaskEditDraft draft(task(), now);
        draft.title = title;
        draft.note = note;
        draft.scheduleChoice = choice;
        draft.timeLabel = label;
        // The base draft is sound on its own, as the plain row shows, so a false result comes from
        // the values the row put in.
        QCOMPARE(draft.isValid(), valid);
    }

    // Trimming applies to the ends only: the ideographic space and the final newline go, while the
    // newline between the two lines stays. The project was not touched in the draft, so the patch
    // must carry the stored one.
    void patchCarriesTrimmedTextsAndOwnFields() {
        AmbrelTask stored = task();
        stored.projectID = QUuid::createUuid();
        TaskEditDraft draft(stored, now);
        draft.title = QStringLiteral("  Pay rent\n");
        draft.note = QStringLiteral("\u3000line one\nline two \n");
        draft.domain = TaskDomain::life;
        draft.priority = TaskPriority::high;
        const TaskUpdatePatch patch = draft.patch();
        QCOMPARE(patch.title, QStringLiteral("Pay rent"));
        QCOMPARE(patch.note, QStringLiteral("line one\nline two"));
        QCOMPARE(patch.domain, TaskDomain::life);
        QCOMPARE(patch.priority, TaskPriority::high);
        QCOMPARE(patch.projectID, stored.projectID);
        // A note of white space alone is trimmed down to nothing and saved as if it were empty.
        draft.note = QStringLiteral(" \n\t");
        QCOMPARE(draft.patch().note, QString());
    }

    // Follows the series id through three cases: a repeat newly switched on, a task that already
    // repeats, and a rule the switch does not stand for.
    void repeatSeries() {
        TaskEditDraft fresh(task(TaskSchedule(TimePrecision::exact, TimeRelation::at, due)), now);
        fresh.recurrenceEnabled = true;
        const TaskUpdatePatch first = fresh.patch();
        const TaskUpdatePatch second = fresh.patch();
        QCOMPARE(first.recurrenceRule, QStringLiteral("daily"));
        QVERIFY(first.recurrenceSeriesID && !first.recurrenceSeriesID->isNull());
        // A new id is made on each patch() call while the task has no series yet. Whoever saves
        // must therefore take one patch and use it throughout, since a second call would name a
        // different series.
        QVERIFY(second.recurrenceSeriesID && *second.recurrenceSeriesID != *first.recurrenceSeriesID);
        // The four fields are written whatever the time choice is.
        fresh.scheduleChoice = ScheduleChoice::none;
        QVERIFY(fresh.patch().recurrenceTime && fresh.patch().recurrenceOccurrenceOn);

        AmbrelTask daily = task(TaskSchedule(TimePrecision::exact, TimeRelation::at, due));
        daily.recurrenceRule = QStringLiteral("daily");
        daily.recurrenceSeriesID = QUuid::createUuid();
        TaskEditDraft repeating(daily, now);
        QVERIFY(repeating.recurrenceEnabled);
        // A task that already repeats keeps its id, so an edit does not cut it off from its
        // series.
        QCOMPARE(repeating.patch().recurrenceSeriesID, daily.recurrenceSeriesID);

        repeating.recurrenceEnabled = false;
        const TaskUpdatePatch off = repeating.patch();
        QCOMPARE(off.recurrenceRule, std::nullopt);
        QCOMPARE(off.recurrenceTime, std::nullopt);
        QCOMPARE(off.recurrenceSeriesID, std::nullopt);
        QCOMPARE(off.recurrenceOccurrenceOn, std::nullopt);

        // The copy still carries the daily task's series id. The rule weekly opens with the switch
        // off, so the patch writes both rule and series as empty.
        AmbrelTask weekly = daily;
        weekly.recurrenceRule = QStringLiteral("weekly");
        const TaskEditDraft other(weekly, now);
        QVERIFY(!other.recurrenceEnabled);
        QCOMPARE(other.patch().recurrenceRule, std::nullopt);
        QCOMPARE(other.patch().recurrenceSeriesID, std::nullopt);
    }

    // Shanghai is eight hours ahead of UTC. 1 January 00:30 UTC is 08:30 there, and that day began
    // at 16:00 UTC on 31 December. 16:05:09 UTC is already 00:05:09 on 2 January, a day that began
    // at 16:00 UTC on 1 January. In Los Angeles the first instant is still 31 December, so a day
    // taken from the machine's zone would come out wrong.
    void repeatUsesShanghaiWhateverTheMachineZone_data() {
        QTest::addColumn<QByteArray>("machineZone");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QDateTime>("day");
        for (const QByteArray& zone : {QByteArray("UTC"), QByteArray("America/Los_Angeles"), QByteArray("Asia/Tokyo"),
                                      QByteArray("Pacific/Kiritimati"), QByteArray("Europe/Berlin")}) {
            // The zone is formatted into the row name, so a failure tells which machine zone it
            // happened in.
            QTest::addRow("%s, early morning", zone.constData())
                << zone << utc(2026, 1, 1, 0, 30) << QStringLiteral("08:30:00") << utc(2025, 12, 31, 16, 0);
            QTest::addRow("%s, after midnight in the zone", zone.constData())
                << zone << utc(2026, 1, 1, 16, 5, 9) << QStringLiteral("00:05:09") << utc(2026, 1, 1, 16, 0);
        }
    }
    void repeatUsesShanghaiWhateverTheMachineZone() {
        QFETCH(QByteArray, machineZone);
        QFETCH(QDateTime, instant);
        QFETCH(QString, time);
        QFETCH(QDateTime, day);
        // The zone must be in force before the first conversion. The helpers are checked alone
        // first and then through patch(), which separates a wrong conversion from a wrong use of
        // it.
        setMachineZone(machineZone);
        QCOMPARE(TaskEditDraft::recurrenceTime(instant), time);
        QCOMPARE(TaskEditDraft::recurrenceDay(instant), day);

        TaskEditDraft draft(task(TaskSchedule(TimePrecision::exact, TimeRelation::at, instant)), now);
        draft.recurrenceEnabled = true;
        const TaskUpdatePatch patch = draft.patch();
        QCOMPARE(patch.recurrenceTime, time);
        QCOMPARE(patch.recurrenceOccurrenceOn, day);
    }

    void scheduleChoiceTexts() {
        QCOMPARE(enumFromText<ScheduleChoice>(u"period"), ScheduleChoice::period);
        // Matching is case-sensitive, and a text that does not match gives nullopt rather than a
        // default choice.
        QCOMPARE(enumFromText<ScheduleChoice>(u"Exact"), std::nullopt);
        QCOMPARE(ScheduleChoices::fromPrecision(TimePrecision::exact), ScheduleChoice::exact);
        QCOMPARE(ScheduleChoices::fromPrecision(TimePrecision::none), ScheduleChoice::none);
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(ScheduleChoices::title(ScheduleChoice::period), QStringLiteral("Date and period"));
    }
};

// The draft needs no widgets, so this main creates a core application and runs without a display.
QTEST_GUILESS_MAIN(TaskEditDraftTest)
#include "tst_TaskEditDraft.moc"
