// The windows driven from the keyboard alone: which control each key
// reaches, what it does there, and the focus mark every stop shows.
#include "app/AmbrelApplication.h"
#include "language/AmbrelLanguage.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelTheme.h"
#include "support/FocusRing.h"
#include "support/FocusableSearchField.h"
#include "support/KeyboardAccess.h"
#include "support/Settings.h"
#include "views/AmbrelRootView.h"
#include "views/AmbrelSearchResultsView.h"
#include "views/AmbrelSidebarView.h"
#include "views/MenuBarAmbrelView.h"
#include "support/Ids.h"
#include "support/KeyedRowList.h"
#include "support/LazyRowColumn.h"
#include "views/capture/CaptureCandidateEditorSheet.h"
#include "views/capture/CaptureReviewList.h"
#include "views/capture/CaptureReviewRow.h"
#include "views/composer/CaptureComposerView.h"
#include "views/detail/ContextRecordList.h"
#include "views/detail/KeyedListPage.h"
#include "views/detail/ProjectList.h"
#include "views/detail/TaskList.h"
#include "views/detail/TaskListModel.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"
#include "views/inspector/AmbrelInspectorView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>

namespace {

// Relative luminance of an sRGB colour: 0 for black, 1 for white, since the three weights add up
// to 1. The channels are made linear first and then weighted, green most. Alpha is ignored, so
// callers must pass the colour as it ended up on screen, such as a pixel of a grab.
double luminance(QColor color) {
    // The sRGB curve has a straight piece near black and a power curve above it. At the joint,
    // 0.04045 / 12.92 gives about 0.0031, where the power branch arrives too, so there is no jump
    // between them.
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// Contrast ratio of two colours, the same in either order because the lighter one goes on top.
// Equal colours give 1, and black with white gives 1.05 / 0.05 = 21. It compares luminance, not
// hue: two different colours of like brightness also come out near 1.
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Names a widget by class, object name and text, for failure messages and for comparing tab stops
// across a rebuild. It must hold nothing that changes when the same widget is made again, such as
// an address.
QString describe(const QWidget* widget) {
    // Null is an ordinary input here: callers pass the focus widget or the active popup, and
    // either may be absent.
    if (!widget)
        return QStringLiteral("(none)");
    // A button without text, such as one with just an icon, falls through to its accessible name
    // below, as do widgets that are not buttons.
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return QStringLiteral("%1#%2 %3")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
             button && !button->text().isEmpty() ? button->text() : widget->accessibleName());
}

// Which of the window's regions a widget is in, in the order they read.
int regionOf(const QList<QWidget*>& regions, const QWidget* widget) {
    // The first matching region wins, so the order of the list decides when regions nest. The
    // equality test is needed because isAncestorOf does not count a widget as its own ancestor.
    for (int i = 0; i < regions.size(); ++i)
        if (regions.at(i) == widget || regions.at(i)->isAncestorOf(widget))
            return i;
    // Also the answer for a null widget. As -1 is below any index, both the order check in
    // tabCycle and the comparisons in the tests treat a stop outside the regions as a step
    // backwards.
    return -1;
}

// The focused widget after each Tab, once around the window: up to the
// first stop seen again or the first step back to an earlier region.
QList<QWidget*> tabCycle(const QList<QWidget*>& regions, QWidget* start) {
    // The Tab reason matters: it makes this focus change look like one from the keyboard, which is
    // what the focus mark is tested for.
    start->setFocus(Qt::TabFocusReason);
    // Holds the widget that really got the focus, which need not be the one asked for. The caller
    // therefore checks that the first entry is the stop it meant to start from.
    QList<QWidget*> seen{QApplication::focusWidget()};
    // The bound ends the walk even if new widgets keep turning up. A normal walk leaves by the
    // break below.
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        // Three ways to end: the focus is lost, a stop comes round again, or the region index
        // falls. With the toolbar at 0 and the inspector at 3, a Tab from the inspector to the
        // toolbar gives 0 < 3 and stops. The widget that ended the walk is not added.
        if (!now || seen.contains(now) || regionOf(regions, now) < regionOf(regions, seen.last()))
            break;
        seen.append(now);
    }
    // The last entry is thus the stop just before the wrap, which the region test uses to check
    // the step back to the toolbar.
    return seen;
}

// Turns a walk into plain text, which stays valid after a rebuild has replaced the widgets it came
// from.
QStringList described(const QList<QWidget*>& widgets) {
    QStringList texts;
    for (const QWidget* widget : widgets)
        texts << describe(widget);
    return texts;
}

} // namespace

// Drives complete windows with synthetic key events. A test builds its own application through
// makeShell, usually opens the main window with openMain, puts the focus on a starting control,
// sends keys, and then reads the result from the focus widget, the store or the window. Checks
// written with QTRY wait for work finished in the event loop, while plain QCOMPARE and QVERIFY
// demand that it is done when the key returns. Slots ending in _data supply the rows for the test
// of the same name. The language is shared by the whole process, so tests that switch it put
// Chinese back.
class AmbrelKeyboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AmbrelApplication> makeShell(QStringList extra = {}) {
        // Extra arguments go after the two fixed ones, so a data row can add a switch such as the
        // appearance without repeating the rest.
        QStringList arguments{QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")};
        arguments += extra;
        // New in-memory settings are made per call, so what one test changes there does not reach
        // the next. The caller owns the application and must keep it alive while it uses the
        // windows and the store taken from it.
        auto shell = std::make_unique<AmbrelApplication>(
            AmbrelApplication::Options{arguments, std::make_shared<MemorySettings>(), false, {}});
        return shell;
    }

    // Opens the main window and waits until it is active. This has to come before keys are sent,
    // because a widget becomes QApplication's focus widget only in an active window.
    AmbrelMainWindow* openMain(AmbrelApplication& shell) {
        shell.openWindow(QStringLiteral("ambrel"));
        auto* main = shell.mainWindow();
        // Gives null on a timeout instead of using QVERIFY, whose bare return does not fit a
        // function with a result. Callers must therefore check the pointer before they use it.
        if (!QTest::qWaitForWindowActive(main))
            return nullptr;
        return main;
    }

private slots:
    // Qt Test calls this after each data row as well as after each plain test, also when one
    // failed, so a dark row does not colour what follows.
    void cleanup() { AmbrelTheme::apply(AmbrelAppearance::light); }

