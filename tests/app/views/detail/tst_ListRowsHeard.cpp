// test-needs: x11
// Every list walked with Up and Down is heard row by row: each key tells a
// screen reader of one focus, on the row it lands on, named with the row's
// whole text; never the list alone. The todo list places its own rows, so
// it is walked at a few lengths, a long one among them.
#include "app/stores/StoreFixture.h"
#include "app/support/ScreenReaderTest.h"
#include "language/Localization.h"
#include "support/AccessibleRole.h"
#include "support/KeyboardAccess.h"
#include "support/KeyedRowList.h"
#include "support/LazyRowColumn.h"
#include "views/AmbrelSearchResultsView.h"
#include "views/CompactAmbrelView.h"
#include "views/capture/CaptureReviewList.h"
#include "views/components/LineClampedLabel.h"
#include "views/detail/AmbrelDetailView.h"
#include "views/detail/ContextRecordList.h"
#include "views/detail/DetailPresenters.h"
#include "views/detail/GoalList.h"
#include "views/detail/KeyedListPage.h"
#include "views/detail/ProjectList.h"
#include "views/detail/ReviewList.h"
#include "views/detail/TaskList.h"
#include "views/detail/TaskListModel.h"
#include "views/editors/TaskEditButton.h"
#include "views/home/AmbrelHomeView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QtTest>

namespace {

const QDateTime now = utc("2026-03-10T02:00:00Z");

// The row the focus is on, and the text it should be heard by.
QString focusedRowText() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* view = qobject_cast<QAbstractItemView*>(focus)) {
        const QModelIndex current = view->currentIndex();
        const QVariant spoken = current.data(Qt::AccessibleTextRole);
        return spoken.isValid() ? spoken.toString() : current.data().toString();
    }
    return focus ? QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name) : QString();
}

// Lets the turns after a key run out: a focus told late comes by then.
void settle() {
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
}

// Down, Down, Up from the focused row: each key heard once, as the row it
// lands on, and each row another than the one before.
void walkIsHeard(FocusHeard& focus) {
    QString before = focusedRowText();
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
        focus.heard.clear();
        QTest::keyClick(QApplication::focusWidget(), key);
        QTRY_VERIFY2(!focus.heard.isEmpty(), qPrintable(QStringLiteral("%1 after \"%2\" was heard as nothing")
                                                         .arg(key == Qt::Key_Down ? "Down" : "Up", before)));
        settle();
        const QString row = focusedRowText();
        QVERIFY2(row != before && !row.isEmpty(), qPrintable(QStringLiteral("the key stayed on \"%1\"").arg(before)));
        QVERIFY2(focus.heard.size() == 1, qPrintable(focus.told()));
        const QAccessible::Role role = focus.heard.first().role;
        // A row is heard as what it is, the inbox's and the compact window's too.
        QVERIFY2(role == QAccessible::ListItem, qPrintable(focus.told()));
        QCOMPARE(focus.heard.first().name, row);
        before = row;
    }
}

// `todos` todos due today, an hour apart from an hour on.
void addTodayTodos(StoreFixture& f, int todos) {
    for (int i = 0; i < todos; ++i) {
        AmbrelTask task = f.task(QStringLiteral("今天的事 %1").arg(i));
        task.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, now.addSecs(3600 * (i + 1)));
        f.put(task);
    }
}

// The title of the widget's row at `index`: the row's one stop.
LineClampedLabel* titleOf(CompactAmbrelView* compact, int index) {
    const QStringList keys = compact->taskRows()->keys();
    QWidget* row = index < keys.size() ? compact->taskRows()->rowFor(keys.at(index)) : nullptr;
    return row ? row->findChild<LineClampedLabel*>(QStringLiteral("title")) : nullptr;
}

void addTodos(StoreFixture& f, int todos) {
    f.repository().performBatch([&] {
        for (int i = 0; i < todos; ++i)
            f.repository().upsert(f.task(QStringLiteral("任务 %1").arg(i)));
    });
    f.store->reload();
}

