// The shell driven offscreen: windows by id, the shared alert, Ctrl+F, the
// sidebar selection, search results and the language rebuild.
#include "app/AmbrelApplication.h"
#include "app/ErrorAlert.h"
#include "language/AmbrelLanguage.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelTheme.h"
#include "support/BackgroundTransparency.h"
#include "support/FocusableSearchField.h"
#include "support/KeyedRowList.h"
#include "support/Settings.h"
#include "support/TransparencyReadabilityNotice.h"
#include "views/AmbrelRootView.h"
#include "views/AmbrelSearchResultsView.h"
#include "views/AmbrelSidebarView.h"
#include "views/CompactAmbrelView.h"
#include "views/MenuBarAmbrelView.h"
#include "views/composer/CaptureComposerView.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"
#include "views/home/AmbrelHomeView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// Each test builds a fresh shell through makeShell, opens windows by their string id, then acts on
// widgets, the tray menu or the store and checks what the other side shows. Effects that land on a
// later event loop turn are awaited with the QTRY macros, while a plain QCOMPARE or QVERIFY
// demands the result at once. The language, the transparency object, the logging rules and the
// quit-on-last-window setting belong to the process and not to a shell, so a test that changes the
// language selects Chinese again at its end. The tray menu is read after emitting aboutToShow,
// which stands in for the user opening it.
class AmbrelApplicationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AmbrelApplication> makeShell(QStringList extra = {},
                                                 std::shared_ptr<Settings> settings = std::make_shared<MemorySettings>()) {
        // The first entry takes the place of the program name, as in argv. Flags from a test are
        // appended after the two fixed arguments.
        QStringList arguments{QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")};
        arguments += extra;
        // The settings pointer is shared, so a test that passes its own object can read and change
        // the very settings the shell works with.
        return std::make_unique<AmbrelApplication>(AmbrelApplication::Options{arguments, settings, false, {}});
    }

    // Finds an action by its exact shown text, so the lookup depends on the current language and
    // on the single "…" character. The first match wins, and nullptr means no action has that
    // text.
    static QAction* menuAction(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // Separators become "-", so comparing the list checks the grouping of the menu as well as the
    // wording and order.
    static QStringList menuTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

private slots:
    void qaAppearance_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("appearance"); // -1 none
        QTest::newRow("dark") << QStringList{"--qa-dark"} << int(AmbrelAppearance::dark);
        // Both flags are present, with dark given first, and the light one must decide.
        QTest::newRow("light wins") << QStringList{"--qa-dark", "--qa-light"} << int(AmbrelAppearance::light);
        QTest::newRow("neither") << QStringList{"--synthetic-home"} << -1;
    }
    void qaAppearance() {
        QFETCH(QStringList, arguments);
        QFETCH(int, appearance);
        const auto chosen = AmbrelApplication::qaAppearance(arguments);
        // The optional is flattened to an int so that one column can hold both cases: no choice
        // becomes -1, which therefore must not be the value of an appearance.
        QCOMPARE(chosen ? int(*chosen) : -1, appearance);
    }

    // The pointers to both windows are fetched once and used again after a swap, so a window that
    // gives way to the other must be hidden and kept, not deleted.
    void windowsByIdReplaceEachOther() {
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        auto* main = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QCOMPARE(main->size(), QSize(1180, 760));
        QCOMPARE(main->minimumSize(), QSize(900, 620));

        main->rootView()->compactButton()->click();
        QVERIFY(shell->compactWindow());
        QVERIFY(shell->compactWindow()->isVisible());
        QVERIFY(!main->isVisible());
        QVERIFY(shell->compactWindow()->minimumWidth() >= 380);

        // Emits the view's signal directly instead of clicking a control, so this checks the
        // shell's reaction: main shown, compact hidden.
        emit shell->compactWindow()->view()->openFullRequested();
        QVERIFY(main->isVisible());
        QVERIFY(!shell->compactWindow()->isVisible());
        // At most one compact window.
        auto* compact = shell->compactWindow();
        // Asking for an id whose window already exists must show that same object again, not build
        // a second one.
        shell->openWindow(QStringLiteral("compact"));
        QCOMPARE(shell->compactWindow(), compact);
    }

    // The compact window opened in place of the main one: putting it away by
    // its keys brings the main window back instead of ending a run with no
    // tray. Opened beside a shown main window, it just goes.
    void puttingTheCompactWindowAwayBringsBackTheMain_data() {
        // One column carries the key together with its modifiers. They are taken apart again by
        // key() and keyboardModifiers() when the click is sent.
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("Escape") << QKeyCombination(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeyCombination(Qt::CTRL | Qt::Key_W);
    }
    void puttingTheCompactWindowAwayBringsBackTheMain() {
        QFETCH(QKeyCombination, key);
        // Sets the condition that makes the test meaningful: with this on, closing the last
        // visible window would end a real run.
        QApplication::setQuitOnLastWindowClosed(true);
        const auto shell = makeShell();
        // Created before the first window opens, so the spy covers every close in the test.
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        shell->openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        main->rootView()->compactButton()->click();
        QWidget* compact = shell->compactWindow();
        QVERIFY(!main->isVisible());
        // Key handling such as shortcuts depends on the active window, so the click has to wait
        // until the compact window is active.
        QVERIFY(QTest::qWaitForWindowActive(compact));

        QTest::keyClick(compact, key.key(), key.keyboardModifiers());
        QTRY_VERIFY(!compact->isVisible());
        QVERIFY(main->isVisible());
        // The count stays 0 only if the main window is back before the compact one counts as
        // closed. If the compact window went first, there would be a moment with no visible window
        // and Qt would report the last one closed.
        QCOMPARE(lastClosed.count(), 0);

        // Opened from the tray beside the main window: only it closes.
        shell->openWindow(QStringLiteral("compact"));
        // This time the main window is already visible, so the compact window stands beside it and
        // has nothing to bring back.
        QVERIFY(QTest::qWaitForWindowActive(compact));
        QTest::keyClick(compact, key.key(), key.keyboardModifiers());
        QTRY_VERIFY(!compact->isVisible());
        QVERIFY(main->isVisible());
        QCOMPARE(lastClosed.count(), 0);
    }

    // The scrolling diagnostics stay silent unless logging rules ask for
    // them (QT_LOGGING_RULES, or the same rules set here).
    void diagnosticsOnlyWhenAsked() {
        // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture and
        // the list has to be static. Being static, it must also be cleared on entry.
        static QStringList heard;
        heard.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& message) {
                // Keeps just the application's own categories, so a message from Qt itself cannot
                // upset the exact comparisons below.
                if (QByteArray(context.category).startsWith("com.kavrin.ambrel"))
                    heard.append(message);
            });
        // A failing QVERIFY returns from the method at once, so the handler and the rules are put
        // back by a scope guard. It is declared before the shell and therefore runs after the
        // shell is destroyed, which keeps messages from the teardown in this handler too.
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            QLoggingCategory::setFilterRules(QString());
        });
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        QVERIFY(QTest::qWaitForWindowExposed(shell->mainWindow()));
        auto* home = shell->mainWindow()->rootView()->findChild<AmbrelHomeView*>();
        QVERIFY(home);
        QScrollBar* bar = home->scrollArea()->verticalScrollBar();
        // The overview gets its height only once it is laid out, so this waits until there is
        // enough range for a jump to the end to count as scrolled.
        QTRY_VERIFY(bar->maximum() > 200);
        bar->setValue(bar->maximum());
        QTRY_VERIFY(home->reportedScrolled());
        // Back to the top before the rule is set: the state has to change again for the second
        // scroll to have something to report.
        bar->setValue(0);
        QTRY_VERIFY(!home->reportedScrolled());
        QCOMPARE(heard, QStringList());

        // Turns on debug output for this one category. The same scroll as before must now give
        // exactly one message, which also shows that the silence above came from the rules and not
        // from a missing report.
        QLoggingCategory::setFilterRules(QStringLiteral("com.kavrin.ambrel.Scrolling.debug=true"));
        bar->setValue(bar->maximum());
        QTRY_VERIFY(home->reportedScrolled());
        QCOMPARE(heard, QStringList{QStringLiteral("Search chrome collapsed=1")});
    }

    void alertOncePerMessageAcrossWindows() {
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        // Both windows are open when the message arrives, so an alert made per window would show
        // up as a count of 2 below.
        shell->openWindow(QStringLiteral("compact"));
        AmbrelStore& store = shell->store();
        store.setErrorMessage(QStringLiteral("<b>保存失败</b>"));
        QTRY_VERIFY(shell->errorAlert()->box());
        // Counts visible message boxes over the whole application, because looking only at the
        // shell's own box would miss a second one owned by a window.
        const auto widgets = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(widgets.begin(), widgets.end(),
                               [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->isVisible(); }),
                 1);
        QMessageBox* box = shell->errorAlert()->box();
        // The message contains markup on purpose: as plain text the tags must appear literally
        // instead of turning the words bold.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("<b>保存失败</b>"));
        QCOMPARE(box->buttons().size(), 1);
        box->buttons().first()->click();
        // Dismissing the box has to clear the message in the store, and the box itself goes as
        // well. A message left in place would keep the alert's state and the store's state apart.
        QTRY_COMPARE(store.errorMessage(), std::nullopt);
        QTRY_VERIFY(!shell->errorAlert()->box());

        // An empty message is still a message.
        store.setErrorMessage(QString());
        // The store's message is an optional, so a null QString is a value that has been set and
        // differs from std::nullopt. Whether to show the box must depend on the optional, not on
        // the text being empty.
        QTRY_VERIFY(shell->errorAlert()->box());
        // Rejects the dialog instead of clicking its button. This way out must clear the message
        // just as the button does.
        shell->errorAlert()->box()->reject();
        QTRY_COMPARE(store.errorMessage(), std::nullopt);
    }

    // A failure that comes while the user types leaves the keys in the
    // field: the box waits beside the window, not modal, without the focus.
    void aFailureWhileTypingLeavesTheKeysInTheField() {
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        // QApplication::focusWidget() reports a widget only while its window is active, so the
        // focus checks below need this wait.
        QVERIFY(QTest::qWaitForWindowActive(shell->mainWindow()));
        auto* composer = shell->mainWindow()->findChild<CaptureComposerView*>();
        QVERIFY(composer);
        auto* field = qobject_cast<QPlainTextEdit*>(composer->field());
        QVERIFY(field);
        field->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("buy"));
        shell->store().setErrorMessage(QStringLiteral("整理失败，原始记录仍保留在本次运行的内存中。"));
        QTRY_VERIFY(shell->errorAlert()->box() && shell->errorAlert()->box()->isVisible());
        QCOMPARE(shell->errorAlert()->box()->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::focusWidget(), field);
        // The keys go to whichever widget holds the focus, not to the field by name. If the box
        // had taken the focus, " milk" would be lost and the text would stay "buy".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" milk"));
        QCOMPARE(field->toPlainText(), QStringLiteral("buy milk"));
        shell->errorAlert()->box()->reject();
        QTRY_COMPARE(shell->store().errorMessage(), std::nullopt);
    }

    // Ctrl+Q inside an editor, a window of its own: asked when the edit
    // would be lost (the question names the todo), Discard quits and closes
    // the editor; with nothing changed it quits at once. A signal's quit
    // asks nothing and closes every sheet.
    void quittingFromAnOpenEditor_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("Ctrl+Q, edited") << QStringLiteral(" now") << false;
        QTest::newRow("Ctrl+Q, nothing changed") << QString() << false;
        QTest::newRow("signal, edited") << QStringLiteral(" now") << true;
    }
    // Three ways through one method: a signal's quit and a quit with nothing typed both return
    // early, and only the edited Ctrl+Q case goes on to the question.
    void quittingFromAnOpenEditor() {
        QFETCH(QString, typed);
        QFETCH(bool, bySignal);
        const auto shell = makeShell();
        int quits = 0;
        // The handler replaces the real quit with a counter, so the test can go on and check the
        // state afterwards.
        shell->setQuitHandler([&quits] { ++quits; });
        shell->openWindow(QStringLiteral("ambrel"));
        TaskEditButton* pencil = nullptr;
        // The lambda is called anew on every try, since the buttons appear only once the rows are
        // built. The assignment inside the condition is intended: it keeps the first visible
        // button, or null to try again.
        QTRY_VERIFY(pencil = [&]() -> TaskEditButton* {
            for (TaskEditButton* button : shell->mainWindow()->findChildren<TaskEditButton*>())
                if (button->isVisible())
                    return button;
            return nullptr;
        }());
        const QUuid taskID = pencil->taskID();
        pencil->click();
        QTRY_VERIFY(pencil->sheet() && pencil->sheet()->isVisible());
        // The sheet may be deleted when it closes. The QPointer then turns null, which is why the
        // later checks accept either a null sheet or a hidden one.
        QPointer<TaskEditSheet> sheet = pencil->sheet();
        const QString title = sheet->titleField()->text();
        sheet->titleField()->setFocus(Qt::OtherFocusReason);
        // Moves the cursor to the end with no selection, so the typed text is appended. With the
        // title selected, the first key would replace it.
        sheet->titleField()->end(false);
        QTest::keyClicks(sheet->titleField(), typed);

        if (bySignal) {
            shell->quitWithoutAsking();
            QCOMPARE(quits, 1);
            QVERIFY(!shell->quitQuestion());
            QVERIFY(!sheet || !sheet->isVisible());
            return;
        }
        // Sent to the field inside the sheet and not to the main window, because the shortcut has
        // to work from the editor's own window.
        QTest::keyClick(sheet->titleField(), Qt::Key_Q, Qt::ControlModifier);
        // With an empty string keyClicks sent nothing, so the title is unchanged and there is no
        // edit to lose.
        if (typed.isEmpty()) {
            QCOMPARE(quits, 1);
            QVERIFY(!shell->quitQuestion());
            QVERIFY(!sheet || !sheet->isVisible());
            return;
        }
        QCOMPARE(quits, 0);
        QMessageBox* question = shell->quitQuestion();
        QVERIFY(question);
        QVERIFY2(question->text().contains(QStringLiteral("“%1”").arg(title)), qPrintable(question->text()));
        // Found by object name, so the button's wording and the language do not matter.
        question->findChild<QPushButton*>(QStringLiteral("discardAndQuit"))->click();
        QTRY_COMPARE(quits, 1);
        QVERIFY(!sheet || !sheet->isVisible());
        // Discarded: the todo keeps its title.
        for (const AmbrelTask& task : shell->store().tasks())
            if (task.id == taskID)
                QCOMPARE(task.title, title);
    }

    void searchFromShortcutToResultsAndBack() {
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        auto* main = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        AmbrelRootView* root = main->rootView();
        // Puts the focus somewhere else first, so that the check after Ctrl+F proves the shortcut
        // moved it.
        root->sidebar()->setFocus();

        QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(root->searchField()->hasFocus());

        // The title of an existing project is a search text certain to have a hit in this store,
        // whatever the sample data is called.
        const QString projectTitle = shell->store().projects().first().title;
        QTest::keyClicks(root->searchField(), projectTitle);
        QCOMPARE(shell->store().searchText(), projectTitle);
        QVERIFY(root->showsSearchResults());
        QVERIFY(!root->searchResults()->showsEmptyState());

        // Blanks alone count as no search, although the store's text is not empty: the results
        // must give way to the normal section.
        shell->store().setSearchText(QStringLiteral("   "));
        QVERIFY(!root->showsSearchResults());
        // A search without hits is still a search, so the results stay up and show their empty
        // state.
        shell->store().setSearchText(QStringLiteral("zzzz-no-such-thing"));
        QVERIFY(root->showsSearchResults());
        QVERIFY(root->searchResults()->showsEmptyState());
        shell->store().setSearchText(QString());

        // Scrolled-down overview folds the field; another section unfolds it.
        root->homeScrollStateChanged(true);
        // The scroll state was handed to the root view directly, so the folding is tested without
        // depending on the height of the overview.
        QVERIFY(root->searchIsIcon());
        QVERIFY(root->unfoldButton()->isVisibleTo(main));
        shell->store().setSelectedSection(AmbrelSection::today);
        QVERIFY(!root->searchIsIcon());
        root->homeScrollStateChanged(true); // ignored outside the overview
        QVERIFY(!root->searchIsIcon());
    }

    // Keystrokes into the real field: the list shows the store's hits in
    // order, keeps its rows (and the row the keyboard is on) while more typing
    // finds the same hits, and Return on a hit opens it.
    void typingKeepsUnchangedHitsAndReturnOpensOne() {
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        auto* main = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        AmbrelRootView* root = main->rootView();
        AmbrelStore& store = shell->store();
        QListView* list = root->searchResults()->list();
        QAbstractItemModel* model = list->model();
        // The model mixes header rows with hits. Rows marked by isHeaderRole are skipped, which
        // leaves the hit titles in the order shown.
        const auto shownTitles = [&] {
            QStringList titles;
            for (int row = 0; row < model->rowCount(); ++row)
                if (!model->index(row, 0).data(AmbrelSearchResultsView::isHeaderRole).toBool())
                    titles.append(model->index(row, 0).data().toString());
            return titles;
        };
        // Runs the search afresh on the store's current data to get the expected titles, so no
        // sample title is written into the test.
        const auto storeTitles = [&] {
            QStringList titles;
            for (const AmbrelSearchResult& hit : AmbrelSearchIndex::search(store.searchText(), store.tasks(), store.projects(), store.contextRecords(), QLocale::system()))
                titles.append(hit.title);
            return titles;
        };

        // A copy, so the title and id stay usable however the store changes during the test.
        const AmbrelProject project = store.projects().first();
        root->searchField()->setFocus();
        QTest::keyClicks(root->searchField(), project.title.left(1));
        QVERIFY(root->showsSearchResults());
        QCOMPARE(shownTitles(), storeTitles());

        // Narrow to the project alone, then type the rest of its title.
        qsizetype typed = 1;
        // typed is the number of title characters already in the field. Each pass sends the next
        // one and then counts it: if "Garden" is down to one hit after "Gar", typed is 3 and
        // mid(3) later supplies "den".
        while (AmbrelSearchIndex::search(store.searchText(), store.tasks(), store.projects(), store.contextRecords(), QLocale::system()).size() > 1 && typed < project.title.size())
            QTest::keyClicks(root->searchField(), project.title.mid(typed++, 1));
        // At least one character must be left over. Otherwise the step below would type nothing,
        // and its check for an untouched model would pass without testing anything.
        QVERIFY2(typed < project.title.size(), "the title must narrow to one hit before it ends");
        QCOMPARE(shownTitles(), QStringList{project.title});
        const QModelIndex hit = root->searchResults()->indexOf(AmbrelSearchResultKind::project, project.id);
        list->setCurrentIndex(hit);
        // Created only after the narrowing, when the model was free to change. From here on the
        // hits stay the same, so no reset is allowed.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QTest::keyClicks(root->searchField(), project.title.mid(typed));
        QCOMPARE(store.searchText(), project.title);
        QCOMPARE(resets.count(), 0);
        // A model reset would clear the current index. That it still equals the earlier one means
        // the keyboard stays on the same row while the user types.
        QCOMPARE(list->currentIndex(), hit);

        // A keystroke that changes the hits shows the new ones.
        QTest::keyClick(root->searchField(), Qt::Key_Z);
        QTest::keyClick(root->searchField(), Qt::Key_Z);
        // The two added letters leave no hit, so both lists are empty here; the two backspaces
        // below then bring the single project back.
        QCOMPARE(shownTitles(), storeTitles());
        QVERIFY(root->searchResults()->showsEmptyState());
        QTest::keyClick(root->searchField(), Qt::Key_Backspace);
        QTest::keyClick(root->searchField(), Qt::Key_Backspace);
        QCOMPARE(shownTitles(), QStringList{project.title});

        // In the list, Return on the hit opens it and ends the search.
        list->setFocus();
        // The index is looked up again because the rows went away and came back in between. The
        // one stored in hit must not be used after that.
        list->setCurrentIndex(root->searchResults()->indexOf(AmbrelSearchResultKind::project, project.id));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(store.selectedSection(), AmbrelSection::projects);
        QCOMPARE(store.selectedEntity(), std::optional(AmbrelEntitySelection::project(project.id)));
        QVERIFY(store.searchText().isEmpty());
        QVERIFY(root->searchField()->text().isEmpty());
        QVERIFY(!root->showsSearchResults());
    }

    void sidebarSelectsOnALaterTurn() {
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        AmbrelSidebarView* sidebar = shell->mainWindow()->rootView()->sidebar();
        QSignalSpy changed(&shell->store(), &AmbrelStore::selectedSectionChanged);
        // Setting the item for the section that is already selected must not raise the store's
        // signal, even after the pending events have run.
        sidebar->setCurrentItem(sidebar->itemFor(AmbrelSection::ambrel));
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        sidebar->setCurrentItem(sidebar->itemFor(AmbrelSection::records));
        // Checked before any event is processed: the sidebar may not change the store from inside
        // the selection call. The QTRY below runs the event loop, which lets the change through,
        // and it must arrive exactly once.
        QCOMPARE(changed.count(), 0);
        QTRY_COMPARE(shell->store().selectedSection(), AmbrelSection::records);
        QCOMPARE(changed.count(), 1);
        // Sections without a row leave none selected.
        shell->store().setSelectedSection(AmbrelSection::goals);
        // This section has no row in the sidebar, so the old row must be deselected instead of
        // staying marked for a section that is no longer shown.
        QVERIFY(!sidebar->currentItem());
    }

    // The tray menu glances at today and the inbox, and opens the windows
    // without closing the other one.
    void trayMenuShowsTodayAndOpensWindows() {
        const auto shell = makeShell();
        AmbrelStore& store = shell->store();
        MenuBarAmbrelView* menu = shell->trayMenu();
        QVERIFY(menu);
        emit menu->aboutToShow();
        const QList<AmbrelTask> today = store.tasks(AmbrelSection::today);
        QVERIFY(!today.isEmpty());
        // Built from the store in the same order as the menu: up to three tasks, the line for
        // captures to review if there are any, then the commands. With two captures the middle
        // part is "-" and "待整理 2 项".
        QStringList expected;
        for (const AmbrelTask& task : today.mid(0, 3))
            expected.append((task.recurrenceRule ? QStringLiteral("↻ ") : QString()) + task.title);
        if (!store.reviewCaptures().isEmpty())
            expected += {QStringLiteral("-"), QStringLiteral("待整理 %1 项").arg(store.reviewCaptures().size())};
        expected += {QStringLiteral("-"), QStringLiteral("快速记录…"), QStringLiteral("打开Ambrel"), QStringLiteral("设置…"),
                     QStringLiteral("-"), QStringLiteral("退出Ambrel")};
        QCOMPARE(menuTexts(menu), expected);
        // The task lines come first and are for reading only. The count follows the list, since
        // there may be fewer than three tasks.
        for (QAction* line : menu->actions().mid(0, int(today.mid(0, 3).size())))
            QVERIFY(!line->isEnabled());

        // Shown again after a change elsewhere, the menu reads the store afresh.
        store.completeTask(today.first().id);
        // The menu is not told of the change directly; showing it again is what must rebuild it
        // from the store.
        emit menu->aboutToShow();
        QVERIFY(!menuTexts(menu).contains(today.first().title));

        shell->openWindow(QStringLiteral("ambrel"));
        menuAction(menu, QStringLiteral("快速记录…"))->trigger();
        QVERIFY(shell->compactWindow() && shell->compactWindow()->isVisible());
        QVERIFY(shell->mainWindow()->isVisible());
        // Leaves just the compact window on screen, so the next command has to bring the main one
        // back without hiding the compact one.
        shell->dismissWindow(QStringLiteral("ambrel"));
        menuAction(menu, QStringLiteral("打开Ambrel"))->trigger();
        QVERIFY(shell->mainWindow()->isVisible());
        QVERIFY(shell->compactWindow()->isVisible());
        menuAction(menu, QStringLiteral("设置…"))->trigger();
        QVERIFY(shell->settingsWindow() && shell->settingsWindow()->isVisible());
    }

    // Today's first three tasks with working buttons; every way out selects
    // first and then swaps the compact window for the main one.
    void compactWindowActsOnToday() {
        const auto shell = makeShell();
        AmbrelStore& store = shell->store();
        shell->openWindow(QStringLiteral("compact"));
        CompactAmbrelView* view = shell->compactWindow()->view();
        QVERIFY(QTest::qWaitForWindowExposed(shell->compactWindow()));
        // The rows are keyed by task id without braces. Comparing the key lists therefore checks
        // which tasks are shown and also their order.
        const auto shownKeys = [&store] {
            QStringList keys;
            for (const AmbrelTask& task : store.todayCommitments())
                keys.append(task.id.toString(QUuid::WithoutBraces));
            return keys;
        };
        QCOMPARE(view->countLabel()->text(), QString::number(store.todayTaskCount()));
        QCOMPARE(view->taskRows()->keys(), shownKeys());
        // The link depends on tasks beyond the three rows: with 3 tasks it stays hidden, with 4 it
        // appears.
        QCOMPARE(view->moreLink()->isVisibleTo(view), store.todayTaskCount() > 3);
        QCOMPARE(view->inboxButton()->isVisibleTo(view), store.unresolvedCaptureCount() > 0);

        // Completing takes the task out of the rows; the next one moves up.
        const int before = store.todayTaskCount();
        const QString first = view->taskRows()->keys().first();
        // The button is taken from the row of the first key, so the click completes exactly the
        // task remembered in first. The store, the rows and the count must all be up to date as
        // soon as click() returns.
        view->taskRows()->rowFor(first)->findChild<QToolButton*>(QStringLiteral("complete"))->click();
        QCOMPARE(store.todayTaskCount(), before - 1);
        QVERIFY(!view->taskRows()->keys().contains(first));
        QCOMPARE(view->taskRows()->keys(), shownKeys());
        QCOMPARE(view->countLabel()->text(), QString::number(before - 1));

        // A title selects its task and leaves the section as it was.
        const AmbrelSection section = store.selectedSection();
        // The completed task has left the list, so the first key now belongs to the task that
        // moved up.
        const QString second = view->taskRows()->keys().first();
        QWidget* title = view->taskRows()->rowFor(second)->findChild<QWidget*>(QStringLiteral("title"));
        // Clicks just inside the left edge at half height, so the point lies at the start of the
        // title even when the widget is wider than its text.
        QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(4, title->height() / 2));
        QCOMPARE(store.selectedEntity(), std::optional(AmbrelEntitySelection::task(QUuid(second))));
        QCOMPARE(store.selectedSection(), section);
        QVERIFY(shell->mainWindow()->isVisible());
        QVERIFY(!shell->compactWindow()->isVisible());

        // view is the pointer from the start of the test, so opening the compact window again must
        // reuse the window and its view.
        shell->openWindow(QStringLiteral("compact"));
        view->inboxButton()->click();
        QCOMPARE(store.selectedSection(), AmbrelSection::inbox);
        QVERIFY(!shell->compactWindow()->isVisible());
    }

    // The stored percentage drives the notice, also when it is changed
    // elsewhere while the window is open; the notice's button restores 30.
    void compactWindowFollowsStoredTransparency() {
        const auto settings = std::make_shared<MemorySettings>();
        const auto shell = makeShell({}, settings);
        shell->openWindow(QStringLiteral("compact"));
        TransparencyReadabilityNotice* notice = shell->compactWindow()->view()->readabilityNotice();
        QCOMPARE(shell->compactWindow()->transparencyPercent(), 30);
        QVERIFY(!notice->isVisibleTo(shell->compactWindow()));
        // 74 and 75 sit on either side of the limit: the notice is still hidden at 74 and must
        // show at 75. The value is set through the shared object, not through the window, and the
        // window has to follow without being reopened.
        BackgroundTransparency::shared().setPercent(*settings, 74);
        QVERIFY(!notice->isVisibleTo(shell->compactWindow()));
        BackgroundTransparency::shared().setPercent(*settings, 75);
        QVERIFY(notice->isVisibleTo(shell->compactWindow()));
        notice->restoreButton()->click();
        // Reads the settings and not the window, so the button must store the 30 and not merely
        // show it.
        QCOMPARE(settings->integer(QString::fromLatin1(BackgroundTransparency::key)), 30);
        QVERIFY(!notice->isVisibleTo(shell->compactWindow()));
    }

    // At the default window sizes nothing the user must read is cut, in
    // either language.
    void textsFitInBothLanguages_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << int(AppLanguage::chinese);
        QTest::newRow("English") << int(AppLanguage::english);
    }

    void textsFitInBothLanguages() {
        QFETCH(int, language);
        // Selected before the shell exists, so every window is built in this language from the
        // start.
        AmbrelLanguage::shared().select(AppLanguage(language));
        const auto settings = std::make_shared<MemorySettings>();
        const auto shell = makeShell({}, settings);

        // The search placeholder, typed in as text, needs no scrolling.
        shell->openWindow(QStringLiteral("ambrel"));
        QVERIFY(QTest::qWaitForWindowExposed(shell->mainWindow()));
        QLineEdit* field = shell->mainWindow()->rootView()->searchField();
        const QString placeholder = field->placeholderText();
        field->setText(placeholder);
        // Steps to see whether the text fits: with the cursor at 0, take a point just inside the
        // first character, then move the cursor to the end. If the text is too wide the field
        // scrolls, the same point lies over a later character, and cursorPositionAt returns more
        // than 0. The repaints matter because QLineEdit works out its scroll offset while
        // painting.
        field->setCursorPosition(0);
        field->repaint();
        const QPoint textStart = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center() + QPoint(2, 0);
        field->end(false);
        field->repaint();
        QVERIFY2(field->cursorPositionAt(textStart) == 0, qPrintable(placeholder));
        // The placeholder was set as real text and may have started a search, so it is taken out
        // before the next part.
        field->clear();

        // The compact window's readability notice wraps and shows all of itself.
        shell->openWindow(QStringLiteral("compact"));
        QVERIFY(QTest::qWaitForWindowExposed(shell->compactWindow()));
        // 80 is above the limit of 75 at which the notice appears.
        BackgroundTransparency::shared().setPercent(*settings, 80);
        TransparencyReadabilityNotice* notice = shell->compactWindow()->view()->readabilityNotice();
        QVERIFY(notice->isVisibleTo(shell->compactWindow()));
        auto* text = notice->findChild<QLabel*>(QStringLiteral("readabilityText"));
        QVERIFY(text);
        // The label's height must reach what the wrapped text needs at the label's actual width.
        // The layout settles on a later turn, hence the wait.
        QTRY_VERIFY(text->width() > 0 && text->height() >= text->heightForWidth(text->width()));
        // A label that does not wrap must hold its text on one line.
        QVERIFY(text->wordWrap() || QFontMetrics(text->font()).horizontalAdvance(text->text()) <= text->width());
        QCOMPARE(text->text(), L(QStringLiteral("当前背景可能影响可读性")));
        // The language is shared by the whole process, and other tests look for Chinese texts.
        AmbrelLanguage::shared().select(AppLanguage::chinese);
    }

    // In dark appearance the tray's inactive lines are painted dimmer than
    // its commands, in the disabled text colour.
    void trayMenuDimsItsInactiveLinesInDark() {
        const auto shell = makeShell({QStringLiteral("--qa-dark")});
        MenuBarAmbrelView* menu = shell->trayMenu();
        emit menu->aboutToShow();
        // The menu is never popped up, so it is given its size here; without that the grab and the
        // action rectangles would not match a laid-out menu.
        menu->adjustSize();
        const QImage image = menu->grab().toImage();
        // Glyph edges are blended with the background, so the lightest pixel in an action's
        // rectangle is the closest to the true text colour on a dark menu. The rectangle is cut to
        // the image so that no pixel outside it is read.
        const auto brightest = [&](QAction* action) {
            QColor best = Qt::black;
            const QRect area = menu->actionGeometry(action) & image.rect();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (QColor(image.pixel(x, y)).lightness() > best.lightness())
                        best = QColor(image.pixel(x, y));
            return best;
        };
        QAction* inactive = menu->actions().first();
        QVERIFY(!inactive->isEnabled());
        const QColor dim = brightest(inactive);
        const QColor bright = brightest(menuAction(menu, QStringLiteral("打开Ambrel")));
        // A contrast ratio of 1 means equal colours, so 1.8 asks for a clear difference between a
        // command and an inactive line.
        QVERIFY2(AmbrelTheme::contrastRatio(bright, dim) >= 1.8, qPrintable(dim.name() + " " + bright.name()));
        const QRect line = menu->actionGeometry(inactive);
        // Two pixels in from the left edge lies ahead of the text, so this samples the plain menu
        // background.
        const QColor background = QColor(image.pixel(line.left() + 2, line.center().y()));
        // The theme colour is laid over the sampled background first, because only the blended
        // result can be compared with a pixel of the image.
        const QColor disabled = AmbrelTheme::composited(
            AmbrelTheme::color(AmbrelTheme::Color::tertiaryText, AmbrelAppearance::dark), background);
        // Near 1 instead of exactly equal, since even the lightest pixel of thin text can be a
        // little off the full colour.
        QVERIFY2(AmbrelTheme::contrastRatio(dim, disabled) < 1.25, qPrintable(dim.name() + " " + disabled.name()));
    }

    // A language change rebuilds every window, the tray menu and an open
    // alert; what the store holds survives.
    void languageChangeRebuildsAndKeepsStoreState() {
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        shell->openWindow(QStringLiteral("compact"));
        shell->store().setSearchText(QStringLiteral("keep"));
        shell->store().setErrorMessage(QStringLiteral("保存失败"));
        QTRY_VERIFY(shell->errorAlert()->box());
        // Guarded pointers, which turn null when the old views are deleted. That tells a rebuilt
        // view from one that was merely given new texts.
        QPointer<AmbrelRootView> before = shell->mainWindow()->rootView();
        QPointer<CompactAmbrelView> compactBefore = shell->compactWindow()->view();
        QCOMPARE(shell->mainWindow()->windowTitle(), QStringLiteral("Ambrel"));
        AmbrelLanguage::shared().select(AppLanguage::english);
        // The old views are deleted through deleteLater, and this delivers those deletions now
        // instead of waiting for an event loop to return.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(before.isNull());
        QVERIFY(compactBefore.isNull());
        AmbrelRootView* after = shell->mainWindow()->rootView();
        // The new field starts with the store's search text, so what the user typed outlives the
        // view it was typed into.
        QCOMPARE(after->searchField()->text(), QStringLiteral("keep"));
        QCOMPARE(after->searchField()->placeholderText(), QStringLiteral("Search todos, projects, and records"));
        QCOMPARE(shell->compactWindow()->windowTitle(), QStringLiteral("Today widget"));
        QVERIFY(menuAction(shell->trayMenu(), QStringLiteral("Quick capture…")));
        QCOMPARE(shell->errorAlert()->box()->windowTitle(), QStringLiteral("Action needed"));
        QCOMPARE(shell->errorAlert()->box()->buttons().first()->text(), QStringLiteral("Got it"));
        // The title and the button follow the language, but the message is data held by the store
        // and stays as it was set.
        QCOMPARE(shell->errorAlert()->box()->text(), QStringLiteral("保存失败"));
        AmbrelLanguage::shared().select(AppLanguage::chinese);
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The moc include after
// it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(AmbrelApplicationTest)
#include "tst_AmbrelApplication.moc"
