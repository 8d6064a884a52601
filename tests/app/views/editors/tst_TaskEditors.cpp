// The task form and the edit button, against a real store on a temporary data file.
#include "agent/AgentProgressReportParser.h"
#include "app/stores/StoreFixture.h"
#include "language/Localization.h"
#include "views/editors/GrowingTextEdit.h"
#include "views/editors/LengthCounter.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// 02:00 UTC is 10:00 on 4 May in Shanghai. The forms take it as their present moment, so reminders
// count as past or ahead against this value.
const QDateTime now(QDate(2026, 5, 4), QTime(2, 0), Qt::UTC);
// In Shanghai this is 17:30:15. The seconds are there to show whether a picker that does not
// display them loses them.
const QDateTime due(QDate(2026, 5, 6), QTime(9, 30, 15), Qt::UTC);
const QDateTime remind(QDate(2026, 5, 6), QTime(9, 0), Qt::UTC);

// The project is left unset, so a test that needs one assigns it afterwards.
AmbrelTask taskWith(const TaskSchedule& schedule) {
    AmbrelTask task;
    task.title = QStringLiteral("Water plants");
    task.schedule = schedule;
    return task;
}

// Replaces the whole text as an edit rather than with setText(), which does not emit textEdited().
// An empty text clears the field, because the selection is removed and nothing put in its place.
void typeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    field->insert(text);
}

} // namespace

// The tests work at two levels. Some build a sheet straight from a draft and a project list,
// operate its widgets and read the result back through draft(). The others open the sheet from a
// TaskEditButton on a StoreFixture and check what arrives in the store, including changes made
// there while the form is open.
class TaskEditorsTest : public QObject {
    Q_OBJECT

private slots:
    // Reminder switch, reminder picker and hint go together: exact enables the first, shows the
    // second and hides the hint, and the other choices do the reverse. The none row still expects
    // a date label, since the label keeps its text while its picker is hidden.
    void rowsFollowTheChoice_data() {
        QTest::addColumn<ScheduleChoice>("choice");
        QTest::addColumn<bool>("datePicker");
        QTest::addColumn<QString>("dateLabel");
        QTest::addColumn<bool>("periodLabel");
        QTest::addColumn<bool>("reminderSwitchEnabled");
        QTest::addColumn<bool>("reminderPicker");
        QTest::addColumn<bool>("reminderHint");
        QTest::newRow("none") << ScheduleChoice::none << false << "日期" << false << false << false << true;
        QTest::newRow("date") << ScheduleChoice::date << true << "日期" << false << false << false << true;
        QTest::newRow("exact") << ScheduleChoice::exact << true << "日期和时间" << false << true << true << false;
        QTest::newRow("period") << ScheduleChoice::period << true << "日期" << true << false << false << true;
    }
    void rowsFollowTheChoice() {
        QFETCH(ScheduleChoice, choice);
        QFETCH(bool, datePicker);
        QFETCH(QString, dateLabel);
        QFETCH(bool, periodLabel);
        QFETCH(bool, reminderSwitchEnabled);
        QFETCH(bool, reminderPicker);
        QFETCH(bool, reminderHint);
        // Opened on an exact task with its reminder on, then switched by the user.
        TaskEditSheet sheet(
            TaskEditDraft(taskWith(TaskSchedule(TimePrecision::exact, TimeRelation::at, due, std::nullopt,
                                                std::nullopt, remind)),
                          now),
            {});
        // click() takes the path of a user's click, so the button's own signal has to carry the
        // choice into the draft.
        sheet.scheduleButton(choice)->click();
        QCOMPARE(sheet.draft().scheduleChoice, choice);
        QVERIFY(sheet.scheduleButton(choice)->isChecked());
        // The sheet is never shown in this test, so isVisible() would be false for its children
        // whatever the choice. isRowShown tells whether the form itself hides the row.
        QCOMPARE(sheet.isRowShown(sheet.datePicker()), datePicker);
        QCOMPARE(sheet.datePickerLabel()->text(), dateLabel);
        // The row is registered under the widget that holds the field, so the question goes to the
        // parent rather than to the field.
        QCOMPARE(sheet.isRowShown(sheet.timeLabelField()->parentWidget()), periodLabel);
        QCOMPARE(sheet.reminderSwitch()->isEnabled(), reminderSwitchEnabled);
        // Hidden or disabled, the reminder keeps its value.
        QVERIFY(sheet.reminderSwitch()->isChecked());
        QCOMPARE(sheet.isRowShown(sheet.reminderPicker()), reminderPicker);
        QCOMPARE(sheet.isRowShown(sheet.reminderHint()), reminderHint);
        // The switch is still checked in the four rows, but the patch carries the reminder only
        // where its picker shows. A value kept for later is thus not saved by accident.
        QCOMPARE(sheet.draft().patch().schedule.remindAt.has_value(), reminderPicker);
    }

