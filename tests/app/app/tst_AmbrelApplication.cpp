// The shell driven offscreen: windows by id, the shared alert, Ctrl+F, the
// sidebar selection, search results and the language rebuild.
#include "app/AmbrelApplication.h"
#include "app/ErrorAlert.h"
#include "language/AmbrelLanguage.h"
#include "stores/AmbrelStore.h"
#include "support/FocusableSearchField.h"
#include "support/Settings.h"
#include "views/AmbrelRootView.h"
#include "views/AmbrelSearchResultsView.h"
#include "views/AmbrelSidebarView.h"
#include "views/CompactAmbrelView.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class AmbrelApplicationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AmbrelApplication> makeShell(QStringList extra = {}) {
        QStringList arguments{QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")};
        arguments += extra;
        return std::make_unique<AmbrelApplication>(
            AmbrelApplication::Options{arguments, std::make_shared<MemorySettings>(), false});
    }

private slots:
    void qaAppearance_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("appearance"); // -1 none
        QTest::newRow("dark") << QStringList{"--qa-dark"} << int(AmbrelAppearance::dark);
        QTest::newRow("light wins") << QStringList{"--qa-dark", "--qa-light"} << int(AmbrelAppearance::light);
        QTest::newRow("neither") << QStringList{"--synthetic-home"} << -1;
    }
    void qaAppearance() {
        QFETCH(QStringList, arguments);
        QFETCH(int, appearance);
        const auto chosen = AmbrelApplication::qaAppearance(arguments);
        QCOMPARE(chosen ? int(*chosen) : -1, appearance);
    }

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

        emit shell->compactWindow()->view()->openFullRequested();
        QVERIFY(main->isVisible());
        QVERIFY(!shell->compactWindow()->isVisible());
        // At most one compact window.
        auto* compact = shell->compactWindow();
        shell->openWindow(QStringLiteral("compact"));
        QCOMPARE(shell->compactWindow(), compact);
    }

    void alertOncePerMessageAcrossWindows() {
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        shell->openWindow(QStringLiteral("compact"));
        AmbrelStore& store = shell->store();
        store.setErrorMessage(QStringLiteral("<b>保存失败</b>"));
        QTRY_VERIFY(shell->errorAlert()->box());
        const auto widgets = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(widgets.begin(), widgets.end(),
                               [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->isVisible(); }),
                 1);
        QMessageBox* box = shell->errorAlert()->box();
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("<b>保存失败</b>"));
        QCOMPARE(box->buttons().size(), 1);
        box->buttons().first()->click();
        QTRY_COMPARE(store.errorMessage(), std::nullopt);
        QTRY_VERIFY(!shell->errorAlert()->box());

        // An empty message is still a message.
        store.setErrorMessage(QString());
        QTRY_VERIFY(shell->errorAlert()->box());
        shell->errorAlert()->box()->reject();
        QTRY_COMPARE(store.errorMessage(), std::nullopt);
    }

    void searchFromShortcutToResultsAndBack() {
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        auto* main = shell->mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        AmbrelRootView* root = main->rootView();
        root->sidebar()->setFocus();

        QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(root->searchField()->hasFocus());

        const QString projectTitle = shell->store().projects().first().title;
        QTest::keyClicks(root->searchField(), projectTitle);
        QCOMPARE(shell->store().searchText(), projectTitle);
        QVERIFY(root->showsSearchResults());
        QVERIFY(!root->searchResults()->showsEmptyState());

        shell->store().setSearchText(QStringLiteral("   "));
        QVERIFY(!root->showsSearchResults());
        shell->store().setSearchText(QStringLiteral("zzzz-no-such-thing"));
        QVERIFY(root->showsSearchResults());
        QVERIFY(root->searchResults()->showsEmptyState());
        shell->store().setSearchText(QString());

        // Scrolled-down overview folds the field; another section unfolds it.
        root->homeScrollStateChanged(true);
        QVERIFY(root->searchIsIcon());
        QVERIFY(root->unfoldButton()->isVisibleTo(main));
        shell->store().setSelectedSection(AmbrelSection::today);
        QVERIFY(!root->searchIsIcon());
        root->homeScrollStateChanged(true); // ignored outside the overview
        QVERIFY(!root->searchIsIcon());
    }

    void sidebarSelectsOnALaterTurn() {
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        AmbrelSidebarView* sidebar = shell->mainWindow()->rootView()->sidebar();
        QSignalSpy changed(&shell->store(), &AmbrelStore::selectedSectionChanged);
        sidebar->setCurrentItem(sidebar->itemFor(AmbrelSection::ambrel));
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        sidebar->setCurrentItem(sidebar->itemFor(AmbrelSection::records));
        QCOMPARE(changed.count(), 0);
        QTRY_COMPARE(shell->store().selectedSection(), AmbrelSection::records);
        QCOMPARE(changed.count(), 1);
        // Sections without a row leave none selected.
        shell->store().setSelectedSection(AmbrelSection::goals);
        QVERIFY(!sidebar->currentItem());
    }

    void languageChangeRebuildsAndKeepsStoreState() {
        const auto shell = makeShell();
        shell->openWindow(QStringLiteral("ambrel"));
        shell->store().setSearchText(QStringLiteral("keep"));
        QPointer<AmbrelRootView> before = shell->mainWindow()->rootView();
        QCOMPARE(shell->mainWindow()->windowTitle(), QStringLiteral("Ambrel"));
        AmbrelLanguage::shared().select(AppLanguage::english);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(before.isNull());
        AmbrelRootView* after = shell->mainWindow()->rootView();
        QCOMPARE(after->searchField()->text(), QStringLiteral("keep"));
        QCOMPARE(after->searchField()->placeholderText(), QStringLiteral("Search todos, projects, and records"));
        AmbrelLanguage::shared().select(AppLanguage::chinese);
    }
};

QTEST_MAIN(AmbrelApplicationTest)
#include "tst_AmbrelApplication.moc"