// `count` records, the newest first, a minute apart.
QList<AmbrelContextRecord> recordsOf(const StoreFixture& f, int count) {
    QList<AmbrelContextRecord> records;
    for (int i = 0; i < count; ++i) {
        AmbrelContextRecord record;
        record.ownerID = f.ownerID();
        record.title = QStringLiteral("记录 %1").arg(i);
        record.occurredAt = record.createdAt = record.updatedAt = now.addSecs(-60 * i);
        records << record;
    }
    return records;
}

// The notices a screen reader is told of as they show, by their text.
struct NoticesHeard {
    QStringList notices;
    AccessibleEventRecorder recorder{[this](QAccessibleEvent* event) {
        if (event->type() != QAccessible::ObjectShow)
            return;
        if (QAccessibleInterface* iface = event->accessibleInterface();
            iface && iface->role() == QAccessible::Notification)
            notices.append(iface->text(QAccessible::Name));
    }};
};

void showActive(QWidget& window) {
    window.resize(640, 480);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

} // namespace

class ListRowsHeardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // As the application has them: the recorder first takes the
        // bridge's place behind the filter.
        QVERIFY(startScreenReaderBridge(m_launcher));
        KeyboardAccess::install();
        AccessibleRole::install();
    }

    void todoRows_data() {
        QTest::addColumn<int>("todos");
        QTest::newRow("a few") << 6;
        QTest::newRow("1,000") << 1000;
        QTest::newRow("50,000") << 50000;
    }
    // In the section's own frame, entered with Tab as the user does.
    void todoRows() {
        QFETCH(int, todos);
        StoreFixture f(now);
        addTodos(f, todos);
        AmbrelDetailView view(*f.store, AmbrelSection::allTasks);
        showActive(view);
        QListView* list = view.taskList()->listView();
        QTRY_COMPARE(list->model()->rowCount(), todos);

        FocusHeard focus;
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!focus.heard.isEmpty() && focus.heard.last().name == focusedRowText());
        walkIsHeard(focus);
    }

    // The one todo list serves every section: a section that shares no todo
    // with the last takes the current row away with its rows. Entered again
    // with Tab, the list is heard as a row, as the first time, not alone.
    void listWhoseRowWentWithItsSectionIsEnteredOnARow() {
        StoreFixture f(now);
        QUuid open;
        f.repository().performBatch([&] {
            for (int i = 0; i < 3; ++i) {
                const AmbrelTask task = f.task(QStringLiteral("任务 %1").arg(i));
                open = task.id;
                f.repository().upsert(task);
                f.repository().upsert(f.task(QStringLiteral("已完成 %1").arg(i), TaskStatus::completed));
            }
        });
        f.store->reload();
        AmbrelDetailView view(*f.store, AmbrelSection::allTasks);
        showActive(view);
        QListView* list = view.taskList()->listView();
        QTRY_COMPARE(list->model()->rowCount(), 3);
        // A todo opened in its list (as from search) makes the row current.
        QVERIFY(view.taskList()->focusTask(open));
        view.setFocus(Qt::OtherFocusReason);
        view.setSection(AmbrelSection::completed);
        QTRY_COMPARE(list->model()->rowCount(), 3);
        QTRY_VERIFY(list->isVisible());
        settle();

        FocusHeard focus;
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!focus.heard.isEmpty());
        settle();
        QVERIFY2(focus.heard.last().role == QAccessible::ListItem, qPrintable(focus.told()));
        QCOMPARE(focus.heard.last().name, focusedRowText());
        for (const FocusHeard::Heard& each : std::as_const(focus.heard))
            QVERIFY2(each.role != QAccessible::List, qPrintable(focus.told()));
    }

    // A screen reader asks after every child a list offers as the focus
    // enters it: a long list offers the rows near its focus only, and the
    // row each key lands on is one of them, found again by its place, as
    // the bridge finds it (index in parent, then child at that index).
    void longListOffersRowsNearTheFocus() {
        constexpr int todos = 50000;
        StoreFixture f(now);
        addTodos(f, todos);
        AmbrelDetailView view(*f.store, AmbrelSection::allTasks);
        showActive(view);
        QListView* list = view.taskList()->listView();
        QTRY_COMPARE(list->model()->rowCount(), todos);

        struct Told {
            int children = -1;
            int index = -1;
            bool foundAgain = false;
            QString name;
        };
        QList<Told> told;
        AccessibleEventRecorder record([&](QAccessibleEvent* event) {
            if (event->type() != QAccessible::Focus)
                return;
            QAccessibleInterface* row = event->accessibleInterface();
            QAccessibleInterface* parent = row ? row->parent() : nullptr;
            if (!parent || row->role() != QAccessible::ListItem) {
                told.append(Told{});
                return;
            }
            const int index = parent->indexOfChild(row);
            told.append(Told{parent->childCount(), index, parent->child(index) == row, row->text(QAccessible::Name)});
        });
        for (const Qt::Key key : {Qt::Key_unknown, Qt::Key_End, Qt::Key_Up, Qt::Key_Home, Qt::Key_PageDown,
                                  Qt::Key_Down}) {
            told.clear();
            if (key == Qt::Key_unknown)
                list->setFocus(Qt::TabFocusReason);
            else
                QTest::keyClick(list, key);
            QTRY_VERIFY(!told.isEmpty());
            settle();
            const Told& last = told.last();
            const QString where = QStringLiteral("key %1 on row %2: %3 children, index %4")
                                      .arg(int(key)).arg(list->currentIndex().row()).arg(last.children).arg(last.index);
            QVERIFY2(last.children > 0 && last.children <= AccessibleRole::rowWindow, qPrintable(where));
            QVERIFY2(last.index >= 0 && last.foundAgain, qPrintable(where));
            QCOMPARE(last.name, focusedRowText());
        }
        // Its whole length is told with its name, read first as the keyboard enters it.
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name),
                 L(QStringLiteral("%@，共 %@ 个待办"),
                   {AmbrelSection(AmbrelSection::allTasks).title(), QString::number(todos)}));
    }

    void keysOpenTheTodo_data() {
        QTest::addColumn<AmbrelSection>("section");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << AmbrelSection(AmbrelSection::allTasks) << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Enter") << AmbrelSection(AmbrelSection::allTasks) << int(Qt::Key_Enter)
                               << int(Qt::KeypadModifier);
        QTest::newRow("Space") << AmbrelSection(AmbrelSection::allTasks) << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Return, trash") << AmbrelSection(AmbrelSection::trash) << int(Qt::Key_Return)
                                       << int(Qt::NoModifier);
        QTest::newRow("Space, trash") << AmbrelSection(AmbrelSection::trash) << int(Qt::Key_Space)
                                      << int(Qt::NoModifier);
    }
    // Return, Enter and Space on a todo row open the todo, as a press on any
    // other list's row does: its form, heard as the form's window and then
    // the control it focuses, with the todo shown in the inspector; closed,
    // the focus is back on the row, heard as that row. A deleted todo has no
    // form: the keys open the row's menu.
    void keysOpenTheTodo() {
        QFETCH(AmbrelSection, section);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const bool trash = section == AmbrelSection::trash;
        StoreFixture f(now);
        for (int i = 0; i < 3; ++i) {
            AmbrelTask task = f.task(QStringLiteral("任务 %1").arg(i));
            if (trash)
                task.deletedAt = now;
            f.put(task);
        }
        AmbrelDetailView view(*f.store, section);
        showActive(view);
        TaskList* tasks = view.taskList();
        QListView* list = tasks->listView();
        QTRY_COMPARE(list->model()->rowCount(), 3);
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->currentIndex().isValid());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        const QString row = focusedRowText();
        const QUuid id = tasks->model()->idAt(1);

        WindowTrail windows;
        FocusHeard focus;
        QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (trash) {
            QMenu* menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
            const std::unique_ptr<QMenu> rowMenu(tasks->contextMenu(1));
            QCOMPARE(menu->actions().value(0)->text(), rowMenu->actions().value(0)->text());
            menu->close();
        } else {
            TaskEditSheet* sheet = nullptr;
            QTRY_VERIFY(tasks->taskEditor() && (sheet = tasks->taskEditor()->sheet()));
            QCOMPARE(tasks->taskEditor()->taskID(), id);
            QVERIFY(QTest::qWaitForWindowActive(sheet));
            QTRY_VERIFY(sheet->focusWidget() && sheet->focusWidget()->hasFocus());
            const QString title = sheet->windowTitle();
            QTRY_VERIFY2(!windows.of(title).isEmpty() && windows.of(title).last() == WindowTrail::focusOf(sheet),
                         qPrintable(windows.trail.join(u" | ")));
            QVERIFY2(windows.of(title).first() == QStringLiteral("active ") + title,
                     qPrintable(windows.trail.join(u" | ")));
            QTest::keyClick(sheet->focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!tasks->taskEditor()->sheet());
        }
        QVERIFY(f.store->selectedTask());
        QCOMPARE(f.store->selectedTask()->id, id);
        // The screen has no window manager: the window the form or menu came
        // from is activated again here, as a desktop's would.
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), 1);
        QTRY_VERIFY2(!focus.heard.isEmpty() && focus.heard.last().name == row, qPrintable(focus.told()));
    }

    void widgetRows_data() {
        QTest::addColumn<QString>("list");
        QTest::newRow("projects") << QStringLiteral("projects");
        QTest::newRow("records") << QStringLiteral("records");
        QTest::newRow("goals") << QStringLiteral("goals");
        QTest::newRow("reviews") << QStringLiteral("reviews");
        QTest::newRow("inbox") << QStringLiteral("inbox");
        QTest::newRow("compact window") << QStringLiteral("compact");
    }
    void widgetRows() {
        QFETCH(QString, list);
        // The demo's inbox, for the list that shows it.
        StoreFixture f(now, {QStringLiteral("ambrel")},
                       list == u"inbox" ? AmbrelLaunchMode::syntheticHome : AmbrelLaunchMode::live);
        std::unique_ptr<QWidget> shown;
        QWidget* first = nullptr;
        if (list == u"inbox") {
            auto* inbox = new CaptureReviewList(*f.store);
            shown.reset(inbox);
            showActive(*shown);
            QVERIFY(inbox->rows()->keys().size() >= 3);
            inbox->focusFirstRow();
        } else if (list == u"compact") {
            addTodayTodos(f, 3);
            auto* compact = new CompactAmbrelView(*f.store);
            shown.reset(compact);
            showActive(*shown);
            const QStringList keys = compact->taskRows()->keys();
            QVERIFY(keys.size() >= 3);
            compact->taskRows()->rowFor(keys.first())->findChild<LineClampedLabel*>(QStringLiteral("title"))
                ->setFocus(Qt::TabFocusReason);
        } else if (list == u"projects") {
            for (int i = 0; i < 4; ++i)
                f.put(f.project(QStringLiteral("项目 %1").arg(i)));
            auto* projects = new ProjectList(*f.store);
            shown.reset(projects);
            showActive(*shown);
            QVERIFY(projects->focusProject(f.store->projects().first().id));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        } else if (list == u"records") {
            const QList<AmbrelContextRecord> records = recordsOf(f, 4);
            auto* view = new ContextRecordList(*f.store);
            shown.reset(view);
            view->setRecords(records);
            showActive(*shown);
            QVERIFY(view->focusRecord(records.first().id));
        } else {
            KeyedListPage* page = nullptr;
            QStringList keys;
            if (list == u"goals") {
                QList<AmbrelGoal> goals;
                for (int i = 0; i < 4; ++i) {
                    AmbrelGoal goal;
                    goal.title = QStringLiteral("目标 %1").arg(i);
                    goal.outcome = QStringLiteral("结果 %1").arg(i);
                    goals << goal;
                }
                auto* view = new GoalList;
                shown.reset(view);
                view->setGoals(goals);
                page = view->page();
            } else {
                QList<AmbrelReview> reviews;
                for (int i = 0; i < 4; ++i) {
                    AmbrelReview review;
                    review.periodStart = now.addDays(-7 * i);
                    reviews << review;
                }
                auto* view = new ReviewList;
                shown.reset(view);
                view->setReviews(reviews);
                page = view->page();
            }
            showActive(*shown);
            first = page->rows()->ensureRow(page->rows()->keys().first());
            QVERIFY(first);
            QVERIFY(first->focusPolicy() & Qt::TabFocus);
            first->setFocus(Qt::TabFocusReason);
        }
        QTRY_VERIFY(QApplication::focusWidget());
        FocusHeard focus;
        walkIsHeard(focus);
    }

    // Keys that act say what they did: Home and End in the records move to
    // the first and last record (built only when asked for) and are heard
    // as that row; Return on a record says the details show it; the records
    // are one tab stop with a menu; Up and Down past a list's ends say so.
    void keysThatActAreHeard() {
        StoreFixture f(now, {QStringLiteral("ambrel")}, AmbrelLaunchMode::syntheticHome);
        const QList<AmbrelContextRecord> records = recordsOf(f, 300);
        NoticesHeard heard;
        QStringList& notices = heard.notices;
        {
            ContextRecordList view(*f.store);
            view.setRecords(records);
            showActive(view);
            QVERIFY(view.focusRecord(records.first().id));
            LazyRowColumn* rows = view.page()->rows();
            FocusHeard focus;
            for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home}) {
                focus.heard.clear();
                QTest::keyClick(QApplication::focusWidget(), key);
                    const QString end = key == Qt::Key_End ? rows->keys().last() : rows->keys().first();
                QTRY_VERIFY(rows->rowFor(end) && rows->rowFor(end)->hasFocus());
                QTRY_VERIFY2(!focus.heard.isEmpty(), key == Qt::Key_End ? "End was heard as nothing" : "Home");
                settle();
                QCOMPARE(focus.heard.size(), 1);
                QCOMPARE(focus.heard.first().name, focusedRowText());
            }
            notices.clear();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            const AmbrelContextRecord first = ContextRecordPresenter::sorted(records).first();
            QTRY_COMPARE(notices, QStringList{L(QStringLiteral("详情已显示“%@”"), {first.title})});
            // Up on the first record says where the user is.
            notices.clear();
            QWidget* top = QApplication::focusWidget();
            QTest::keyClick(top, Qt::Key_Up);
            QTRY_COMPARE(notices, QStringList{L(QStringLiteral("已是第一条"))});
            QCOMPARE(QApplication::focusWidget(), top);
            // The list is one tab stop: the row the user is on.
            QTest::keyClick(top, Qt::Key_Down);
            QWidget* second = QApplication::focusWidget();
            QVERIFY(second != top);
            QList<QWidget*> stops;
            for (QWidget* row : rows->builtRows())
                if (row->focusPolicy() & Qt::TabFocus)
                    stops << row;
            QCOMPARE(stops, QList<QWidget*>{second});
            // Shift+F10 opens the row's menu, which shows the record's details.
            QTest::keyClick(second, Qt::Key_F10, Qt::ShiftModifier);
            QMenu* menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().first()->text(), L(QStringLiteral("显示详情")));
            menu->close();
        }
        {
            CaptureReviewList inbox(*f.store);
            showActive(inbox);
            const int rows = int(inbox.rows()->keys().size());
            QVERIFY(rows >= 2);
            inbox.focusFirstRow();
            QTRY_VERIFY(QApplication::focusWidget());
            for (int i = 1; i < rows; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QWidget* last = QApplication::focusWidget();
            QVERIFY(inbox.rows()->rowFor(inbox.rows()->keys().last())->isAncestorOf(last));
            notices.clear();
            QTest::keyClick(last, Qt::Key_Down);
            QTRY_COMPARE(notices, QStringList{L(QStringLiteral("已是最后一条"))});
            QCOMPARE(QApplication::focusWidget(), last);
            inbox.focusFirstRow();
            QTRY_VERIFY(QApplication::focusWidget() != last);
            notices.clear();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            QTRY_COMPARE(notices, QStringList{L(QStringLiteral("已是第一条"))});
        }
    }

    // A todo ticked from its menu in the widget hands the focus to the row
    // that took its place, on the last row shown too: the todo that comes
    // into view, or with none the row above. The focus never leaves the
    // list for the control after it.
    void widgetTickLeavesTheFocusOnARow_data() {
        QTest::addColumn<int>("todos");
        QTest::addColumn<int>("ticked");
        QTest::addColumn<QString>("next");
        QTest::newRow("a todo comes into view") << 4 << 2 << QStringLiteral("今天的事 3");
        QTest::newRow("the last todo") << 3 << 2 << QStringLiteral("今天的事 1");
        QTest::newRow("the first row") << 3 << 0 << QStringLiteral("今天的事 1");
    }
    void widgetTickLeavesTheFocusOnARow() {
        QFETCH(int, todos);
        QFETCH(int, ticked);
        QFETCH(QString, next);
        StoreFixture f(now, {QStringLiteral("ambrel")});
        addTodayTodos(f, todos);
        CompactAmbrelView compact(*f.store);
        showActive(compact);
        QCOMPARE(compact.taskRows()->keys().size(), 3);
        LineClampedLabel* title = titleOf(&compact, ticked);
        const QString tickedKey = compact.taskRows()->keys().at(ticked);
        title->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), title);
        // What a screen reader speaks: the focus given, not the focus lost.
        QStringList heard;
        AccessibleEventRecorder focuses([&heard](QAccessibleEvent* event) {
            if (QAccessibleInterface* iface = event->accessibleInterface();
                event->type() == QAccessible::Focus && iface && iface->state().focused)
                heard << iface->text(QAccessible::Name);
        });
        QTest::keyClick(title, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        if (!menu->activeAction())
            QTest::keyClick(menu, Qt::Key_Down);
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), L(QStringLiteral("标记为完成")));
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!compact.taskRows()->keys().contains(tickedKey));
        settle();
        auto* focused = qobject_cast<LineClampedLabel*>(QApplication::focusWidget());
        QVERIFY2(focused && compact.taskRows()->isAncestorOf(focused),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing")));
        QCOMPARE(focused->text(), next);
        QVERIFY2(!heard.isEmpty() && heard.last() == QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name), qPrintable(heard.join(u" | ")));
        // Only the menu's item and rows: never a control past the list.
        for (const QString& name : std::as_const(heard))
            QVERIFY2(name == L(QStringLiteral("标记为完成")) || name.contains(QStringLiteral("今天的事")),
                     qPrintable(heard.join(u" | ")));
    }

    // Every key at an edge says the edge or moves: in the records (built
    // only near the screen), on the overview (a page of controls) and in
    // the search results (which open with a heading).
    void keysAtAnEdgeSayItOrMove_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QList<int>>("leadIn");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("said"); // empty: the focus moves, nothing is said
        const QString first = QStringLiteral("已是第一条"), last = QStringLiteral("已是最后一条");
        const int home = Qt::Key_Home, end = Qt::Key_End;
        QTest::newRow("records, Page Down") << "records" << QList<int>{} << int(Qt::Key_PageDown) << QString();
        QTest::newRow("records, Page Down at the end") << "records" << QList<int>{end} << int(Qt::Key_PageDown) << last;
        QTest::newRow("records, Page Up at the top") << "records" << QList<int>{} << int(Qt::Key_PageUp) << first;
        QTest::newRow("records, Home at the top") << "records" << QList<int>{} << home << first;
        QTest::newRow("overview, Up from the first") << "overview" << QList<int>{} << int(Qt::Key_Up) << first;
        QTest::newRow("overview, Page Down") << "overview" << QList<int>{} << int(Qt::Key_PageDown) << QString();
        QTest::newRow("overview, Page Down at the end") << "overview" << QList<int>{end} << int(Qt::Key_PageDown) << last;
        QTest::newRow("overview, Down from the last") << "overview" << QList<int>{end} << int(Qt::Key_Down) << last;
        QTest::newRow("search, Down past the only hit") << "one hit" << QList<int>{} << int(Qt::Key_Down) << last;
        QTest::newRow("search, Home after End") << "hits" << QList<int>{end} << home << QString();
        QTest::newRow("search, Page Down at the end") << "hits" << QList<int>{end} << int(Qt::Key_PageDown) << last;
        QTest::newRow("inbox, End") << "inbox" << QList<int>{} << end << QString();
        QTest::newRow("inbox, Home after End") << "inbox" << QList<int>{end} << home << QString();
        QTest::newRow("inbox, Home at the top") << "inbox" << QList<int>{} << home << first;
        QTest::newRow("inbox, End at the end") << "inbox" << QList<int>{end} << end << last;
        QTest::newRow("widget, End") << "widget" << QList<int>{} << end << QString();
        QTest::newRow("widget, Home after End") << "widget" << QList<int>{end} << home << QString();
        QTest::newRow("widget, Home at the top") << "widget" << QList<int>{} << home << first;
    }
    void keysAtAnEdgeSayItOrMove() {
        QFETCH(QString, view);
        QFETCH(QList<int>, leadIn);
        QFETCH(int, key);
        QFETCH(QString, said);
        StoreFixture f(now, {QStringLiteral("ambrel")}, AmbrelLaunchMode::syntheticHome);
        NoticesHeard heard;
        QStringList& notices = heard.notices;
        std::unique_ptr<QWidget> shown;
        QListView* hits = nullptr;
        if (view == QLatin1String("records")) {
            const QList<AmbrelContextRecord> records = recordsOf(f, 300);
            auto* list = new ContextRecordList(*f.store);
            shown.reset(list);
            list->setRecords(records);
            showActive(*shown);
            QVERIFY(list->focusRecord(ContextRecordPresenter::sorted(records).first().id));
        } else if (view == QLatin1String("overview")) {
            shown = std::make_unique<AmbrelHomeView>(*f.store);
            showActive(*shown);
            // Any control, then Home: the first.
            QWidget* control = nullptr;
            for (QWidget* each : shown->findChildren<QWidget*>())
                if (!control && each->isVisible() && each->isEnabled() && (each->focusPolicy() & Qt::TabFocus))
                    control = each;
            QVERIFY(control);
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, Qt::Key_Home);
        } else if (view == QLatin1String("inbox")) {
            auto* inbox = new CaptureReviewList(*f.store);
            shown.reset(inbox);
            showActive(*shown);
            QVERIFY(inbox->rows()->keys().size() >= 3);
            inbox->focusFirstRow();
        } else if (view == QLatin1String("widget")) {
            auto* compact = new CompactAmbrelView(*f.store);
            shown.reset(compact);
            addTodayTodos(f, 3);
            showActive(*shown);
            QTRY_COMPARE(compact->taskRows()->keys().size(), 3);
            titleOf(compact, 0)->setFocus(Qt::TabFocusReason);
        } else {
            if (view == QLatin1String("one hit")) {
                f.repository().upsert(f.task(QStringLiteral("独一无二的待办")));
                f.store->reload();
            }
            auto* results = new AmbrelSearchResultsView(*f.store);
            shown.reset(results);
            showActive(*shown);
            f.store->setSearchText(view == QLatin1String("one hit") ? QStringLiteral("独一无二") : QStringLiteral("a"));
            QTRY_VERIFY(!results->searching() && results->focusFirstHit());
            hits = results->list();
            int rows = 0;
            for (int row = 0; row < hits->model()->rowCount(); ++row)
                rows += !hits->model()->index(row, 0).data(AmbrelSearchResultsView::isHeaderRole).toBool();
            QVERIFY(view == QLatin1String("one hit") ? rows == 1 : rows > 2);
        }
        QTRY_VERIFY(QApplication::focusWidget());
        for (const int each : leadIn)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(each));
        const QString at = focusedRowText();
        QWidget* focus = QApplication::focusWidget();
        settle();
        notices.clear();
        QTest::keyClick(focus, Qt::Key(key));
        if (said.isEmpty()) {
            QTRY_VERIFY2(focusedRowText() != at, qPrintable(QStringLiteral("the key stayed on \"%1\"").arg(at)));
            settle();
            QCOMPARE(notices, QStringList{});
            if (hits)
                QCOMPARE(hits->currentIndex(), hits->model()->index(1, 0));
        } else {
            QTRY_COMPARE(notices, QStringList{L(said)});
            QCOMPARE(QApplication::focusWidget(), focus);
            QCOMPARE(focusedRowText(), at);
        }
    }

private:
    AccessibilityBusLauncher m_launcher;
};

AMBREL_SCREEN_READER_TEST_MAIN(ListRowsHeardTest)
#include "tst_ListRowsHeard.moc"
