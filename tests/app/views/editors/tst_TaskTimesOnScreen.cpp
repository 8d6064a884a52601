// Task times and days on screen are Shanghai's, as task days are computed,
// whatever zone the machine runs in: a capture confirmed and opened in the
// editors, the overview's date line, and a task's time in the rows, the
// compact window and the inspector after an edit.
#include "app/stores/CaptureFixture.h"
#include "language/Localization.h"
#include "views/CompactAmbrelView.h"
#include "views/MenuBarAmbrelView.h"
#include "views/capture/CaptureCandidateEditorSheet.h"
#include "views/components/ComponentPresenters.h"
#include "views/detail/AmbrelDetailView.h"
#include "views/detail/TaskList.h"
#include "views/detail/TaskListModel.h"
#include "views/detail/TaskRowDelegate.h"
#include "views/editors/ScheduleChoice.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"
#include "views/home/AmbrelHomeView.h"
#include "views/inspector/AmbrelInspectorView.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <ctime>

using namespace Qt::StringLiterals;

// Drives captures and tasks through a CaptureFixture's store into widgets and text helpers, then
// compares the strings and stored values with fixed expectations. The on-screen tests set the
// fixture clock, reload the store, submit and confirm a text, and read the labels, pickers and
// rows of views built on that store; two table tests skip the store and call TaskTimeText directly
// with a schedule and a "now". Machine zone and interface language are process-wide, so a test
// that changes them affects later ones until cleanup() puts them back. TaskSchedule is declared as
// a metatype because the tables carry it through addColumn and QFETCH.
Q_DECLARE_METATYPE(TaskSchedule)

namespace {

// Changes the zone for the whole process: qputenv alone may leave the C library with the zone it
// has already read, so tzset() makes it read TZ again.
void setMachineZone(const QByteArray& zone) {
    qputenv("TZ", zone);
    tzset();
}

// Saturday 22:40 in UTC and 14:40 in Los Angeles, already Sunday 06:40 in Shanghai.
const QDateTime saturdayEvening(QDate(2026, 12, 12), QTime(22, 40), Qt::UTC);
// "明天下午3点" then: Monday 15:00 in Shanghai.
const QDateTime mondayThreePM(QDate(2026, 12, 14), QTime(7, 0), Qt::UTC);
// The same Monday as the digits a picker shows: 15:00 labelled UTC, although the real instant is
// 07:00 UTC. The pickers are compared with and set to such values, while stored due times use the
// real instant. Mixing the two shifts a time by eight hours.
const QDateTime mondayThreePMWallClock(QDate(2026, 12, 14), QTime(15, 0), Qt::UTC);

// Takes Shanghai wall-clock digits and returns the instant in UTC, eight hours earlier. 10:00 on
// 10 March 2026 becomes 02:00 UTC the same day, and midnight on 11 March becomes 16:00 UTC on the
// 10th.
QDateTime shanghai(QDate day, int hour, int minute) {
    return QDateTime(day, QTime(hour, minute), QTimeZone("Asia/Shanghai")).toUTC();
}

// The time text of the task's row in a task list, without its domain.
QString rowTime(const AmbrelDetailView& view, const QUuid& id) {
    const TaskList* list = view.taskList();
    const int row = list->model()->rowOf(id);
    // A missing task gives a marker text instead of indexing the model with a negative row, so the
    // caller's comparison fails with a readable reason.
    if (row < 0)
        return u"(no row)"_s;
    const AmbrelTask task = list->model()->task(row);
    const QString line = list->delegate()->geometry(task, list->rowRect(row)).metadataLine;
    // Keeps what stands before the first separator. An overdue row has a separator after its mark
    // as well, so for "逾期 · 12月13日 下午3点" only "逾期" comes back.
    return line.section(u" · "_s, 0, 0);
}

// Needs the whole label text to match. isVisibleTo() asks whether a label would be visible if the
// inspector were, which works here although the inspector itself is not shown.
bool inspectorShows(const AmbrelInspectorView& inspector, const QString& text) {
    for (const QLabel* label : inspector.findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(&inspector))
            return true;
    return false;
}

// Collects labels by their object name "time", whether visible or not, so an empty list means that
// no such label exists.
QStringList compactTimes(const CompactAmbrelView& compact) {
    QStringList times;
    for (const QLabel* label : compact.findChildren<QLabel*>(u"time"_s))
        times.append(label->text());
    return times;
}

// Captures `text` on the Saturday evening and confirms it; the caller stops
// when QTest::currentTestFailed().
void confirmOnSaturdayEvening(CaptureFixture& f, const QString& text) {
    // The clock is moved before the text is submitted, so that relative words count from
    // Shanghai's Sunday, 13 December: 今天 is the 13th and 明天 is Monday the 14th.
    f.clock->set(saturdayEvening);
    f.store->reload();
    const QUuid captureID = f.submit(text);
    // A failing check returns from this helper only, not from the test that called it, which is
    // why callers look at currentTestFailed() before they use the task.
    QVERIFY(!captureID.isNull());
    f.store->confirm(captureID);
    QCOMPARE(f.store->errorMessage(), std::nullopt);
}

} // namespace

