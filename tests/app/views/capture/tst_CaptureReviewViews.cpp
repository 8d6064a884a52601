/*
 * Drives the capture review inbox through real Qt widgets and checks both what the user reads and
 * what the store holds afterwards. The tests work at three levels: a row, label or sheet built
 * directly, a list that follows the store as captures are put into it, and the whole main window.
 * A row keeps candidate edits in a working copy that reaches the store on confirm, and several
 * tests pin down when that copy survives and when it is dropped. Views can be replaced when the
 * store changes, so tests look rows up anew and wait on the event loop where work finishes later.
 */
#include "app/stores/CaptureFixture.h"
#include "app/stores/HeldWrites.h"
#include "app/stores/StoreFixture.h"
#include "app/views/capture/CaptureViewFixture.h"
#include "app/AmbrelMainWindow.h"
#include "support/AccessibleRole.h"
#include "support/EmptyStateView.h"
#include "support/KeyedRowList.h"
#include "views/AmbrelRootView.h"
#include "views/capture/CaptureCandidateEditorSheet.h"

#include <QJsonDocument>
#include <QJsonObject>
#include "views/capture/CaptureClarificationSheet.h"
#include "views/capture/CaptureReviewList.h"
#include "views/capture/CaptureReviewPresenter.h"
#include "views/capture/CaptureReviewRow.h"
#include "views/capture/CaptureReviewStateCache.h"
#include "views/composer/CaptureComposerView.h"
#include "views/detail/CollectionDestination.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

using F = CaptureViewFixture;

// Holds three loose candidates of different types, none tied to a project, so a row built from it
// lists "one", "two", "three" in that order. Tests that need it in the store pass the result to
// f.put themselves.
AmbrelCapture threeCandidates(const F& f) {
    return f.capture(QStringLiteral("整理周末安排"), CaptureStatus::needsReview,
                     {F::candidate(CaptureCandidateType::note, QStringLiteral("one")),
                      F::candidate(CaptureCandidateType::task, QStringLiteral("two")),
                      F::candidate(CaptureCandidateType::idea, QStringLiteral("three"))});
}

// Reads the widget's own hidden flag, not isVisible, because a child of a sheet that was never
// shown is not visible even when nothing has hidden it. A hidden parent goes unnoticed, which is
// why the period and waiting checks pass the field's parent. Null counts as not shown.
bool shown(QWidget* widget) { return widget && !widget->isHidden(); }

