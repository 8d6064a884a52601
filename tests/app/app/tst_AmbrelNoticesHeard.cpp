// test-needs: x11
// What a screen reader hears where nothing takes the focus (a notice that
// appears, a page switched, a result of typing), what the keyboard reaches
// on pages that have no list to walk, and that a notice never moves a
// control from under a click.
#include "app/app/DataFolderTestSupport.h"
#include "app/stores/StoreFixture.h"
#include "app/support/ScreenReaderTest.h"
#include "app/platform/NotificationServer.h"

#include "app/AmbrelApplication.h"
#include "app/AmbrelCompactWindow.h"
#include "app/AmbrelMainWindow.h"
#include "app/MemoryModeNotice.h"
#include "language/Localization.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "views/components/ComponentPresenters.h"
#include "stores/AmbrelStore.h"
#include "support/EmptyStateView.h"
#include "support/FocusableSearchField.h"
#include "support/Settings.h"
#include "views/AmbrelRootView.h"
#include "views/AmbrelSidebarView.h"
#include "views/CompactAmbrelView.h"
#include "views/capture/CaptureCandidateEditorSheet.h"
#include "views/capture/CaptureReviewList.h"
#include "views/capture/CaptureReviewRow.h"
#include "views/composer/CaptureComposerView.h"
#include "views/detail/TaskList.h"
#include "views/editors/ProjectManagementControls.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QElapsedTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

AmbrelApplication::Options options(const QString& mode = u"--synthetic-home"_s) {
    AmbrelApplication::Options options;
    options.arguments = {u"ambrel"_s};
    if (!mode.isEmpty())
        options.arguments.append(mode);
    options.settings = std::make_shared<MemorySettings>();
    options.allowTray = false;
    return options;
}

void useLanguage(bool english) {
    AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
}

// While it lives: the text of every notification a screen reader is made to
// speak, and the items a menu reported as focused.
class Heard {
public:
    QStringList notices;
    QList<QPair<QMenu*, int>> menuItems;

private:
    void take(QAccessibleEvent* event) {
        if (event->type() == QAccessible::Focus && event->child() >= 0)
            if (auto* menu = qobject_cast<QMenu*>(event->object()))
                menuItems.append({menu, event->child()});
        if (event->type() != QAccessible::ObjectShow)
            return;
        if (QAccessibleInterface* iface = event->accessibleInterface();
            iface && iface->role() == QAccessible::Notification)
            notices.append(iface->text(QAccessible::Name));
    }

    AccessibleEventRecorder m_events{[this](QAccessibleEvent* event) { take(event); }};
};

QString nameOf(QObject* object) { return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name); }
QString descriptionOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Description);
}

// Each stop Tab reaches from `start` once around the window.
QList<QWidget*> tabStops(QWidget* start) {
    QList<QWidget*> stops;
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == start || stops.contains(now))
            break;
        stops.append(now);
    }
    return stops;
}