    // Return and Enter press a focused button outside any dialog, as Space does.
    void returnPressesTheFocusedButton_data() {
        // Names and types here must match the QFETCH lines of the test, as a mismatch stops the
        // run. That is why the keys are cast to int: the column holds int, not Qt::Key.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opens");
        QTest::newRow("settings, Return") << "settingsButton" << int(Qt::Key_Return) << "settings";
        QTest::newRow("settings, Enter") << "settingsButton" << int(Qt::Key_Enter) << "settings";
        QTest::newRow("widget, Return") << "compactButton" << int(Qt::Key_Return) << "compact";
        // Space is the press Qt gives buttons by itself. It serves as the measure for the Return
        // and Enter rows.
        QTest::newRow("widget, Space") << "compactButton" << int(Qt::Key_Space) << "compact";
    }
    void returnPressesTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, opens);
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        auto* target = main->findChild<QToolButton*>(button);
        QVERIFY(target);
        target->setFocus(Qt::TabFocusReason);
        // Key_Enter is the key on the number pad, and a real press of it carries the keypad
        // modifier. Return comes without one.
        QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Read once, after the key press. The wait below polls whether this window is visible but
        // does not fetch the pointer again, so the window must exist by the time keyClick returns.
        QWidget* opened = opens == QLatin1String("settings") ? static_cast<QWidget*>(shell->settingsWindow())
                                                             : shell->compactWindow();
        QTRY_VERIFY(opened && opened->isVisible());
    }

    // The blue primary button of the composer, in the content region.
    void returnSubmitsFromTheFocusedPrimaryButton() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        // The text goes in through the store, not the keyboard. The button has to be enabled by it
        // before the test goes on, as a disabled button takes neither the focus nor the key.
        shell->store().setComposerText(QStringLiteral("给妈妈打电话"));
        auto* submit = main->findChild<QPushButton*>(QStringLiteral("composerSubmit"));
        QVERIFY(submit && submit->isEnabled());
        // The spy must be there before the key is sent, since it records only signals emitted
        // during its life.
        QSignalSpy clicked(submit, &QPushButton::clicked);
        submit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(submit, Qt::Key_Return);
        // Exactly one click. Zero means that Return was ignored, and two would mean that both the
        // button and another handler took the same key.
        QCOMPARE(clicked.count(), 1);
        QVERIFY(submit->toolTip().contains(QStringLiteral("Ctrl+Return")));
    }

    // Tab reads the main window region by region (toolbar, sidebar, content
    // with its composer, inspector), never stops on a bare scroll area, keeps
    // each stop in view and marks it, and the order is the same after the
    // window is rebuilt.
    void tabReadsTheMainWindowByRegion_data() {
        // The section travels as an int and is turned back into an AmbrelSection in the test,
        // which keeps the column to a type Qt Test already knows.
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("appearance");
        QTest::newRow("overview, light") << int(AmbrelSection::ambrel) << "--qa-light";
        QTest::newRow("inbox, light") << int(AmbrelSection::inbox) << "--qa-light";
        QTest::newRow("inbox, dark") << int(AmbrelSection::inbox) << "--qa-dark";
        QTest::newRow("records, dark") << int(AmbrelSection::records) << "--qa-dark";
    }
    void tabReadsTheMainWindowByRegion() {
        QFETCH(int, section);
        QFETCH(QString, appearance);
        const auto shell = makeShell({appearance});
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        // The smallest window, where pages scroll.
        main->resize(main->minimumSize());
        // The int goes through the Value enum first, undoing the cast made in the data rows.
        shell->store().selectSection(AmbrelSection(AmbrelSection::Value(section)));
        QCoreApplication::processEvents();
        AmbrelRootView* root = main->rootView();
        // Collects the regions in reading order: visible toolbars first, so they have the lowest
        // indexes, then the root view's own regions. It is a function because the rebuild further
        // down calls for a fresh list, with the root view asked for again.
        const auto regionsOf = [main] {
            QList<QWidget*> regions;
            for (QToolBar* bar : main->findChildren<QToolBar*>())
                if (bar->isVisible())
                    regions << bar;
            return regions + main->rootView()->focusRegions();
        };
        const QList<QWidget*> regions = regionsOf();

        // The walk only collects the stops. Scrolling and the focus mark are checked afterwards by
        // focusing the stops again one by one.
        const QList<QWidget*> cycle = tabCycle(regions, root->searchField());
        // Guards against a walk that broke off early. With one or two stops the loop below would
        // pass while testing next to nothing.
        QVERIFY2(cycle.size() > 6, qPrintable(QString::number(cycle.size())));
        QCOMPARE(cycle.first(), root->searchField());
        // The highest region reached so far. Stops may stay in a region or move on, so indexes 0,
        // 0, 1, 2, 2 pass and 0, 2, 1 fails at the 1. A stop outside the regions gives -1 and
        // fails as well.
        int region = 0;
        // One ring serves the stops in turn, so its target has to be compared with the stop that
        // has just been focused.
        FocusRing* ring = KeyboardAccess::ring();
        for (QWidget* stop : cycle) {
            const int at = regionOf(regions, stop);
            QVERIFY2(at >= region, qPrintable(describe(stop)));
            region = at;
            QVERIFY2(!qobject_cast<QScrollArea*>(stop), qPrintable(describe(stop)));
            // The overview folds the search field once it scrolls down.
            if (!stop->isVisible())
                continue;

            // The walk has long moved on, so the stop is focused anew. The events are then handled
            // to let the scrolling and the ring catch up before they are measured.
            stop->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            // In view within every scroll area around it.
            for (QWidget* p = stop->parentWidget(); p && p != main; p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() &&
                                                                 area->widget()->isAncestorOf(stop)) {
                    // The stop's rectangle in viewport coordinates, where (0, 0) is the corner of
                    // the part on show. The loop climbs through the parents, so a stop inside
                    // nested scroll areas has to be in view in both the inner and the outer one.
                    const QRect inViewport(stop->mapTo(area->viewport(), QPoint(0, 0)), stop->size());
                    // A stop taller than the viewport can't fit whole, so it is let through. A
                    // shorter one must be visible completely, in width as well as height.
                    QVERIFY2(area->viewport()->rect().contains(inViewport) ||
                                 inViewport.height() > area->viewport()->height(),
                             qPrintable(describe(stop)));
                }
            // A ring around it that stands out from what it is drawn over.
            QVERIFY2(ring->isShown() && ring->target() == stop, qPrintable(describe(stop)));
            // The ring's rectangle is compared in main window coordinates, so the stop is mapped
            // there too. It is cut to the window first, as a part beyond the edge could not be
            // ringed.
            const QRect around(stop->mapTo(main, QPoint(0, 0)), stop->size());
            QVERIFY(ring->ringRect().contains(around & main->rect()));
            // Two pictures of the same state, with and without the overlay. Comparing them pixel
            // by pixel measures the ring against what really lies beneath it, whatever the page or
            // the theme paints there.
            const QImage marked = main->grab().toImage();
            QWidget* overlay = main->findChild<QWidget*>(QStringLiteral("focusRing"));
            QVERIFY(overlay);
            overlay->hide();
            const QImage bare = main->grab().toImage();
            // Shown again before the checks, since a failing check returns from the test and later
            // stops need the overlay.
            overlay->show();
            // The grab is measured in device pixels and the ring in logical ones. At a ratio of 2,
            // the point (10, 20) is read at pixel (20, 40).
            const qreal scale = marked.devicePixelRatio();
            const QRect visible = overlay->geometry();
            // Two samples: the middle of the left side and the middle of the top side.
            const QList<QPoint> edge{{ring->ringRect().left(), ring->ringRect().center().y()},
                                     {ring->ringRect().center().x(), ring->ringRect().top()}};
            int checked = 0;
            for (const QPoint& point : edge) {
                // A ring at the border of the window or of a page can be cut off on one side. A
                // sample outside the overlay has no ring to look at and is passed over.
                if (!visible.contains(point))
                    continue;
                const QPoint pixel = (QPointF(point) * scale).toPoint();
                const double ratio = contrast(marked.pixelColor(pixel), bare.pixelColor(pixel));
                // If the ring was not painted at the sample, both pictures have the same pixel
                // there, the ratio is 1 and the check fails.
                QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1: %2").arg(describe(stop)).arg(ratio)));
                ++checked;
            }
            // Without this a stop with both samples cut off would pass with nothing compared.
            QVERIFY2(checked > 0, qPrintable(describe(stop)));
        }
        QVERIFY(region >= 2); // the content region was reached
        // The step after the last stop goes back to the toolbar.
        cycle.last()->setFocus(Qt::TabFocusReason);
        // The last stop was focused again just above because the loop skips hidden stops and may
        // have ended with the focus elsewhere.
        QTest::keyClick(cycle.last(), Qt::Key_Tab);
        // Region 0 is the first visible toolbar. A lost focus gives -1, so it fails here too.
        QCOMPARE(regionOf(regions, QApplication::focusWidget()), 0);

        // The same stops after a rebuild (opening and closing the widget),
        // once the new content is laid out.
        const QStringList before = described(cycle);
        // From here on the widgets in the old walk may be gone. Only their texts, taken just
        // before, are used.
        main->rootView()->compactButton()->click();
        shell->openWindow(QStringLiteral("ambrel"));
        QVERIFY(QTest::qWaitForWindowActive(main));
        main->rebuild();
        // (The overview may come back scrolled, with the search folded to its button.)
        QWidget* start = main->rootView()->searchIsIcon() ? static_cast<QWidget*>(main->rootView()->unfoldButton())
                                                          : main->rootView()->searchField();
        // The first entry is dropped on both sides because the walk may start at the unfold button
        // instead of the search field. The whole walk is repeated at each poll, with the regions
        // read afresh, until the rebuilt content has settled into the same order.
        QTRY_COMPARE(described(tabCycle(regionsOf(), start)).mid(1), before.mid(1));
    }

    // Records rows: Tab reaches them, Down and Up walk them, Return opens one.
    void recordRowsTakeFocusAndOpen() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        shell->store().selectSection(AmbrelSection::records);
        QCoreApplication::processEvents();
        QList<QWidget*> rows;
        // Hidden rows are left out: findChildren returns them too, and they could not take the
        // focus.
        for (QWidget* row : main->findChildren<QWidget*>(QStringLiteral("recordRow")))
            if (row->isVisible())
                rows << row;
        QVERIFY(rows.size() >= 2);
        // findChildren follows the object tree, which need not be the order on screen. Sorting by
        // height in the window makes row 0 the top one, which is where Tab should arrive.
        std::sort(rows.begin(), rows.end(), [main](QWidget* a, QWidget* b) {
            return a->mapTo(main, QPoint()).y() < b->mapTo(main, QPoint()).y();
        });
        // Starting from the sidebar, the region before the content, a single Tab has to land on
        // the top row.
        main->rootView()->sidebar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(main->rootView()->sidebar(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), rows.at(0));
        QTest::keyClick(rows.at(0), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), rows.at(1));
        QTest::keyClick(rows.at(1), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), rows.at(0));
        // Goes down once more so that Return acts on the second row, reached with the arrows and
        // not by Tab.
        QTest::keyClick(rows.at(0), Qt::Key_Down);
        QTest::keyClick(rows.at(1), Qt::Key_Return);
        // There may be no selection, so it is checked before its kind is read.
        const auto selected = shell->store().selectedEntity();
        QVERIFY(selected);
        QCOMPARE(selected->kind(), AmbrelEntitySelection::Kind::contextRecord);
    }

    // Project rows are the tab stops, after "New project" as on screen; the
    // arrows, Home and End move the focus and the selection (the inspector
    // follows); Return keeps the focus on the row.
    void projectRowsTakeFocusAndOpen() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        main->resize(main->minimumSize());
        shell->store().selectSection(AmbrelSection::projects);
        QCoreApplication::processEvents();
        // Taken after the section has been selected and its events handled, so that the list is on
        // show when it is checked.
        auto* list = main->findChild<ProjectList*>();
        QVERIFY(list && list->isVisible());
        // The container itself must refuse the focus, or Tab would stop on it before reaching a
        // row.
        QCOMPARE(list->focusPolicy(), Qt::NoFocus);
        // Joins both groups in the order they read, so the first, second and last key can be used
        // without knowing which group holds them. With at least three keys these are three
        // different rows.
        const QStringList keys = list->inProgressRows()->keys() + list->archivedRows()->keys();
        QVERIFY(keys.size() >= 3);
        // rowFor answers null for a key its group does not have, so the archived group is asked
        // next.
        const auto rowOf = [list](const QString& key) {
            QWidget* row = list->inProgressRows()->rowFor(key);
            return row ? row : list->archivedRows()->rowFor(key);
        };
        // No selection becomes an empty string, which makes a comparison with a row's key fail
        // plainly instead of reading an empty optional.
        const auto selected = [&] {
            const auto id = shell->store().selectedProjectID();
            return id ? Ids::text(*id) : QString();
        };

        QWidget* create = list->findChild<QWidget*>(QStringLiteral("projectCreateButton"));
        create->setFocus(Qt::TabFocusReason);
        QTest::keyClick(create, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), rowOf(keys.first()));
        // What a screen reader gets: a row has to present itself as a list item and have a name to
        // be read out.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QCOMPARE(iface->role(), QAccessible::ListItem);
        QVERIFY(!iface->text(QAccessible::Name).isEmpty());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), rowOf(keys.at(1)));
        // The focus moves at once, while the selection may follow a little later, so only the
        // latter is polled.
        QTRY_COMPARE(selected(), keys.at(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(QApplication::focusWidget(), rowOf(keys.last()));
        QTRY_COMPARE(selected(), keys.last());
        QVERIFY(main->findChild<AmbrelInspectorView*>()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(QApplication::focusWidget(), rowOf(keys.first()));
        QTRY_COMPARE(selected(), keys.first());
        // How far a page goes depends on the height on show, so the test asks only that the focus
        // left the first row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QVERIFY(QApplication::focusWidget() != rowOf(keys.first()));

        // Return is tried on a middle row, away from where the page key ended. Neither check below
        // waits: selection and focus must both be right when the key returns.
        QWidget* row = rowOf(keys.at(1));
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
        QCOMPARE(selected(), keys.at(1));
        QCOMPARE(QApplication::focusWidget(), row);
    }

    // Shift+F10 (and the menu key) on the toolbar opens nothing: Qt's menu
    // of toolbars would be an empty, unnamed menu with one checked item.
    void toolbarOpensNoMenu() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        auto* toolbar = main->findChild<QToolBar*>(QStringLiteral("mainToolbar"));
        QVERIFY(toolbar);
        // A button: the search field has its own edit menu.
        QWidget* control = nullptr;
        // Picks the first visible button that Tab can reach. The test on control keeps later
        // matches from replacing it.
        for (QAbstractButton* child : toolbar->findChildren<QAbstractButton*>())
            if (child->isVisible() && (child->focusPolicy() & Qt::TabFocus) && !control)
                control = child;
        QVERIFY(control);
        control->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), control);
        // The menu is asked for in two ways: by the key on a button, and by a context menu event
        // sent straight to the toolbar, whose own menu is the one that must not open.
        QTest::keyClick(control, Qt::Key_F10, Qt::ShiftModifier);
        const QPoint inside = toolbar->rect().center();
        QContextMenuEvent onToolbar(QContextMenuEvent::Keyboard, inside, toolbar->mapToGlobal(inside));
        // sendEvent delivers before it returns, so an event on the stack will do. A posted event
        // would have to be on the heap.
        QCoreApplication::sendEvent(toolbar, &onToolbar);
        QCoreApplication::processEvents();
        QVERIFY2(!QApplication::activePopupWidget(), qPrintable(describe(QApplication::activePopupWidget())));
        // The focus is checked as well, since a popup that opened and closed at once could still
        // have moved it.
        QCOMPARE(QApplication::focusWidget(), control);
    }

    // The projects list is one tab stop, entered on the row last chosen: Tab
    // from a row leaves the list, past the row's own buttons, and the row's
    // menu (Shift+F10) offers what those buttons do.
    void projectListIsOneTabStop() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        shell->store().selectSection(AmbrelSection::projects);
        QCoreApplication::processEvents();
        auto* list = main->findChild<ProjectList*>();
        QVERIFY(list && list->isVisible());
        const QStringList keys = list->inProgressRows()->keys() + list->archivedRows()->keys();
        QVERIFY(keys.size() >= 3);
        const auto rowOf = [list](const QString& key) {
            QWidget* row = list->inProgressRows()->rowFor(key);
            return row ? row : list->archivedRows()->rowFor(key);
        };
        QWidget* create = list->findChild<QWidget*>(QStringLiteral("projectCreateButton"));
        create->setFocus(Qt::TabFocusReason);
        QTest::keyClick(create, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), rowOf(keys.first()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // value_or gives a null id while nothing is selected, so the poll goes on comparing until
        // the selection has followed the focus.
        QTRY_COMPARE(shell->store().selectedProjectID().value_or(QUuid()), *Ids::parse(keys.at(1)));
        QWidget* row = rowOf(keys.at(1));
        QCOMPARE(QApplication::focusWidget(), row);

        QTest::keyClick(row, Qt::Key_Tab);
        // One Tab has to leave the list entirely. Landing on a button inside the row would still
        // be within the list and fails here.
        QVERIFY(QApplication::focusWidget() && !list->isAncestorOf(QApplication::focusWidget()));
        // Back with Shift+Tab: on the row last chosen, not the first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), row);

        QTest::keyClick(row, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        // The assignment is part of the polled condition: it runs again until the active popup is
        // a menu, and leaves that menu in the variable for the lines below.
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QStringList offered;
        // Hidden actions are skipped, because the check is about what the user is offered.
        for (QAction* action : menu->actions())
            if (action->isVisible())
                offered << action->text();
        // The labels are compared in Chinese, so this relies on the language being Chinese. Edit
        // has to come first, while deleting may stand anywhere in the menu.
        QVERIFY2(offered.size() >= 2 && offered.first() == QStringLiteral("编辑…") &&
                     offered.contains(QStringLiteral("删除项目…")),
                 qPrintable(offered.join(QStringLiteral(" | "))));
        QTest::keyClick(menu, Qt::Key_Escape);
        // Closing the menu must return the focus to the row it was opened from, or the keyboard
        // user would lose the place.
        QTRY_COMPARE(QApplication::focusWidget(), row);
    }

    // A project's todos in the inspector are tab stops, read by title and
    // state; Return opens one.
    void inspectorProjectTodosOpenByKeyboard() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        AmbrelStore& store = shell->store();
        std::optional<AmbrelTask> task;
        for (const AmbrelTask& candidate : store.tasks())
            if (candidate.projectID && !task)
                task = candidate;
        QVERIFY(task);
        store.selectSection(AmbrelSection::projects);
        store.selectProject(*task->projectID);
        QCoreApplication::processEvents();
        QWidget* row = nullptr;
        // The accessible name begins with the title and goes on with the state, hence startsWith
        // and not equality.
        for (QWidget* candidate : main->findChild<AmbrelInspectorView*>()->findChildren<QWidget*>(
                 QStringLiteral("projectTaskRow")))
            if (candidate->isVisible() && candidate->accessibleName().startsWith(task->title))
                row = candidate;
        QVERIFY(row);
        QVERIFY(row->focusPolicy() & Qt::TabFocus);
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
        // Before Return the project is what was selected, so the poll waits for the kind to become
        // a task. The id is compared after that.
        QTRY_VERIFY(store.selectedEntity() && store.selectedEntity()->kind() == AmbrelEntitySelection::Kind::task);
        QCOMPARE(store.selectedEntity()->id(), task->id);
    }

    // Home, End and the page keys while the sidebar has focus scroll the
    // page beside it; the section stays. Home and End say which end the
    // page is at, as the focus does not move.
    void pageKeysScrollThePageNotTheSection_data() {
        // An empty string in the third column means that the key must announce nothing, as with
        // the page keys.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("said");
        QTest::newRow("End") << int(Qt::Key_End) << "bottom" << QStringLiteral("已到页面底部");
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << "down" << QString();
        QTest::newRow("Home") << int(Qt::Key_Home) << "top" << QStringLiteral("已到页面顶部");
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << "up" << QString();
    }
    void pageKeysScrollThePageNotTheSection() {
        QFETCH(int, key);
        QFETCH(QString, to);
        QFETCH(QString, said);
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        main->resize(main->minimumSize());
        shell->store().selectSection(AmbrelSection::ambrel);
        QCoreApplication::processEvents();
        // The overview's own page, beside the sidebar (not the inspector).
        QScrollBar* bar = nullptr;
        // Areas without a scroll range are passed over, because their value could not change
        // whatever the keys did.
        for (QScrollArea* area :
             main->rootView()->findChild<QWidget*>(QStringLiteral("sectionContent"))->findChildren<QScrollArea*>())
            if (area->isVisible() && area->verticalScrollBar()->maximum() > 0 &&
                (!bar || area->height() > bar->parentWidget()->height()))
                bar = area->verticalScrollBar();
        QVERIFY(bar);
        // Starts halfway so that there is room both ways. With a maximum of 400 the bar begins at
        // 200, Page Down must end above that and Page Up below it.
        const int middle = bar->maximum() / 2;
        bar->setValue(middle);
        AmbrelSidebarView* sidebar = main->rootView()->sidebar();
        sidebar->setFocus(Qt::TabFocusReason);
        // Gathers the spoken messages present in the window at this moment, in child order.
        const auto notices = [main] {
            QStringList texts;
            for (const QWidget* notice : main->findChildren<QWidget*>(QStringLiteral("spokenNotice")))
                texts << notice->accessibleName();
            return texts;
        };
        const QStringList before = notices();
        QTest::keyClick(sidebar, Qt::Key(key));
        QCoreApplication::processEvents();
        // Looks only at messages added by the key. If two were there before and End adds one,
        // mid(2) is a list of just that one. For the page keys the rest must be empty.
        QCOMPARE(notices().mid(before.size()), said.isEmpty() ? QStringList() : QStringList{said});
        QCOMPARE(shell->store().selectedSection(), AmbrelSection(AmbrelSection::ambrel));
        if (to == QLatin1String("bottom"))
            QCOMPARE(bar->value(), bar->maximum());
        else if (to == QLatin1String("top"))
            QCOMPARE(bar->value(), 0);
        else if (to == QLatin1String("down"))
            QVERIFY(bar->value() > middle);
        else
            QVERIFY(bar->value() < middle);
        // The keys act on the page while the focus stays put, so a second press would scroll on.
        QVERIFY(sidebar->hasFocus());
    }

    // A section chosen with a click on the sidebar: the keys scroll that
    // section's own page, never the taller inspector beside it.
    void pageKeysLeaveTheInspectorAlone() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        main->resize(main->minimumSize());
        AmbrelSidebarView* sidebar = main->rootView()->sidebar();
        // The sidebar row is found by the title the section itself reports, so no label is written
        // into the test. Exactly one match is required, or the click could go to the wrong row.
        const QList<QListWidgetItem*> items =
            sidebar->findItems(AmbrelSection(AmbrelSection::records).title(), Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        // Item views take mouse events on their viewport, and visualItemRect is in viewport
        // coordinates, so both refer to the same origin.
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(items.first()).center());
        QTRY_COMPARE(shell->store().selectedSection(), AmbrelSection(AmbrelSection::records));
        QCoreApplication::processEvents();
        QScrollBar* inspector = nullptr;
        for (QScrollArea* area : main->findChild<QWidget*>(QStringLiteral("inspector"))->findChildren<QScrollArea*>())
            if (area->isVisible() && area->verticalScrollBar()->maximum() > 0)
                inspector = area->verticalScrollBar();
        // A needed condition, not the thing tested: an inspector with nothing to scroll would stay
        // at 0 whichever page the keys moved.
        QVERIFY2(inspector, "the inspector does not scroll at this size");
        // At the top End and Page Down would both move it, so a value still at 0 shows that
        // neither key reached it.
        inspector->setValue(0);
        sidebar->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sidebar, Qt::Key_End);
        QTest::keyClick(sidebar, Qt::Key_PageDown);
        QCoreApplication::processEvents();
        QCOMPARE(inspector->value(), 0);
        QCOMPARE(shell->store().selectedSection(), AmbrelSection(AmbrelSection::records));
        QVERIFY(sidebar->hasFocus());
    }

    // Shift+F10 opens a todo row's menu as the Menu key does; Edit opens its editor.
    void shiftF10OpensTheRowMenu() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        shell->store().selectSection(AmbrelSection::allTasks);
        QCoreApplication::processEvents();
        auto* tasks = main->findChild<TaskList*>();
        QVERIFY(tasks && tasks->isVisible());
        QListView* view = tasks->listView();
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        QAction* edit = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("编辑…"))
                edit = action;
        QVERIFY(edit);
        // Making the action active stands in for walking to it with the arrows. Return then
        // triggers it as it would for a user.
        menu->setActiveAction(edit);
        QTest::keyClick(menu, Qt::Key_Return);
        // The editor and its sheet may not exist yet, so each step is checked for null before the
        // next one is read, and the chain is polled as a whole.
        QTRY_VERIFY(tasks->taskEditor() && tasks->taskEditor()->sheet() && tasks->taskEditor()->sheet()->isVisible());
        // Closes the sheet before the application that owns the windows is destroyed at the end of
        // the test.
        tasks->taskEditor()->sheet()->reject();
    }

    // Settings closed with Escape gives the focus back to its button.
    void settingsGivesTheFocusBack() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        QToolButton* button = main->rootView()->settingsButton();
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_VERIFY(shell->settingsWindow() && QApplication::activeWindow() == shell->settingsWindow());
        // Moves the main window's own focus away while settings is in front. Without this, Qt
        // would restore the button merely because it was focused last, and the test would pass
        // even if settings handed nothing back.
        main->rootView()->sidebar()->setFocus(Qt::OtherFocusReason);
        // With no focus widget the key goes to the window itself, as Escape has to work there too.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shell->settingsWindow(),
                        Qt::Key_Escape);
        QTRY_VERIFY(!shell->settingsWindow()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), button);
    }

    // Save (Return), Cancel and Escape in the candidate editor give the focus
    // back to the «编辑内容…» button that opened it, Save on the row it
    // rebuilds: never another row or the sidebar.
    void candidateEditorGivesTheFocusBack_data() {
        QTest::addColumn<int>("close"); // 0 Return in the title, 1 Cancel, 2 Escape
        QTest::newRow("save") << 0;
        QTest::newRow("cancel") << 1;
        QTest::newRow("escape") << 2;
    }
    void candidateEditorGivesTheFocusBack() {
        QFETCH(int, close);
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        shell->store().setSelectedSection(AmbrelSection::inbox);
        auto* inbox = main->findChild<CaptureReviewList*>();
        QVERIFY(inbox);
        QUuid captureID;
        // Polled because the rows may be built after the section changes. It keeps the id of a
        // capture whose last edit button is on show, and not the row, since saving rebuilds the
        // row.
        QTRY_VERIFY([&] {
            for (const QString& key : inbox->rows()->keys())
                if (auto* row = static_cast<CaptureReviewRow*>(inbox->rows()->rowFor(key));
                    row && !row->editButtons().isEmpty() && row->editButtons().last()->isVisible()) {
                    captureID = row->capture().id;
                    return true;
                }
            return false;
        }());
        CaptureReviewRow* row = inbox->rowFor(captureID);
        // The button is remembered by its place, because the object does not survive a rebuild.
        // With three candidates the place is 2. Taking the last one tells the right button from a
        // fallback to the row's first.
        const int place = int(row->editButtons().size()) - 1;
        QPushButton* edit = row->editButtons().at(place);
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_Space);
        // Waits until the sheet is the active window. Before that its title field could not hold
        // the focus.
        QTRY_VERIFY(row->editorSheet() && QApplication::activeWindow() == row->editorSheet());
        CaptureCandidateEditorSheet* sheet = row->editorSheet();
        QLineEdit* title = sheet->titleField();
        title->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(title->hasFocus());
        if (close == 0) {
            // A visible change to the title, looked for again after the save to prove that Return
            // stored it.
            QTest::keyClicks(title, QStringLiteral("!"));
            QTest::keyClick(title, Qt::Key_Return);
        } else if (close == 1) {
            sheet->cancelButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(sheet->cancelButton(), Qt::Key_Space);
        } else {
            QTest::keyClick(title, Qt::Key_Escape);
        }
        // The row is looked up by id at each poll, as the one that opened the sheet may have been
        // replaced by the save.
        QTRY_VERIFY(!inbox->rowFor(captureID)->editorSheet());
        // The screen has no window manager: hand the window the X focus back
        // as one does when a dialog closes over it.
        if (QApplication::activeWindow() != main)
            main->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), main);
        // Fetches the button afresh at each call for the same reason. value() gives null where
        // at() would assert if the row has fewer buttons for a moment.
        const auto opener = [&] { return inbox->rowFor(captureID)->editButtons().value(place); };
        QTRY_VERIFY2(QApplication::focusWidget() == opener(), qPrintable(describe(QApplication::focusWidget())));
        if (close == 0)
            QVERIFY(inbox->rowFor(captureID)->listedTitles().at(place).endsWith(QStringLiteral("!")));
        // And it stays there once the old controls are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The line above destroys the widgets waiting for deleteLater. If one of them still had
        // the focus, Qt would pass it on, and the check below would see it in the wrong place.
        QCoreApplication::processEvents();
        QVERIFY2(QApplication::focusWidget() == opener(), qPrintable(describe(QApplication::focusWidget())));
    }

    // An inbox row is one tab stop, its text: Tab goes on past its buttons,
    // which its menu (Shift+F10) offers instead, each edit by its candidate.
    void inboxRowIsOneStopWithItsButtonsInItsMenu() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        shell->store().setSelectedSection(AmbrelSection::inbox);
        auto* inbox = main->findChild<CaptureReviewList*>();
        QVERIFY(inbox);
        CaptureReviewRow* row = nullptr;
        QTRY_VERIFY([&] {
            // The row needs both a visible confirm button and an edit button, because the menu is
            // compared with these two further down.
            for (const QString& key : inbox->rows()->keys())
                if (auto* candidate = static_cast<CaptureReviewRow*>(inbox->rows()->rowFor(key));
                    candidate && !candidate->editButtons().isEmpty() && candidate->confirmButton() &&
                    candidate->confirmButton()->isVisible())
                    row = candidate;
            return row != nullptr;
        }());
        QWidget* text = row->rawTextLabel();
        text->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), text);
        QTest::keyClick(text, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        // The row's buttons are push buttons, so landing on one means that Tab stopped inside the
        // row instead of leaving it.
        QVERIFY2(next && !qobject_cast<QPushButton*>(next), qPrintable(describe(next)));

        // The Tab above took the focus out of the row, so it is put back before the menu is asked
        // for.
        text->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), text);
        QTest::keyClick(text, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QStringList offered;
        for (QAction* action : menu->actions())
            offered << action->text();
        // The menu has to use the buttons' own words: the text of the confirm button, and for an
        // edit its accessible name, which tells the candidates apart.
        QVERIFY2(offered.contains(row->confirmButton()->text()) &&
                     offered.contains(row->editButtons().first()->accessibleName()),
                 qPrintable(offered.join(QStringLiteral(" | "))));
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_COMPARE(QApplication::focusWidget(), text);
    }

    // The overview's inbox card puts the focus on the newest capture's row.
    void inboxCardFocusesTheNewestCapture() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        auto* card = main->findChild<QWidget*>(QStringLiteral("homeInboxLine"));
        QVERIFY(card && card->isVisible());
        card->setFocus(Qt::TabFocusReason);
        // The section is changed by the card alone here. The test does not select the inbox
        // itself.
        QTest::keyClick(card, Qt::Key_Return);
        QTRY_COMPARE(shell->store().selectedSection(), AmbrelSection(AmbrelSection::inbox));
        auto* inbox = main->findChild<CaptureReviewList*>();
        QVERIFY(inbox && !inbox->rows()->keys().isEmpty());
        QWidget* first = inbox->rows()->rowFor(inbox->rows()->keys().first());
        // The focus belongs on a widget within the row, such as its text. isAncestorOf is strict,
        // so focus on the row's own frame would not count.
        QTRY_VERIFY2(first->isAncestorOf(QApplication::focusWidget()), qPrintable(describe(QApplication::focusWidget())));
    }

    // Down leaves the search field for the first hit, which the list marks;
    // Escape clears the search and shows the section of before; while hits
    // show, no section is selected in the sidebar.
    void searchFieldKeys() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        AmbrelRootView* root = main->rootView();
        AmbrelSidebarView* sidebar = root->sidebar();
        shell->store().selectSection(AmbrelSection::today);
        QCoreApplication::processEvents();
        // Makes sure that a section is marked before the search. Otherwise finding none marked
        // afterwards would prove nothing.
        QVERIFY(sidebar->currentItem());

        QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(root->searchField()->hasFocus());
        // Searching for an existing project's title makes certain that there is something to find.
        const QString projectTitle = shell->store().projects().first().title;
        QTest::keyClicks(root->searchField(), projectTitle);
        QVERIFY(root->showsSearchResults());
        QVERIFY(!sidebar->currentItem());
        QVERIFY(sidebar->selectedItems().isEmpty());

        QListView* list = root->searchResults()->list();
        QTest::keyClick(root->searchField(), Qt::Key_Down);
        QVERIFY(list->hasFocus());
        QVERIFY(list->currentIndex().isValid());
        // Headings are rows of the same model as the hits, told apart by a role. The first stop
        // must therefore be a row where that role is false.
        QVERIFY(!list->currentIndex().data(AmbrelSearchResultsView::isHeaderRole).toBool());
        // The current hit has an outline of the ring's colour.
        QCoreApplication::processEvents();
        const QImage image = list->viewport()->grab().toImage();
        const QRect current = list->visualRect(list->currentIndex());
        // One pixel in from the left edge, at half height, where the outline runs. It is scaled
        // because the grabbed image is in device pixels.
        const QPoint edge = (QPointF(current.left() + 1, current.center().y()) * image.devicePixelRatio()).toPoint();
        // Here a low ratio is wanted: 1 means equal brightness, and the margin leaves room for a
        // slightly blended edge.
        QVERIFY(contrast(image.pixelColor(edge), FocusRing::color()) < 1.5);

        // Down and Up pass over a group's heading: every stop is a hit.
        shell->store().setSearchText(QStringLiteral("a"));
        QTRY_VERIFY(list->model()->rowCount() > 0);
        // Row 0 is a heading, so the walk starts on row 1.
        list->setCurrentIndex(list->model()->index(1, 0));
        int headingsPassed = 0;
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            // As many presses as there are rows are enough to reach the end in one direction.
            // Presses left over at the end don't move the index and count as no jump.
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const int before = list->currentIndex().row();
                QTest::keyClick(list, key);
                QVERIFY2(!list->currentIndex().data(AmbrelSearchResultsView::isHeaderRole).toBool(),
                         qPrintable(list->currentIndex().data().toString()));
                // A step between neighbouring hits changes the row by 1. Going from row 2 to row 4
                // passes the heading on row 3, so a difference above 1 counts as one heading
                // passed.
                headingsPassed += std::abs(list->currentIndex().row() - before) > 1;
            }
        }
        // A single heading between two groups is passed once on the way down and once on the way
        // up, which makes 2. Fewer would mean that the search gave no second group and the
        // skipping was not tested.
        QVERIFY(headingsPassed >= 2);

        root->searchField()->setFocus();
        QTest::keyClick(root->searchField(), Qt::Key_Escape);
        // Escape has to undo the search in the store, the view and the sidebar alike. All three
        // are checked without waiting.
        QVERIFY(shell->store().searchText().isEmpty());
        QVERIFY(!root->showsSearchResults());
        QCOMPARE(shell->store().selectedSection(), AmbrelSection(AmbrelSection::today));
        QVERIFY(sidebar->currentItem());
        QCOMPARE(sidebar->currentItem()->data(AmbrelSidebarView::sectionRole).toInt(), int(AmbrelSection::today));

        // Tab enters the hits as Down does; entering the sidebar after them
        // chooses no section and leaves the search as it is.
        QTest::keyClicks(root->searchField(), projectTitle);
        QVERIFY(root->showsSearchResults());
        QTest::keyClick(root->searchField(), Qt::Key_Tab);
        QVERIFY(list->hasFocus());
        QVERIFY(!list->currentIndex().data(AmbrelSearchResultsView::isHeaderRole).toBool());
        // Entering the sidebar must differ from choosing in it: the focus arrives, yet no section
        // may be selected as a side effect.
        sidebar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(sidebar->hasFocus());
        // A section chosen would end the search within the sidebar's short delay.
        QVERIFY(!QTest::qWaitFor([&] { return shell->store().searchText() != projectTitle; }, 1000));
        QCOMPARE(root->searchField()->text(), projectTitle);
        QVERIFY(root->showsSearchResults());

        // A section picked in the sidebar while hits show ends the search.
        sidebar->setCurrentItem(sidebar->itemFor(AmbrelSection::today));
        // Choosing the section that was open before the search must still end it, although the
        // store's section does not change.
        QTRY_VERIFY(!root->showsSearchResults());
        QCOMPARE(shell->store().selectedSection(), AmbrelSection(AmbrelSection::today));
    }

