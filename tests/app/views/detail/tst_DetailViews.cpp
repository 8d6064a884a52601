// The content column and its short lists as widgets: which page and heading
// each section gets, project groups and selection, record selection and order,
// review rows, and record texts kept as plain text.
#include "app/stores/StoreFixture.h"
#include "language/Localization.h"
#include "support/EmptyStateView.h"
#include "support/Ids.h"
#include "support/KeyboardAccess.h"
#include "support/LazyRowColumn.h"
#include "views/components/LineClampedLabel.h"
#include "views/AmbrelRootView.h"
#include "views/AmbrelSidebarView.h"
#include "views/detail/AmbrelDetailView.h"
#include "views/detail/CollectionDestination.h"
#include "views/detail/ContextRecordList.h"
#include "views/detail/GoalList.h"
#include "views/detail/KeyedListPage.h"
#include "views/detail/PressableRow.h"
#include "views/detail/ProjectList.h"
#include "views/editors/ProjectCreateButton.h"
#include "views/editors/ProjectManagementControls.h"
#include "views/detail/ReviewList.h"
#include "views/detail/TaskList.h"
#include "views/detail/TaskListModel.h"
#include "views/home/AmbrelHomeView.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

// 02:00 UTC is 10:00 at UTC+8. The overview test counts on that when it expects a task one hour
// later to read 上午11点.
const QDateTime now = utc("2026-03-10T02:00:00Z");

// A record as the store's own user would have it. The creation and update times follow occurredAt,
// so no date in it comes from the real clock.
AmbrelContextRecord record(const StoreFixture& f, const QString& title, const QDateTime& at) {
    AmbrelContextRecord result;
    result.ownerID = f.ownerID();
    result.title = title;
    result.occurredAt = at;
    result.createdAt = result.updatedAt = at;
    return result;
}

// Reads the titles in display order through the keys. Each row must already be built, since
// rowFor() returns null for one that is not; use it only on a shown list short enough to fit its
// window.
QStringList recordTitles(ContextRecordList& list) {
    QStringList titles;
    for (const QString& key : list.page()->rows()->keys())
        titles << list.page()->rows()->rowFor(key)->findChild<LineClampedLabel*>(QStringLiteral("recordTitle"))->text();
    return titles;
}

} // namespace