    // A daily repeat needs a time of day, so switching it on moves the choice from date to exact,
    // and the widgets that depend on the choice must follow at once: the date label, the reminder
    // switch and both hints.
    void repeatForcesExactTime() {
        TaskEditSheet sheet(
            TaskEditDraft(taskWith(TaskSchedule(TimePrecision::date, TimeRelation::on, std::nullopt, due)), now), {});
        QCOMPARE(sheet.repeatHint()->text(), QStringLiteral("适合每天吃药、每日检查等固定事项。"));
        QVERIFY(!sheet.reminderSwitch()->isEnabled());
        sheet.repeatSwitch()->click();
        QVERIFY(sheet.draft().recurrenceEnabled);
        QCOMPARE(sheet.draft().scheduleChoice, ScheduleChoice::exact);
        QVERIFY(sheet.scheduleButton(ScheduleChoice::exact)->isChecked());
        QCOMPARE(sheet.datePickerLabel()->text(), QStringLiteral("日期和时间"));
        QVERIFY(sheet.reminderSwitch()->isEnabled());
        QVERIFY(!sheet.isRowShown(sheet.reminderHint()));
        QCOMPARE(sheet.repeatHint()->text(), QStringLiteral("完成当天待办后，会自动生成第二天同一时间的待办。"));
        // Off again: the choice stays.
        sheet.scheduleButton(ScheduleChoice::period)->click();
        // Period was picked while the repeat was still on. Ending on period shows that switching
        // the repeat off brings back neither exact nor the date choice the form opened with.
        sheet.repeatSwitch()->click();
        QVERIFY(!sheet.draft().recurrenceEnabled);
        QCOMPARE(sheet.draft().scheduleChoice, ScheduleChoice::period);
    }

    // Going to none and back must not reset the label to its default. The spaces typed around it
    // are kept in the field and in the patch alike.
    void hiddenRowsKeepTheirValues() {
        TaskEditSheet sheet(TaskEditDraft(taskWith(TaskSchedule()), now), {});
        sheet.scheduleButton(ScheduleChoice::period)->click();
        typeInto(sheet.timeLabelField(), QStringLiteral(" evening "));
        sheet.scheduleButton(ScheduleChoice::none)->click();
        sheet.scheduleButton(ScheduleChoice::period)->click();
        QCOMPARE(sheet.timeLabelField()->text(), QStringLiteral(" evening "));
        QCOMPARE(sheet.draft().patch().schedule.timeLabel, QStringLiteral(" evening "));
    }

