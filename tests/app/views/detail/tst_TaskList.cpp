// The task list as the user meets it: row presses, the context menu per
// section, the delete confirmation, copying the identifier, plain-text titles,
// refreshes that keep the place, and how a long list opens and scrolls.
#include "app/stores/StoreFixture.h"
#include "support/Ids.h"
#include "views/detail/DetailPresenters.h"
#include "views/detail/TaskList.h"
#include "views/detail/TaskListModel.h"
#include "views/detail/TaskRowDelegate.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

Q_DECLARE_METATYPE(AmbrelSection)

namespace {

const QDateTime now = utc("2026-03-10T02:00:00Z");

QStringList actionTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

struct ListFixture {
    ListFixture() : list(*fixture.store) { list.resize(640, 480); }

    void show(AmbrelSection section) {
        list.setOrder(fixture.store->sectionSource(section), fixture.store->taskOrder(section), section);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.listView()->doItemsLayout();
    }
    // Six todos in the store, All todos shown.
    void showSixTodos() {
        for (int i = 0; i < 6; ++i)
            fixture.repository().upsert(fixture.task(QStringLiteral("任务 %1").arg(i)));
        fixture.store->reload();
        show(AmbrelSection::allTasks);
    }
    // An edit of the task's title, as the edit sheet saves it.
    void retitle(const QUuid& id, const QString& title) {
        fixture.store->editTask(id, TaskUpdatePatch(title, std::nullopt, TaskDomain::work,
                                                    TaskPriority::normal, TaskSchedule(), std::nullopt,
                                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    }
    // The store's redraw, as the content column does it.
    void refresh() {
        const AmbrelSection section = list.section();
        list.setOrder(fixture.store->sectionSource(section), fixture.store->taskOrder(section), section);
    }

    QPoint centreOf(int row, TaskRowDelegate::Part part) {
        const QRect rect = list.rowRect(row);
        const auto g = list.delegate()->geometry(list.model()->task(row), rect);
        switch (part) {
        case TaskRowDelegate::Part::lifecycle: return g.lifecycle.center();
        case TaskRowDelegate::Part::edit: return g.edit.center();
        default: return g.title.center();
        }
    }

    StoreFixture fixture{now};
    TaskList list;
};

} // namespace

class TaskListTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // No agent tool of this machine may turn up in the menus.
        qputenv("PATH", "/nonexistent");
    }

    void emptyStateInEverySection() {
        ListFixture f;
        for (const AmbrelSection section : AmbrelSection::allCases()) {
            if (!DetailPresenter::isTaskSection(section))
                continue;
            f.list.setTasks({}, section);
            QVERIFY(f.list.showsEmptyState());
        }
        f.list.requestDeletion(f.fixture.task(QStringLiteral("x")));
        f.list.setTasks({f.fixture.task(QStringLiteral("一"))}, AmbrelSection::today);
        QVERIFY(!f.list.showsEmptyState());
        f.list.deleteDialog()->reject();
    }

    void pressesRunOneCommand() {
        ListFixture f;
        const AmbrelTask task = f.fixture.task(QStringLiteral("跑步"));
        f.fixture.put(task);
        f.list.setReduceMotion(true);
        f.show(AmbrelSection::allTasks);
        QTest::mouseClick(f.list.listView()->viewport(), Qt::LeftButton, {},
                          f.centreOf(0, TaskRowDelegate::Part::title));
        QCOMPARE(f.fixture.store->selectedEntity(), std::optional(AmbrelEntitySelection::task(task.id)));
        QCOMPARE(f.fixture.store->tasks(AmbrelSection::completed).size(), 0);
        QTest::mouseClick(f.list.listView()->viewport(), Qt::LeftButton, {},
                          f.centreOf(0, TaskRowDelegate::Part::lifecycle));
        QCOMPARE(f.fixture.store->tasks(AmbrelSection::completed).size(), 1);

        // In the completed section the same button reopens.
        f.show(AmbrelSection::completed);
        QTest::mouseClick(f.list.listView()->viewport(), Qt::LeftButton, {},
                          f.centreOf(0, TaskRowDelegate::Part::lifecycle));
        QCOMPARE(f.fixture.store->tasks(AmbrelSection::allTasks).size(), 1);
    }