// A button of the deletion dialog by the text the user reads on it.
QPushButton* dialogButton(QMessageBox* dialog, const QString& text) {
    // The search covers nested children and needs an exact match, so it depends on the language
    // set in init. The first match wins, and null comes back when no button carries the text.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// QtTest runs the private slots as tests, once per row where a slot of the same name ending in
// _data supplies a table. Fixtures are locals of each test, so no store, window or row carries
// over from one test to the next; the language preference is shared, and init resets it.
class CaptureReviewViewsTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and before each data row. The expected texts are
    // mostly Chinese literals, and editsSurviveWhatRebuildsTheInbox leaves the preference on
    // English, so tests running after it would compare against the wrong language without this
    // reset.
    void init() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    // The second column is a space-separated list of the names paired with buttons in the test
    // below. A name missing from the list means that button must not exist. No row lists
    // "restore", so a capture without edits is checked to have no restore button in all six
    // statuses.
    void buttonsOfEachStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("buttons");
        QTest::newRow("received") << int(CaptureStatus::received) << "delete";
        QTest::newRow("parsing") << int(CaptureStatus::parsing) << "delete";
        QTest::newRow("committed") << int(CaptureStatus::committed) << "delete";
        QTest::newRow("failed") << int(CaptureStatus::failed) << "retry delete";
        // This status offers no delete: the row can be answered or put off. Adding the button to
        // the view means changing this entry too, because a surplus button fails the test just as
        // a missing one does.
        QTest::newRow("needs clarification") << int(CaptureStatus::needsClarification) << "answer notNow";
        QTest::newRow("needs review") << int(CaptureStatus::needsReview) << "confirm notNow delete";
    }

    void buttonsOfEachStatus() {
        QFETCH(int, status);
        QFETCH(QString, buttons);
        F f;
        const AmbrelCapture capture = f.capture(QStringLiteral("x"), CaptureStatus(status));
        CaptureReviewRow row(*f.store, capture, CaptureReviewRowState::initial(capture));
        QStringList present;
        // Pairs each name with its accessor, which gives null when the row has no such button.
        // Comparing presence against the table works in both directions: for "failed" the expected
        // list is retry and delete, so those two must exist and the other four must be null.
        const QList<std::pair<const char*, QPushButton*>> all{
            {"answer", row.answerButton()}, {"retry", row.retryButton()}, {"confirm", row.confirmButton()},
            {"notNow", row.notNowButton()}, {"restore", row.restoreButton()}, {"delete", row.deleteButton()}};
        QStringList expected = buttons.split(' ');
        for (const auto& [name, button] : all)
            QCOMPARE(button != nullptr, expected.contains(QLatin1String(name)));
        QCOMPARE(row.statusLabel()->text(), CaptureReviewPresenter::statusLabel(CaptureStatus(status)));
    }

    // A capture the rules split because the model endpoint failed says so
    // in its row, beside the engine that split it.
    void rowSaysWhyTheRulesTookOver() {
        CaptureFixture live(false, true);
        // The failure is arranged before the submit, so the model is already failing when this
        // capture is split.
        live.modelFails(401);
        const QUuid id = live.submit(QStringLiteral("给客户发报价"));
        const AmbrelCapture parsed = live.capture(id);
        // A failing model does not make the capture fail: the local rules take over and it still
        // ends up waiting for review. The row below is built from this stored result, so the
        // reason has to travel with the capture or the store.
        QCOMPARE(parsed.status, CaptureStatus::needsReview);
        CaptureReviewRow row(*live.store, parsed, CaptureReviewRowState::initial(parsed));
        QCOMPARE(row.routingLabel()->text(),
                 QStringLiteral("规则整理 \u00B7 自定义 API：HTTP 401，已改用本机规则整理"));
        // Plain text keeps any markup characters in the shown reason from being rendered.
        QCOMPARE(row.routingLabel()->textFormat(), Qt::PlainText);
    }

    // The inbox row keeps its own reason while the capture waits for review:
    // it is there when the row is first built, another capture's success
    // leaves it alone, and the list built anew on coming back shows it again.
    void inboxRowKeepsItsOwnReason() {
        CaptureFixture live(false, true);
        // Held by pointer so that the test can later replace the list with a new one on the same
        // store.
        auto list = std::make_unique<CaptureReviewList>(*live.store);
        // Looks the id up by exact raw text, which works because the two captures in this test
        // have different texts. A null id comes back when nothing matches.
        const auto idOf = [&](const QString& text) {
            for (const AmbrelCapture& c : live.store->captures())
                if (c.rawText == text)
                    return c.id;
            return QUuid();
        };
        // Goes through the composer text and submitCapture, then waits for the split to end, so
        // the model's answer can be changed between two calls without affecting the earlier
        // capture. A failing QVERIFY in here leaves the lambda, not the test, though the failure
        // is still recorded.
        const auto submit = [&](const QString& text) {
            live.store->setComposerText(text);
            live.store->submitCapture();
            const QUuid id = idOf(text);
            QVERIFY(live.waitForParse(id));
        };
        const QString reason = QStringLiteral("规则整理 \u00B7 自定义 API：HTTP 401，已改用本机规则整理");
        live.modelFails(401);
        submit(QStringLiteral("给客户发报价"));
        const QUuid failed = idOf(QStringLiteral("给客户发报价"));
        QVERIFY(list->rowFor(failed));
        QCOMPARE(list->rowFor(failed)->routingLabel()->text(), reason);

        // From here on the model succeeds with a plan of one task. The first capture was already
        // split while it failed, so only the second is meant to profit from the change.
        live.modelAnswers(PlanFixtures::plan(
            {}, {PlanFixtures::task(QStringLiteral("t1"), QStringLiteral("发报价"), QStringLiteral("给客户发报价"))}));
        submit(QStringLiteral("明早再给客户发报价"));
        const QUuid answered = idOf(QStringLiteral("明早再给客户发报价"));
        // Proves that the model really split the second capture. Without it, the check that its
        // row lacks "HTTP 401" could pass for an unrelated reason.
        QCOMPARE(live.capture(answered).routerVersion, std::optional(QStringLiteral("mac-custom-api-1")));
        QVERIFY(!list->rowFor(answered)->routingLabel()->text().contains(QStringLiteral("HTTP 401")));
        // The first row must still show its own failure after a later success. A reason taken from
        // whatever the model did last would have disappeared here.
        QCOMPARE(list->rowFor(failed)->routingLabel()->text(), reason);

        // The new list receives nothing but the store, so the reason cannot come from the old
        // row's widgets. It is constructed before the assignment destroys the old one, so for a
        // moment both lists observe the same store.
        list = std::make_unique<CaptureReviewList>(*live.store);
        QCOMPARE(list->rowFor(failed)->routingLabel()->text(), reason);
    }

    // Pins the boundary at which a row offers its toggle: 120 characters get none and stay limited
    // to two lines, 121 characters get one. Clicking it lifts the limit, records the expansion in
    // the row's state and selects the capture in the store.
    void expandToggleShowsTheWholeTextAndSelects() {
        F f;
        const AmbrelCapture shortOne = f.capture(QStringLiteral("字").repeated(120), CaptureStatus::received);
        CaptureReviewRow plain(*f.store, shortOne, CaptureReviewRowState::initial(shortOne));
        QVERIFY(!plain.expandToggle());
        QCOMPARE(plain.rawTextLabel()->maximumLines(), 2);

        const AmbrelCapture longOne = f.capture(QStringLiteral("字").repeated(121), CaptureStatus::received);
        CaptureReviewRow row(*f.store, longOne, CaptureReviewRowState::initial(longOne));
        QCOMPARE(row.expandToggle()->text(), QStringLiteral("查看完整记录"));
        row.expandToggle()->click();
        // A maximum of 0 means no limit, not zero lines; cutTextFollowsItsChanges relies on the
        // same meaning.
        QCOMPARE(row.rawTextLabel()->maximumLines(), 0);
        QCOMPARE(row.expandToggle()->text(), QStringLiteral("收起原文"));
        QVERIFY(row.state().rawTextExpanded);
        QVERIFY(f.store->selectedEntity() == AmbrelEntitySelection::capture(longOne.id));
        // The raw text is data, never markup.
        QCOMPARE(row.rawTextLabel()->textFormat(), Qt::PlainText);
    }

    // The label keeps its laid-out text per width: each change that moves
    // the lines (the text, the limit, the font) must be seen at once.
    void cutTextFollowsItsChanges() {
        LineLimitedLabel label;
        label.resize(200, 40);
        // Six copies of the sentence cannot fit two lines at a width of 200, so the label has to
        // cut. text() returns the cut version ending in an ellipsis (U+2026), while fullText()
        // keeps the whole.
        label.setFullText(QStringLiteral("明天下午三点给客户发报价，然后整理合同").repeated(6));
        label.setMaximumLines(2);
        const int twoLines = label.heightForWidth(200);
        QVERIFY(label.text().endsWith(QChar(0x2026)));

        QFont larger = label.font();
        // Doubling works on the point size, so it needs a font that is sized in points; Qt reports
        // -1 for one sized in pixels.
        larger.setPointSizeF(larger.pointSizeF() * 2);
        label.setFont(larger);
        QVERIFY(label.heightForWidth(200) > twoLines);
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        // Serves as the baseline for the two checks that follow. With the same font and width, the
        // unlimited text must be taller than this, and a single short character must be lower.
        const int largerTwoLines = label.heightForWidth(200);

        label.setMaximumLines(0);
        QCOMPARE(label.text(), label.fullText());
        QVERIFY(label.heightForWidth(200) > largerTwoLines);

        label.setMaximumLines(2);
        // The limit of two is back, yet the text fits, so no ellipsis may remain from the earlier
        // cut and the height must shrink to the one line needed.
        label.setFullText(QStringLiteral("短"));
        QCOMPARE(label.text(), QStringLiteral("短"));
        QVERIFY(label.heightForWidth(200) < largerTwoLines);
    }

    // Three captures show what confirm depends on. Drafts alone, without route candidates, are
    // listed by title and can be confirmed; a capture with neither lists nothing and cannot; one
    // with 21 candidates cannot either, though its candidates stay editable.
    void draftsAndCandidateLimitsDecideConfirm() {
        F f;
        AmbrelCapture withDrafts = f.capture(QStringLiteral("x"), CaptureStatus::needsReview);
        withDrafts.drafts = {TaskDraft(QStringLiteral("old one"), TaskDomain::work, TaskPriority::normal, {}, 1, ""),
                             TaskDraft(QStringLiteral("old two"), TaskDomain::work, TaskPriority::normal, {}, 1, "")};
        // The capture must be in the store because the confirm click below acts on it there:
        // success shows as an empty review queue.
        f.put(withDrafts);
        CaptureReviewRow drafts(*f.store, withDrafts, CaptureReviewRowState::initial(withDrafts));
        QCOMPARE(drafts.listedTitles(), (QStringList{"old one", "old two"}));
        QVERIFY(drafts.confirmButton()->isEnabled());
        drafts.confirmButton()->click();
        QVERIFY(f.store->reviewCaptures().isEmpty());

        const AmbrelCapture empty = f.capture(QStringLiteral("x"), CaptureStatus::needsReview);
        CaptureReviewRow nothing(*f.store, empty, CaptureReviewRowState::initial(empty));
        QVERIFY(nothing.listedTitles().isEmpty());
        QVERIFY(!nothing.confirmButton()->isEnabled());

        QList<CaptureRouteCandidate> many;
        for (int i = 0; i < 21; ++i)
            many.append(F::candidate(CaptureCandidateType::note, QString::number(i)));
        const AmbrelCapture tooMany = f.capture(QStringLiteral("x"), CaptureStatus::needsReview, many);
        CaptureReviewRow crowded(*f.store, tooMany, CaptureReviewRowState::initial(tooMany));
        QVERIFY(!crowded.confirmButton()->isEnabled());
        // A blocked confirm must not block editing, so each of the 21 candidates still has its
        // edit button.
        QCOMPARE(crowded.editButtons().size(), 21);
    }

    // Follows a clarification sheet through typing, cancelling, reopening and continuing. The
    // sheet's text goes into the row's state while it is open, but reopening starts from the
    // stored capture, and only continuing with Return writes an answer to the store.
    void clarificationRoundAndAnswers() {
        F f;
        AmbrelCapture capture = f.capture(QStringLiteral("推进发布"), CaptureStatus::needsClarification);
        capture.clarificationRound = 2;
        capture.clarificationQuestions = {{"q1", QStringLiteral("<b>哪个版本？</b>"), QStringLiteral("决定范围")}};
        capture.clarificationAnswers = {{"q1", QStringLiteral("上次的回答")}};
        capture.routerMode = QStringLiteral("local_codex");
        f.put(capture);
        CaptureReviewRow row(*f.store, capture, CaptureReviewRowState::initial(capture));
        QCOMPARE(row.roundLine(), QStringLiteral("需要补充信息（第 2 / 2 轮）"));
        QCOMPARE(row.routingLabel()->text(), QStringLiteral("本机 Codex 整理"));

        row.answerButton()->click();
        CaptureClarificationSheet* sheet = row.clarificationSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->notice()->text().startsWith(QStringLiteral("第 2 / 2 轮。")));
        QCOMPARE(sheet->answerField(0)->toPlainText(), QStringLiteral("上次的回答"));
        // The counter and the button measure differently. 498 characters plus three spaces display
        // as 501 of 500 in red, but without the surrounding spaces the answer is 498 long, so
        // continuing stays allowed.
        sheet->answerField(0)->setPlainText(QStringLiteral("答").repeated(498) + QStringLiteral("   "));
        QCOMPARE(sheet->counter(0)->text(), QStringLiteral("501 / 500"));
        QCOMPARE(sheet->counter(0)->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(sheet->continueButton()->isEnabled());
        // Spaces alone amount to no answer once trimmed, so continue is disabled.
        sheet->answerField(0)->setPlainText(QStringLiteral("  "));
        QVERIFY(!sheet->continueButton()->isEnabled());
        // Return does nothing while continue is disabled; Escape asks to cancel.
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(row.clarificationSheet());
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!row.clarificationSheet());
        // Escape closed the sheet, but the two spaces are still in the row's state. This makes the
        // reopening check below meaningful: the old answer it finds must come from the capture,
        // not from this leftover.
        QCOMPARE(row.state().clarificationAnswers.value("q1"), QStringLiteral("  "));

        // Reopening starts from the stored answers again.
        row.answerButton()->click();
        // The first sheet is gone, so the pointer has to be fetched again before use.
        sheet = row.clarificationSheet();
        QCOMPARE(sheet->answerField(0)->toPlainText(), QStringLiteral("上次的回答"));
        sheet->answerField(0)->setPlainText(QStringLiteral("  2.0 版  "));
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(!row.clarificationSheet());
        // Taking the first capture is enough because this test puts a single one in the store. The
        // surrounding spaces typed above must be gone from the stored answer.
        const AmbrelCapture stored = f.store->captures().first();
        QCOMPARE(stored.clarificationAnswers.value("q1"), QStringLiteral("2.0 版"));
    }

    // Walks one row through cancel, save, an edit that undoes itself, and restore. Edits touch the
    // row's working copy of the candidates, and the unchanged capture is the reference that each
    // step compares against.
    void editingACandidateKeepsTheOthersAndCanBeRestored() {
        F f;
        const AmbrelCapture capture = threeCandidates(f);
        f.put(capture);
        CaptureReviewRow row(*f.store, capture, CaptureReviewRowState::initial(capture));
        QVERIFY(!row.restoreButton());
        // Before any editing, the draft for the editor sheet already holds the first candidate.
        // Opening another candidate must therefore load that one into it.
        QCOMPARE(row.state().candidateDraft.id, capture.routeCandidates.first().id);

        row.editButtons().at(1)->click();
        CaptureCandidateEditorSheet* sheet = row.editorSheet();
        QVERIFY(sheet);
        QCOMPARE(row.state().editingCandidateID, capture.routeCandidates.at(1).id);
        sheet->titleField()->setText(QStringLiteral("two, edited"));
        // Cancelling applies nothing.
        sheet->cancelButton()->click();
        QVERIFY(!row.editorSheet());
        QCOMPARE(row.state().editedCandidates, capture.routeCandidates);
        QVERIFY(!row.state().editingCandidateID);

        row.editButtons().at(1)->click();
        sheet = row.editorSheet();
        // The cancelled title must not reappear: the sheet is filled from the working copy, which
        // the cancel left untouched.
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("two"));
        sheet->titleField()->setText(QStringLiteral("two, edited"));
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(!row.editorSheet());
        const auto& edited = row.state().editedCandidates;
        QCOMPARE(edited.size(), 3);
        // Neighbours are compared as whole values, so a save that reordered the list or altered
        // another candidate's field would fail here, even if the titles still looked right.
        QCOMPARE(edited.at(0), capture.routeCandidates.at(0));
        QCOMPARE(edited.at(1).title, QStringLiteral("two, edited"));
        QCOMPARE(edited.at(2), capture.routeCandidates.at(2));
        QCOMPARE(row.listedTitles(), (QStringList{"one", "two, edited", "three"}));
        QVERIFY(row.restoreButton());

        // An edit that puts the stored values back hides the restore button.
        row.editButtons().at(1)->click();
        row.editorSheet()->titleField()->setText(QStringLiteral("two"));
        row.editorSheet()->saveButton()->click();
        QVERIFY(!row.restoreButton());

        // The previous step ended without a restore button, so another real difference is needed
        // before restore can be clicked.
        row.editButtons().at(0)->click();
        row.editorSheet()->titleField()->setText(QStringLiteral("uno"));
        row.editorSheet()->saveButton()->click();
        row.restoreButton()->click();
        QCOMPARE(row.state().editedCandidates, capture.routeCandidates);
        QVERIFY(!row.restoreButton());

        // Three loose items need a project before they can be confirmed.
        QVERIFY(!row.confirmButton()->isEnabled());
    }

    // Edits a note in the row and confirms it without touching the store in between. The new title
    // must appear both in the stored capture's candidate and in the context record made from it,
    // so the confirm has to send the working copy. One loose note can be confirmed, unlike the
    // three loose items in the test above.
    void confirmingSendsTheWorkingCopy() {
        F f;
        const AmbrelCapture capture = f.capture(QStringLiteral("记一下"), CaptureStatus::needsReview,
                                                {F::candidate(CaptureCandidateType::note, QStringLiteral("draft"))});
        f.put(capture);
        CaptureReviewRow row(*f.store, capture, CaptureReviewRowState::initial(capture));
        row.editButtons().at(0)->click();
        row.editorSheet()->titleField()->setText(QStringLiteral("final"));
        row.editorSheet()->saveButton()->click();
        QVERIFY(row.confirmButton()->isEnabled());
        row.confirmButton()->click();
        QVERIFY(f.store->reviewCaptures().isEmpty());
        QCOMPARE(f.store->captures().first().routeCandidates.first().title, QStringLiteral("final"));
        QCOMPARE(f.store->contextRecords().first().title, QStringLiteral("final"));
    }

    // Uses one sheet and one draft throughout, so each step starts from what the previous one
    // left. The type decides which fields show, which title limit applies and whether saving is
    // possible, while values belonging to a hidden field stay in the draft.
    void editorSheetFollowsTheDraftsType() {
        F f;
        const AmbrelProject project = f.project(QStringLiteral("官网"));
        // The sheet writes straight into this object through a pointer, so the draft must outlive
        // it. Declaring it first ensures that, since locals are destroyed in reverse order.
        CaptureCandidateDraft draft(F::candidate(CaptureCandidateType::task, QStringLiteral("a").repeated(120)));
        const QUuid proposedID = Ids::newId();
        CaptureCandidateEditorSheet sheet(&draft, {CaptureProjectOption(project.id, project.title, false),
                                                   CaptureProjectOption(proposedID, QStringLiteral("新站"), true)});
        QCOMPARE(sheet.titleCounter()->text(), QStringLiteral("120 / 120"));
        QVERIFY(sheet.saveButton()->isEnabled());
        // Two options give three entries because the picker puts "no project" at index 0. The
        // proposed project is therefore index 2, and its text carries a suffix saying it will be
        // created.
        QCOMPARE(sheet.projectPicker()->count(), 3);
        QCOMPARE(sheet.projectPicker()->itemText(0), QStringLiteral("不关联项目"));
        QCOMPARE(sheet.projectPicker()->itemText(2), QStringLiteral("新站（本次新建）"));
        sheet.projectPicker()->setCurrentIndex(2);
        QCOMPARE(draft.projectID, proposedID);

        // Unlike the clarification answer, a title is judged with its spaces: 118 letters plus
        // three spaces make 121, which is over a task's 120 and blocks saving although the trimmed
        // title would fit.
        sheet.titleField()->setText(QStringLiteral("a").repeated(118) + QStringLiteral("   "));
        QCOMPARE(sheet.titleCounter()->text(), QStringLiteral("121 / 120"));
        QCOMPARE(sheet.titleCounter()->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(!sheet.saveButton()->isEnabled());
        // This spy lives until the end of the test, so its count is a running total: 0 here while
        // saving is blocked, and 1 after the last Return.
        QSignalSpy saved(&sheet, &CaptureCandidateEditorSheet::saveRequested);
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(saved.size(), 0);
        // A note allows 160 at once.
        sheet.typePicker()->setCurrentIndex(int(CaptureCandidateType::note));
        QCOMPARE(sheet.titleCounter()->text(), QStringLiteral("121 / 160"));
        QVERIFY(sheet.saveButton()->isEnabled());
        QVERIFY(!shown(sheet.taskFields()));

        // Task fields survive a trip through another type.
        sheet.typePicker()->setCurrentIndex(int(CaptureCandidateType::task));
        sheet.titleField()->setText(QStringLiteral("t"));
        // Priority and schedule choice are set while the type is task, then read back from the
        // draft after switching to waiting and returning.
        sheet.priorityPicker()->setCurrentIndex(2);
        sheet.timeChoice()->button(int(ScheduleChoice::period))->click();
        QVERIFY(shown(sheet.periodField()->parentWidget()));
        QCOMPARE(sheet.dateLabel()->text(), QStringLiteral("日期"));
        sheet.typePicker()->setCurrentIndex(int(CaptureCandidateType::waiting));
        QVERIFY(shown(sheet.waitingField()->parentWidget()));
        sheet.typePicker()->setCurrentIndex(int(CaptureCandidateType::task));
        QCOMPARE(draft.taskPriority, TaskPriority::high);
        QCOMPARE(draft.scheduleChoice, ScheduleChoice::period);
        QCOMPARE(sheet.periodCounter()->text(), QStringLiteral("2 / 40"));

        sheet.typePicker()->setCurrentIndex(int(CaptureCandidateType::project));
        QVERIFY(!shown(sheet.projectPicker()));
        // The project type hides the project picker, but the earlier choice must remain in the
        // draft so that switching back does not lose it.
        QCOMPARE(draft.projectID, proposedID);
        // The outcome is judged like a clarification answer: 1000 letters plus a line break count
        // as 1001, yet the trimmed text is within the limit, so saving stays enabled.
        sheet.outcomeField()->setPlainText(QStringLiteral("a").repeated(1000) + QStringLiteral("\n"));
        QCOMPARE(sheet.outcomeCounter()->text(), QStringLiteral("1001 / 1000"));
        QVERIFY(sheet.saveButton()->isEnabled());

        // An unknown type can be displayed but not saved, and a notice appears with it. The title
        // is still the "t" typed earlier, hence 1 of 160.
        sheet.typePicker()->setCurrentIndex(int(CaptureCandidateType::unknown));
        QVERIFY(shown(sheet.unknownNotice()));
        QVERIFY(!sheet.saveButton()->isEnabled());
        QCOMPARE(sheet.titleCounter()->text(), QStringLiteral("1 / 160"));

        QSignalSpy cancelled(&sheet, &AmbrelSheet::cancelRequested);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(cancelled.size(), 1);
        // Leaving the unknown type makes the draft savable again, so Return must now emit
        // saveRequested once. The sheet only emits signals; closing it is left to whoever opened
        // it.
        sheet.typePicker()->setCurrentIndex(int(CaptureCandidateType::idea));
        sheet.show();
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(saved.size(), 1);
        // The sheet never closes itself.
        QCOMPARE(sheet.result(), 0);
    }

    // Changing the day must replace the date and nothing else. The task is due on 20 September at
    // 14:45:30 UTC, and picking the 23rd has to give the 23rd at 14:45:30, even though no time is
    // visible while the schedule has day precision.
    void dayOnlyPickerKeepsTheTimeOfDay() {
        CaptureRouteCandidate candidate = F::candidate(CaptureCandidateType::task, QStringLiteral("t"));
        const QDateTime due(QDate(2026, 9, 20), QTime(14, 45, 30), Qt::UTC);
        candidate.taskFields->schedule = TaskSchedule(TimePrecision::date, TimeRelation::on, std::nullopt, due);
        CaptureCandidateDraft draft(candidate);
        CaptureCandidateEditorSheet sheet(&draft, {});
        QVERIFY(!shown(sheet.dateTimePicker()));
        sheet.datePicker()->setDate(QDate(2026, 9, 23));
        QCOMPARE(draft.taskDate, QDateTime(QDate(2026, 9, 23), QTime(14, 45, 30), Qt::UTC));
        // Switching to an exact time reveals the preserved part: 14:45:30 UTC plus eight hours
        // reads 22:45:30, still on the 23rd. The picker carries that wall clock in a QDateTime
        // labelled UTC, so its value is not the same instant as the draft's.
        sheet.timeChoice()->button(int(ScheduleChoice::exact))->click();
        QCOMPARE(sheet.dateLabel()->text(), QStringLiteral("日期和时间"));
        // Shown as Shanghai wall clock (UTC+8).
        QCOMPARE(sheet.dateTimePicker()->dateTime(), QDateTime(QDate(2026, 9, 23), QTime(22, 45, 30), Qt::UTC));
    }

    // A row is tied to its capture by a key, and its edits last as long as that key. A changed raw
    // text updates the existing row in place, whereas a changed remote version gives a new key, a
    // new row and a working copy taken afresh from the stored candidates.
    void listKeysRowsAndKeepsStateOnlyWhileTheKeyStays() {
        F f;
        CaptureReviewList list(*f.store);
        QVERIFY(list.showsEmptyState());
        QCOMPARE(list.emptyState()->title(), QStringLiteral("没有待整理记录"));

        AmbrelCapture capture = threeCandidates(f);
        AmbrelCapture committed = f.capture(QStringLiteral("done"), CaptureStatus::committed);
        // The committed capture goes in as well to show that the list leaves it out: a single key
        // is expected afterwards.
        f.put(committed);
        f.put(capture);
        QVERIFY(!list.showsEmptyState());
        QCOMPARE(list.rows()->keys(), QStringList{CaptureReviewPresenter::rowKey(capture)});

        CaptureReviewRow* row = list.rowFor(capture.id);
        row->editButtons().at(0)->click();
        row->editorSheet()->titleField()->setText(QStringLiteral("changed"));
        row->editorSheet()->saveButton()->click();

        // Another field changes: same key, the working copy stays.
        capture.rawText = QStringLiteral("整理周末安排（改）");
        f.put(capture);
        // Comparing pointers proves that the row was updated and not rebuilt; the edited title and
        // the new raw text must then appear together in it.
        QCOMPARE(list.rowFor(capture.id), row);
        QCOMPARE(row->state().editedCandidates.first().title, QStringLiteral("changed"));
        QCOMPARE(row->rawTextLabel()->fullText(), capture.rawText);

        // A new remote version re-keys the row: fresh from the stored candidates.
        capture.remoteVersion = 4;
        f.put(capture);
        CaptureReviewRow* fresh = list.rowFor(capture.id);
        // The old pointer is good for this comparison only, because its row has been replaced.
        QVERIFY(fresh != row);
        QCOMPARE(fresh->state().editedCandidates, capture.routeCandidates);
    }

    // A capture's split starting changes only its status line: the row, the
    // focus in it and its opened text stay. Its candidates build it anew.
    void rowStaysWhileItsSplitStarts() {
        F f;
        CaptureReviewList list(*f.store);
        list.resize(600, 500);
        list.show();
        // Focus needs an active window: without this wait, QApplication::focusWidget() could be
        // null and the focus checks below would say nothing.
        QVERIFY(QTest::qWaitForWindowActive(&list));
        // 121 characters are just enough to give the row an expand toggle, whose state is one of
        // the things that must survive.
        AmbrelCapture capture = f.capture(QStringLiteral("字").repeated(121), CaptureStatus::received);
        f.put(capture);
        CaptureReviewRow* row = list.rowFor(capture.id);
        QVERIFY(row);
        row->expandToggle()->click();
        QPushButton* deleteButton = row->deleteButton();
        deleteButton->setFocus();

        capture.status = CaptureStatus::parsing;
        f.put(capture);
        QCOMPARE(list.rowFor(capture.id), row);
        // The button must be the same object, not merely an equal one, because a replacement would
        // lose the focus even if the row itself stayed.
        QCOMPARE(row->deleteButton(), deleteButton);
        QCOMPARE(QApplication::focusWidget(), deleteButton);
        QVERIFY(row->state().rawTextExpanded);
        QCOMPARE(row->statusLabel()->text(), QStringLiteral("整理中…"));

        AmbrelCapture split = threeCandidates(f);
        // Taking over the id and text turns the prepared capture into the next stage of the one
        // already shown, so the list sees its status and candidates change rather than a second
        // capture arriving.
        split.id = capture.id;
        split.rawText = capture.rawText;
        f.put(split);
        CaptureReviewRow* reviewed = list.rowFor(capture.id);
        QVERIFY(reviewed != row);
        QCOMPARE(reviewed->statusLabel()->text(), QStringLiteral("待确认"));
        QCOMPARE(reviewed->editButtons().size(), 3);
        // The old row held the focus when it was replaced, so the focus has to move into the new
        // row.
        QVERIFY(reviewed->isAncestorOf(QApplication::focusWidget()));
    }

    // A new capture's row is laid out and painted in the turn of its Return;
    // its split starts after, from the event loop.
    void newRowIsPaintedBeforeItsSplitStarts() {
        F f;
        AmbrelMainWindow window(*f.store);
        window.resize(1200, 760);
        f.store->setSelectedSection(AmbrelSection::inbox);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        F::settle();
        QWidget* field = window.rootView()->findChild<CaptureComposerView*>()->field();
        field->setFocus();
        // Each character as an input method commits it.
        for (const QChar c : QStringLiteral("明天下午三点给客户发报价"))
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(field, Qt::Key_Return);
        // Checked right after the key press without running the event loop, so the capture must be
        // in the store by the time the Return event has been handled.
        QCOMPARE(f.store->reviewCaptures().size(), 1);
        const QUuid id = f.store->reviewCaptures().first().id;
        CaptureReviewRow* row = window.rootView()->findChild<CaptureReviewList*>()->rowFor(id);
        QVERIFY(row);
        // Counts paint events and returns false so that they still reach the row. It is installed
        // once the row exists and is declared after the window, so it is destroyed first and a
        // QObject's destructor takes its filter off.
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                count += event->type() == QEvent::Paint;
                return false;
            }
        } paints;
        row->installEventFilter(&paints);

        // Delivers posted events such as layout and update requests without turning the event
        // loop. That is enough for the row to be painted, and the capture must still be in the
        // received status, which proves the order of the two.
        QCoreApplication::sendPostedEvents();
        QVERIFY(paints.count > 0);
        QCOMPARE(f.store->reviewCaptures().first().status, CaptureStatus::received);
        // Now the event loop runs, and the status has to get past both received and parsing. What
        // it becomes is left open.
        QTRY_VERIFY(f.store->reviewCaptures().first().status != CaptureStatus::received &&
                    f.store->reviewCaptures().first().status != CaptureStatus::parsing);
    }

    // Rows read in the order they show, each button names its capture, and
    // a row that goes while it holds the focus hands it to the next row,
    // then to the empty list.
    void rowsReadInOrderAndPassTheFocusOn() {
        F f;
        AmbrelCapture older = f.capture(QStringLiteral("较早的记录"), CaptureStatus::failed);
        // Ten minutes apart, the two captures have a definite order by time.
        older.createdAt = older.updatedAt = f.clock->now().addSecs(-600);
        f.put(older);
        // The list is built with the older capture and gets the newer one afterwards. Creation
        // order and display order can thus differ, and reading the rows in the order they were
        // created would give the wrong sequence.
        CaptureReviewList list(*f.store);
        list.resize(600, 500);
        list.show();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        AmbrelCapture newer = f.capture(QStringLiteral("较新的记录"), CaptureStatus::failed);
        f.put(newer);
        QCOMPARE(list.rows()->keys().size(), 2);

        QWidget* top = list.rows()->rowFor(list.rows()->keys().at(0));
        QWidget* below = list.rows()->rowFor(list.rows()->keys().at(1));
        QVERIFY(top->y() < below->y());
        // Asks for the children as a screen reader would and compares their order with the
        // positions on screen. The lookup tolerates other children between or around the rows.
        QAccessibleInterface* column = QAccessible::queryAccessibleInterface(list.rows());
        QList<QObject*> read;
        for (int i = 0; i < column->childCount(); ++i)
            read << column->child(i)->object();
        QVERIFY(read.indexOf(top) >= 0 && read.indexOf(top) < read.indexOf(below));

        const QString topText = static_cast<CaptureReviewRow*>(top)->capture().rawText;
        // Rows repeat the same button texts, so the accessible name adds a full-width comma and
        // the capture's raw text to tell them apart.
        for (QPushButton* button : top->findChildren<QPushButton*>())
            QCOMPARE(button->accessibleName(), button->text() + QStringLiteral("，") + topText);

        static_cast<CaptureReviewRow*>(top)->deleteButton()->setFocus();
        // Copied before the change, because putting a committed version into the store removes the
        // row that owns the original.
        AmbrelCapture gone = static_cast<CaptureReviewRow*>(top)->capture();
        gone.status = CaptureStatus::committed;
        f.put(gone);
        QCOMPARE(list.rows()->keys().size(), 1);
        QVERIFY(list.rows()->rowFor(list.rows()->keys().first())->isAncestorOf(QApplication::focusWidget()));
        AmbrelCapture last = static_cast<CaptureReviewRow*>(list.rows()->rowFor(list.rows()->keys().first()))->capture();
        last.status = CaptureStatus::committed;
        f.put(last);
        QVERIFY(list.showsEmptyState());
        // With no row left, the empty state widget itself must hold the focus; otherwise a
        // keyboard user would lose their place.
        QCOMPARE(QApplication::focusWidget(), list.emptyState());
    }

    // The type box is labelled by its row; the title has the row to itself.
    void candidateEditorLabelsItsTypeBox() {
        AccessibleRole::install(); // as the application does
        CaptureCandidateDraft draft(F::candidate(CaptureCandidateType::task, QStringLiteral("一个很长的标题").repeated(6)));
        CaptureCandidateEditorSheet sheet(&draft, {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Asks which interfaces label the box. Exactly one must, and its text has to be the
        // caption shown in the row.
        const auto labels = QAccessible::queryAccessibleInterface(sheet.typePicker())->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("保存为"));
        // Widths mean something only after the layout has run, hence the wait above. The title
        // must be at least as wide as the project picker and wider than the type box, which would
        // fail if it shared its row with the box.
        QVERIFY(sheet.titleField()->width() >= sheet.projectPicker()->width());
        QVERIFY(sheet.titleField()->width() > sheet.typePicker()->width());
    }

    // Every field of the editor is heard by its label, whichever the type:
    // the ones inside a block with a counter, and the day and time pickers,
    // which are one tab stop each.
    void candidateEditorNamesEveryField_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("choice");
        // The schedule choice matters for tasks, so three rows vary it to bring up different day,
        // time and period fields. Waiting and project use none.
        QTest::newRow("waiting") << int(CaptureCandidateType::waiting) << int(ScheduleChoice::none);
        QTest::newRow("project") << int(CaptureCandidateType::project) << int(ScheduleChoice::none);
        QTest::newRow("task at a time") << int(CaptureCandidateType::task) << int(ScheduleChoice::exact);
        QTest::newRow("task on a day") << int(CaptureCandidateType::task) << int(ScheduleChoice::date);
        QTest::newRow("task in a period") << int(CaptureCandidateType::task) << int(ScheduleChoice::period);
    }
    void candidateEditorNamesEveryField() {
        QFETCH(int, type);
        QFETCH(int, choice);
        AccessibleRole::install(); // as the application does
        CaptureCandidateDraft draft(F::candidate(CaptureCandidateType(type), QStringLiteral("标题")));
        // Set before the sheet is built, so it opens with the fields for this choice already in
        // place.
        draft.scheduleChoice = ScheduleChoice(choice);
        CaptureCandidateEditorSheet sheet(&draft, {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QStringList unnamed;
        // A std::function lets the lambda call itself. It walks the accessibility tree depth first
        // and stops at invisible nodes, so fields hidden for the current type are not reported.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
            if (!iface || iface->state().invisible)
                return;
            const QAccessible::Role role = iface->role();
            const bool field = role == QAccessible::EditableText || role == QAccessible::SpinBox ||
                               role == QAccessible::ComboBox || role == QAccessible::CheckBox;
            // A combo box also passes when another element labels it, which is how the type box
            // gets its caption. The other kinds of field need a non-blank name of their own. Class
            // names are collected so that a failure lists the offending widgets together.
            const bool labelled = role == QAccessible::ComboBox && !iface->relations(QAccessible::Label).isEmpty();
            if (field && iface->text(QAccessible::Name).trimmed().isEmpty() && !labelled)
                unnamed << QString::fromLatin1(iface->object()->metaObject()->className());
            for (int i = 0; i < iface->childCount(); ++i)
                walk(iface->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(&sheet));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(' '))));

        // findChildren also matches subclasses, so QDateEdit pickers are covered along with the
        // date and time one. Pickers hidden for the current choice are skipped because they cannot
        // take the focus.
        for (QDateTimeEdit* picker : sheet.findChildren<QDateTimeEdit*>()) {
            if (!picker->isVisible())
                continue;
            picker->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(picker->hasFocus());
            // By default Tab in a QDateTimeEdit steps through its sections, such as day, month and
            // year. One press must leave the picker here, so that it counts as a single stop.
            QTest::keyClick(picker, Qt::Key_Tab);
            QVERIFY2(!picker->hasFocus(), "Tab stayed in the picker");
        }
    }

    // Clicking delete only opens a question, with "keep" as its default button. Its wording
    // depends on whether the capture has a remote version, and a second request takes over both
    // the dialog and the pending capture.
    void deletionAsksFirst() {
        F f;
        AmbrelCapture local = f.capture(QStringLiteral("local"), CaptureStatus::failed);
        AmbrelCapture synced = f.capture(QStringLiteral("synced"), CaptureStatus::received);
        // A version of 0 still counts as having one: this capture gets the text saying that the
        // server's copy remains, while the one without a version gets the text about the data
        // file.
        synced.remoteVersion = 0;
        f.put(local);
        f.put(synced);
        CaptureReviewList list(*f.store);

        list.rowFor(synced.id)->deleteButton()->click();
        QVERIFY(list.pendingDeletion());
        QCOMPARE(list.deletionDialog()->informativeText(), QStringLiteral("这条记录只会从本机删除；服务端副本仍会保留。"));
        QCOMPARE(list.deletionDialog()->defaultButton()->text(), QStringLiteral("保留"));
        // Asking again about another capture replaces the open dialog.
        list.rowFor(local.id)->deleteButton()->click();
        QCOMPARE(list.deletionDialog()->informativeText(), QStringLiteral("这条记录会从数据文件中删除；同步这个数据文件夹的每台电脑上都会删除。"));
        QCOMPARE(list.pendingDeletion()->id, local.id);
        dialogButton(list.deletionDialog(), QStringLiteral("删除"))->click();
        QVERIFY(!list.pendingDeletion());
        // Only the capture asked about last may go. The synced one, whose question was replaced,
        // must still have its row.
        QCOMPARE(f.store->reviewCaptures().size(), 1);
        QVERIFY(list.rowFor(synced.id));
    }

    // Through the dialog's own buttons and keys, on a store with a data file.
    void deletionDialogAnswers_data() {
        // Each answer names a branch of the test below, and "close" falls to the final else. The
        // second column is the expected outcome: two ways delete, while the default button, keep,
        // Escape and closing the window all leave the capture alone.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("click 删除") << "click delete" << true;
        QTest::newRow("Tab to 删除, Return") << "tab return" << true;
        QTest::newRow("Return on the default") << "return" << false;
        QTest::newRow("click 保留") << "click keep" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("window closed") << "close" << false;
    }

    void deletionDialogAnswers() {
        QFETCH(QString, answer);
        QFETCH(bool, deletes);
        StoreFixture f(QDateTime(QDate(2026, 9, 15), QTime(1, 0), Qt::UTC));
        AmbrelCapture capture = AmbrelCapture::received(std::nullopt, QStringLiteral("删掉我"), TaskSource::macText,
                                                        f.clock->now(), f.clock->now());
        capture.status = CaptureStatus::failed;
        f.put(capture);
        const QByteArray idText = Ids::text(capture.id).toLatin1();
        // Writes end outside the test's own flow, so it waits for them before reading the file.
        // Finding the id there first gives meaning to its absence after a deletion.
        QVERIFY(writesEnded(*f.store));
        QVERIFY(fileBytes(f.dataFile()).contains(idText));
        CaptureReviewList list(*f.store);
        list.show();

        list.rowFor(capture.id)->deleteButton()->click();
        // A QPointer turns null when the dialog is destroyed, which lets the test wait for that
        // below without holding a dangling pointer.
        QPointer<QMessageBox> dialog = list.deletionDialog();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QPushButton* remove = dialogButton(dialog, QStringLiteral("删除"));
        QPushButton* keep = dialogButton(dialog, QStringLiteral("保留"));
        QVERIFY(remove && keep);
        if (answer == QLatin1String("click delete")) {
            QTest::mouseClick(remove, Qt::LeftButton);
        } else if (answer == QLatin1String("tab return")) {
            // The number of Tab presses is bounded, so a dialog in which the button cannot be
            // reached fails at the comparison that follows instead of looping forever.
            for (int i = 0; i < 5 && QApplication::focusWidget() != remove; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), remove);
            QTest::keyClick(remove, Qt::Key_Return);
        } else if (answer == QLatin1String("return")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else if (answer == QLatin1String("click keep")) {
            QTest::mouseClick(keep, Qt::LeftButton);
        } else if (answer == QLatin1String("escape")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            dialog->close();
        }

        // Destruction may take a turn of the event loop, so this retries. The checks after it make
        // sure that neither the list nor its children keep a trace of the dialog, whichever answer
        // was given.
        QTRY_VERIFY(!dialog);
        QVERIFY(!list.deletionDialog());
        QVERIFY(!list.pendingDeletion());
        QVERIFY(list.findChildren<QMessageBox*>().isEmpty());
        QCOMPARE(list.rowFor(capture.id) == nullptr, deletes);
        QCOMPARE(list.showsEmptyState(), deletes);
        QVERIFY(writesEnded(*f.store));
        // Only its tombstone names it then.
        const QJsonObject file = QJsonDocument::fromJson(fileBytes(f.dataFile())).object();
        // Looks at the captures entry alone, because after a deletion the file still mentions the
        // id in its tombstone. Wrapping the value in an object turns it back into bytes that can
        // be searched.
        QCOMPARE(QJsonDocument(QJsonObject{{QStringLiteral("captures"), file.value(QStringLiteral("captures"))}})
                     .toJson()
                     .contains(idText),
                 !deletes);
    }

    // What rebuilds the inbox must not lose unsaved candidate edits.
    void editsSurviveWhatRebuildsTheInbox() {
        F f;
        const AmbrelCapture capture = threeCandidates(f);
        f.put(capture);
        AmbrelMainWindow window(*f.store);
        // Looked up on each use, since the steps below can replace the inbox and leave an earlier
        // pointer dangling.
        const auto list = [&] { return window.rootView()->findChild<CaptureReviewList*>(); };
        const auto editedTitle = [&] {
            // Carries out pending deleteLater calls first; otherwise findChild could return an old
            // list that is only waiting to be destroyed. An empty string is returned when no list
            // exists, and that fails the comparison with "kept".
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            CaptureReviewList* shown = list();
            return shown ? shown->rowFor(capture.id)->state().editedCandidates.at(1).title : QString();
        };
        f.store->setSelectedSection(AmbrelSection::inbox);
        CaptureReviewRow* row = list()->rowFor(capture.id);
        row->editButtons().at(1)->click();
        row->editorSheet()->titleField()->setText(QStringLiteral("kept"));
        row->editorSheet()->saveButton()->click();

        f.store->setSelectedSection(AmbrelSection::today);
        f.store->setSelectedSection(AmbrelSection::inbox);
        QCOMPARE(editedTitle(), QStringLiteral("kept"));

        // Searching and clearing the search is another way to have the inbox replaced, so the edit
        // must come through that too.
        f.store->setSearchText(QStringLiteral("kept"));
        f.store->setSearchText(QString());
        QCOMPARE(editedTitle(), QStringLiteral("kept"));

        // Putting the capture off also leaves the inbox for another section, so the test has to
        // navigate back before it can look at the row.
        list()->rowFor(capture.id)->notNowButton()->click();
        QCOMPARE(f.store->selectedSection(), AmbrelSection::ambrel);
        f.store->setSelectedSection(AmbrelSection::inbox);
        QCOMPARE(editedTitle(), QStringLiteral("kept"));

        window.show();
        window.close();
        window.show();
        QCOMPARE(editedTitle(), QStringLiteral("kept"));

        // A language change needs the views rebuilt to show new texts. Finding "Confirm and save"
        // proves that the row really is a new one in English, while the restore button shows that
        // the edit was carried into it.
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        window.rebuild();
        QCOMPARE(editedTitle(), QStringLiteral("kept"));
        QVERIFY(list()->rowFor(capture.id)->restoreButton());
        QCOMPARE(list()->rowFor(capture.id)->confirmButton()->text(), QStringLiteral("Confirm and save"));

        // Restoring drops the edits for good.
        list()->rowFor(capture.id)->restoreButton()->click();
        f.store->setSelectedSection(AmbrelSection::today);
        f.store->setSelectedSection(AmbrelSection::inbox);
        QCOMPARE(editedTitle(), QStringLiteral("two"));
        // The cache belongs to the window and not to the list, which is how edits outlive a
        // replaced inbox. After a restore it still holds one entry for the capture, now with the
        // stored title.
        QCOMPARE(window.captureReviewCache()->size(), 1);

        // A deleted capture takes its entry along.
        f.store->deleteLocalCapture(capture.id);
        QCOMPARE(window.captureReviewCache()->size(), 0);
    }
    // A capture made while the inbox is open is shown at once: a row of its
    // own, laid out where it belongs inside the scrolled column, counted as
    // the heading counts it, whatever else happens in the same turn.
    void newCaptureShowsInTheOpenInbox_data() {
        QTest::addColumn<int>("moment");
        QTest::newRow("inbox settled") << 0;
        QTest::newRow("inbox opened in the same turn") << 1;
        QTest::newRow("first capture of an empty inbox") << 2;
        QTest::newRow("window rebuilt in the same turn") << 3;
        QTest::newRow("another capture still being split") << 4;
        QTest::newRow("inbox opened right after") << 5;
        QTest::newRow("inbox scrolled to its end") << 6;
    }
    void newCaptureShowsInTheOpenInbox() {
        QFETCH(int, moment);
        F f;
        // Moment 2 starts with an empty inbox. Moment 6 needs 14 captures so that the column is
        // taller than the window and can be scrolled; the other moments use four.
        if (moment != 2)
            for (int i = 0; i < (moment == 6 ? 14 : 4); ++i) {
                AmbrelCapture older = f.capture(QStringLiteral("较早的记录 %1").arg(i), CaptureStatus::failed);
                // Adding i gives each capture its own second, so their order is definite, and all
                // of them lie well before the current time.
                older.createdAt = older.updatedAt = f.clock->now().addSecs(-600 + i);
                f.put(older);
            }
        AmbrelMainWindow window(*f.store);
        window.resize(1200, 760);
        f.store->setSelectedSection(moment == 5 ? AmbrelSection::today : AmbrelSection::inbox);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        F::settle();

        const auto submit = [&](const QString& text) {
            // Moves the fixture's clock on before submitting, so that the new capture is later
            // than those already in the store. The check for the first row depends on that.
            f.clock->advance(1000);
            f.store->setComposerText(text);
            f.store->submitCapture();
        };
        switch (moment) {
        case 1:
            f.store->setSelectedSection(AmbrelSection::today);
            // Settling here completes the move to the other section, while nothing settles between
            // opening the inbox again and submitting. That puts the last two in the same turn.
            F::settle();
            f.store->setSelectedSection(AmbrelSection::inbox);
            submit(QStringLiteral("新的记录"));
            break;
        case 3:
            window.rebuild();
            submit(QStringLiteral("新的记录"));
            break;
        case 4:
            submit(QStringLiteral("先来的记录"));
            // One pass over the event loop lets work on the first capture begin before the second
            // arrives, so the list is asked to add a row while another may be changing.
            QCoreApplication::processEvents();
            submit(QStringLiteral("新的记录"));
            break;
        case 5:
            submit(QStringLiteral("新的记录"));
            f.store->setSelectedSection(AmbrelSection::inbox);
            break;
        case 6: {
            auto* scroll = window.rootView()->findChild<CaptureReviewList*>()->findChild<QScrollArea*>();
            // The range becomes positive only after the layout has run. Scrolling earlier would
            // set the value to 0 and leave the column at its top.
            QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            submit(QStringLiteral("新的记录"));
            break;
        }
        default:
            submit(QStringLiteral("新的记录"));
            break;
        }

        // Taken from the store, so one check serves all moments: four older captures and a new one
        // give 5, an empty start gives 1.
        const int expected = int(f.store->reviewCaptures().size());
        const auto list = [&] { return window.rootView()->findChild<CaptureReviewList*>(); };
        QTRY_COMPARE(list()->rows()->keys().size(), expected);
        auto* frame = qobject_cast<CollectionDestination*>(list()->parentWidget());
        // Climbs from the list until an enclosing CollectionDestination is found, so the test does
        // not depend on how many wrappers lie between them. Its heading has to show the same
        // number as the list has rows.
        for (QWidget* at = list(); at && !frame; at = at->parentWidget())
            frame = qobject_cast<CollectionDestination*>(at);
        QVERIFY(frame);
        QTRY_VERIFY(frame->countText().contains(QString::number(expected)));
        auto* scroll = list()->findChild<QScrollArea*>();
        QVERIFY(scroll && scroll->isVisible());
        // Each row shown and laid out, top to bottom in the store's order,
        // inside the column the scroll bar reaches.
        QTRY_VERIFY2(
            [&] {
                // Positions are measured in the scrolled content. Each row must begin at or after
                // the end of the one above it and finish inside the content; starting at -1 lets
                // the first row sit at 0. It is retried because layout may need several turns.
                QWidget* content = scroll->widget();
                int below = -1;
                for (const QString& key : list()->rows()->keys()) {
                    QWidget* row = list()->rows()->rowFor(key);
                    if (!row->isVisible() || row->height() <= 0)
                        return false;
                    const int top = row->mapTo(content, QPoint(0, 0)).y();
                    if (top < below || top + row->height() > content->height())
                        return false;
                    below = top + row->height();
                }
                // The scroll bar must reach the bottom: with a viewport of 500 and content of
                // 1400, its maximum has to be at least 900, or the last rows could not be brought
                // into view.
                return content->height() <= scroll->viewport()->height() + scroll->verticalScrollBar()->maximum();
            }(),
            "a row is hidden, out of order or out of reach");
        CaptureReviewRow* newest = list()->rowFor(f.store->reviewCaptures().first().id);
        QVERIFY(newest);
        QCOMPARE(newest->capture().rawText, QStringLiteral("新的记录"));
        QCOMPARE(list()->rows()->keys().first(), CaptureReviewPresenter::rowKey(newest->capture()));
        // In sight: wherever the column was scrolled, the new row is in its viewport.
        QTRY_VERIFY([&] {
            // Fetched anew on each try, because the capture's split can replace its row while the
            // event loop runs. Overlapping the viewport is enough; the row need not be completely
            // in view.
            const CaptureReviewRow* row = list()->rowFor(f.store->reviewCaptures().first().id);
            return row && scroll->viewport()->rect().intersects(
                              QRect(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size()));
        }());
        // The keyboard reaches it first: Tab from the column's top lands on it before any older row.
        list()->focusFirstRow();
        QTRY_VERIFY(newest->isAncestorOf(QApplication::focusWidget()));
    }

    // The inbox says "saved" only once the file holds the capture: not while
    // its write is held on its thread, and not when the folder refuses it,
    // until a later write carries it.
    void inboxSaysSavedOnlyOnceWritten() {
        StoreFixture f(QDateTime(QDate(2026, 9, 15), QTime(1, 0), Qt::UTC));
        HeldWrites held;
        // The gate stops a write on its own thread while the interface goes on running, which
        // makes the normally brief saving state last long enough to be checked.
        AmbrelStoreTestAccess::holdWrites(*f.store, held.gate());
        AmbrelMainWindow window(*f.store);
        f.store->setSelectedSection(AmbrelSection::inbox);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* list = window.rootView()->findChild<CaptureReviewList*>();
        CollectionDestination* frame = nullptr;
        for (QWidget* at = list; at && !frame; at = at->parentWidget())
            frame = qobject_cast<CollectionDestination*>(at);
        QVERIFY(frame);
        const QString saving = QStringLiteral("你写下的内容正在保存，在这里确认它应该放到哪里。");
        const QString saved = QStringLiteral("你写下的内容已保存，在这里确认它应该放到哪里。");
        const QString failed = QStringLiteral("你写下的内容没能写入数据文件，仍保留在本次运行中；在这里确认它应该放到哪里。");

        f.store->setComposerText(QStringLiteral("给房东打电话"));
        f.store->submitCapture();
        // Waits until the write has actually reached the gate. From then on the subtitle must say
        // saving, although the row is already listed.
        QTRY_COMPARE(held.entered(), 1);
        QTRY_COMPARE(frame->subtitle(), saving);
        QTRY_COMPARE(list->rows()->keys().size(), 1);
        QVERIFY(!fileBytes(f.dataFile()).contains("给房东打电话"));
        held.release();
        QTRY_COMPARE(frame->subtitle(), saved);
        // Read directly after the subtitle changes, with no further wait, so the text may not
        // announce the save before the file contains it.
        QVERIFY(fileBytes(f.dataFile()).contains("给房东打电话"));
        // Lets outstanding writes finish before the folder starts refusing them, so that the next
        // failure belongs to the next capture.
        QVERIFY(writesEnded(*f.store));

        // The folder refuses the write: said, never "saved", the capture kept.
        f.failWrites();
        f.store->setComposerText(QStringLiteral("续签护照"));
        f.store->submitCapture();
        QTRY_COMPARE(frame->subtitle(), failed);
        // The write's failure, or the split's when it ends first and cannot be
        // written either: both say the capture is kept only in this run.
        const QString message = f.store->errorMessage().value_or(QString());
        QVERIFY2(message.startsWith(QStringLiteral("保存失败：")) ||
                     message == QStringLiteral("整理失败，原始记录仍保留在本次运行的内存中。"),
                 qPrintable(message));
        // The refused capture keeps its row beside the first one, because it still exists in
        // memory for this run.
        QTRY_COMPARE(list->rows()->keys().size(), 2);
        // The next write that can carries it.
        f.restoreWrites();
        // Submitting a third capture triggers a write that succeeds. The file must then contain
        // the second one as well, so a refused capture is not lost once writing works again.
        f.store->setComposerText(QStringLiteral("浇花"));
        f.store->submitCapture();
        QTRY_COMPARE(frame->subtitle(), saved);
        QVERIFY(writesEnded(*f.store));
        QVERIFY(fileBytes(f.dataFile()).contains("续签护照"));
    }

    // A row whose project is deleted meanwhile stops naming it, and
    // confirming it files the item without a project.
    void rowOfADeletedProjectFilesWithoutIt() {
        F f;
        const AmbrelProject site = f.project(QStringLiteral("官网"));
        f.put(site);
        const AmbrelCapture capture = f.capture(
            QStringLiteral("买牛奶"), CaptureStatus::needsReview,
            {F::candidate(CaptureCandidateType::task, QStringLiteral("买牛奶"), site.id)});
        f.put(capture);
        CaptureReviewList list(*f.store);
        // Joins the texts of the row's labels for searching. The list is never shown, so
        // isVisibleTo the row is used: it tells whether a label would appear if the row did, where
        // isVisible would be false throughout.
        const auto detailTexts = [&] {
            QStringList texts;
            for (QLabel* label : list.rowFor(capture.id)->findChildren<QLabel*>())
                if (label->isVisibleTo(list.rowFor(capture.id)))
                    texts << label->text();
            return texts.join(QLatin1Char('|'));
        };
        QVERIFY(detailTexts().contains(QStringLiteral("归入：官网")));

        f.store->deleteProject(site.id);
        // Removes labels that the update has replaced but not yet destroyed; otherwise the old
        // project name could still be found among the row's children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(!detailTexts().contains(QStringLiteral("官网")), qPrintable(detailTexts()));
        QVERIFY(detailTexts().contains(QStringLiteral("所选项目已不存在，将不归入项目")));
        QPushButton* confirm = list.rowFor(capture.id)->confirmButton();
        QVERIFY(confirm->isEnabled());
        // The warning is repeated in the button's accessible description, so someone who hears
        // only the button also learns that the item will not go into the project.
        QVERIFY(confirm->accessibleDescription().contains(QStringLiteral("所选项目已不存在")));
        confirm->click();
        const QList<AmbrelTask> tasks = f.store->tasks(AmbrelSection::allTasks);
        const auto filed = std::find_if(tasks.cbegin(), tasks.cend(),
                                        [](const AmbrelTask& t) { return t.title == QStringLiteral("买牛奶"); });
        QVERIFY(filed != tasks.cend());
        // The candidate still named the deleted project's id when it was made, so confirming has
        // to drop it rather than file the task under a project that no longer exists.
        QCOMPARE(filed->projectID, std::nullopt);
    }
};

// Supplies main with the application object that widgets need. The include after it brings in
// moc's output for the class, which is required because a Q_OBJECT class is defined in a source
// file, and it must come after the class definition.
QTEST_MAIN(CaptureReviewViewsTest)
#include "tst_CaptureReviewViews.moc"
