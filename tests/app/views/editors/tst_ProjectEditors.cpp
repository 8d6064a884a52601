// The project form, the new-project button and a project's management
// controls, against a real store on a temporary data file.
#include "app/stores/StoreFixture.h"
#include "views/editors/GrowingTextEdit.h"
#include "views/editors/LengthCounter.h"
#include "views/editors/ProjectCreateButton.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/editors/ProjectManagementControls.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// A fixed moment handed to each StoreFixture, so the tests do not pass in the time of the run.
const QDateTime now(QDate(2026, 4, 1), QTime(8, 0), Qt::UTC);

QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Types as the user does: the field reports an edit.
void typeInto(QLineEdit* field, const QString& text) {
    // The selection makes insert() replace the old text instead of adding to it. setText() would
    // not do here, since it does not emit textEdited.
    field->selectAll();
    field->insert(text);
}

// A choice the user makes in a pop-up.
void choose(QComboBox* picker, int index) {
    // setCurrentIndex() does not emit activated, which Qt keeps for choices by the user, so the
    // signal is emitted by hand after the index is in place.
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

// Finds the button by its object name, not by its label, which changes with the action and the
// project title. The result is null if the box has no such button.
QPushButton* dialogButton(QMessageBox* box, const char* name) {
    return box->findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

// Each test builds its own sheet or its own StoreFixture, so no test depends on what another one
// left behind. The sheet is first tested alone, then through the button and the controls that open
// it and save to the store.
class ProjectEditorsTest : public QObject {
    Q_OBJECT

private slots:
    // The counter and the Save button judge the same text differently: the counter takes it as
    // typed, Save takes it trimmed. So 118 letters and three spaces show a red "121 / 120" while
    // Save stays enabled.
    void counterAndSave_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("saveEnabled");
        QTest::newRow("121") << repeated(QStringLiteral("a"), 121) << "121 / 120" << true << false;
        QTest::newRow("120") << repeated(QStringLiteral("a"), 120) << "120 / 120" << false << true;
        QTest::newRow("118 and three spaces") << repeated(QStringLiteral("a"), 118) + QStringLiteral("   ")
                                              << "121 / 120" << true << true;
        // The reverse case: three spaces are far below the limit, so nothing is red, but trimmed
        // they are empty and Save stays off.
        QTest::newRow("three spaces") << QStringLiteral("   ") << "3 / 120" << false << false;
        // Five emoji are 20 code units but count as 5, so the counter goes by visible characters,
        // as the validity check does.
        QTest::newRow("five emoji") << repeated(QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 5) << "5 / 120"
                                    << false << true;
    }
    void counterAndSave() {
        QFETCH(QString, name);
        QFETCH(QString, counter);
        QFETCH(bool, red);
        QFETCH(bool, saveEnabled);
        ProjectEditSheet sheet(QStringLiteral("编辑项目"), ProjectEditDraft::newProject(), {}, std::nullopt, false);
        // With a valid outcome in place, the name alone decides whether Save is enabled. "Done"
        // also gives the "4 / 1000" checked at the end.
        sheet.outcomeField()->setPlainText(QStringLiteral("Done"));
        typeInto(sheet.titleField(), name);
        // The edit reaches the draft at once and untrimmed, spaces included.
        QCOMPARE(sheet.draft().title, name);
        QCOMPARE(sheet.titleCounter()->text(), counter);
        QCOMPARE(sheet.titleCounter()->isOverLimit(), red);
        QCOMPARE(sheet.saveButton()->isEnabled(), saveEnabled);
        QCOMPARE(sheet.outcomeCounter()->text(), QStringLiteral("4 / 1000"));
    }

    void keyboardSaveOnlyWhenValidCancelAlways() {
        ProjectEditSheet sheet(QStringLiteral("新建项目"), ProjectEditDraft::newProject(), {}, std::nullopt, false);
        QSignalSpy saved(&sheet, &ProjectEditSheet::saveRequested);
        QSignalSpy cancelled(&sheet, &AmbrelSheet::cancelRequested);
        sheet.show();
        // The key presses below need a window that is really on screen, hence the wait.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        // Both fields are still empty, so Return must not get past the disabled Save.
        QTest::keyClick(sheet.titleField(), Qt::Key_Return);
        QCOMPARE(saved.count(), 0);
        // Save that is off carries the field it waits for, which Return speaks.
        QCOMPARE(sheet.saveButton()->accessibleDescription(), QStringLiteral("还不能保存：请填写“项目名称”。"));
        QTest::keyClicks(sheet.titleField(), QStringLiteral("Garden"));
        // With the title filled in, the hint moves on to the outcome; it names one missing field
        // at a time, the title first.
        QCOMPARE(sheet.saveButton()->accessibleDescription(), QStringLiteral("还不能保存：请填写“项目目标”。"));
        sheet.outcomeField()->setPlainText(QStringLiteral("Beds planted"));
        QVERIFY(sheet.saveButton()->isEnabled());
        QCOMPARE(sheet.saveButton()->accessibleDescription(), QString());
        // The same key in the same field that did nothing above now requests exactly one save.
        QTest::keyClick(sheet.titleField(), Qt::Key_Return);
        QCOMPARE(saved.count(), 1);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 1);
        // The sheet leaves closing to its owner.
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.draft().title, QStringLiteral("Garden"));
    }

    void pickersWriteOnlyUserChoices() {
        AmbrelTask first;
        first.title = QStringLiteral("Draft outline");
        AmbrelTask second;
        second.title = QStringLiteral("Book venue");
        ProjectEditDraft draft = ProjectEditDraft::newProject();
        draft.status = ProjectStatus::waiting;
        draft.health = ProjectHealth::blocked;
        // A random id that belongs to neither task, so the picker has no entry for it.
        const QUuid elsewhere = QUuid::createUuid();
        draft.nextActionTaskID = elsewhere;

        // The second task is passed as the suggestion, so its title appears in the automatic
        // entry; the final true asks for the next-action row.
        ProjectEditSheet sheet(QStringLiteral("编辑项目"), draft, {first, second}, second, true);
        QCOMPARE(sheet.statusPicker()->count(), 6);
        QCOMPARE(sheet.statusPicker()->currentText(), QStringLiteral("等待回复"));
        QCOMPARE(sheet.healthPicker()->count(), 4);
        QCOMPARE(sheet.healthPicker()->currentText(), QStringLiteral("已卡住"));
        QComboBox* next = sheet.nextActionPicker();
        QVERIFY(next);
        // One automatic entry and one for each of the two tasks. But the count is 3 with "Book
        // venue" named in the first entry, so being the suggestion does not take a task out of the
        // list.
        QCOMPARE(next->count(), 3);
        QCOMPARE(next->itemText(0), QStringLiteral("自动选择：Book venue"));
        QCOMPARE(next->itemText(1), QStringLiteral("Draft outline"));
        // A next action that is no option shows no choice and stays as it is.
        QCOMPARE(next->currentIndex(), -1);
        QCOMPARE(sheet.draft().nextActionTaskID, elsewhere);

        // Entry 1 is the first task because entry 0 is the automatic choice. Going back to entry 0
        // clears the id: "automatic" is stored as no task, not as the id of the suggested one.
        choose(next, 1);
        QCOMPARE(sheet.draft().nextActionTaskID, first.id);
        choose(next, 0);
        QCOMPARE(sheet.draft().nextActionTaskID, std::nullopt);
        // Status and health have no automatic entry, so index 0 is already a real value.
        choose(sheet.statusPicker(), 0);
        QCOMPARE(sheet.draft().status, ProjectStatus::planned);
        choose(sheet.healthPicker(), 0);
        QCOMPARE(sheet.draft().health, ProjectHealth::onTrack);
    }

    void nextActionRowOnlyWhenAsked() {
        AmbrelTask open;
        open.title = QStringLiteral("Open");
        ProjectEditSheet without(QStringLiteral("新建项目"), ProjectEditDraft::newProject(), {open}, open, false);
        // The flag decides, not the tasks: an open task and a suggestion are passed, and there is
        // still no picker. Callers have to expect null here.
        QVERIFY(!without.nextActionPicker());

        ProjectEditSheet empty(QStringLiteral("编辑项目"), ProjectEditDraft::newProject(), {}, std::nullopt, true);
        // Without tasks the row stays, with a single entry saying that no to-do is available. The
        // draft has no next action, which matches that entry, so index 0 is selected and not -1.
        QCOMPARE(empty.nextActionPicker()->count(), 1);
        QCOMPARE(empty.nextActionPicker()->itemText(0), QStringLiteral("尚无可用待办"));
        QCOMPARE(empty.nextActionPicker()->currentIndex(), 0);
    }

    void createButtonStartsBlankAndCreatesOnce() {
        StoreFixture fixture(now);
        AmbrelStore& store = *fixture.store;
        ProjectCreateButton button(store);
        QCOMPARE(button.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(button.text(), QStringLiteral("新建项目"));

        button.click();
        // QPointer turns null when the sheet is destroyed, which lets the test tell a sheet the
        // button has let go from one that is really deleted.
        QPointer<ProjectEditSheet> sheet = button.sheet();
        QVERIFY(sheet);
        QVERIFY(!sheet->nextActionPicker());
        typeInto(sheet->titleField(), QStringLiteral("Abandoned"));
        emit sheet->cancelRequested();
        // The button lets go of the sheet at once, but the object lives on until its deferred
        // deletion. No event loop runs at this point, so that event is delivered by hand before
        // the pointer is checked.
        QVERIFY(!button.sheet());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!sheet);
        QVERIFY(store.projects().isEmpty());

        button.click();
        sheet = button.sheet();
        // The second sheet starts from a new draft; the abandoned title must not come back.
        QCOMPARE(sheet->draft(), ProjectEditDraft::newProject());
        QVERIFY(sheet->titleField()->text().isEmpty());
        QCOMPARE(sheet->statusPicker()->currentText(), QStringLiteral("进行中"));
        QCOMPARE(sheet->healthPicker()->currentText(), QStringLiteral("待判断"));
        // The spaces here and the newline in the outcome are typed on purpose: the store must
        // receive both texts trimmed.
        typeInto(sheet->titleField(), QStringLiteral("  Kitchen  "));
        sheet->outcomeField()->setPlainText(QStringLiteral("New cabinets\n"));
        sheet->saveButton()->click();
        QVERIFY(!button.sheet());
        // Exactly one project exists: the cancelled sheet added none and one click on Save added
        // one.
        QCOMPARE(store.projects().size(), 1);
        QCOMPARE(store.projects().first().title, QStringLiteral("Kitchen"));
        QCOMPARE(store.projects().first().outcome, QStringLiteral("New cabinets"));
        QCOMPARE(store.projects().first().status, ProjectStatus::active);
    }

    void editReadsTheStoreAndSaves() {
        StoreFixture fixture(now);
        AmbrelStore& store = *fixture.store;
        AmbrelProject project = fixture.project(QStringLiteral("Move"));
        AmbrelProject other = fixture.project(QStringLiteral("Other"));
        AmbrelTask pack = fixture.task(QStringLiteral("Pack"));
        pack.projectID = project.id;
        // A completed task of this project and an open task of another one: neither may be offered
        // as the next action.
        AmbrelTask done = fixture.task(QStringLiteral("Done already"), TaskStatus::completed);
        done.projectID = project.id;
        AmbrelTask foreign = fixture.task(QStringLiteral("Foreign"));
        foreign.projectID = other.id;
        fixture.put(project, other, pack, done, foreign);

        ProjectManagementControls controls(store, project.id);
        // Changed after the controls were built: the form opens on the stored values.
        project.title = QStringLiteral("Move house");
        // The second put stores the same project again with a higher version. The local copy keeps
        // that number, and the check of the saved version below counts from it.
        project.version += 1;
        fixture.put(project);

        controls.editButton()->click();
        ProjectEditSheet* sheet = controls.editSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("Move house"));
        QComboBox* next = sheet->nextActionPicker();
        // The automatic entry and "Pack" are all that is left once the completed and the foreign
        // task are excluded.
        QCOMPARE(next->count(), 2);
        QCOMPARE(next->itemText(0), QStringLiteral("自动选择：Pack"));
        QCOMPARE(next->itemText(1), QStringLiteral("Pack"));

        typeInto(sheet->titleField(), QStringLiteral("Move flat"));
        choose(next, 1);
        // Return is sent to the sheet itself this time, not to the title field, and it saves as
        // well.
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(!controls.editSheet());
        const std::optional<AmbrelProject> saved = recordWithID(store.projects(), project.id);
        QCOMPARE(saved->title, QStringLiteral("Move flat"));
        QCOMPARE(saved->nextActionTaskID, pack.id);
        // Title and next action were both changed, yet the save is a single version step.
        QCOMPARE(saved->version, project.version + 1);
        QCOMPARE(store.errorMessage(), std::nullopt);
    }

    // Another program's version changes the project under the open form:
    // the form says so before the user saves, and its own save does not.
    void changeMadeUnderTheFormIsSaid() {
        StoreFixture fixture(now);
        AmbrelStore& store = *fixture.store;
        const AmbrelProject project = fixture.project(QStringLiteral("Move"));
        fixture.put(project);
        ProjectManagementControls controls(store, project.id);
        controls.editButton()->click();
        ProjectEditSheet* sheet = controls.editSheet();
        QLabel* changed = sheet->changedElsewhereLine();
        QVERIFY(changed->text().isEmpty());
        bool saidDuringSave = false;
        // The save closes the form, so the line cannot be read afterwards and is watched while the
        // store reports its changes. The sheet is the context object: the connection ends with it,
        // and the captured label is not read after it is gone.
        connect(&store, &AmbrelStore::recordsChanged, sheet, [&] {
            // Once true it stays true, so a warning that appears only for a moment during the save
            // is still caught.
            saidDuringSave = saidDuringSave || !changed->text().isEmpty();
        });
        typeInto(sheet->titleField(), QStringLiteral("Move flat"));
        sheet->saveButton()->click();
        QVERIFY(!controls.editSheet());
        QVERIFY(!saidDuringSave);

        controls.editButton()->click();
        sheet = controls.editSheet();
        fixture.writeAsAnotherProgram([&](FileAmbrelRepository& repository) {
            AmbrelProject theirs = *recordWithID(repository.fetchProjects(), project.id);
            theirs.outcome = QStringLiteral("Keys handed over");
            // The foreign write raises the version too, as a normal edit does.
            theirs.version += 1;
            repository.upsert(theirs);
        });
        // The store learns of the foreign write in its own time, so the line is polled for up to
        // ten seconds. The form stays open meanwhile, which keeps the sheet pointer valid.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->changedElsewhereLine()->text(),
                                  QStringLiteral("这个项目刚在别处被更改。保存时，表单中的各项以你看到的为准。"), 10000);
    }

    void staleNextActionOpensAsAutomatic() {
        StoreFixture fixture(now);
        AmbrelStore& store = *fixture.store;
        AmbrelProject project = fixture.project(QStringLiteral("Taxes"));
        AmbrelTask finished = fixture.task(QStringLiteral("Collect receipts"), TaskStatus::completed);
        finished.projectID = project.id;
        AmbrelTask open = fixture.task(QStringLiteral("File return"));
        open.projectID = project.id;
        fixture.put(project, finished, open);
        // A second put makes the completed task the project's next action, the stale state this
        // test starts from.
        project.nextActionTaskID = finished.id;
        project.version += 1;
        fixture.put(project);

        ProjectManagementControls controls(store, project.id);
        controls.editButton()->click();
        ProjectEditSheet* sheet = controls.editSheet();
        // A sheet built directly keeps an id it has no entry for, as pickersWriteOnlyUserChoices
        // shows. Opened through the controls, the form starts with no id instead, so the picker
        // stands on the automatic entry.
        QCOMPARE(sheet->draft().nextActionTaskID, std::nullopt);
        QCOMPARE(sheet->nextActionPicker()->currentIndex(), 0);
        QCOMPARE(sheet->nextActionPicker()->itemText(0), QStringLiteral("自动选择：File return"));

        // Without the reseeding the store would refuse this and the typed title would be lost.
        typeInto(sheet->titleField(), QStringLiteral("Taxes 2026"));
        sheet->saveButton()->click();
        QCOMPARE(store.errorMessage(), std::nullopt);
        const std::optional<AmbrelProject> saved = recordWithID(store.projects(), project.id);
        QCOMPARE(saved->title, QStringLiteral("Taxes 2026"));
        // The save also clears the stale id in the stored project, since the draft no longer
        // carries it.
        QCOMPARE(saved->nextActionTaskID, std::nullopt);
    }

    // Both actions are paired with each of the three ways to leave the dialog. Cancel and Escape
    // are expected to have the same result: nothing changes.
    void confirmations_data() {
        QTest::addColumn<ProjectDestructiveAction>("action");
        QTest::addColumn<QString>("how");
        QTest::newRow("archive confirmed") << ProjectDestructiveAction::archive << "confirm";
        QTest::newRow("archive cancelled") << ProjectDestructiveAction::archive << "cancel";
        QTest::newRow("archive dismissed") << ProjectDestructiveAction::archive << "escape";
        QTest::newRow("delete confirmed") << ProjectDestructiveAction::remove << "confirm";
        QTest::newRow("delete cancelled") << ProjectDestructiveAction::remove << "cancel";
        QTest::newRow("delete dismissed") << ProjectDestructiveAction::remove << "escape";
    }
    void confirmations() {
        QFETCH(ProjectDestructiveAction, action);
        QFETCH(QString, how);
        StoreFixture fixture(now);
        AmbrelStore& store = *fixture.store;
        const AmbrelProject project = fixture.project(QStringLiteral("R&D"));
        fixture.put(project);
        // The bytes are read only after the fixture's own writes are done. A write still under way
        // would change the file later and make the comparison for the cancelled cases fail.
        QVERIFY(writesEnded(store));
        const QByteArray before = fileBytes(fixture.dataFile());

        ProjectManagementControls controls(store, project.id);
        const bool archiving = action == ProjectDestructiveAction::archive;
        (archiving ? controls.archiveAction() : controls.deleteAction())->trigger();
        // Triggering the menu action changes nothing in the store yet; it only records what is
        // pending and opens the question.
        QCOMPARE(controls.pendingAction(), action);
        QMessageBox* box = controls.confirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), archiving ? QStringLiteral("归档这个项目？") : QStringLiteral("删除这个项目？"));
        QPushButton* confirm = dialogButton(box, "confirmButton");
        // The project title is data: its "&" must not turn into a shortcut.
        QCOMPARE(confirm->text(), archiving ? QStringLiteral("归档“R&&D”") : QStringLiteral("删除“R&&D”"));
        // The Escape case sends a key press, so the box has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(box));

        if (how == QStringLiteral("confirm"))
            confirm->click();
        else if (how == QStringLiteral("cancel"))
            dialogButton(box, "cancelButton")->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
        // However the dialog ends, both the pending action and the box must be gone, or the next
        // trigger would meet leftovers.
        QCOMPARE(controls.pendingAction(), std::nullopt);
        QVERIFY(!controls.confirmation());

        if (how != QStringLiteral("confirm")) {
            // Not even a rewrite with other bytes is accepted: file and record must equal what
            // they were before. The return keeps these rows out of the checks for a confirmed
            // action.
            QCOMPARE(fileBytes(fixture.dataFile()), before);
            QCOMPARE(recordWithID(store.projects(), project.id), project);
            return;
        }
        QCOMPARE(store.errorMessage(), std::nullopt);
        if (archiving) {
            const std::optional<AmbrelProject> archived = recordWithID(store.projects(), project.id);
            QCOMPARE(archived->status, ProjectStatus::archived);
            // One command: one version step.
            QCOMPARE(archived->version, project.version + 1);
            // An archived project cannot be archived again, so that action disappears, while
            // deleting stays on offer.
            QVERIFY(!controls.archiveAction()->isVisible());
            QVERIFY(controls.deleteAction()->isVisible());
        } else {
            // The deleted project is gone from the store's list, but the file still holds a
            // "deletedAt" mark. The wait in between is needed because the list can change before
            // the file is written.
            QCOMPARE(recordWithID(store.projects(), project.id), std::nullopt);
            QVERIFY(writesEnded(store));
            QVERIFY(fileBytes(fixture.dataFile()).contains("deletedAt"));
        }
    }

    void labelStyles() {
        StoreFixture fixture(now);
        const AmbrelProject project = fixture.project(QStringLiteral("Plan"));
        fixture.put(project);
        // No label style is passed, so these checks also fix the default: icons only, with the
        // names left to accessibleName() and the tooltip.
        ProjectManagementControls icons(*fixture.store, project.id);
        QCOMPARE(icons.editButton()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // Named with the project: several projects show these at once.
        QCOMPARE(icons.editButton()->accessibleName(), QStringLiteral("编辑“Plan”"));
        QCOMPARE(icons.editButton()->toolTip(), QStringLiteral("编辑项目"));
        QCOMPARE(icons.moreButton()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(icons.moreButton()->accessibleName(), QStringLiteral("“Plan”的更多项目操作"));
        // The same project with the text style: the words appear on the buttons themselves.
        ProjectManagementControls text(*fixture.store, project.id, ProjectManagementControls::LabelStyle::text);
        QCOMPARE(text.editButton()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(text.editButton()->text(), QStringLiteral("编辑…"));
        QCOMPARE(text.moreButton()->text(), QStringLiteral("更多操作"));
    }
};

// Creates a QApplication, which the widgets in these tests cannot do without.
QTEST_MAIN(ProjectEditorsTest)
#include "tst_ProjectEditors.moc"