// Each test that needs a store builds its own fixture, so no tasks or clock settings pass from one
// test to the next. Functions ending in _data fill the rows for the test of the same name, which
// runs once per row.
class TaskTimesOnScreenTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function and data row, including those that failed. A failed
    // comparison returns at once and skips the language reset at the end of its test, so the reset
    // is repeated here.
    void cleanup() {
        setMachineZone("UTC");
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    }

    // In both zones the machine's day is still Saturday while Shanghai has Sunday, so using the
    // machine's date anywhere would give a different day. The compact window and tray test uses
    // the same rows.
    void capturedTimeShownAndSavedInShanghai_data() {
        QTest::addColumn<QByteArray>("machineZone");
        QTest::newRow("utc") << QByteArray("UTC");
        QTest::newRow("los angeles") << QByteArray("America/Los_Angeles");
    }
    // Follows one captured time through its whole path: parsed candidate, candidate editor,
    // confirmed task, task editor, and the task saved again. The instant must stay the same at
    // each stage, while both editors show Shanghai's 15:00.
    void capturedTimeShownAndSavedInShanghai() {
        QFETCH(QByteArray, machineZone);
        // Set before the fixture and views exist, so that everything they compute while being
        // built already runs in the row's zone.
        setMachineZone(machineZone);
        CaptureFixture f;
        f.clock->set(saturdayEvening);
        f.store->reload();

        AmbrelHomeView home(*f.store);
        auto* date = home.findChild<QLabel*>(u"homeDate"_s);
        QVERIFY(date);
        QCOMPARE(date->text(), u"12月13日星期日"_s);

        const QUuid captureID = f.submit(u"明天下午3点给客户发报价"_s);
        QVERIFY(!captureID.isNull());
        // Held as a copy from before confirming, so the parsed candidate stays at hand for
        // comparing the draft and for finding the task afterwards.
        const AmbrelCapture reviewed = f.capture(captureID);
        QCOMPARE(reviewed.routeCandidates.size(), 1);

        // The candidate's editor before confirming.
        CaptureCandidateDraft candidate(reviewed.routeCandidates.first(), f.clock->now());
        CaptureCandidateEditorSheet candidateSheet(&candidate, {});
        // Comparing QDateTime values compares instants, so the UTC-labelled constant is needed
        // here. The text check on the next line pins the digits the user reads.
        QCOMPARE(candidateSheet.dateTimePicker()->dateTime(), mondayThreePMWallClock);
        QCOMPARE(candidateSheet.dateTimePicker()->text(), u"2026-12-14 15:00"_s);
        QCOMPARE(candidateSheet.datePicker()->date(), QDate(2026, 12, 14));
        // Unchanged, it gives back the candidate as parsed, wording included.
        QVERIFY(candidate.candidate() == reviewed.routeCandidates.first());

        f.store->confirm(captureID);
        QCOMPARE(f.store->errorMessage(), std::nullopt);
        // The confirmed task carries the id of the candidate it came from, and the lookup below
        // depends on that.
        const QUuid taskID = reviewed.routeCandidates.first().id;
        const std::optional<AmbrelTask> confirmed = recordWithID(f.store->tasks(), taskID);
        QVERIFY(confirmed);
        // The stored value is the real instant, 07:00 UTC, not the 15:00 that the pickers hold.
        QCOMPARE(confirmed->schedule.dueAt, mondayThreePM);
        QCOMPARE(confirmed->schedule.timeLabel, std::optional(u"下午3点"_s));

        TaskEditButton button(*f.store, taskID);
        button.click();
        TaskEditSheet* sheet = button.sheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->datePicker()->dateTime(), mondayThreePMWallClock);
        QCOMPARE(sheet->datePicker()->text(), u"2026-12-14 15:00"_s);

        // Saved unchanged: nothing but the edit's own version and time moves.
        sheet->saveButton()->click();
        // Saving closes the sheet. The check asks the button again, because the local pointer must
        // not be relied on once the sheet is gone.
        QVERIFY(!button.sheet());
        QCOMPARE(f.store->errorMessage(), std::nullopt);
        std::optional<AmbrelTask> saved = recordWithID(f.store->tasks(), taskID);
        QVERIFY(saved);
        QCOMPARE(saved->version, confirmed->version + 1);
        // The two fields that an edit moves are put back to their old values, so the comparison of
        // whole records below covers every other field that the equality looks at.
        saved->version = confirmed->version;
        saved->updatedAt = confirmed->updatedAt;
        QCOMPARE(saved->schedule, confirmed->schedule);
        QVERIFY(*saved == *confirmed);
    }

    // What a timed task shows as its time, as the editors leave its schedule:
    // the captured wording while the time stands and it is in the interface
    // language, else the language's own style, as once the time moved; the
    // day in front unless it is today.
    void timeText_data() {
        QTest::addColumn<TaskSchedule>("schedule");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        // Now is Tuesday 10 March 2026, 10:00 in Shanghai.
        const QDate tue(2026, 3, 10), wed(2026, 3, 11);
        const QDateTime now = shanghai(tue, 10, 0);
        // The wording matches the time, 15:00. Rows that pass this schedule on to
        // ScheduleChoices::schedule start from it as the previous one, so they show when an edit
        // keeps the wording and when it drops it.
        const TaskSchedule captured(TimePrecision::exact, TimeRelation::at, shanghai(wed, 15, 0), std::nullopt,
                                    u"下午3点"_s, shanghai(wed, 15, 0));
        const TaskSchedule capturedToday(TimePrecision::exact, TimeRelation::at, shanghai(tue, 15, 0), std::nullopt,
                                         u"下午3点"_s);
        using ScheduleChoices::schedule;
        QTest::newRow("captured wording kept, saved unchanged")
            << schedule(ScheduleChoice::exact, captured, shanghai(wed, 15, 0), QString(), std::nullopt)
            << u"周三 下午3点"_s << u"Wed 3pm"_s;
        QTest::newRow("captured wording, today") << capturedToday << u"下午3点"_s << u"3pm"_s;
        // Wording in the other language is not shown as it stands: the text is built from the
        // 15:00 due time instead, giving 下午3点 in Chinese. The 24-hour wording below is replaced in
        // both languages.
        TaskSchedule capturedInEnglish = capturedToday;
        capturedInEnglish.timeLabel = u"3pm"_s;
        QTest::newRow("English wording") << capturedInEnglish << u"下午3点"_s << u"3pm"_s;
        TaskSchedule capturedClock = capturedToday;
        capturedClock.timeLabel = u"15:00"_s;
        QTest::newRow("24-hour wording") << capturedClock << u"下午3点"_s << u"3pm"_s;
        // Moving the time to Friday at 10:00 makes the captured "下午3点" wrong, so the text must
        // come from the new time.
        QTest::newRow("edited day")
            << schedule(ScheduleChoice::exact, captured, shanghai(QDate(2026, 3, 13), 10, 0), QString(), std::nullopt)
            << u"周五 上午10点"_s << u"Fri 10am"_s;
        // A half hour has its own form in Chinese, 4点半, while other minutes, such as 9:05 in the
        // next row, are written in digits.
        QTest::newRow("edited time, today")
            << schedule(ScheduleChoice::exact, capturedToday, shanghai(tue, 16, 30), QString(), std::nullopt)
            << u"下午4点半"_s << u"4:30pm"_s;
        QTest::newRow("minutes, morning")
            << schedule(ScheduleChoice::exact, capturedToday, shanghai(tue, 9, 5), QString(), std::nullopt)
            << u"上午9:05"_s << u"9:05am"_s;
        QTest::newRow("noon")
            << schedule(ScheduleChoice::exact, capturedToday, shanghai(tue, 12, 0), QString(), std::nullopt)
            << u"中午12点"_s << u"12pm"_s;
        QTest::newRow("date only, another day")
            << schedule(ScheduleChoice::date, captured, shanghai(QDate(2026, 3, 12), 0, 0), QString(), std::nullopt)
            << u"周四"_s << u"Thu"_s;
        // An empty expected text stands for no text at all; the test turns it into std::nullopt.
        QTest::newRow("date only, today: nothing to add")
            << schedule(ScheduleChoice::date, captured, shanghai(tue, 0, 0), QString(), std::nullopt) << QString()
            << QString();
        QTest::newRow("period")
            << schedule(ScheduleChoice::period, captured, shanghai(wed, 0, 0), u"下午"_s, std::nullopt)
            << u"周三 下午"_s << u"Wed afternoon"_s;
        // Known period words are translated in either direction: the stored "evening" reads 晚上 in
        // Chinese. Words typed freely, as in the next row, stay unchanged in both languages.
        QTest::newRow("English period")
            << schedule(ScheduleChoice::period, captured, shanghai(wed, 0, 0), u"evening"_s, std::nullopt)
            << u"周三 晚上"_s << u"Wed evening"_s;
        QTest::newRow("period typed in the editor")
            << schedule(ScheduleChoice::period, captured, shanghai(wed, 0, 0), u"午休后"_s, std::nullopt)
            << u"周三 午休后"_s << u"Wed 午休后"_s;
        QTest::newRow("none") << schedule(ScheduleChoice::none, captured, now, QString(), std::nullopt) << QString()
                              << QString();
        // A weekday alone would be next week's: overdue and later days are dated.
        QTest::newRow("overdue") << TaskSchedule(TimePrecision::exact, TimeRelation::at, shanghai(QDate(2026, 3, 9), 18, 0))
                                 << u"3月9日 晚上6点"_s << u"Mar 9 6pm"_s;
        // 17 March is exactly seven days on and a Tuesday again, like today, so it gets a date
        // instead of a weekday.
        QTest::newRow("a week ahead")
            << TaskSchedule(TimePrecision::date, TimeRelation::on, std::nullopt, shanghai(QDate(2026, 3, 17), 0, 0))
            << u"3月17日"_s << u"Mar 17"_s;
        QTest::newRow("next year")
            << TaskSchedule(TimePrecision::exact, TimeRelation::at, shanghai(QDate(2027, 1, 5), 9, 0))
            << u"2027年1月5日 上午9点"_s << u"Jan 5, 2027 9am"_s;
        // Still Tuesday on the machine's clock in New York and UTC.
        QTest::newRow("Shanghai's midnight") << TaskSchedule(TimePrecision::exact, TimeRelation::at, shanghai(wed, 0, 0))
                                             << u"周三 凌晨0点"_s << u"Wed 12am"_s;
    }
    void timeText() {
        QFETCH(TaskSchedule, schedule);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        // At this "now", New York still has 22:00 on Monday 9 March, so a day taken from the
        // machine's zone would shift both "today" and the weekdays.
        setMachineZone("America/New_York");
        const QDateTime now = shanghai(QDate(2026, 3, 10), 10, 0);
        const auto expected = [](const QString& text) {
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        QCOMPARE(TaskTimeText::text(schedule, now), expected(chinese));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(TaskTimeText::text(schedule, now), expected(english));
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    }

    // A todo past its time says so in its row's time and in what a screen
    // reader hears; one still to come, done, or of today without a time
    // does not. Another year's date keeps its year.
    void overdueIsMarked_data() {
        QTest::addColumn<TaskSchedule>("schedule");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        const auto at = [](QDate day, int hour) {
            return TaskSchedule(TimePrecision::exact, TimeRelation::at, shanghai(day, hour, 0));
        };
        // The label is assigned only when there is one, because assigning an empty string would
        // still leave the optional holding a value.
        const auto on = [](QDate day, TimePrecision precision = TimePrecision::date, const QString& label = {}) {
            TaskSchedule schedule(precision, TimeRelation::on, std::nullopt, shanghai(day, 0, 0));
            if (!label.isEmpty())
                schedule.timeLabel = label;
            return schedule;
        };
        const QDate today(2026, 3, 10);
        QTest::newRow("since January") << at(QDate(2026, 1, 6), 9) << false << u"逾期 · 1月6日 上午9点"_s
                                       << u"Overdue · Jan 6 9am"_s;
        QTest::newRow("since last year") << at(QDate(2025, 12, 30), 9) << false
                                         << u"逾期 · 2025年12月30日 上午9点"_s << u"Overdue · Dec 30, 2025 9am"_s;
        // Due at 8:00 with "now" at 10:00: a timed task is overdue within its own day, and no day
        // is put in front.
        QTest::newRow("earlier today") << at(today, 8) << false << u"逾期 · 上午8点"_s << u"Overdue · 8am"_s;
        QTest::newRow("later today") << at(today, 11) << false << u"上午11点"_s << u"11am"_s;
        // A task with only a day becomes overdue when that day has passed: the 9th is marked,
        // while the 10th, today, is not.
        QTest::newRow("a day gone") << on(today.addDays(-1)) << false << u"逾期 · 3月9日"_s << u"Overdue · Mar 9"_s;
        QTest::newRow("part of a day gone") << on(today.addDays(-1), TimePrecision::period, u"下午"_s) << false
                                            << u"逾期 · 3月9日 下午"_s << u"Overdue · Mar 9 afternoon"_s;
        QTest::newRow("today, no time") << on(today) << false << QString() << QString();
        // Completing a task removes the mark but keeps its date and time.
        QTest::newRow("done late") << at(QDate(2026, 1, 6), 9) << true << u"1月6日 上午9点"_s << u"Jan 6 9am"_s;
    }
    void overdueIsMarked() {
        QFETCH(TaskSchedule, schedule);
        QFETCH(bool, done);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        const QDateTime now = shanghai(QDate(2026, 3, 10), 10, 0);
        AmbrelTask task;
        task.title = u"Renew the passport"_s;
        task.schedule = schedule;
        task.status = done ? TaskStatus::completed : TaskStatus::pending;
        const auto expected = [](const QString& text) {
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        QCOMPARE(TaskTimeText::rowText(task, now), expected(chinese));
        // Compares two yes-or-no answers, so the spoken name must mention overdue when the row
        // text does and must leave it out when the row text does not.
        QCOMPARE(TaskSpokenText::name(task, now).contains(u"已逾期"_s), chinese.startsWith(u"逾期"_s));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(TaskTimeText::rowText(task, now), expected(english));
        QCOMPARE(TaskSpokenText::name(task, now).contains(u", overdue,"_s), english.startsWith(u"Overdue"_s));
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    }

    // On screen: the overview's today rows, the compact window and the
    // task list show the mark; the rows' names say it.
    void overdueIsMarkedOnScreen() {
        CaptureFixture f;
        confirmOnSaturdayEvening(f, u"今天下午3点给客户发报价"_s);
        if (QTest::currentTestFailed())
            return;
        // Past the time, a day later.
        f.clock->set(saturdayEvening.addDays(1));
        // It is now Monday 06:40 in Shanghai, and the task was due on Sunday at 15:00. The views
        // are built after this reload, so they start with the task already overdue.
        f.store->reload();
        const QUuid taskID = f.store->tasks().first().id;
        AmbrelHomeView home(*f.store);
        CompactAmbrelView compact(*f.store);
        AmbrelDetailView today(*f.store, AmbrelSection::today);
        QCOMPARE(compactTimes(compact), QStringList{u"逾期 · 12月13日 下午3点"_s});
        QCOMPARE(rowTime(today, taskID), u"逾期"_s);
        bool homeShows = false;
        for (const QLabel* label : home.findChildren<QLabel*>())
            homeShows = homeShows || label->text() == u"逾期 · 12月13日 下午3点"_s;
        QVERIFY(homeShows);
        const QDateTime now = f.store->now();
        QVERIFY(TaskSpokenText::name(f.store->tasks().first(), now).contains(u"已逾期"_s));
        // Row 0 of the today list also shows that an overdue task from the day before is still
        // listed there.
        QCOMPARE(today.taskList()->model()->data(today.taskList()->model()->index(0, 0), Qt::AccessibleTextRole)
                     .toString(),
                 TaskSpokenText::name(f.store->tasks().first(), now));
    }

    // Confirmed «明天下午3点…», then moved in its editor: the task list, the
    // inspector and the compact window show the new day and time.
    void editedTimeShownInRowsInspectorAndCompactWindow() {
        CaptureFixture f;
        confirmOnSaturdayEvening(f, u"明天下午3点给客户发报价"_s);
        if (QTest::currentTestFailed())
            return;
        const QUuid taskID = f.store->tasks().first().id;

        // These views are built once and kept through all the edits below, so the later checks
        // depend on their following the store's changes.
        AmbrelDetailView week(*f.store, AmbrelSection::nextSevenDays);
        AmbrelInspectorView inspector(*f.store);
        CompactAmbrelView compact(*f.store);
        f.store->selectTask(taskID);
        QCOMPARE(rowTime(week, taskID), u"周一 下午3点"_s);
        QVERIFY(inspectorShows(inspector, u"周一 下午3点"_s));

        // Opens a fresh editor for each change, sets the picker and saves. The picker takes
        // Shanghai's digits labelled UTC, so 10:00 is passed as 10:00 and not as 02:00.
        const auto edit = [&](const QDateTime& wallClock) {
            TaskEditButton button(*f.store, taskID);
            button.click();
            QVERIFY(button.sheet());
            button.sheet()->datePicker()->setDateTime(wallClock);
            button.sheet()->saveButton()->click();
            QVERIFY(!button.sheet());
            QCOMPARE(f.store->errorMessage(), std::nullopt);
        };
        // Another day at 10:00.
        edit(QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC));
        // Retries while the event loop runs, so the list may update a little after the save. The
        // inspector and compact window are checked once the row has changed.
        QTRY_COMPARE(rowTime(week, taskID), u"周二 上午10点"_s);
        QVERIFY(inspectorShows(inspector, u"周二 上午10点"_s));
        // Tuesday the 15th is not Shanghai's today, so the compact window has no timed row.
        QVERIFY(compactTimes(compact).isEmpty());

        // Today (Shanghai's Sunday) at 10:00: the compact window lists it with its time.
        edit(QDateTime(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC));
        // At 06:40 on Sunday, 10:00 is still to come, so the row shows neither an overdue mark nor
        // a day.
        QTRY_COMPARE(rowTime(week, taskID), u"上午10点"_s);
        QCOMPARE(compactTimes(compact), QStringList{u"上午10点"_s});

        AmbrelLocalization::setPreference(AppLanguage::english, false);
        // The edit follows the language switch, so the texts checked next reflect both the new day
        // and English.
        edit(QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC));
        QTRY_COMPARE(rowTime(week, taskID), u"Tue 10am"_s);
        QVERIFY(inspectorShows(inspector, u"Tue 10am"_s));
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    }

    // A task at 15:00 on the Shanghai Sunday is today's in the compact window
    // and the tray while the machine's own day is still Saturday.
    void todayIsShanghaisInCompactWindowAndTray_data() { capturedTimeShownAndSavedInShanghai_data(); }
    void todayIsShanghaisInCompactWindowAndTray() {
        QFETCH(QByteArray, machineZone);
        setMachineZone(machineZone);
        CaptureFixture f;
        confirmOnSaturdayEvening(f, u"今天下午3点给客户发报价"_s);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(f.store->todayTaskCount(), 1);
        QCOMPARE(f.store->todayTasks().first().schedule.dueAt,
                 std::optional(QDateTime(QDate(2026, 12, 13), QTime(7, 0), Qt::UTC)));

        CompactAmbrelView compact(*f.store);
        QCOMPARE(compactTimes(compact), QStringList{u"下午3点"_s});

        MenuBarAmbrelView tray(*f.store);
        QStringList lines;
        // Disabled actions that are not separators are the tray menu's plain text lines; enabled
        // ones are left out of the count.
        for (const QAction* action : tray.actions())
            if (!action->isSeparator() && !action->isEnabled())
                lines.append(action->text());
        QCOMPARE(lines.size(), 1);
        // One line alone proves little, since the message for an empty day would also be a single
        // line.
        QVERIFY(lines.first() != u"今天没有事项"_s);
    }
};

// Supplies a main() that creates the application object before the tests run, which widgets need.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TaskTimesOnScreenTest)
#include "tst_TaskTimesOnScreen.moc"