    void pencilEditsTheTaskThroughTheStore() {
        ListFixture f;
        const AmbrelTask task = f.fixture.task(QStringLiteral("浇花"));
        f.fixture.put(task);
        f.show(AmbrelSection::allTasks);
        QTest::mouseClick(f.list.listView()->viewport(), Qt::LeftButton, {},
                          f.centreOf(0, TaskRowDelegate::Part::edit));
        QVERIFY(f.list.taskEditor());
        TaskEditSheet* sheet = f.list.taskEditor()->sheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->titleField()->text(), task.title);
        sheet->titleField()->selectAll();
        QTest::keyClicks(sheet->titleField(), QStringLiteral("Water and feed"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QCOMPARE(f.fixture.store->tasks(AmbrelSection::allTasks).value(0).title, QStringLiteral("Water and feed"));

        // The trash offers no edit: its rows have no pencil.
        f.fixture.store->softDeleteTask(task.id);
        f.show(AmbrelSection::trash);
        QVERIFY(f.list.delegate()->geometry(f.list.model()->task(0), f.list.rowRect(0)).edit.isNull());
    }

    void contextMenus_data() {
        QTest::addColumn<AmbrelSection>("section");
        QTest::addColumn<QStringList>("items");
        // Where the task is listed after the menu's first item ran.
        QTest::addColumn<AmbrelSection>("after");
        const QString copy = QStringLiteral("复制待办 ID（给 Agent 报告用）");
        QTest::newRow("open") << AmbrelSection(AmbrelSection::allTasks)
                              << QStringList{"标记为完成", "取消这条待办", "编辑…", "—", copy, "—", "删除…"}
                              << AmbrelSection(AmbrelSection::completed);
        QTest::newRow("completed") << AmbrelSection(AmbrelSection::completed)
                                   << QStringList{"撤销完成", "编辑…", "—", copy, "—", "删除…"}
                                   << AmbrelSection(AmbrelSection::allTasks);
        QTest::newRow("cancelled") << AmbrelSection(AmbrelSection::cancelled)
                                   << QStringList{"撤销取消", "编辑…", "—", copy, "—", "删除…"}
                                   << AmbrelSection(AmbrelSection::allTasks);
        QTest::newRow("trash") << AmbrelSection(AmbrelSection::trash) << QStringList{"恢复待办"}
                               << AmbrelSection(AmbrelSection::allTasks);
    }
    void contextMenus() {
        QFETCH(AmbrelSection, section);
        QFETCH(QStringList, items);
        QFETCH(AmbrelSection, after);
        ListFixture f;
        AmbrelTask task = f.fixture.task(QStringLiteral("整理"));
        task.status = section == AmbrelSection::completed   ? TaskStatus::completed
                      : section == AmbrelSection::cancelled ? TaskStatus::cancelled
                                                            : TaskStatus::pending;
        if (task.status == TaskStatus::completed)
            task.completedAt = now;
        if (section == AmbrelSection::trash)
            task.deletedAt = now;
        f.fixture.put(task);
        f.show(section);
        QCOMPARE(f.list.model()->rowCount(), 1);
        std::unique_ptr<QMenu> menu(f.list.contextMenu(0));
        QCOMPARE(actionTexts(menu.get()), items);
        // The first item is the row's own lifecycle command.
        menu->actions().first()->trigger();
        QCOMPARE(f.fixture.store->tasks(section).size(), 0);
        QCOMPARE(f.fixture.store->tasks(after).size(), 1);
    }

    void deleteConfirmation_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("delete") << "delete" << true;
        QTest::newRow("keep") << "keep" << false;
        QTest::newRow("escape") << "escape" << false;
    }
    void deleteConfirmation() {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        ListFixture f;
        const AmbrelTask task = f.fixture.task(QStringLiteral("R&D <b>周报</b>"));
        f.fixture.put(task);
        f.show(AmbrelSection::allTasks);
        std::unique_ptr<QMenu> menu(f.list.contextMenu(0));
        actionNamed(menu.get(), QStringLiteral("删除…"))->trigger();
        QMessageBox* dialog = f.list.deleteDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(f.list.pendingDeletion(), std::optional(task));
        QCOMPARE(dialog->text(), QStringLiteral("删除这条待办？"));
        QCOMPARE(dialog->textFormat(), Qt::PlainText);
        QCOMPARE(dialog->informativeText(), QStringLiteral("这条待办会移到回收站，可以从回收站恢复。"));
        auto* remove = dialog->findChild<QPushButton*>(QStringLiteral("deleteButton"));
        auto* keep = dialog->findChild<QPushButton*>(QStringLiteral("keepButton"));
        // The title is shown as written: markup literal, '&' not a shortcut marker.
        QCOMPARE(remove->text(), QStringLiteral("删除“R&&D <b>周报</b>”"));
        QCOMPARE(keep->text(), QStringLiteral("保留"));

        // The pending value is already gone when the store reloads.
        std::optional<bool> pendingAtReload;
        QObject::connect(f.fixture.store.get(), &AmbrelStore::recordsChanged, &f.list,
                         [&] { pendingAtReload = f.list.pendingDeletion().has_value(); });
        if (answer == QLatin1String("delete"))
            remove->click();
        else if (answer == QLatin1String("keep"))
            keep->click();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!f.list.deleteDialog() || !f.list.deleteDialog()->isVisible());
        QCOMPARE(f.list.pendingDeletion(), std::nullopt);
        QCOMPARE(f.fixture.store->tasks(AmbrelSection::trash).size(), deleted ? 1 : 0);
        QCOMPARE(f.fixture.store->tasks(AmbrelSection::allTasks).size(), deleted ? 0 : 1);
        QCOMPARE(pendingAtReload, deleted ? std::optional(false) : std::nullopt);
    }

    void pendingDeletionOutlivesSectionSwitch() {
        ListFixture f;
        const AmbrelTask open = f.fixture.task(QStringLiteral("留着"));
        AmbrelTask done = f.fixture.task(QStringLiteral("做完"), TaskStatus::completed);
        f.fixture.put(open, done);
        f.show(AmbrelSection::allTasks);
        f.list.requestDeletion(f.list.model()->task(0));
        QMessageBox* dialog = f.list.deleteDialog();
        f.show(AmbrelSection::completed);
        QCOMPARE(f.list.model()->task(0).id, done.id);
        QVERIFY(dialog->isVisible());
        QCOMPARE(f.list.pendingDeletion()->id, open.id);
        // The dialog acts on the task it was opened for, not on what is listed now.
        dialog->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
        QCOMPARE(f.fixture.store->deletedTasks().size(), 1);
        QCOMPARE(f.fixture.store->deletedTasks().first().id, open.id);
    }

    void copyIdentifier() {
        ListFixture f;
        const AmbrelTask task = f.fixture.task(QStringLiteral("交给 agent"));
        f.fixture.put(task);
        f.show(AmbrelSection::allTasks);
        auto* before = new QMimeData;
        before->setHtml(QStringLiteral("<p>old</p>"));
        before->setData(QStringLiteral("application/x-old"), "x");
        QGuiApplication::clipboard()->setMimeData(before);
        std::unique_ptr<QMenu> menu(f.list.contextMenu(0));
        actionNamed(menu.get(), QStringLiteral("复制待办 ID（给 Agent 报告用）"))->trigger();
        const QMimeData* now = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(now->text(), Ids::text(task.id));
        QCOMPARE(now->text().size(), 36);
        QCOMPARE(now->text(), now->text().toUpper());
        QVERIFY(!now->hasHtml());
        QVERIFY(!now->hasFormat(QStringLiteral("application/x-old")));
    }

    void markupShowsLiterally() {
        ListFixture f;
        AmbrelTask task = f.fixture.task(QStringLiteral("<b>x</b>"));
        task.note = QStringLiteral("<img src=\"file:///etc/passwd\">");
        f.fixture.put(task);
        f.show(AmbrelSection::allTasks);
        const AmbrelTask& shown = f.list.model()->task(0);
        const auto g = f.list.delegate()->geometry(shown, f.list.rowRect(0));
        QCOMPARE(g.titleLines, QStringList{QStringLiteral("<b>x</b>")});
        QCOMPARE(g.noteLines.join(QString()), *task.note);
        QCOMPARE(f.list.delegate()->toolTip(shown, TaskRowDelegate::Part::title), QStringLiteral("<b>x</b>"));
        QVERIFY(f.list.model()->data(f.list.model()->index(0), Qt::AccessibleTextRole).toString().startsWith(
            QStringLiteral("<b>x</b>，")));
    }

    void agentBadgeOnlyForPendingRows() {
        TaskRowDelegate delegate;
        const AgentProgressRecord record(QStringLiteral("k"), QStringLiteral("codex"), std::nullopt,
                                         AgentWorkStatus::inProgress, 40, std::nullopt, std::nullopt, now, now);
        TaskRowDelegate::Context context;
        context.section = AmbrelSection::trash;
        context.progress = [&](const QUuid&) { return std::optional(record); };
        delegate.setContext(context);
        AmbrelTask task;
        task.title = QStringLiteral("t");
        task.priority = TaskPriority::high;
        const QRect rect(0, 0, 600, 60);
        QVERIFY(!delegate.geometry(task, rect).agentBadge.isNull());
        QVERIFY(!delegate.geometry(task, rect).priority.isNull());
        task.status = TaskStatus::completed;
        task.priority = TaskPriority::normal;
        QVERIFY(delegate.geometry(task, rect).agentBadge.isNull());
        QVERIFY(delegate.geometry(task, rect).priority.isNull());
        task.status = TaskStatus::pending;
        QCOMPARE(delegate.toolTip(task, TaskRowDelegate::Part::agentBadge), QStringLiteral("codex · 进行中 · 40%"));
        QCOMPARE(delegate.partAt(task, rect, delegate.geometry(task, rect).agentBadge.center()),
                 TaskRowDelegate::Part::agentBadge);
    }

    // A task that leaves the list and comes back changed is shown at its new
    // height, not at the one it had before it left.
    void rowComesBackAtItsNewHeight() {
        ListFixture f;
        QList<AmbrelTask> tasks{f.fixture.task(QStringLiteral("短")), f.fixture.task(QStringLiteral("别的"))};
        f.list.setTasks(tasks, AmbrelSection::allTasks);
        f.list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        f.list.listView()->viewport()->repaint();
        const QRect before = f.list.rowRect(0);
        f.list.setTasks({tasks.at(1)}, AmbrelSection::allTasks);
        tasks[0].title = QStringLiteral("很长的标题").repeated(20);
        tasks[0].version += 1;
        f.list.setTasks(tasks, AmbrelSection::allTasks);
        f.list.listView()->viewport()->repaint();
        const QRect after = f.list.rowRect(0);
        QVERIFY(after.height() > before.height());
        QCOMPARE(after.height(), f.list.delegate()->geometry(f.list.model()->task(0), after).height);
    }

    // A store change reaches the list as a keyed update: rows that stay keep
    // the place, the current row and the scroll position.
    void refreshKeepsPlace() {
        ListFixture f;
        QList<AmbrelTask> tasks;
        for (int i = 0; i < 200; ++i)
            tasks << f.fixture.task(QStringLiteral("任务 %1").arg(i, 3, 10, QLatin1Char('0')));
        f.list.setTasks(tasks, AmbrelSection::allTasks);
        f.list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        QListView* view = f.list.listView();
        QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
        view->setFocus();
        view->setCurrentIndex(f.list.model()->index(120));
        view->scrollTo(f.list.model()->index(120), QAbstractItemView::PositionAtTop);
        const int scrolled = view->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        QSignalSpy resets(f.list.model(), &QAbstractItemModel::modelReset);

        QList<AmbrelTask> next = tasks;
        next.removeLast();
        next[150].title = QStringLiteral("改过的标题");
        next.append(f.fixture.task(QStringLiteral("新来的")));
        f.list.setTasks(next, AmbrelSection::allTasks);
        QCoreApplication::processEvents();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(view->verticalScrollBar()->value(), scrolled);
        QCOMPARE(view->currentIndex().row(), 120);
        QVERIFY(view->hasFocus());
        QCOMPARE(f.list.model()->task(150).title, QStringLiteral("改过的标题"));
        QCOMPARE(f.list.model()->rowCount(), 200);

        // A reorder carries the current row with its task.
        std::reverse(next.begin(), next.end());
        f.list.setTasks(next, AmbrelSection::allTasks);
        QCOMPARE(f.list.model()->task(view->currentIndex().row()).id, tasks.at(120).id);
    }

    // The current row's task leaves the list (done, deleted, moved out): the
    // row that takes its place becomes current, the one above only at the
    // end; rows going elsewhere leave the current row on its task.
    void currentRowGoesToTheRowTakingItsPlace_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<int>("expected"); // index into the old rows
        QTest::newRow("middle") << 2 << QList<int>{2} << 3;
        QTest::newRow("first") << 0 << QList<int>{0} << 1;
        QTest::newRow("last") << 5 << QList<int>{5} << 4;
        QTest::newRow("with the rows after it") << 3 << QList<int>{3, 4} << 5;
        QTest::newRow("with the last rows") << 4 << QList<int>{4, 5} << 3;
        QTest::newRow("another row") << 2 << QList<int>{4} << 2;
    }
    void currentRowGoesToTheRowTakingItsPlace() {
        QFETCH(int, current);
        QFETCH(QList<int>, removed);
        QFETCH(int, expected);
        ListFixture f;
        QList<AmbrelTask> tasks;
        for (int i = 0; i < 6; ++i)
            tasks << f.fixture.task(QStringLiteral("任务 %1").arg(i));
        f.list.setTasks(tasks, AmbrelSection::allTasks);
        f.list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        QListView* view = f.list.listView();
        view->setFocus();
        view->setCurrentIndex(f.list.model()->index(current));
        QList<AmbrelTask> next;
        for (int i = 0; i < tasks.size(); ++i)
            if (!removed.contains(i))
                next << tasks.at(i);
        f.list.setTasks(next, AmbrelSection::allTasks);
        QCOMPARE(f.list.model()->task(view->currentIndex().row()).id, tasks.at(expected).id);
    }

    // With every row read, a store change is told as changed rows however
    // the store followed it: place by place (it names the places it
    // changed), read whole, or with more changes than it keeps places of.
    void storeChangesAreToldHoweverTheStoreFollowedThem_data() {
        QTest::addColumn<QString>("change");
        for (const char* change : {"one edit", "another program's file", "more edits than the store keeps"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    void storeChangesAreToldHoweverTheStoreFollowedThem() {
        QFETCH(QString, change);
        ListFixture f;
        f.showSixTodos();
        // And once more, so that the store has followed a change since the
        // list's last order: a place-by-place change is then named.
        f.fixture.put(f.fixture.task(QStringLiteral("任务 6")));
        f.refresh();
        for (int row = 0; row < f.list.model()->rowCount(); ++row)
            QVERIFY(!f.list.model()->index(row).data().toString().isEmpty());
        const QUuid edited = f.list.model()->task(2).id;
        const QString title = QStringLiteral("改过的标题");
        const auto retitleIn = [&](FileAmbrelRepository& repository) {
            for (AmbrelTask t : repository.fetchTasks())
                if (t.id == edited) {
                    t.title = title;
                    // A later version: at the same one, in the same second,
                    // the merge goes by content, whichever side that is.
                    t.version += 1;
                    repository.upsert(t);
                }
        };

        if (change == "one edit") {
            f.retitle(edited, title);
        } else if (change == "another program's file") {
            f.fixture.writeAsAnotherProgram(retitleIn);
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(f.fixture.store->tasks().cbegin(),
                                                 f.fixture.store->tasks().cend(),
                                                 [&](const AmbrelTask& t) { return t.title == title; }),
                                     10000);
        } else {
            // Followed place by place in two reloads; the edit, the first
            // place followed, is the earliest forgotten.
            for (int batch = 0; batch < 2; ++batch) {
                f.fixture.repository().performBatch([&] {
                    if (batch == 0)
                        retitleIn(f.fixture.repository());
                    for (int i = 0; i < 2100; ++i)
                        f.fixture.repository().upsert(
                            f.fixture.task(QStringLiteral("新任务 %1 %2").arg(batch).arg(i)));
                });
                f.fixture.store->reload();
            }
        }

        QSignalSpy changed(f.list.model(), &QAbstractItemModel::dataChanged);
        f.refresh();
        QSet<QUuid> told;
        for (const QList<QVariant>& signal : std::as_const(changed))
            for (int row = signal.at(0).toModelIndex().row(); row <= signal.at(1).toModelIndex().row(); ++row)
                told.insert(f.list.model()->task(row).id);
        QCOMPARE(told, QSet<QUuid>{edited});
        QCOMPARE(f.list.model()->task(f.list.model()->rowOf(edited)).title, title);
    }

    // Rows read the store's own list in place, in the section's order. A
    // store change reaches a row before the list is told (each row finds its
    // own task, also when tasks before it went); once told, a task done
    // leaves All todos, one undone comes back at its place, and a changed
    // one is told as changed.
    void rowsReadTheStoresListInPlace() {
        ListFixture f;
        f.showSixTodos();
        const auto titles = [&] {
            QStringList out;
            for (int row = 0; row < f.list.model()->rowCount(); ++row)
                out << f.list.model()->task(row).title;
            return out;
        };
        QStringList expected;
        for (const AmbrelTask& task : f.fixture.store->tasks(AmbrelSection::allTasks))
            expected << task.title;
        QCOMPARE(titles(), expected);

        const QUuid edited = f.list.model()->task(3).id;
        f.retitle(edited, QStringLiteral("改过的标题"));
        QCOMPARE(f.list.model()->task(3).title, QStringLiteral("改过的标题"));
        // A task in the trash leaves the store's list: the rows after it
        // still read their own tasks until the list is told.
        const QUuid gone = f.list.model()->task(1).id;
        f.fixture.store->softDeleteTask(gone);
        for (int row = 2; row < f.list.model()->rowCount(); ++row)
            QCOMPARE(Ids::text(f.list.model()->task(row).id),
                     f.list.model()->index(row).data(TaskListModel::TaskIDRole).toString());

        QSignalSpy changed(f.list.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy removed(f.list.model(), &QAbstractItemModel::rowsRemoved);
        f.refresh();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(f.list.model()->rowOf(gone), -1);
        QCOMPARE(f.list.model()->rowCount(), 5);
        QCOMPARE(changed.count(), 1);

        const QUuid done = f.list.model()->task(0).id;
        f.fixture.store->completeTask(done);
        f.refresh();
        QCOMPARE(f.list.model()->rowOf(done), -1);
        QSignalSpy inserted(f.list.model(), &QAbstractItemModel::rowsInserted);
        f.fixture.store->undoCompleteTask(done);
        f.refresh();
        QCOMPARE(inserted.count(), 1);
        expected.clear();
        for (const AmbrelTask& task : f.fixture.store->tasks(AmbrelSection::allTasks))
            expected << task.title;
        QCOMPARE(titles(), expected);
    }

    // Letters are tasks; after one, "*" lengthens its title, "=" changes it
    // at the same length, "+" gives it an empty note where it had none and
    // "!" raises its priority. The model ends
    // with the incoming rows (the first of a repeated task), tells exactly
    // the tasks that stayed and changed, and keeps its signals consistent.
    void modelFollowsEveryKindOfChange_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("changed");
        // The rows read (painted, measured) before the change; "*": all.
        QTest::addColumn<QString>("read");
        QTest::newRow("same rows, nothing changed") << "abcde" << "abcde" << "" << "*";
        QTest::newRow("same rows, two changed") << "abcde" << "ab*cde*" << "be" << "*";
        QTest::newRow("one new in the middle, one changed") << "abcde" << "abxc*de" << "c" << "*";
        QTest::newRow("new rows in three places") << "abcde" << "xab*ycdez" << "b" << "*";
        QTest::newRow("gone, moved and new together") << "abcdef" << "fxb*dyc" << "b" << "*";
        QTest::newRow("repeated task keeps its first place") << "abc" << "ab*cab" << "b" << "*";
        QTest::newRow("same length, empty note, priority") << "abcd" << "a=b+c!d" << "abc" << "*";
        QTest::newRow("one moved down, changed") << "abcdef" << "acdeb*f" << "b" << "*";
        QTest::newRow("one moved up, one changed") << "abcdef" << "aebc*df" << "c" << "*";
        QTest::newRow("two rows swapped") << "abcd" << "bacd" << "" << "*";
        QTest::newRow("from empty") << "" << "abc" << "" << "*";
        QTest::newRow("to empty") << "abc" << "" << "" << "*";
        // A row nobody read has shown nothing out of date: a change to it is
        // not told, and the row reads the task as it is now.
        QTest::newRow("changed rows never read") << "abcde" << "ab*cde*" << "" << "";
        QTest::newRow("only the read row told") << "abcde" << "ab*cde*" << "b" << "bc";
        QTest::newRow("one moved, never read") << "abcdef" << "acdeb*f" << "" << "";
        QTest::newRow("read row moved and changed") << "abcdef" << "fxb*dyc" << "b" << "b";
    }
    void modelFollowsEveryKindOfChange() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, changed);
        QFETCH(QString, read);
        StoreFixture fixture(now);
        QHash<QChar, AmbrelTask> tasks;
        for (const QChar letter : QStringLiteral("abcdefxyz"))
            tasks.insert(letter, fixture.task(QString(letter)));
        const auto list = [&](const QString& letters) {
            QList<AmbrelTask> result;
            for (int i = 0; i < letters.size(); ++i) {
                if (!letters.at(i).isLetter())
                    continue;
                AmbrelTask task = tasks.value(letters.at(i));
                const QChar mark = i + 1 < letters.size() ? letters.at(i + 1) : QChar();
                if (mark == u'*')
                    task.title += QStringLiteral(" (changed)");
                else if (mark == u'=')
                    task.title = task.title.toUpper();
                else if (mark == u'+')
                    task.note = QString();
                else if (mark == u'!')
                    task.priority = TaskPriority::high;
                result.append(task);
            }
            return result;
        };
        TaskListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTasks(list(before));
        for (int row = 0; row < model.rowCount(); ++row)
            if (read == u'*' || read.contains(before.at(row)))
                model.task(row);
        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row)
            kept.append(model.index(row));

        const QList<QUuid> told = model.setTasks(list(after));
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows.append(model.task(row).title);
        QStringList expected;
        QSet<QUuid> seen;
        for (const AmbrelTask& task : list(after))
            if (!seen.contains(task.id)) {
                seen.insert(task.id);
                expected.append(task.title);
            }
        QCOMPARE(rows, expected);
        QSet<QUuid> toldSet(told.cbegin(), told.cend());
        QSet<QUuid> changedSet;
        for (const QChar letter : changed)
            changedSet.insert(tasks.value(letter).id);
        QCOMPARE(toldSet, changedSet);
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.rowOf(model.task(row).id), row);
        // Rows that stayed carry their persistent indexes along; gone ones lose theirs.
        for (int row = 0; row < before.size(); ++row) {
            const QUuid id = list(before).at(row).id;
            const int now = model.rowOf(id);
            QCOMPARE(kept.at(row).isValid() ? kept.at(row).row() : -1, now);
        }
    }

    // A view may read a row while it is told of a change (a screen reader
    // reads the row that becomes current). Rows read then are kept in step
    // with their tasks: reading any row later is safe, and a refresh that
    // changes nothing tells no row.
    void rowsReadWhileTheModelChanges() {
        StoreFixture fixture(now);
        QList<AmbrelTask> tasks;
        for (const QChar letter : QStringLiteral("abcdefg"))
            tasks << fixture.task(QString(letter));
        const auto list = [&](const QString& letters) {
            QList<AmbrelTask> result;
            for (const QChar letter : letters)
                result << tasks.at(letter.unicode() - u'a');
            return result;
        };
        TaskListModel model;
        const auto readRow = [&] {
            if (model.rowCount() > 0)
                model.task(model.rowCount() - 1);
        };
        connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, &model, readRow);
        connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &model, readRow);
        connect(&model, &QAbstractItemModel::rowsAboutToBeMoved, &model, readRow);
        connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, &model, readRow);
        // Inserted, removed, one moved down, one moved up, anything at once;
        // each time from a model nobody read.
        for (const auto& [before, after] : {std::pair{"abc", "abcdefg"},
                                            {"abcdefg", "abc"},
                                            {"abcde", "bcdea"},
                                            {"abcde", "eabcd"},
                                            {"abcde", "gfeda"}}) {
            model.setTasks({});
            model.setTasks(list(QString::fromLatin1(before)));
            model.setTasks(list(QString::fromLatin1(after)));
            for (int row = 0; row < model.rowCount(); ++row)
                QCOMPARE(model.task(row).id, model.idAt(row));
            QVERIFY2(model.setTasks(list(QString::fromLatin1(after))).isEmpty(), after);
        }
    }

    // Heights are kept for widths the list left, but a task that changed is
    // measured afresh at every width, not only at the one in use.
    void rowHeightsFollowTheTaskAtEveryWidth() {
        StoreFixture fixture(now);
        AmbrelTask task = fixture.task(QStringLiteral("很长的标题").repeated(12));
        TaskListModel model;
        model.setTasks({task});
        TaskRowDelegate delegate;
        const auto height = [&] { return delegate.sizeHint({}, model.index(0)).height(); };
        delegate.setRowWidth(360);
        const int wrapped = height();
        delegate.setRowWidth(2000);
        const int wide = height();
        QVERIFY2(wrapped > wide, qPrintable(QStringLiteral("%1 %2").arg(wrapped).arg(wide)));
        delegate.setRowWidth(360);
        QCOMPARE(height(), wrapped);

        task.title = QStringLiteral("短");
        model.setTasks({task});
        delegate.setRowWidth(2000);
        delegate.forget(task.id);
        delegate.setRowWidth(360);
        QCOMPARE(height(), wide);
    }

    // A long list paints its rows from the first frame, each at its own
    // height, where it stands and wherever it is scrolled to; measuring the
    // rest later moves nothing on the screen.
    // Rows of three heights: a title of one line or two, some with a note.
    static QList<AmbrelTask> longList(ListFixture& f) {
        QList<AmbrelTask> tasks;
        for (int i = 0; i < 3000; ++i) {
            AmbrelTask task = f.fixture.task(i % 4 == 0 ? QStringLiteral("很长的标题").repeated(20)
                                                        : QStringLiteral("任务 %1").arg(i));
            if (i % 3 == 0)
                task.note = QStringLiteral("备注 %1").arg(i);
            tasks << task;
        }
        return tasks;
    }

    // Every row on screen has the height its task gives it.
    static bool rowsInViewAreExact(ListFixture& f) {
        QListView* view = f.list.listView();
        const QModelIndex top = view->indexAt(QPoint(view->viewport()->width() / 2, 0));
        if (!top.isValid())
            return false;
        int checked = 0;
        for (int row = top.row(); row < f.list.model()->rowCount(); ++row, ++checked) {
            const QRect place = view->visualRect(f.list.model()->index(row));
            if (place.top() >= view->viewport()->height())
                break;
            if (place.height() != f.list.delegate()->geometry(f.list.model()->task(row), place).height)
                return false;
        }
        return checked > 1;
    }

    void longListShowsRowsAtTheirHeightsAtOnce() {
        ListFixture f;
        const QList<AmbrelTask> tasks = longList(f);
        QListView* view = f.list.listView();
        TaskRowDelegate* delegate = f.list.delegate();
        f.list.setTasks(tasks, AmbrelSection::allTasks);
        f.list.show();
        // No turn of the event loop yet (its timers): only what the first
        // frame does, at the list's own size.
        QCoreApplication::sendPostedEvents();
        view->viewport()->repaint();
        QVERIFY(rowsInViewAreExact(f));
        QVERIFY(!delegate->knowsHeight(tasks.last().id));

        // Rows measured out of view, then a refresh that changes nothing
        // before they were laid out: scrolled to, they show their heights.
        const int below = view->indexAt(QPoint(view->viewport()->width() / 2, view->viewport()->height() - 1)).row();
        for (int turn = 0; turn < 1000 && !delegate->knowsHeight(tasks.at(below + 20).id); ++turn)
            QCoreApplication::processEvents();
        QVERIFY(delegate->knowsHeight(tasks.at(below + 20).id));
        QVERIFY(!delegate->knowsHeight(tasks.last().id));
        f.list.setTasks(tasks, AmbrelSection::allTasks);
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(view->visualRect(f.list.model()->index(below + 1)).top());
        view->viewport()->repaint();
        QVERIFY(rowsInViewAreExact(f));

        bar->setValue(bar->maximum() / 2);
        view->viewport()->repaint();
        QVERIFY(rowsInViewAreExact(f));
        const QModelIndex top = view->indexAt(QPoint(view->viewport()->width() / 2, 0));
        const int topY = view->visualRect(top).top();

        QTRY_VERIFY(delegate->knowsHeight(tasks.last().id));
        QTRY_COMPARE(view->visualRect(top).top(), topY);
        QVERIFY(rowsInViewAreExact(f));
        int total = 0;
        for (int row = 0; row < f.list.model()->rowCount(); ++row)
            total += delegate->height(f.list.model()->task(row));
        QCOMPARE(bar->maximum(), total - view->viewport()->height());
    }

    // Keys and jumps reach rows far down a long list before its rows are
    // measured: the row they land on is shown whole, at its own height.
    void longListKeysAndJumpsShowTheRow_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key"); // 0: the list is asked to show the row `to`
        QTest::addColumn<int>("to");  // -1: any row below `from`, -2: any above
        QTest::newRow("jump far down") << 0 << 0 << 2500;
        QTest::newRow("End") << 0 << int(Qt::Key_End) << 2999;
        QTest::newRow("Page Down") << 0 << int(Qt::Key_PageDown) << -1;
        QTest::newRow("Page Up") << 2999 << int(Qt::Key_PageUp) << -2;
        QTest::newRow("Down off the screen") << 9 << int(Qt::Key_Down) << 10;
        QTest::newRow("Up off the screen") << 2000 << int(Qt::Key_Up) << 1999;
    }
    void longListKeysAndJumpsShowTheRow() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        ListFixture f;
        const QList<AmbrelTask> tasks = longList(f);
        f.list.setTasks(tasks, AmbrelSection::allTasks);
        f.list.show();
        // No turn of the event loop: nothing is measured out of view.
        QCoreApplication::sendPostedEvents();
        QListView* view = f.list.listView();
        QVERIFY(f.list.focusTask(tasks.at(from).id));
        view->viewport()->repaint();
        QVERIFY(!f.list.delegate()->knowsHeight(tasks.at(1500).id));
        if (key == 0)
            QVERIFY(f.list.focusTask(tasks.at(to).id));
        else
            QTest::keyClick(view, Qt::Key(key));
        view->viewport()->repaint();

        const int row = view->currentIndex().row();
        if (to >= 0)
            QCOMPARE(row, to);
        else
            QVERIFY(to == -1 ? row > from + 3 : row < from - 3);
        const QRect place = view->visualRect(view->currentIndex());
        QVERIFY(view->viewport()->rect().contains(place));
        QCOMPARE(place.height(), f.list.delegate()->geometry(tasks.at(row), place).height);
        QVERIFY(rowsInViewAreExact(f));
    }

    // An edit moves its task far along the order: every row keeps its
    // height, the moved one included, and the current row stays on its task.
    void longListRowMovesWithItsHeight_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("down") << 4 << 1600;
        QTest::newRow("up") << 1600 << 4;
    }
    void longListRowMovesWithItsHeight() {
        QFETCH(int, from);
        QFETCH(int, to);
        ListFixture f;
        QList<AmbrelTask> tasks = longList(f);
        f.list.setTasks(tasks, AmbrelSection::allTasks);
        f.list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        TaskRowDelegate* delegate = f.list.delegate();
        QTRY_VERIFY(delegate->knowsHeight(tasks.last().id));
        QListView* view = f.list.listView();
        QScrollBar* bar = view->verticalScrollBar();
        QTRY_COMPARE(bar->maximum() + view->viewport()->height(),
                     view->visualRect(f.list.model()->index(2999)).bottom() + 1 + bar->value());
        const int range = bar->maximum();
        const QUuid current = tasks.at(1000).id;
        view->setCurrentIndex(f.list.model()->index(1000));
        QSignalSpy reordered(f.list.model(), &QAbstractItemModel::layoutChanged);

        tasks.move(from, to);
        f.list.setTasks(tasks, AmbrelSection::allTasks);
        QCOMPARE(reordered.count(), 0);
        QCOMPARE(f.list.model()->idAt(view->currentIndex().row()), current);
        QCOMPARE(bar->maximum(), range);
        // Out of view too: nothing measures those rows again.
        for (int row = 0; row < 3000; ++row)
            QCOMPARE(view->visualRect(f.list.model()->index(row)).height(),
                     delegate->knownHeight(f.list.model()->idAt(row)));
    }

    // Reports, does not assert: timings depend on the machine and the sanitizers.
    void longListOpensAndScrolls() {
        ListFixture f;
        QList<AmbrelTask> tasks;
        tasks.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            AmbrelTask task = f.fixture.task(QStringLiteral("第 %1 件事：整理一下本周的资料并回复邮件").arg(i));
            if (i % 3 == 0)
                task.note = QStringLiteral("备注 %1").arg(i);
            if (i % 7 == 0)
                task.recurrenceRule = QStringLiteral("daily");
            task.schedule.timeLabel = i % 2 ? std::optional(QStringLiteral("下午")) : std::nullopt;
            tasks << task;
        }
        QElapsedTimer timer;
        timer.start();
        f.list.setTasks(tasks, AmbrelSection::allTasks);
        f.list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        f.list.listView()->viewport()->repaint();
        const qint64 open = timer.elapsed();
        QCOMPARE(f.list.listView()->viewport()->findChildren<QWidget*>().size(), 0);

        QScrollBar* bar = f.list.listView()->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 100000, 30000);
        qint64 slowest = 0;
        for (int step = 0; step < 60; ++step) {
            timer.restart();
            bar->setValue(bar->value() + bar->pageStep() / 2);
            f.list.listView()->viewport()->repaint();
            slowest = qMax(slowest, timer.elapsed());
        }
        qInfo("10,000 tasks: first frame after %lld ms, slowest of 60 scroll frames %lld ms", open, slowest);
    }
};

QTEST_MAIN(TaskListTest)
#include "tst_TaskList.moc"