QPushButton* visibleButton(QWidget* root, const QString& text) {
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class tst_AmbrelNoticesHeard : public QObject {
    Q_OBJECT

    AccessibilityBusLauncher m_launcher;

private slots:
    void initTestCase() {
        // As when a screen reader listens: Qt sends events as widgets change.
        QVERIFY(startScreenReaderBridge(m_launcher));
    }
    void cleanup() {
        useLanguage(false);
        for (QMessageBox* box : visibleBoxes())
            box->close();
    }

    // Another program's version that does not read is kept aside: the notice
    // that says so is spoken once as it appears, the keyboard reaches it
    // right under the toolbar with its whole text, and the compact window
    // shows it cut to fit, whole in its tool tip and to a screen reader.
    void dataFolderNoticeIsHeardAndReachable_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }
    void dataFolderNoticeIsHeardAndReachable() {
        QFETCH(bool, english);
        useLanguage(english);
        QTemporaryDir home;
        const QByteArray previousHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const auto restoreHome = qScopeGuard([&] { qputenv("XDG_DATA_HOME", previousHome); });
        const QString dataFile = home.filePath(u"Ambrel/ambrel-v1.json"_s);
        QVERIFY(QDir().mkpath(home.filePath(u"Ambrel"_s)));
        writeOneTaskDataFile(dataFile);

        AmbrelApplication shell(options(QString()));
        QVERIFY(!shell.store().runsInMemory());
        shell.openWindow(u"ambrel"_s);
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        MemoryModeNotice* notice = main->dataFolderNotice();
        QVERIFY(notice && notice->isHidden());

        Heard heard;
        QSaveFile damaged(dataFile);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"schemaVersion\":4,\"tasks\":[");
        QVERIFY(damaged.commit());
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 20000);
        const QString text = *shell.store().dataFolderNotice();
        QCOMPARE(notice->text(), text);
        QTRY_COMPARE(heard.notices, QStringList{text});

        // Under the toolbar, its button carries the whole notice.
        QCOMPARE(descriptionOf(notice->detailsButton()), text);
        QWidget* settings = main->rootView()->settingsButton();
        settings->setFocus(Qt::TabFocusReason);
        QTest::keyClick(settings, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), notice->detailsButton());

        // The compact window: two lines at most, cut with "…"; not heard again.
        shell.openWindow(u"compact"_s);
        AmbrelCompactWindow* compact = shell.compactWindow();
        QVERIFY(QTest::qWaitForWindowActive(compact));
        MemoryModeNotice* small = compact->dataFolderNotice();
        QVERIFY(small->isVisible());
        QCOMPARE(small->text(), text);
        QTRY_VERIFY(small->textLabel()->text().endsWith(u"…"_s));
        QVERIFY(small->textLabel()->text().count(u'\n') <= 1);
        QVERIFY(small->width() <= compact->width());
        QCOMPARE(nameOf(small->textLabel()), text);
        QCOMPARE(descriptionOf(small->textLabel()), text);
        QVERIFY(!small->textLabel()->toolTip().isEmpty());
        QCOMPARE(descriptionOf(small->detailsButton()), text);
        QCoreApplication::processEvents();
        QCOMPARE(heard.notices, QStringList{text});
    }

    // Text put back in the capture field at a start is news, not a problem:
    // it is on the composer's status line and heard once the window is, with
    // no dialog to dismiss.
    void textPutBackAtAStartIsHeardWithoutADialog() {
        QTemporaryDir home;
        const QByteArray previousHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const auto restoreHome = qScopeGuard([&] { qputenv("XDG_DATA_HOME", previousHome); });
        QVERIFY(QDir().mkpath(home.filePath(u"Ambrel"_s)));
        writeOneTaskDataFile(home.filePath(u"Ambrel/ambrel-v1.json"_s));
        {
            AmbrelApplication first(options(QString()));
            first.store().setComposerText(u"买牛奶"_s);
            first.setQuitHandler([] {});
        }

        Heard heard;
        AmbrelApplication shell(options(QString()));
        QCOMPARE(shell.store().composerText(), u"买牛奶"_s);
        shell.openWindow(u"ambrel"_s);
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        const QString said = u"上次退出时输入框中的文字已放回输入框。"_s;
        QCOMPARE(main->findChild<CaptureComposerView*>()->statusLabel()->text(), said);
        QTRY_VERIFY(heard.notices.contains(said));
        QCoreApplication::processEvents();
        QCOMPARE(heard.notices.count(said), 1);
        QVERIFY(visibleBoxes().isEmpty());
        shell.store().setComposerText(QString());
        shell.setQuitHandler([] {});
    }

    // A notice that would push the page down waits while a button is held
    // or the pointer still moves over the window, then shows; with the
    // pointer at rest it shows at once.
    void noticeWaitsForThePointer() {
        AmbrelApplication shell(options());
        shell.openWindow(u"ambrel"_s);
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        MemoryModeNotice* notice = main->dataFolderNotice();
        QVERIFY(notice && notice->isHidden());
        QWidget* field = main->findChild<CaptureComposerView*>()->field();
        const QPoint place = field->mapTo(main, QPoint());

        QTest::qWait(500); // the pointer at rest
        notice->present(u"first"_s);
        QVERIFY(notice->isVisible());
        notice->present(std::nullopt);
        QVERIFY(notice->isHidden());
        QCoreApplication::processEvents();
        QCOMPARE(field->mapTo(main, QPoint()), place);

        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(5, 5));
        notice->present(u"second"_s);
        QTest::qWait(600);
        QVERIFY(notice->isHidden());
        QVERIFY(notice->isWaiting());
        QCOMPARE(field->mapTo(main, QPoint()), place);
        QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text(), u"second"_s);

        // Moving over the window: the strip stays until the pointer rests
        // (400 ms). A machine so busy that the rest has passed by the time
        // the strip is told to go rightly lets it go at once.
        QElapsedTimer sinceMove;
        sinceMove.start();
        QTest::mouseMove(main->windowHandle(), field->mapTo(main, QPoint(8, 8)));
        notice->present(std::nullopt);
        if (sinceMove.elapsed() < 400)
            QVERIFY(notice->isVisible());
        QTRY_VERIFY(notice->isHidden());
    }

    // A capture that arrives above the row under the pointer (made in the
    // other window, merged from another machine) leaves that row where it
    // was, and does not scroll to itself.
    void inboxRowUnderThePointerStaysPut() {
        AmbrelApplication shell(options());
        shell.openWindow(u"ambrel"_s);
        AmbrelMainWindow* main = shell.mainWindow();
        main->resize(main->minimumSize());
        QVERIFY(QTest::qWaitForWindowActive(main));
        shell.store().setSelectedSection(AmbrelSection::inbox);
        auto* list = main->findChild<CaptureReviewList*>();
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible() && !list->showsEmptyState());
        const QList<AmbrelCapture> captures = shell.store().reviewCaptures();
        QVERIFY(captures.size() >= 2);
        CaptureReviewRow* pointed = list->rowFor(captures.at(1).id);
        QTRY_VERIFY(pointed && pointed->isVisible());
        // Rows take their places over a few turns: point once they rest.
        QPoint place;
        QTRY_VERIFY((place = pointed->mapToGlobal(QPoint()), QTest::qWait(200), place == pointed->mapToGlobal(QPoint())));
        QCursor::setPos(pointed->mapToGlobal(QPoint(pointed->width() / 2, 10)));
        QTRY_VERIFY(pointed->rect().contains(pointed->mapFromGlobal(QCursor::pos())));
        const int top = pointed->mapToGlobal(QPoint()).y();

        shell.store().setComposerText(u"明天上午给供应商回电话"_s);
        shell.store().submitCapture();
        QTRY_COMPARE(shell.store().reviewCaptures().size(), captures.size() + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!shell.store().captureIsBeingParsed(), 30000);
        QCoreApplication::processEvents();
        QVERIFY(list->rowFor(shell.store().reviewCaptures().first().id));
        QCOMPARE(pointed->mapToGlobal(QPoint()).y(), top);
    }

    // Results that change the page or the list without moving the focus
    // are said: the number of hits once typing pauses, "Not now" taking the
    // user to the overview, a local capture deleted.
    void resultsWithoutAFocusChangeAreSpoken_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("hits");
        QTest::addColumn<QString>("notNow");
        QTest::addColumn<QString>("notNowButton");
        QTest::addColumn<QString>("deleteButton");
        QTest::addColumn<QString>("deleted");
        QTest::newRow("Chinese") << false << u"找到 %1 项"_s << u"已留待稍后处理，已回到总览"_s << u"暂不处理"_s
                                 << u"删除本机记录…"_s << u"已删除本机记录"_s;
        QTest::newRow("English") << true << u"%1 results"_s << u"Left for later; back to the Overview"_s
                                 << u"Not now"_s << u"Delete local record…"_s << u"Local record deleted"_s;
    }
    void resultsWithoutAFocusChangeAreSpoken() {
        QFETCH(bool, english);
        QFETCH(QString, hits);
        QFETCH(QString, notNow);
        QFETCH(QString, notNowButton);
        QFETCH(QString, deleteButton);
        QFETCH(QString, deleted);
        useLanguage(english);
        AmbrelApplication shell(options());
        shell.openWindow(u"ambrel"_s);
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        Heard heard;

        QLineEdit* search = main->rootView()->searchField();
        QVERIFY(search);
        search->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(search, u"a"_s);
        QTRY_VERIFY(!heard.notices.isEmpty());
        const qsizetype count = AmbrelSearchIndex::search(shell.store().searchText(), shell.store().tasks(), shell.store().projects(), shell.store().contextRecords(), QLocale::system()).size();
        QVERIFY(count > 1);
        QCOMPARE(heard.notices, QStringList{hits.arg(count)});
        // The same query typed again is counted again.
        search->clear();
        QTest::keyClicks(search, u"a"_s);
        QTRY_COMPARE(heard.notices, (QStringList{hits.arg(count), hits.arg(count)}));
        // Nothing found says so.
        QTest::keyClicks(search, u"zzqx"_s);
        QTRY_COMPARE(heard.notices.size(), 3);
        QCOMPARE(heard.notices.last(), L(u"没有找到相关内容"_s));
        search->clear();

        // "Not now" on a capture waiting in the inbox.
        shell.store().setSelectedSection(AmbrelSection::inbox);
        QPushButton* later = nullptr;
        QTRY_VERIFY((later = visibleButton(main, notNowButton)) != nullptr);
        heard.notices.clear();
        later->setFocus(Qt::TabFocusReason);
        QTest::keyClick(later, Qt::Key_Space);
        QTRY_COMPARE(shell.store().selectedSection(), AmbrelSection(AmbrelSection::ambrel));
        QTRY_COMPARE(heard.notices, QStringList{notNow});

        // Deleting a local capture, after the question.
        shell.store().setSelectedSection(AmbrelSection::inbox);
        QPushButton* remove = nullptr;
        QTRY_VERIFY((remove = visibleButton(main, deleteButton)) != nullptr);
        const qsizetype before = shell.store().captures().size();
        heard.notices.clear();
        remove->click();
        QMessageBox* question = nullptr;
        QTRY_VERIFY(!(visibleBoxes().isEmpty()) && (question = visibleBoxes().first()));
        QPushButton* confirm = nullptr;
        for (QAbstractButton* button : question->buttons())
            if (question->buttonRole(button) == QMessageBox::DestructiveRole)
                confirm = qobject_cast<QPushButton*>(button);
        QVERIFY(confirm);
        confirm->click();
        QTRY_COMPARE(shell.store().captures().size(), before - 1);
        QTRY_COMPARE(heard.notices, QStringList{deleted});
    }

    // A menu opened from the keyboard starts on its first item, which is
    // what a screen reader hears; one opened with the mouse starts on none.
    void menusOpenedFromTheKeysSayTheirFirstItem() {
        AmbrelApplication shell(options());
        shell.openWindow(u"ambrel"_s);
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        const auto openMenu = [] {
            QMenu* menu = nullptr;
            [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr); }();
            return menu;
        };
        const auto firstItem = [](QMenu* menu) {
            for (QAction* action : menu->actions())
                if (action->isVisible() && !action->isSeparator())
                    return action;
            return static_cast<QAction*>(nullptr);
        };

        // Shift+F10 on a todo's row.
        shell.store().selectSection(AmbrelSection::today);
        QCoreApplication::processEvents();
        QListView* view = main->findChild<TaskList*>()->listView();
        QVERIFY(view->model()->rowCount() > 0);
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(view->model()->index(0, 0));
        Heard heard;
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = openMenu();
        QVERIFY(menu);
        QTRY_COMPARE(menu->activeAction(), firstItem(menu));
        QTRY_VERIFY(!heard.menuItems.isEmpty());
        QCOMPARE(heard.menuItems.first().first, menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());

        // "More actions" of a project on the overview, with Space and with a
        // click. Its menu runs a loop of its own: it is looked at from there.
        shell.store().selectSection(AmbrelSection::ambrel);
        QCoreApplication::processEvents();
        QToolButton* more = nullptr;
        for (auto* controls : main->findChildren<ProjectManagementControls*>())
            for (QToolButton* button : controls->findChildren<QToolButton*>())
                if (button->isVisible() && button->menu())
                    more = more ? more : button;
        QVERIFY(more);
        const auto activeWhenOpen = [&](const std::function<void()>& open) {
            std::optional<QAction*> active;
            QTimer look;
            look.setInterval(20);
            QElapsedTimer since;
            connect(&look, &QTimer::timeout, [&] {
                auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!shown || active)
                    return;
                // Given a moment to settle on its first item, as the user hears it.
                if (!since.isValid())
                    since.start();
                if (!shown->activeAction() && since.elapsed() < 300)
                    return;
                active = shown->activeAction() == firstItem(shown) ? firstItem(shown) : shown->activeAction();
                shown->close();
            });
            look.start();
            open();
            [&] { QTRY_VERIFY(active.has_value()); }();
            return active.value_or(reinterpret_cast<QAction*>(-1));
        };
        more->setFocus(Qt::TabFocusReason);
        QVERIFY(activeWhenOpen([&] { QTest::keyClick(more, Qt::Key_Space); }) != nullptr);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(activeWhenOpen([&] { QTest::mouseClick(more, Qt::LeftButton); }), nullptr);
    }

    // An empty page is a stop that reads why it is empty; the main capture
    // field is read as empty, with its whole hint.
    void emptyPagesAndFieldsSayWhatTheyAre_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }
    void emptyPagesAndFieldsSayWhatTheyAre() {
        QFETCH(bool, english);
        useLanguage(english);
        AmbrelApplication shell(options(u"--synthetic-empty"_s));
        shell.openWindow(u"ambrel"_s);
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        shell.store().setSelectedSection(AmbrelSection::today);
        QCoreApplication::processEvents();
        EmptyStateView* empty = nullptr;
        for (EmptyStateView* view : main->findChildren<EmptyStateView*>())
            if (view->isVisible())
                empty = view;
        QVERIFY(empty);
        QVERIFY(tabStops(main->findChild<AmbrelSidebarView*>()).contains(empty));
        QCOMPARE(nameOf(empty), empty->title());
        QCOMPARE(descriptionOf(empty), empty->description());

        auto* field = main->findChild<CaptureComposerView*>()->field();
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->hasFocus());
        const QString hint = L(u"写下待办、想法、决定、项目进展或等待回复…"_s);
        QCOMPARE(descriptionOf(field), (english ? u"Empty. Hint: "_s : u"空。提示："_s) + hint);
        QTest::keyClicks(field, u"x"_s);
        QCOMPARE(descriptionOf(field), QString());
    }

    // On the overview, Tab reaches each blocked or waiting item, read whole,
    // and a project's row is heard with its "View goal".
    void overviewItemsAreTabStops() {
        AmbrelApplication shell(options());
        shell.openWindow(u"ambrel"_s);
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        const QList<WaitingPresentation> waiting = shell.store().waitingItems();
        QVERIFY(!waiting.isEmpty());
        QStringList names;
        for (QWidget* stop : tabStops(main->findChild<AmbrelSidebarView*>()))
            names << nameOf(stop) + u" | "_s + descriptionOf(stop);
        const QString all = names.join(u'\n');
        for (qsizetype i = 0; i < std::min<qsizetype>(waiting.size(), 3); ++i)
            QVERIFY2(names.filter(waiting.at(i).title).size() >= 1, qPrintable(waiting.at(i).title + u"\n"_s + all));
        const AmbrelProject project = shell.store().projectPresentations().first().project;
        QVERIFY2(names.contains(project.title + u"，"_s + project.outcome + u" | 查看目标"_s), qPrintable(all));
    }

    // Choosing "Project" in the candidate editor with no outcome turns Save
    // off: the reason is spoken where the user is and is Save's description,
    // and the outcome field is heard as required.
    void candidateEditorSaysWhatIsMissing_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("missing");
        QTest::newRow("Chinese") << false << u"还不能保存：请填写“想达成的结果”。"_s;
        QTest::newRow("English") << true << u"Can't save yet: fill in “Outcome”."_s;
    }
    void candidateEditorSaysWhatIsMissing() {
        QFETCH(bool, english);
        QFETCH(QString, missing);
        useLanguage(english);
        CaptureCandidateDraft draft;
        draft.type = CaptureCandidateType::task;
        draft.title = u"Plan the move"_s;
        CaptureCandidateEditorSheet sheet(&draft, {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QVERIFY(sheet.saveButton()->isEnabled());
        Heard heard;
        QComboBox* type = sheet.typePicker();
        type->setFocus(Qt::TabFocusReason);
        while (type->currentIndex() != int(CaptureCandidateType::project))
            QTest::keyClick(type, type->currentIndex() < int(CaptureCandidateType::project) ? Qt::Key_Down : Qt::Key_Up);
        QTRY_VERIFY(heard.notices.contains(missing));
        QCOMPARE(heard.notices.count(missing), 1);
        QCOMPARE(heard.notices.last(), missing);
        QVERIFY(!sheet.saveButton()->isEnabled());
        QCOMPARE(descriptionOf(sheet.saveButton()), missing);
        QVERIFY(sheet.saveProblem()->isVisible());

        sheet.outcomeField()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(sheet.outcomeField()->hasFocus());
        QVERIFY2(descriptionOf(sheet.outcomeField()).startsWith(english ? u"Empty. Hint: Required"_s : u"空。提示：必填"_s),
                 qPrintable(descriptionOf(sheet.outcomeField())));
        QTest::keyClicks(sheet.outcomeField(), u"Moved by June"_s);
        QVERIFY(sheet.saveButton()->isEnabled());
        QVERIFY(!sheet.saveProblem()->isVisible());
        QCOMPARE(descriptionOf(sheet.saveButton()), QString());
    }

    // A compact row whose time passes while the window is open says it is
    // overdue, on screen and to a screen reader, without any store change.
    // A reminder that goes off while the user works in the window is spoken
    // there too, with the todo's title and time (the desktop's notification
    // may go where a screen reader does not look); with no window of ours
    // active, only the notification shows.
    void reminderFiredWhileWorkingIsSpoken() {
        NotificationServer server;
        QVERIFY(server.start());
        auto center = std::make_shared<FreedesktopNotificationCenter>();
        AmbrelApplication::Options withCenter = options();
        withCenter.notificationCenter = center;
        AmbrelApplication shell(withCenter);
        shell.openWindow(u"ambrel"_s);
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        QList<AmbrelTask> timed;
        for (const AmbrelTask& task : shell.store().tasks())
            if (task.schedule.precision == TimePrecision::exact && task.schedule.dueAt && !task.deletedAt)
                timed.append(task);
        QVERIFY(timed.size() >= 2);
        const AmbrelTask task = timed.first();
        const std::optional<QString> time = TaskTimeText::text(task.schedule, shell.store().now());
        QVERIFY(time);
        const auto fire = [&](const AmbrelTask& reminded) {
            NotificationRequest request;
            request.identifier = AmbrelReminderPlanner::identifier(reminded.id);
            request.content = {L(u"Ambrel提醒"_s), reminded.title, true};
            request.trigger = CalendarNotificationTrigger::at(QDateTime::currentDateTimeUtc(), QTimeZone::utc());
            center->add(request, [](std::optional<NotificationError>) {});
        };
        Heard heard;
        fire(task);
        QTRY_COMPARE_WITH_TIMEOUT(server.shown.size(), 1, 20000);
        QTRY_VERIFY2(heard.notices.contains(u"提醒：%1，%2"_s.arg(task.title, *time)), qPrintable(heard.notices.join(u" / "_s)));

        // Due together: one notification, one line with how many and the
        // first titles, in due order (the same second: by identifier).
        QList<AmbrelTask> together;
        for (const AmbrelTask& other : shell.store().tasks())
            if (other.id != timed.at(1).id && together.size() < 4)
                together.append(other);
        QVERIFY(together.size() >= 2);
        std::sort(together.begin(), together.end(), [](const AmbrelTask& a, const AmbrelTask& b) {
            return AmbrelReminderPlanner::identifier(a.id) < AmbrelReminderPlanner::identifier(b.id);
        });
        heard.notices.clear();
        // An hour ago (come due while asleep): not the moment `task` showed
        // at, which never shows twice.
        const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (const AmbrelTask& reminded : std::as_const(together)) {
            NotificationRequest request;
            request.identifier = AmbrelReminderPlanner::identifier(reminded.id);
            request.content = {L(u"Ambrel提醒"_s), reminded.title, true};
            request.trigger = CalendarNotificationTrigger::at(now, QTimeZone::utc());
            center->add(request, [](std::optional<NotificationError>) {});
        }
        QStringList first;
        for (const AmbrelTask& reminded : together.mid(0, 3))
            first.append(reminded.title);
        const QString line = u"%1 条提醒：%2%3"_s.arg(together.size()).arg(first.join(u"、"_s),
                                                                      together.size() > 3 ? u"等"_s : QString());
        QTRY_VERIFY2(heard.notices.contains(line), qPrintable(heard.notices.join(u" / "_s)));
        QTRY_COMPARE_WITH_TIMEOUT(server.shown.size(), 2, 20000);
        QCOMPARE(server.shown.last().body, line);
        QCoreApplication::processEvents();
        QCOMPARE(heard.notices.count(line), 1);
        QVERIFY2(std::none_of(heard.notices.cbegin(), heard.notices.cend(),
                              [](const QString& notice) { return notice.startsWith(u"提醒："_s); }),
                 qPrintable(heard.notices.join(u" / "_s)));

        // Away from the program: the notification alone.
        shell.dismissWindow(u"ambrel"_s);
        QTRY_VERIFY(!QApplication::activeWindow());
        heard.notices.clear();
        fire(timed.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(server.shown.size(), 3, 20000);
        QCoreApplication::processEvents();
        QVERIFY2(std::none_of(heard.notices.cbegin(), heard.notices.cend(), [&](const QString& notice) { return notice.contains(timed.at(1).title); }), qPrintable(heard.notices.join(u" / "_s)));
    }

    void compactRowsTurnOverdueAsTimePasses() {
        const QDateTime start = QDateTime(QDate(2026, 12, 14), QTime(10, 0), QTimeZone("Asia/Shanghai")).toUTC();
        StoreFixture f(start);
        AmbrelTask task = f.task(u"Call the bank"_s);
        task.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, start.addSecs(1));
        f.put(task);
        CompactAmbrelView compact(*f.store);
        compact.show();
        auto* title = compact.findChild<QWidget*>(u"title"_s);
        QVERIFY(title);
        const QString overdue = L(u"已逾期"_s);
        QVERIFY2(!nameOf(title).contains(overdue), qPrintable(nameOf(title)));
        f.clock->advance(2000);
        QTRY_VERIFY2(nameOf(title).contains(overdue), qPrintable(nameOf(title)));
        QVERIFY(compact.findChild<QLabel*>(u"time"_s)->text().startsWith(L(u"逾期"_s)));
    }
};

AMBREL_SCREEN_READER_TEST_MAIN(tst_AmbrelNoticesHeard)
#include "tst_AmbrelNoticesHeard.moc"