    void datePickersKeepTheTimeOfDay() {
        TaskEditSheet sheet(
            TaskEditDraft(taskWith(TaskSchedule(TimePrecision::date, TimeRelation::by, std::nullopt, due)), now), {});
        // The format hides the time but the picker still holds it, which is what lets a date-only
        // edit preserve the time of day.
        QCOMPARE(sheet.datePicker()->displayFormat(), QStringLiteral("yyyy-MM-dd"));
        // Pickers show and take Shanghai wall clock: 09:30:15 UTC is 17:30:15 there.
        QCOMPARE(sheet.datePicker()->dateTime(), QDateTime(QDate(2026, 5, 6), QTime(17, 30, 15), Qt::UTC));
        // Only the date moves: 20 May 17:30:15 on the wall clock becomes 09:30:15 UTC in the
        // draft.
        sheet.datePicker()->setDate(QDate(2026, 5, 20));
        QCOMPARE(sheet.draft().taskDate, QDateTime(QDate(2026, 5, 20), QTime(9, 30, 15), Qt::UTC));

        // With a time shown, the seconds it does not show survive a change of minutes.
        sheet.scheduleButton(ScheduleChoice::exact)->click();
        // QTime(14, 45) has zero seconds, yet the draft must end on 15. The wall clock reads
        // 14:45:15, which is 06:45:15 UTC.
        sheet.datePicker()->setTime(QTime(14, 45));
        QCOMPARE(sheet.draft().taskDate, QDateTime(QDate(2026, 5, 20), QTime(6, 45, 15), Qt::UTC));
        QCOMPARE(sheet.draft().patch().schedule.dueAt, sheet.draft().taskDate);

        // This task was stored without a reminder, so the switch starts off and a click brings up
        // the picker.
        sheet.reminderSwitch()->click();
        QVERIFY(sheet.isRowShown(sheet.reminderPicker()));
        // The value is marked UTC but means Shanghai wall clock, as in the other picker: 14:15
        // here is saved as 06:15 UTC.
        sheet.reminderPicker()->setDateTime(QDateTime(QDate(2026, 5, 20), QTime(14, 15), Qt::UTC));
        QCOMPARE(sheet.draft().patch().schedule.remindAt, QDateTime(QDate(2026, 5, 20), QTime(6, 15), Qt::UTC));
    }

    // A reminder keeps its lead on a moved time until the user sets it; one
    // the user set stays, and the form says when it is then already past.
    // Times in Shanghai; the form opens on 4 May 2026.
    void reminderFollowsTheTime_data() {
        QTest::addColumn<QDate>("movedTo");
        QTest::addColumn<QDateTime>("setReminder"); // invalid: left alone
        QTest::addColumn<QDateTime>("remindAt");
        QTest::addColumn<bool>("saysPast");
        // Lets the rows speak in Shanghai time. The result is turned into UTC, the form in which
        // the schedules of these tests are stored.
        const auto shanghai = [](QDate day, int hour, int minute) {
            return QDateTime(day, QTime(hour, minute), QTimeZone("Asia/Shanghai")).toUTC();
        };
        // The stored pair is 09:00 and 08:53, a lead of seven minutes. Moved to 6 January 2028,
        // the reminder lands on 08:53 of that day, which is ahead of now.
        QTest::newRow("moved two years on") << QDate(2028, 1, 6) << QDateTime()
                                            << shanghai(QDate(2028, 1, 6), 8, 53) << false;
        QTest::newRow("moved back, still past") << QDate(2026, 3, 1) << QDateTime()
                                                << shanghai(QDate(2026, 3, 1), 8, 53) << true;
        QTest::newRow("set by the user, stays") << QDate(2028, 1, 6) << shanghai(QDate(2026, 6, 1), 8, 0)
                                                << shanghai(QDate(2026, 6, 1), 8, 0) << false;
        // Of the two reminders the user sets, 1 June 2026 is after the form's now and 3 May is
        // before it, though both lie long before the new due date. The hint therefore depends on
        // now and not on the distance to the due time.
        QTest::newRow("set by the user, before now") << QDate(2028, 1, 6) << shanghai(QDate(2026, 5, 3), 8, 0)
                                                     << shanghai(QDate(2026, 5, 3), 8, 0) << true;
    }
    void reminderFollowsTheTime() {
        QFETCH(QDate, movedTo);
        QFETCH(QDateTime, setReminder);
        QFETCH(QDateTime, remindAt);
        QFETCH(bool, saysPast);
        const QTimeZone zone("Asia/Shanghai");
        // This local due hides the file's constant of the same name. Together with the reminder
        // below it gives the seven-minute lead, and both are already past on the day the form
        // opens.
        const QDateTime due(QDate(2026, 1, 6), QTime(9, 0), zone);
        const QDateTime reminder(QDate(2026, 1, 6), QTime(8, 53), zone);
        TaskEditSheet sheet(TaskEditDraft(taskWith(TaskSchedule(TimePrecision::exact, TimeRelation::at, due.toUTC(),
                                                                std::nullopt, std::nullopt, reminder.toUTC())),
                                          now),
                            {});
        // The reminder is set before the date moves. In the other order, the move would already be
        // over when the user's value arrived, and the check that it stays would prove nothing.
        if (setReminder.isValid()) {
            // The instant is turned into Shanghai wall clock and then labelled UTC, because that
            // is how the pickers hold their values. Passing the instant itself would be eight
            // hours off.
            const QDateTime wall = setReminder.toTimeZone(zone);
            sheet.reminderPicker()->setDateTime(QDateTime(wall.date(), wall.time(), Qt::UTC));
        }
        sheet.datePicker()->setDate(movedTo);
        const TaskSchedule saved = sheet.draft().patch().schedule;
        // The new date keeps 09:00 in Shanghai, so the time of day is held in that zone and not in
        // the machine's.
        QCOMPARE(saved.dueAt, QDateTime(movedTo, QTime(9, 0), zone).toUTC());
        QCOMPARE(saved.remindAt, remindAt);
        QCOMPARE(sheet.isRowShown(sheet.reminderPastHint()), saysPast);
        // The warning is also the picker's accessible description, so a screen reader gives it
        // with the field. It must be empty again when the reminder is not past, or an outdated
        // warning would be read out.
        QCOMPARE(QAccessible::queryAccessibleInterface(sheet.reminderPicker())->text(QAccessible::Description),
                 saysPast ? sheet.reminderPastHint()->text() : QString());
    }

