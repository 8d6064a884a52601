// The inspector column against a demo store: the summary follows the
// selection, a vanished selection says so, refreshes keep what the user has
// open, and the evidence popover opens and resets.
#include "app/stores/StoreTestSupport.h"
#include "repository/FileAmbrelRepository.h"
#include "support/Settings.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/editors/ProjectManagementControls.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"
#include "views/detail/DetailPresenters.h"
#include "views/inspector/AmbrelInspectorView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using Summary = InspectorPresenter::Summary;

namespace {

// Each call builds a store with services of its own, so settings or secrets written in one test do
// not reach the next. The argument list holds a program name and nothing else, which keeps the
// test runner's own options away from the store. The caller owns the result and has to keep it
// alive longer than the views that refer to it.
std::unique_ptr<AmbrelStore> demoStore(AmbrelLaunchMode mode = AmbrelLaunchMode::syntheticHome) {
    AmbrelStoreServices services;
    // Never the system keyring: a live store reads it at start, and a test
    // without a session bus could wait on it.
    services.secrets = std::make_shared<MemorySecretStore>();
    services.settings = std::make_shared<MemorySettings>();
    services.arguments = QStringList{u"ambrel"_s};
    return std::make_unique<AmbrelStore>(nullptr, mode, nullptr, services);
}

// Visibility is asked relative to the root, so a label counts when nothing between it and the root
// hides it, even if the root itself is not on screen. Labels of hidden sections are left out,
// which is what lets a test assert that a text is absent.
QStringList shownTexts(const QWidget& root) {
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

// Applies the same visibility rule to any widget type. The result holds the widgets themselves, so
// two calls can be compared to tell whether a refresh kept them or built new ones.
template <typename T> QList<T*> visibleChildren(const QWidget& root) {
    QList<T*> result;
    for (T* child : root.findChildren<T*>())
        if (child->isVisibleTo(&root))
            result.append(child);
    return result;
}

} // namespace

// Each test makes a store first and a view on it second; as locals they are destroyed in reverse,
// so the view goes before the store it refers to. The tests change the store and read the view on
// the next line without running the event loop, so the view has to be up to date when the store
// call returns. Moving its refresh to a queued call would break them.
class AmbrelInspectorViewTest : public QObject {
    Q_OBJECT

private slots:
    // One view is kept while the selection moves from project to task, record and capture, so each
    // step also checks that the previous summary was cleared away.
    void summaryFollowsTheSelection() {
        auto store = demoStore();
        AmbrelInspectorView view(*store);
        view.resize(300, 900);
        view.show();

        // Nothing selected: the selected project, with the blocks and the advice.
        const AmbrelProject project = *store->selectedProject();
        QCOMPARE(view.titleText(), u"项目详情"_s);
        QCOMPARE(view.shownSummary(), Summary::project);
        QVERIFY(shownTexts(view).contains(project.title));
        QVERIFY(view.showsBlocks());
        QVERIFY(view.whyButton());

        // This is a copy, not a reference into the store's list. It is needed again after the
        // selection has moved on, to show that the task's original input is no longer displayed.
        const AmbrelTask task = store->tasks().first();
        store->selectTask(task.id);
        QCOMPARE(view.titleText(), u"待办详情"_s);
        QCOMPARE(view.shownSummary(), Summary::task);
        QVERIFY(shownTexts(view).contains(task.originalInput));
        QCOMPARE(visibleChildren<TaskEditButton>(view).size(), 1);
        QVERIFY(!view.showsBlocks());
        QVERIFY(view.whyButton());

        const AmbrelContextRecord record = store->contextRecords().first();
        store->selectContextRecord(record.id);
        QCOMPARE(view.titleText(), u"记录详情"_s);
        QVERIFY(shownTexts(view).contains(ContextRecordPresenter::label(record.type)));
        // The label and the stored key are both checked: the type has to appear by its readable
        // name, and the key must not leak into the column.
        QVERIFY(!shownTexts(view).contains(textValue(record.type)));
        QVERIFY(!shownTexts(view).contains(task.originalInput));

        AmbrelCapture capture = AmbrelCapture::received(std::nullopt, u"周五前把合同发给法务"_s, TaskSource::macText,
                                                        QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc());
        capture.routerMode = u"local_rules"_s;
        // The capture is written straight to the repository, behind the store's back. The store
        // learns of it at the reload, so the order is write, reload, select.
        AmbrelStoreTestAccess::repository(*store).upsert(capture);
        store->reload();
        store->selectCapture(capture.id);
        QCOMPARE(view.titleText(), u"原始记录"_s);
        QVERIFY(shownTexts(view).contains(capture.rawText));
        QVERIFY(shownTexts(view).contains(u"规则整理"_s));
        QVERIFY(!view.showsMissingSelection());

        // The capture goes away: the heading keeps its kind, the summary says it is gone.
        AmbrelStoreTestAccess::repository(*store).deleteCapture(capture.id);
        // The reload does not clear the selection, although its capture is gone. That is why the
        // heading still names a raw record while the summary reports it missing.
        store->reload();
        QCOMPARE(view.titleText(), u"原始记录"_s);
        QVERIFY(view.showsMissingSelection());
        QVERIFY(shownTexts(view).contains(u"内容不在当前列表"_s));
        QVERIFY(!view.showsBlocks());

        // A fresh identifier belongs to no task in the store, so this selection is missing from
        // the start rather than after a deletion.
        store->selectTask(QUuid::createUuid());
        QCOMPARE(view.titleText(), u"待办详情"_s);
        QVERIFY(view.showsMissingSelection());

        // A stale project selection falls back to the first project, never to "missing".
        store->setSelectedEntity(AmbrelEntitySelection::project(QUuid::createUuid()));
        QVERIFY(!view.showsMissingSelection());
        QCOMPARE(view.shownSummary(), Summary::project);
    }