private:
    // Searches for `title` with Ctrl+F and opens the hit with `key`.
    static void openHit(AmbrelApplication& shell, AmbrelMainWindow* main, AmbrelSearchResultKind kind, const QUuid& id,
                        const QString& title, Qt::Key key = Qt::Key_Return) {
        // The checks in this helper return from the helper alone, not from the test that called
        // it. Callers must look at QTest::currentTestFailed() afterwards and leave.
        AmbrelRootView* root = main->rootView();
        QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(root->searchField()->hasFocus());
        shell.store().setSearchText(title);
        QTRY_VERIFY(root->showsSearchResults());
        QListView* hits = root->searchResults()->list();
        // The hit is found by kind and id, since several hits can match the same title.
        const QModelIndex hit = root->searchResults()->indexOf(kind, id);
        QVERIFY(hit.isValid());
        hits->setFocus(Qt::TabFocusReason);
        // Set after the focus, because entering the list can put the current row on another hit.
        // The key below opens whichever row is current.
        hits->setCurrentIndex(hit);
        QTest::keyClick(hits, key);
        QTRY_VERIFY(!root->showsSearchResults());
    }

private slots:
    void openedHitTakesTheFocus_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    // A hit opened with Return, or Space as on every list of rows, hands the
    // focus to the item in its own list.
    void openedHitTakesTheFocus() {
        QFETCH(int, key);
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        const AmbrelTask task = shell->store().tasks().last();
        openHit(*shell, main, AmbrelSearchResultKind::task, task.id, task.title, Qt::Key(key));
        if (QTest::currentTestFailed())
            return;
        auto* tasks = main->findChild<TaskList*>();
        // The expected row is worked out from the id at each poll, so it stays right if the list
        // is filled or sorted meanwhile.
        QTRY_COMPARE(tasks->listView()->currentIndex().row(), tasks->model()->rowOf(task.id));
        QCOMPARE(QApplication::focusWidget(), tasks->listView());
        // Touching the viewport is enough: the row has to be in sight but need not be wholly
        // visible.
        QVERIFY(tasks->listView()->viewport()->rect().intersects(
            tasks->listView()->visualRect(tasks->listView()->currentIndex())));
    }

    // A record opened from the search results takes the focus in its list,
    // its row built and scrolled into view.
    void openedRecordHitTakesTheFocus() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        // last() must not be called on an empty list, so this check has to come first.
        QVERIFY(!shell->store().contextRecords().isEmpty());
        const AmbrelContextRecord record = shell->store().contextRecords().last();
        openHit(*shell, main, AmbrelSearchResultKind::contextRecord, record.id, record.title);
        if (QTest::currentTestFailed())
            return;
        auto* records = main->findChild<ContextRecordList*>();
        QVERIFY(records);
        QWidget* row = nullptr;
        // Rows are built when needed, so rowFor can be null at first. The poll also stores the row
        // for the checks that follow.
        QTRY_VERIFY((row = records->page()->rows()->rowFor(Ids::text(record.id))) != nullptr);
        QTRY_COMPARE(QApplication::focusWidget(), row);
        QWidget* viewport = records->page()->scrollArea()->viewport();
        // The row is mapped into the viewport before the test, since its own position is relative
        // to its parent and says nothing about scrolling.
        QVERIFY(viewport->rect().intersects(QRect(row->mapTo(viewport, QPoint()), row->size())));
    }

    // The widget starts in its capture field; Escape or Ctrl+W closes it.
    // Ctrl+W closes the main window, Ctrl+Q quits as the tray's Quit.
    void windowKeys_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("quits");
        QTest::newRow("widget, Escape") << "compact" << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
        QTest::newRow("widget, Ctrl+W") << "compact" << int(Qt::Key_W) << int(Qt::ControlModifier) << false;
        QTest::newRow("widget, Ctrl+Q") << "compact" << int(Qt::Key_Q) << int(Qt::ControlModifier) << true;
        QTest::newRow("main, Ctrl+W") << "ambrel" << int(Qt::Key_W) << int(Qt::ControlModifier) << false;
        QTest::newRow("main, Ctrl+Q") << "ambrel" << int(Qt::Key_Q) << int(Qt::ControlModifier) << true;
        QTest::newRow("settings, Ctrl+W") << "settings" << int(Qt::Key_W) << int(Qt::ControlModifier) << false;
    }
    void windowKeys() {
        QFETCH(QString, window);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, quits);
        const auto shell = makeShell();
        // Quitting is the tray's business; the test only sees the request.
        QObject::disconnect(shell->trayMenu(), &MenuBarAmbrelView::quitRequested, nullptr, nullptr);
        // Made after the disconnect above, which cuts every receiver of the signal and would have
        // cut the spy as well.
        QSignalSpy quit(shell->trayMenu(), &MenuBarAmbrelView::quitRequested);
        QWidget* target = nullptr;
        if (window == QLatin1String("settings")) {
            shell->showSettings();
            target = shell->settingsWindow();
        } else {
            shell->openWindow(window);
            target = window == QLatin1String("compact") ? static_cast<QWidget*>(shell->compactWindow())
                                                        : shell->mainWindow();
        }
        QVERIFY(QTest::qWaitForWindowActive(target));
        if (window == QLatin1String("compact"))
            QTRY_COMPARE(QApplication::focusWidget(), shell->compactWindow()->captureField());
        // The key goes where the focus is, as for a user, or to the window when nothing in it has
        // the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        QCOMPARE(quit.count(), quits ? 1 : 0);
        // One comparison covers both cases. The closing keys must hide the window. Ctrl+Q must
        // leave it visible, because the request has been cut off from its handler and only the
        // signal is wanted.
        QCOMPARE(target->isVisible(), quits);
    }

    // A change of language makes the views again: the todo list keeps its
    // current row, and the focus when it had it, not its first row.
    void languageSwitchKeepsTheCurrentRow() {
        const auto shell = makeShell();
        AmbrelMainWindow* main = openMain(*shell);
        QVERIFY(main);
        shell->store().setSelectedSection(AmbrelSection::allTasks);
        QCoreApplication::processEvents();
        TaskList* list = main->findChild<TaskList*>();
        QVERIFY(list && list->model()->rowCount() >= 2);
        // The second row, so that a new list starting on its first row fails. The id is kept
        // because the model is replaced along with the view.
        const QUuid second = list->model()->task(1).id;
        QVERIFY(list->focusTask(second));
        QTRY_COMPARE(QApplication::focusWidget(), list->listView());

        AmbrelLanguage::shared().select(AppLanguage::english);
        // Destroys the old views now, so that findChild below can't return the list from before
        // the switch.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        TaskList* now = main->findChild<TaskList*>();
        // The old pointer may be dangling at this point. It is compared but must not be followed.
        QVERIFY(now && now != list);
        const QModelIndex current = now->listView()->currentIndex();
        QVERIFY(current.isValid());
        QCOMPARE(now->model()->task(current.row()).id, second);
        QTRY_COMPARE(QApplication::focusWidget(), now->listView());
        // The language lives in a shared object, and other tests look for Chinese labels.
        AmbrelLanguage::shared().select(AppLanguage::chinese);
    }

    // Changing the language from its box keeps focus on the (new) box.
    void languageBoxKeepsFocus() {
        const auto shell = makeShell();
        shell->showSettings();
        QVERIFY(QTest::qWaitForWindowActive(shell->settingsWindow()));
        auto* box = shell->settingsWindow()->findChild<QComboBox*>(QStringLiteral("languagePicker"));
        QVERIFY(box);
        box->setFocus(Qt::TabFocusReason);
        // End picks the last entry of a closed combo box, which changes the language without
        // opening its list.
        QTest::keyClick(box, Qt::Key_End);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QTRY_VERIFY(QApplication::focusWidget());
        // The box is recognised by its object name, as a new object has taken its place. The next
        // line confirms that it is not the old one, whose pointer is compared but not used.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("languagePicker"));
        QVERIFY(QApplication::focusWidget() != box);
        AmbrelLanguage::shared().select(AppLanguage::chinese);
    }
};

// Creates the QApplication and runs the private slots in the order they are declared, with the
// _data slot called before its test.
QTEST_MAIN(AmbrelKeyboardTest)
#include "tst_AmbrelKeyboard.moc"