// The tests drive real widgets and find inner labels by object name, so renaming one in a view
// breaks them. Where layout, clicks or visibility matter, the window is shown and waited for
// first, as sizes and visible regions mean little before that.
class DetailViewsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after the test function has returned, so its local widgets are already destroyed and do
    // not react to the switch back to Chinese.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    // Takes one view through several sections in turn. The steps build on each other: tasks added
    // or completed early on are part of the later counts.
    void sectionsAndHeadings() {
        StoreFixture f(now);
        f.put(f.task(QStringLiteral("一")), f.task(QStringLiteral("二")),
              f.task(QStringLiteral("三"), TaskStatus::completed));
        AmbrelDetailView view(*f.store, AmbrelSection::ambrel);
        // The overview has no frame, which is what DetailPresenter::frame() says with its empty
        // result.
        QVERIFY(!view.shownFrame());
        QCOMPARE(view.shownPage(), view.homePage());

        view.setSection(AmbrelSection::allTasks);
        CollectionDestination* frame = view.shownFrame();
        QCOMPARE(frame->title(), QStringLiteral("全部待办"));
        // Two and not three: the completed task is in the store but does not belong to this
        // section.
        QCOMPARE(frame->countText(), QStringLiteral("2"));
        QCOMPARE(frame->subtitle(), QStringLiteral("当前阶段所有尚未完成的待办。"));
        QCOMPARE(view.taskList()->model()->rowCount(), 2);
        // Kept, like the frame pointer above, to compare identities after the switch. The values
        // alone would also match if new widgets were made.
        TaskList* shared = view.taskList();

        // The seven task sections share one frame and one list.
        view.setSection(AmbrelSection::completed);
        QCOMPARE(view.shownFrame(), frame);
        QCOMPARE(view.taskList(), shared);
        QCOMPARE(frame->countText(), QStringLiteral("1"));
        QCOMPARE(shared->section(), AmbrelSection(AmbrelSection::completed));

        // An empty section still has its heading, with 0, over the list's empty state.
        view.setSection(AmbrelSection::goals);
        // The store holds no goal, so count and empty state are both tested from a truly empty
        // list.
        QCOMPARE(view.shownFrame()->countText(), QStringLiteral("0"));
        QVERIFY(view.goalList()->page()->showsEmptyState());
        QCOMPARE(view.goalList()->page()->emptyState()->title(), QStringLiteral("还没有长期计划"));
        // The shared list's empty state follows its section: the Trash says it is empty.
        view.setSection(AmbrelSection::trash);
        QCOMPARE(shared->emptyState()->title(), QStringLiteral("回收站是空的"));
        // The name for screen readers has to change with the title; otherwise it would still
        // announce the section shown before.
        QCOMPARE(shared->emptyState()->accessibleName(), QStringLiteral("回收站是空的"));
        view.setSection(AmbrelSection::cancelled);
        // Coming from the trash, the list must drop that text again, so the change is tested in
        // both directions.
        QCOMPARE(shared->emptyState()->title(), QStringLiteral("暂无待办"));

        // A store change redraws the shown section.
        f.put(f.task(QStringLiteral("四"), TaskStatus::completed));
        view.setSection(AmbrelSection::completed);
        // Completes one of the two open tasks while the completed section is showing, which raises
        // its count from 2 to 3.
        f.store->completeTask(f.store->tasks(AmbrelSection::allTasks).first().id);
        // The frame is waited for, as the redraw may follow the store change only once events have
        // run. The row count can then be read directly.
        QTRY_COMPARE(frame->countText(), QStringLiteral("3"));
        QCOMPARE(view.taskList()->model()->rowCount(), 3);

        // No new view is made after the switch: choosing the next section has to fetch its title
        // and subtitle in the new language.
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        view.setSection(AmbrelSection::projects);
        QCOMPARE(view.shownFrame()->title(), QStringLiteral("Projects"));
        QCOMPARE(view.shownFrame()->subtitle(),
                 QStringLiteral("See the outcome, current status, and next step of every project."));
    }

    // A narrow page (a small screen at 1.5, the inspector open) wraps the
    // overview's header: every line gets the height its text needs there,
    // also after the window was first laid out wide.
    void overviewHeaderReflowsWhenNarrow_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<int>("width");
        QTest::newRow("Chinese, 300") << false << 300;
        QTest::newRow("English, 420") << true << 420;
        QTest::newRow("English, 300") << true << 300;
    }
    // Lays the page out at 1000 pixels, narrows it to the width of the row and then measures each
    // wrapped label of the header.
    void overviewHeaderReflowsWhenNarrow() {
        QFETCH(bool, english);
        QFETCH(int, width);
        if (english)
            AmbrelLocalization::setPreference(AppLanguage::english, false);
        StoreFixture f(now);
        f.put(f.project(QStringLiteral("花园")));
        AmbrelHomeView home(*f.store);
        // The wide layout has to happen for real before the narrow one, hence the wait for the
        // window. Heights left over from the wide layout are the case under test.
        home.resize(1000, 700);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        home.resize(width, 700);
        auto* date = home.findChild<QLabel*>(QStringLiteral("homeDate"));
        QVERIFY(date);
        // The header is found as the grandparent of the date label. Putting another container
        // around that label means changing this line too.
        QWidget* header = date->parentWidget()->parentWidget();
        // Counts the labels that were really measured. If the filter below skipped them all, the
        // loop would pass without having tested anything.
        int checked = 0;
        for (const QLabel* label : header->findChildren<QLabel*>()) {
            // Hidden and empty labels need no room, and a label without word wrap does not grow
            // taller when it gets narrower.
            if (!label->isVisibleTo(header) || !label->wordWrap() || label->text().isEmpty())
                continue;
            ++checked;
            // Retried because the new layout is applied as events run. heightForWidth() gives the
            // height the wrapped text needs at the present width, and the message prints both
            // numbers on failure.
            QTRY_VERIFY2(label->height() >= label->heightForWidth(label->width()),
                         qPrintable(QStringLiteral("%1: %2 px for %3 px of text")
                                        .arg(label->text())
                                        .arg(label->height())
                                        .arg(label->heightForWidth(label->width()))));
            // Tall enough is not sufficient: a label could still stick out of the header. Its
            // rectangle is therefore moved into header coordinates and must lie fully inside.
            QVERIFY(header->rect().contains(QRect(label->mapTo(header, QPoint()), label->size())));
        }
        // Exactly two wrapped labels are expected. Adding or removing one in the header means
        // changing this number.
        QCOMPARE(checked, 2);
    }

    // Changes made while another section shows reach the overview when the
    // user goes back to it through the sidebar: the focus card and today's row.
    void overviewCatchesUpWhenShownAgain() {
        StoreFixture f(now);
        const AmbrelProject garden = f.project(QStringLiteral("花园"));
        f.put(garden);
        AmbrelRootView root(*f.store);
        root.resize(1180, 760);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        auto* view = root.findChild<AmbrelDetailView*>();
        QVERIFY(view);
        // Collects the labels that are visible relative to the overview, so the result does not
        // depend on whether the page itself is showing. The joined text also serves as the message
        // when the last check fails.
        const auto shownTexts = [&] {
            QStringList texts;
            for (const QLabel* label : view->homePage()->findChildren<QLabel*>())
                if (label->isVisibleTo(view->homePage()))
                    texts << label->text();
            return texts.join(u'\n');
        };
        // Clicks the real sidebar row and waits until the store has the section. visualItemRect()
        // is in viewport coordinates, so the click has to go to the viewport and not to the
        // sidebar widget.
        const auto choose = [&](AmbrelSection section) {
            AmbrelSidebarView* sidebar = root.sidebar();
            const QRect row = sidebar->visualItemRect(sidebar->itemFor(section));
            QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, row.center());
            QTRY_COMPARE(f.store->selectedSection(), section);
        };
        // Both texts must be missing at first, or finding them at the end would prove nothing.
        QVERIFY(!shownTexts().contains(QStringLiteral("浇水")));
        QVERIFY(!shownTexts().contains(QStringLiteral("上午11点")));

        // The overview has to be left before the task is added, otherwise it could take the change
        // while it is showing.
        choose(AmbrelSection::allTasks);
        AmbrelTask water = f.task(QStringLiteral("浇水"));
        // Ties the task to the project, so that it can turn up on the focus card as well as in
        // today's row.
        water.projectID = garden.id;
        // One hour after now, 11:00 at UTC+8, and thus still today. No label is given, so the
        // expected 上午11点 is derived from the date.
        water.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, now.addSecs(3600));
        f.put(water);
        // Waits until the change has arrived in the section being shown. Only then is going back a
        // test of catching up.
        QTRY_COMPARE(view->taskList()->model()->rowCount(), 1);

        choose(AmbrelSection::ambrel);
        QTRY_COMPARE(view->shownPage(), view->homePage());
        // The focus card names it, and today's row shows its time.
        QTRY_VERIFY2(shownTexts().contains(QStringLiteral("浇水")) && shownTexts().contains(QStringLiteral("上午11点")),
                     qPrintable(shownTexts()));
    }

    void projectGroupsAndSelection() {
        StoreFixture f(now);
        // Called active, but its status is completed: it belongs to the group in progress until it
        // is archived. The markup in its title has to come out as plain characters.
        const AmbrelProject active = f.project(QStringLiteral("<b>x</b>"), ProjectStatus::completed);
        const AmbrelProject archived = f.project(QStringLiteral("旧项目"), ProjectStatus::archived);
        // Only the archived project is stored for now, so the list starts with one group and gains
        // the other later.
        f.put(archived);
        ProjectList list(*f.store);
        list.resize(600, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Only archived projects: the archived group alone.
        QVERIFY(!list.inProgressHeader()->isVisible());
        QVERIFY(list.archivedHeader()->isVisible());
        QCOMPARE(list.archivedHeader()->text(), QStringLiteral("已归档"));

        f.put(active);
        list.refresh();
        // Rows are keyed by the text of the project ID, which both groups use to find a row again.
        QCOMPARE(list.inProgressRows()->keys(), QStringList{Ids::text(active.id)});
        QCOMPARE(list.archivedRows()->keys(), QStringList{Ids::text(archived.id)});
        QWidget* row = list.inProgressRows()->rowFor(Ids::text(active.id));
        QCOMPARE(row->findChild<LineClampedLabel*>(QStringLiteral("projectTitle"))->text(), QStringLiteral("<b>x</b>"));
        const QStringList nextLine{QStringLiteral("下一步：尚未明确")};
        // The project has no task, so the row must show the fallback text, with the same wording
        // the presenter gives.
        QCOMPARE(row->findChild<QWidget*>(QStringLiteral("projectNext"))->findChild<LineClampedLabel*>()->text(),
                 nextLine.first());

        // A click selects at once.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, 4));
        // Compared without waiting: a click goes straight to the store and does not take the
        // deferred way of the arrow keys.
        QCOMPARE(f.store->selectedProjectID(), std::optional(active.id));
        // Arrow keys go through the list's deferred selection.
        QTest::keyClick(&list, Qt::Key_Down);
        // Right after the key the old project must still be selected. Waiting here would hide the
        // difference between a direct and a deferred selection.
        QCOMPARE(f.store->selectedProjectID(), std::optional(active.id));
        QTRY_COMPARE(f.store->selectedProjectID(), std::optional(archived.id));

        // Each row carries the controls of its own project; the header the create button.
        QCOMPARE(row->findChild<ProjectManagementControls*>()->projectID(), active.id);
        QVERIFY(list.findChild<ProjectCreateButton*>(QStringLiteral("projectCreateButton")));

        // A row kept by key survives a refresh.
        list.refresh();
        // Compares the widgets themselves. A rebuilt row would look the same but would have lost
        // its focus and any state of its own.
        QCOMPARE(list.inProgressRows()->rowFor(Ids::text(active.id)), row);
    }

    // Sixty projects: only the rows around what is shown exist, and a project
    // selected elsewhere (the overview, say) comes into view highlighted.
    void longProjectListRevealsASelectionMadeElsewhere() {
        StoreFixture f(now);
        // The projects are written to the repository first and read by the store in one reload,
        // before the list exists.
        for (int i = 0; i < 60; ++i)
            f.repository().upsert(f.project(QStringLiteral("项目 %1").arg(i)));
        f.store->reload();
        ProjectList list(*f.store);
        list.resize(600, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        LazyRowColumn* rows = list.inProgressRows();
        QCOMPARE(rows->keys().size(), 60);
        // The keys cover all 60 projects while the widgets cover only a part. The limit of 30 is
        // loose, so it does not depend on the exact height of a row.
        QVERIFY(rows->builtRows().size() < 30);
        // Taken from the keys and not from the title, as the order of the list decides which
        // project is last.
        const QString last = rows->keys().last();
        // Confirms the starting point: the row does not exist yet, so the selection has to build
        // it as well as scroll to it.
        QVERIFY(!rows->rowFor(last));

        // Goes to the store directly, as another view would do it. The row is then expected at
        // once, without running events in between.
        f.store->selectProject(*Ids::parse(last));
        auto* row = qobject_cast<PressableRow*>(rows->rowFor(last));
        QVERIFY(row);
        QVERIFY(row->isSelected());
        // A row can exist and still lie outside the scrolled area; a visible region that is not
        // empty shows that some of it is really on screen.
        QVERIFY(!row->visibleRegion().isEmpty());
        // Among the rows that exist exactly one may be highlighted, so a row selected earlier must
        // have been cleared.
        for (QWidget* other : rows->builtRows())
            QCOMPARE(qobject_cast<PressableRow*>(other)->isSelected(), other == row);
    }

    void emptyProjectList() {
        StoreFixture f(now);
        ProjectList list(*f.store);
        // The window is never shown here, so the empty state must already be settled when the list
        // is constructed.
        QVERIFY(list.showsEmptyState());
    }

    // The records lie three, one and zero days back and are handed over in that order, so the list
    // has to sort them itself.
    void recordsNewestFirstAndSelectable() {
        StoreFixture f(now);
        AmbrelContextRecord waiting = record(f, QStringLiteral("等回复"), now.addDays(-1));
        waiting.type = ContextRecordType::waiting;
        // Text that looks like markup, to be shown character by character in the detail line.
        waiting.waitingFor = QStringLiteral("<img src=x>");
        const AmbrelContextRecord older = record(f, QStringLiteral("更早"), now.addDays(-3));
        const AmbrelContextRecord newest = record(f, QStringLiteral("最新"), now);
        ContextRecordList list(*f.store);
        list.resize(500, 400);
        list.setRecords({older, waiting, newest});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(recordTitles(list), (QStringList{"最新", "等回复", "更早"}));
        // Each row is as tall as its own lines, whether or not the row
        // measured before it had a detail line.
        for (const QString& key : list.page()->rows()->keys()) {
            QWidget* each = list.page()->rows()->rowFor(key);
            // Only the waiting record has a detail line, so the three rows differ in height and a
            // height reused from a neighbour would show up here.
            QCOMPARE(each->height(), each->heightForWidth(each->width()));
        }
        QWidget* row = list.page()->rows()->rowFor(Ids::text(waiting.id));
        QCOMPARE(row->findChild<LineClampedLabel*>(QStringLiteral("recordDetail"))->text(), QStringLiteral("<img src=x>"));
        // The line begins with the name of the type and a space. What comes after it is left open.
        QVERIFY(row->findChild<QLabel*>(QStringLiteral("recordMeta"))->text().startsWith(QStringLiteral("等待 ")));
        // The gap between symbol and texts takes the click too, and again selects the same.
        for (int i = 0; i < 2; ++i) {
            // The x of 27 is the gap itself. It has to be changed together with the spacing or
            // symbol size of the row.
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(27, row->height() / 2));
            QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection::contextRecord(waiting.id)));
        }
        list.setRecords({});
        QVERIFY(list.page()->showsEmptyState());
    }

    // Years of records: rows exist only near the view, yet Down walks every
    // record in order to the last, each shown as focus reaches it, and a
    // changed record reaches its row while the other rows stay as they are.
    void longRecordListWalksEveryRecord() {
        KeyboardAccess::install();
        StoreFixture f(now);
        QList<AmbrelContextRecord> records;
        // One minute apart and falling, so the newest is number 0 and the display order equals the
        // index. The loop and the checks on 118 and 119 rely on this.
        for (int i = 0; i < 120; ++i)
            records << record(f, QStringLiteral("记录 %1").arg(i), now.addSecs(-60 * i));
        ContextRecordList list(*f.store);
        list.resize(500, 400);
        list.setRecords(records);
        list.show();
        list.activateWindow();
        // Waiting for exposure would not do here: QApplication::focusWidget() is only set while
        // one of the program's windows is active.
        QVERIFY(QTest::qWaitForWindowActive(&list));
        LazyRowColumn* rows = list.page()->rows();
        QCOMPARE(rows->keys().size(), 120);
        QTRY_VERIFY(!rows->builtRows().isEmpty());
        QVERIFY(rows->builtRows().size() < 60);

        rows->rowFor(rows->keys().first())->setFocus(Qt::TabFocusReason);
        for (int i = 1; i < 120; ++i) {
            // The key goes to whichever row has the focus now, since that is another widget after
            // each step.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QWidget* focused = QApplication::focusWidget();
            // Row i must have been built by the time the focus gets there. A key press that skips
            // a record or sticks on one fails here, and the message gives its number.
            QVERIFY2(focused && focused == rows->rowFor(rows->keys().at(i)), qPrintable(QString::number(i)));
            QVERIFY2(!focused->visibleRegion().isEmpty(), qPrintable(QString::number(i)));
        }
        QVERIFY(QApplication::focusWidget()->accessibleName().startsWith(QStringLiteral("记录 119")));

        // Record 118 stands right above the focused last row, so it should still be built. It is
        // checked for null because the pointer is compared at the end.
        QWidget* neighbour = rows->rowFor(Ids::text(records.at(118).id));
        QVERIFY(neighbour);
        // Only the title changes. The ID and so the key stay the same, which makes this an update
        // and not a new record.
        records[119].title = QStringLiteral("改过的记录");
        list.setRecords(records);
        QWidget* changed = rows->rowFor(Ids::text(records.at(119).id));
        QCOMPARE(changed->findChild<LineClampedLabel*>(QStringLiteral("recordTitle"))->text(),
                 QStringLiteral("改过的记录"));
        // The spoken name is a text of its own beside the label, so it has to be refreshed too.
        QVERIFY(changed->accessibleName().startsWith(QStringLiteral("改过的记录")));
        // The same pointer as before means that the unchanged neighbour was not rebuilt when the
        // whole list was set again.
        QCOMPARE(rows->rowFor(Ids::text(records.at(118).id)), neighbour);
    }

    void reviewRows() {
        ReviewList list;
        // Rows are built only where they can be seen.
        list.resize(500, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        AmbrelReview draft;
        draft.periodStart = utc("2026-01-05T04:00:00Z");
        draft.status = ReviewStatus::draft;
        // A copy with the same period but an ID of its own. Rows are found by ID, so with equal
        // ones the two reviews could not be told apart.
        AmbrelReview confirmed = draft;
        confirmed.id = QUuid::createUuid();
        confirmed.status = ReviewStatus::confirmed;
        list.setReviews({draft, confirmed});
        // Looks the status label up anew on each call, so no row pointer is kept in the test.
        const auto statusOf = [&](const AmbrelReview& review) {
            return list.page()->rows()->rowFor(Ids::text(review.id))->findChild<QLabel*>(QStringLiteral("reviewStatus"))
                ->text();
        };
        QCOMPARE(statusOf(draft), QStringLiteral("草稿"));
        QCOMPARE(statusOf(confirmed), QStringLiteral("已确认"));
        // 04:00 UTC is noon at UTC+8, far from midnight, and 5 January 2026 is a Monday.
        QCOMPARE(list.page()->rows()->rowFor(Ids::text(draft.id))->findChild<QLabel*>(QStringLiteral("reviewDay"))->text(),
                 QStringLiteral("1月5日星期一"));
        list.setReviews({});
        QVERIFY(list.page()->showsEmptyState());
    }

    // Goals are free text, so markup in title and outcome must be neither interpreted nor loaded.
    void goalsShowTextAsStored() {
        GoalList list;
        list.resize(500, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        AmbrelGoal goal;
        goal.title = QStringLiteral("<b>x</b>");
        // Were it read as rich text, QLabel would try to load the image named in it.
        goal.outcome = QStringLiteral("<img src=\"file:///etc/passwd\">");
        list.setGoals({goal});
        QWidget* row = list.page()->rows()->rowFor(Ids::text(goal.id));
        auto* title = row->findChild<QLabel*>(QStringLiteral("goalTitle"));
        QCOMPARE(title->text(), goal.title);
        // The text alone proves nothing, as QLabel returns the stored string however it draws it.
        // Its default format guesses whether a text is rich, so the format must be set to plain.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("goalOutcome"))->textFormat(), Qt::PlainText);
    }
};

// Widgets need a QApplication, which this macro creates before the tests run. As in the presenter
// tests, the moc include has to come after the class it describes.
QTEST_MAIN(DetailViewsTest)
#include "tst_DetailViews.moc"