    void trashedTaskCannotBeEdited() {
        auto store = demoStore();
        AmbrelInspectorView view(*store);
        view.show();
        const AmbrelTask task = store->tasks().first();
        store->softDeleteTask(task.id);
        // Selecting after the deletion shows that a task in the trash can still be found by its
        // identifier: its title appears and it is not reported missing, but the edit button is
        // gone.
        store->selectTask(task.id);
        QVERIFY(!view.showsMissingSelection());
        QVERIFY(shownTexts(view).contains(task.title));
        QVERIFY(visibleChildren<TaskEditButton>(view).isEmpty());
        // Restored, it can be edited again.
        store->restoreDeletedTask(task.id);
        // The task is not selected again after the restore; the existing selection has to bring
        // the button back.
        QCOMPARE(visibleChildren<TaskEditButton>(view).size(), 1);
    }

    void emptyStoreOffersAProject() {
        // With no project to describe, the column still shows its blocks and puts a sentence in
        // place of the summary and of the advice. Without advice there is nothing to explain, so
        // the button that opens the evidence is absent.
        auto store = demoStore(AmbrelLaunchMode::syntheticEmpty);
        AmbrelInspectorView view(*store);
        view.show();
        QCOMPARE(view.titleText(), u"项目详情"_s);
        QVERIFY(shownTexts(view).contains(u"尚未选择项目"_s));
        QVERIFY(shownTexts(view).contains(u"目前没有新的智能建议。"_s));
        QVERIFY(!view.whyButton());
        QVERIFY(view.showsBlocks());
    }

    void refreshKeepsControlsAndScroll() {
        auto store = demoStore();
        AmbrelInspectorView view(*store);
        // The window is made low on purpose, so that the column is taller than the view and can
        // scroll.
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto controls = visibleChildren<ProjectManagementControls>(view);
        QCOMPARE(controls.size(), 1);
        QScrollBar* bar = view.scrollArea()->verticalScrollBar();
        // A scroll bar clamps its value to its maximum. Without this precondition, setting 40
        // could silently end at a lower position and the later check would fail for the wrong
        // reason.
        QVERIFY(bar->maximum() > 40);
        bar->setValue(40);

        // Completing a task elsewhere changes the records; the column updates in place.
        const AmbrelTask task = store->tasks().first();
        store->completeTask(task.id);
        // The lists hold pointers, so equality means the very same widgets survived. Rebuilding
        // the controls would lose whatever the user has open in them, even if the new ones looked
        // alike.
        QCOMPARE(visibleChildren<ProjectManagementControls>(view), controls);
        QCOMPARE(bar->value(), 40);

        // Another project gets its own controls.
        store->selectProject(store->projects().last().id);
        QCOMPARE(visibleChildren<ProjectManagementControls>(view).first()->projectID(), store->projects().last().id);
    }

    // The advice names the inbox as it stands: a capture made or deleted
    // changes its count, in the card and in the popover's evidence.
    void adviceCountsTheInbox() {
        auto store = demoStore();
        AmbrelInspectorView view(*store);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(shownTexts(view).contains(u"当前方向仍在评审阶段，且有 4 项内容待整理。"_s));

        store->setComposerText(u"给房东回电话"_s);
        // The demo inbox starts with 4 items. Submitting one makes 5, which both the card and the
        // popover must show, and the two deletions further down leave 5 - 2 = 3.
        store->submitCapture();
        QVERIFY(shownTexts(view).contains(u"当前方向仍在评审阶段，且有 5 项内容待整理。"_s));
        QTest::mouseClick(view.whyButton(), Qt::LeftButton);
        QVERIFY(view.advicePopover());
        QVERIFY(shownTexts(*view.advicePopover()).contains(u"5 条记录等待确认"_s));
        view.advicePopover()->close();

        // The list is read again for each deletion, because the first capture is a different one
        // once the previous first is gone.
        store->deleteLocalCapture(store->captures().first().id);
        store->deleteLocalCapture(store->captures().first().id);
        QVERIFY(shownTexts(view).contains(u"当前方向仍在评审阶段，且有 3 项内容待整理。"_s));
    }

    void advicePopoverOpensAndResets() {
        auto store = demoStore();
        AmbrelInspectorView view(*store);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.presentedAdvice());

        QTest::mouseClick(view.whyButton(), Qt::LeftButton);
        QVERIFY(view.presentedAdvice());
        QCOMPARE(view.presentedAdvice()->id, store->advice().first().id);
        // A QPointer becomes null when its widget is destroyed, so the later checks fail cleanly
        // if a refresh deletes the popover instead of reading a dangling pointer.
        QPointer<QWidget> popover = view.advicePopover();
        QVERIFY(popover && popover->isVisible());
        QVERIFY(shownTexts(*popover).contains(store->advice().first().evidence.first().label));

        // A store change leaves the popover open.
        store->selectTask(store->tasks().first().id);
        QVERIFY(popover && popover->isVisible());
        QVERIFY(view.presentedAdvice());

        popover->close();
        // Closing the popover from outside has to reset the view's own state at once: both the
        // advice and the popover are already gone here, with no event processing in between.
        QVERIFY(!view.presentedAdvice());
        QVERIFY(!view.advicePopover());

        // The second click proves the reset. If the view still believed the popover to be open, it
        // could not present it anew.
        QTest::mouseClick(view.whyButton(), Qt::LeftButton);
        QVERIFY(view.presentedAdvice());
        QVERIFY(view.advicePopover() && view.advicePopover()->isVisible());
    }
};

// Widgets need a QApplication, which this main creates before the tests run.
QTEST_MAIN(AmbrelInspectorViewTest)
#include "tst_AmbrelInspectorView.moc"