    // Counter and Save follow different rules, and the three fields are taken in turn to show
    // where they part.
    void countersAndSave() {
        TaskEditSheet sheet(TaskEditDraft(taskWith(TaskSchedule()), now), {});
        // The field has to accept the 121st character instead of cutting the text. The counter
        // counts what is typed and goes over its limit, but the title is trimmed to 120 on saving,
        // so Save stays enabled.
        typeInto(sheet.titleField(), QString(120, QLatin1Char('t')) + QStringLiteral(" "));
        QCOMPARE(sheet.titleCounter()->text(), QStringLiteral("121 / 120"));
        QVERIFY(sheet.titleCounter()->isOverLimit());
        QVERIFY(sheet.saveButton()->isEnabled());

        // The note is measured as typed, so one character too many blocks Save, in contrast to the
        // padded title.
        sheet.noteField()->setPlainText(QString(4001, QLatin1Char('n')));
        QCOMPARE(sheet.noteCounter()->text(), QStringLiteral("4001 / 4000"));
        QVERIFY(!sheet.saveButton()->isEnabled());
        // Puts the note back within its limit, so that the last check on Save can fail for the
        // label alone.
        sheet.noteField()->setPlainText(QStringLiteral("fine"));

        sheet.scheduleButton(ScheduleChoice::period)->click();
        typeInto(sheet.timeLabelField(), QString());
        QCOMPARE(sheet.timeLabelCounter()->text(), QStringLiteral("0 / 40"));
        // An empty label is not too long, so the counter stays calm. Save is off because period
        // needs a label that is not blank.
        QVERIFY(!sheet.timeLabelCounter()->isOverLimit());
        QVERIFY(!sheet.saveButton()->isEnabled());
    }

    // Return in the title field asks for a save and Escape asks for a cancel. The sheet itself
    // just emits the signals.
    void keyboard() {
        TaskEditSheet sheet(TaskEditDraft(taskWith(TaskSchedule()), now), {});
        QSignalSpy saved(&sheet, &TaskEditSheet::saveRequested);
        QSignalSpy cancelled(&sheet, &AmbrelSheet::cancelRequested);
        sheet.show();
        // The window must be up before keys are sent, so that they reach a live form as they would
        // for a user.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        typeInto(sheet.titleField(), QStringLiteral("  "));
        QTest::keyClick(sheet.titleField(), Qt::Key_Return);
        // Return goes through the same validity rule as the Save button: with a title of two
        // spaces no signal may leave the sheet.
        QCOMPARE(saved.count(), 0);
        typeInto(sheet.titleField(), QStringLiteral("Water"));
        QTest::keyClick(sheet.titleField(), Qt::Key_Return);
        QCOMPARE(saved.count(), 1);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 1);
        // Escape does not close the sheet on its own. Whoever opened it decides, as TaskEditButton
        // does when it receives cancelRequested.
        QVERIFY(sheet.isVisible());
    }

    void projectPickerShowsNoChoiceForAnUnofferedProject() {
        AmbrelProject live;
        live.title = QStringLiteral("Garden");
        AmbrelProject archived;
        archived.title = QStringLiteral("Old");
        archived.status = ProjectStatus::archived;
        AmbrelProject deleted;
        deleted.title = QStringLiteral("Gone");
        deleted.deletedAt = now;
        // Archived and deleted projects are filtered out before the sheet sees the list, which
        // leaves Garden alone.
        const QList<AmbrelProject> offered = TaskEditButton::offeredProjects({archived, live, deleted});
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.first().id, live.id);

        AmbrelTask task = taskWith(TaskSchedule());
        task.projectID = archived.id;
        TaskEditSheet sheet(TaskEditDraft(task, now), offered);
        QComboBox* picker = sheet.projectPicker();
        // One offered project plus the entry for no project, which sits at index 0.
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->itemText(0), QStringLiteral("暂不归属"));
        // Index 0 would tell the user that the task has no project, which is untrue. An empty
        // selection shows that its project is not among those offered, and the draft goes on
        // holding the archived id until another entry is picked.
        QCOMPARE(picker->currentIndex(), -1);
        QCOMPARE(sheet.draft().patch().projectID, archived.id);

        // With nothing offered, the entry for no project remains, and it must still not be
        // selected for a task that has one.
        TaskEditSheet none(TaskEditDraft(task, now), {});
        QCOMPARE(none.projectPicker()->count(), 1);
        QCOMPARE(none.projectPicker()->currentIndex(), -1);
    }

    // Changed under the open form, by the agent's report or another
    // program's file: the form says so in a line of its own, and to a screen
    // reader, before the user saves; the save keeps the user's fields and
    // the completion. The form's own save is no such change.
    void changeMadeUnderTheFormIsSaid_data() {
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("line");
        QTest::newRow("the agent completes it")
            << u"agent"_qs
            << L(QStringLiteral("这条待办刚在别处被更改：%@。保存会保留这一更改和你的修改。"), {L(QStringLiteral("已完成"))});
        QTest::newRow("another program completes and retitles it")
            << u"program"_qs
            << L(QStringLiteral("这条待办刚在别处被更改：%@。保存时，表单中的各项以你看到的为准，其余更改会保留。"),
                 {L(QStringLiteral("%@、%@"), {L(QStringLiteral("已完成")), L(QStringLiteral("标题"))})});
    }
    void changeMadeUnderTheFormIsSaid() {
        QFETCH(QString, by);
        QFETCH(QString, line);
        StoreFixture fixture(now);
        AmbrelStore& store = *fixture.store;
        const AmbrelTask task = fixture.task(QStringLiteral("Prune roses"));
        fixture.put(task);
        TaskEditButton button(store, task.id);
        button.click();
        // The button disposes of the sheet when a save or cancel ends it. QPointer turns null once
        // the sheet is deleted, where a plain pointer would dangle.
        QPointer<TaskEditSheet> sheet = button.sheet();
        sheet->show();
        QLabel* changed = sheet->changedElsewhereLine();
        QVERIFY(!changed->isVisibleTo(sheet));
        // Typed before the outside change arrives, so a form that reloaded its fields on that
        // change would lose this text and fail below.
        typeInto(sheet->titleField(), QStringLiteral("Prune roses in March"));

        if (by == u"agent") {
            // The report finds its task by the id, written without braces. Its status "done" is
            // what must show up as completed in the store.
            const QByteArray report = QStringLiteral(R"({"reportVersion": 1, "agent": "codex", "status": "done",
                "reportID": "r1", "taskID": "%1"})").arg(task.id.toString(QUuid::WithoutBraces)).toUtf8();
            store.ingestAgentProgressReports({AgentProgressReportParser::parse(report, u"r1.json"_qs, now).value()});
        } else {
            // Writes through a repository of its own, so the store learns of the change from the
            // file and not from a call. The version goes up by one, the same step a save through
            // the form makes.
            fixture.writeAsAnotherProgram([&](FileAmbrelRepository& repository) {
                AmbrelTask theirs = *recordWithID(repository.fetchTasks(), task.id);
                theirs.title = QStringLiteral("Prune the roses");
                theirs.status = TaskStatus::completed;
                theirs.completedAt = now;
                theirs.version += 1;
                repository.upsert(theirs);
            });
        }
        // The store takes up a changed file some time later, so the check keeps the event loop
        // running and tries again for up to ten seconds. The line is read only after that, since
        // before it there is nothing to announce.
        QTRY_COMPARE_WITH_TIMEOUT(recordWithID(store.tasks(), task.id)->status, TaskStatus::completed, 10000);
        QCOMPARE(changed->text(), line);
        QVERIFY(changed->isVisibleTo(sheet));
        QList<QString> spoken;
        // Widgets named spokenNotice carry the text meant for a screen reader in their accessible
        // name. There may be several, so it is enough that one of them holds the line.
        for (const QWidget* notice : sheet->findChildren<QWidget*>(QStringLiteral("spokenNotice")))
            spoken.append(notice->accessibleName());
        QVERIFY(spoken.contains(line));
        // The user's typing is where it was.
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("Prune roses in March"));

        sheet->saveButton()->click();
        QVERIFY(!button.sheet());
        const AmbrelTask saved = *recordWithID(store.tasks(), task.id);
        // The outside title, where there was one, gives way to the one typed in the form, while
        // the completion, which the form does not edit, stays.
        QCOMPARE(saved.title, QStringLiteral("Prune roses in March"));
        QCOMPARE(saved.status, TaskStatus::completed);

        button.click();
        sheet = button.sheet();
        // Collects over the whole save. recordsChanged may come more than once, and looking only
        // at the end would miss a line that appeared and was cleared again.
        bool saidDuringSave = false;
        // The sheet is the context object, so the connection ends with it and the lambda does not
        // run for a form that is gone. The captured locals outlive the click below.
        connect(&store, &AmbrelStore::recordsChanged, sheet, [&] {
            saidDuringSave = saidDuringSave || !sheet->changedElsewhereLine()->text().isEmpty();
        });
        typeInto(sheet->titleField(), QStringLiteral("Prune roses in April"));
        sheet->saveButton()->click();
        QVERIFY(!button.sheet());
        QVERIFY(!saidDuringSave);
    }

    // Deleted elsewhere under the open form while a sync tool's copy of the
    // data file is named by the data folder's notice (one that does not
    // read, which stays): the editor's own line says what happened, and the
    // copy's notice is not shown as the save's problem.
    void deletedElsewhereShowsNoCopyNoticeAsTheSavesProblem() {
        StoreFixture fixture(now);
        AmbrelStore& store = *fixture.store;
        const AmbrelTask task = fixture.task(QStringLiteral("Prune roses"));
        fixture.put(task);
        // The store must be finished with its own writes first, so that the file laid beside the
        // data is the next thing it has to notice.
        QVERIFY(writesEnded(store));
        QFile copy(QFileInfo(fixture.dataFile()).absolutePath() + u"/ambrel-v1.sync-conflict-20260101-000000-AAAAAAA.json"_qs);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        // The JSON breaks off inside the array, so the copy cannot be parsed at all and its notice
        // stays for the rest of the test.
        copy.write("{\"tasks\": [");
        copy.close();
        // The notice has to be present before the form opens. Otherwise the save could pass simply
        // because there was no notice yet to mix up with its own problem.
        QTRY_VERIFY_WITH_TIMEOUT(store.dataFolderNotice(), 10000);
        TaskEditButton button(store, task.id);
        button.click();
        QPointer<TaskEditSheet> sheet = button.sheet();
        sheet->show();
        typeInto(sheet->titleField(), QStringLiteral("Prune roses in March"));
        fixture.writeAsAnotherProgram([&](FileAmbrelRepository& repository) {
            // Deleting here means setting deletedAt on a record that stays in the file. The store
            // then stops listing it in tasks(), which is what the wait below looks for.
            AmbrelTask theirs = *recordWithID(repository.fetchTasks(true), task.id);
            theirs.deletedAt = now;
            theirs.updatedAt = now;
            theirs.version += 1;
            repository.upsert(theirs);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!recordWithID(store.tasks(), task.id), 10000);
        QVERIFY(!sheet->changedElsewhereLine()->text().isEmpty());
        sheet->saveButton()->click();
        // The save may or may not close the form. If it is gone there is no problem line to check;
        // if it is still open, that line must be empty or hidden.
        if (sheet)
            QVERIFY2(sheet->saveProblem()->text().isEmpty() || sheet->saveProblem()->isHidden(),
                     qPrintable(sheet->saveProblem()->text()));
    }

    // Takes one button through its life: a change made before opening, a cancelled edit, a second
    // opening and a save.
    void buttonOpensFreshAndSavesThroughTheStore() {
        StoreFixture fixture(now);
        AmbrelStore& store = *fixture.store;
        AmbrelProject garden = fixture.project(QStringLiteral("Garden"));
        AmbrelProject old = fixture.project(QStringLiteral("Old"), ProjectStatus::archived);
        AmbrelTask task = fixture.task(QStringLiteral("Prune roses"));
        // The task belongs to an archived project, one the picker will not offer, so the save at
        // the end can show that the project is not lost.
        task.projectID = old.id;
        fixture.put(garden, old, task);

        TaskEditButton button(store, task.id);
        QCOMPARE(button.toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(button.accessibleName(), QStringLiteral("编辑“Prune roses”"));
        QCOMPARE(button.toolTip(), QStringLiteral("编辑待办"));
        // Changed after the button was built: the form opens on the stored values.
        task.title = QStringLiteral("Prune the roses");
        task.version += 1;
        fixture.put(task);

        button.click();
        TaskEditSheet* sheet = button.sheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("Prune the roses"));
        typeInto(sheet->titleField(), QStringLiteral("Cancelled edit"));
        // Emitting the signal directly does what Escape leads to. The button has to drop the sheet
        // and leave the stored title alone.
        emit sheet->cancelRequested();
        QVERIFY(!button.sheet());
        QCOMPARE(recordWithID(store.tasks(), task.id)->title, QStringLiteral("Prune the roses"));

        button.click();
        sheet = button.sheet();
        // A second click builds a new form from the store, so nothing of the cancelled text may
        // reappear.
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("Prune the roses"));
        QCOMPARE(sheet->projectPicker()->count(), 2);
        typeInto(sheet->titleField(), QStringLiteral(" Prune roses in March "));
        // Switching the repeat on also moves the choice to exact, which is why the saved precision
        // is checked below along with the rule.
        sheet->repeatSwitch()->click();
        sheet->saveButton()->click();
        QVERIFY(!button.sheet());
        QCOMPARE(store.errorMessage(), std::nullopt);
        const std::optional<AmbrelTask> saved = recordWithID(store.tasks(), task.id);
        QCOMPARE(saved->title, QStringLiteral("Prune roses in March"));
        // The archived project was never picked, so the task keeps it.
        QCOMPARE(saved->projectID, old.id);
        QCOMPARE(saved->recurrenceRule, QStringLiteral("daily"));
        QCOMPARE(saved->schedule.precision, TimePrecision::exact);
        // The whole form goes into the store as a single change: one save raises the version by
        // one, counted from the raised version put above.
        QCOMPARE(saved->version, task.version + 1);

        // The second style shows its text beside the icon but keeps the same tooltip.
        TaskEditButton text(store, task.id, TaskEditButton::LabelStyle::text);
        QCOMPARE(text.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(text.text(), QStringLiteral("编辑…"));
        QCOMPARE(text.toolTip(), QStringLiteral("编辑待办"));
    }
};

// Widgets need an application with a GUI, so this main is used in place of the guiless one.
QTEST_MAIN(TaskEditorsTest)
#include "tst_TaskEditors.moc"
