// Windows open within the screen's available area: the rule on its own, and
// the real windows on X screens from 1280×720 to 3840×2160 at scale 1 to 2.
#include "app/AmbrelApplication.h"
#include "app/AmbrelCompactWindow.h"
#include "app/AmbrelMainWindow.h"
#include "models/AmbrelSection.h"
#include "app/AmbrelSettingsWindow.h"
#include "language/AmbrelLanguage.h"
#include "stores/AmbrelStore.h"
#include "support/Settings.h"
#include "support/WindowPlacement.h"
#include "views/AmbrelRootView.h"
#include "views/inspector/AmbrelInspectorView.h"
#include "views/settings/AgentTaskImportSheet.h"
#include "views/settings/AmbrelSettingsView.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/editors/ProjectManagementControls.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QStandardPaths>
#include <QTest>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace {

// Whether a window manager has announced itself on the X screen.
bool windowManagerRuns() {
    // A connection of its own to the display named by the environment. xcb_connect() does not
    // return null on failure, so the error has to be asked for, and even a failed connection is
    // released with xcb_disconnect().
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool runs = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        // The 1 asks for the atom only if it exists already: when no client has ever used the
        // name, the reply is XCB_ATOM_NONE. sizeof counts the closing zero byte, which is not part
        // of the name, hence the - 1.
        auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            auto* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            // The property holds one window id of 32 bits, so a length of 4 bytes means that it is
            // set. A property that does not exist has length 0.
            runs = property && xcb_get_property_value_length(property) == 4;
            // xcb replies are allocated with malloc and belong to the caller. free() accepts null,
            // so a missing reply needs no branch of its own.
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return runs;
}

QString describe(const QRect& rect) {
    // Gives position and size for failure messages, for example "50,30 1180×690".
    return QStringLiteral("%1,%2 %3×%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The outer rectangle the X server holds for a window, the window manager's
// frame included, in the screen's own pixels: Qt's rectangles are rounded
// to the scale.
QRect framePixels(QWidget* window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QRect frame;
    if (!xcb_connection_has_error(connection)) {
        // winId() gives the window Qt made, which a window manager usually places inside a frame
        // window of its own. The loop climbs from there, parent by parent, until it stands just
        // below the root window; that one is the outermost.
        xcb_window_t id = xcb_window_t(window->winId());
        for (;;) {
            auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr);
            // If the window can't be queried, the climb ends and the last id that was found is
            // measured.
            if (!tree)
                break;
            const bool topmost = tree->parent == tree->root;
            // The parent is copied out before the reply is freed, because the next round needs it.
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (topmost)
                break;
            id = parent;
        }
        if (auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr)) {
            // X counts the width and height without the border, which lies outside on both sides,
            // so it is added twice. The position is that of the outer corner already, relative to
            // the root.
            const int border = geometry->border_width;
            frame = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
            std::free(geometry);
        }
    }
    xcb_disconnect(connection);
    // If anything failed, this is still a null rectangle. QRect::contains() is false for a null
    // rectangle, so a caller checking that the frame lies within an area does not pass by
    // accident.
    return frame;
}

// Labels and buttons of `window` whose text does not show whole: cut at
// the side of the window (or of the scrolling area they are in), or wider
// than the label without "…", or a button narrower than its label.
QStringList cutTexts(QWidget* window) {
    QStringList cut;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Separate windows have their own edges and are skipped, as is whatever is hidden inside
        // this window.
        if (widget->isWindow() || !widget->isVisibleTo(window))
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            // The text of a rich label includes its tags, so measuring it would give a width that
            // is never drawn.
            if (text.isEmpty() || label->textFormat() == Qt::RichText)
                continue;
            // One pixel of tolerance absorbs rounding in the font metrics. Text with its own line
            // breaks is not measured as one line, and text with "…" has been shortened on purpose.
            if (!label->wordWrap() && !text.contains(u'\n') && !text.contains(u'…') &&
                label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width() + 1)
                cut.append(QStringLiteral("“%1” is %2 wide").arg(text).arg(label->width()));
            // A wrapping label breaks only between words: a word wider than
            // the label is cut (or broken inside itself).
            if (label->wordWrap()) {
                // Goes through the places where a line may break: "Save the file" gives "Save ",
                // "the " and "file". Each piece is trimmed, since a space at the end of a line
                // needs no room. After the last piece toNextBoundary() returns -1, which is not
                // greater than from and ends the loop.
                QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
                for (qsizetype from = 0, to = breaks.toNextBoundary(); to > from; from = to, to = breaks.toNextBoundary()) {
                    const QString word = text.mid(from, to - from).trimmed();
                    if (label->fontMetrics().horizontalAdvance(word) > label->contentsRect().width() + 1)
                        cut.append(QStringLiteral("“%1” of “%2” is wider than %3").arg(word, text).arg(label->width()));
                }
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            // An icon-only tool button may well have a text, but it does not draw it, so its width
            // says nothing about that text.
            auto* tool = qobject_cast<QToolButton*>(button);
            if (text.isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                continue;
            if (button->width() < button->sizeHint().width() && !text.contains(u'…'))
                cut.append(QStringLiteral("button “%1” is %2 of %3 wide")
                               .arg(text)
                               .arg(button->width())
                               .arg(button->sizeHint().width()));
        } else {
            continue;
        }
        // The limit is the viewport of the nearest scroll area around the widget, or the window if
        // there is none. The viewport is asked, and not the scroll area, because a widget beside
        // the viewport does not scroll with it.
        QWidget* area = window;
        for (QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up); scroll && scroll->viewport()->isAncestorOf(widget)) {
                area = scroll->viewport();
                break;
            }
        // Only the left and right edges count. Content below the visible part of a scroll area can
        // be reached by scrolling and is not cut.
        const int left = widget->mapTo(area, QPoint(0, 0)).x();
        if (left < 0 || left + widget->width() > area->width())
            cut.append(QStringLiteral("“%1” at %2–%3 of %4").arg(text).arg(left).arg(left + widget->width()).arg(area->width()));
    }
    return cut;
}

// Scroll areas in `root` that show a horizontal scroll bar.
QStringList sidewaysScrolling(QWidget* root) {
    // Visibility is asked relative to the root, so a scroll bar on a hidden page does not count.
    QStringList found;
    for (QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>())
        if (area->isVisibleTo(root) && area->horizontalScrollBar()->isVisibleTo(root))
            found.append(QStringLiteral("%1 %2 scrolls sideways")
                             .arg(QString::fromLatin1(area->metaObject()->className()), area->objectName()));
    return found;
}

// Labels and buttons in `root` that overlap a label or button beside them
// (under the same parent).
QStringList overlaps(QWidget* root) {
    // A button without text goes by its accessible name, so that icon buttons are compared too. A
    // label without text gives an empty string and is left out below.
    const auto textOf = [](QWidget* widget) -> QString {
        if (auto* label = qobject_cast<QLabel*>(widget))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return button->text().isEmpty() ? button->accessibleName() : button->text();
        return {};
    };
    QStringList found;
    QList<QWidget*> parents = root->findChildren<QWidget*>();
    // findChildren() does not return the root itself, but the labels and buttons directly under it
    // need checking as well.
    parents.append(root);
    for (QWidget* parent : parents) {
        if (!parent->isVisibleTo(root) && parent != root)
            continue;
        QList<QWidget*> shown;
        // Only children of one parent are compared, because geometry() is given in the parent's
        // coordinates and rectangles under different parents do not relate to each other.
        for (QObject* child : parent->children())
            if (auto* widget = qobject_cast<QWidget*>(child);
                widget && !widget->isWindow() && widget->isVisibleTo(root) &&
                (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) &&
                !textOf(widget).isEmpty())
                shown.append(widget);
        // The inner loop starts after i, so each pair is looked at once and no widget is compared
        // with itself. Neighbours that merely touch do not intersect.
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    found.append(QStringLiteral("“%1” %2 over “%3” %4")
                                     .arg(textOf(shown[i]), describe(shown[i]->geometry()), textOf(shown[j]),
                                          describe(shown[j]->geometry())));
    }
    return found;
}

// A screen's available area in its own pixels.
QRect pixels(const QRect& logical, qreal ratio) {
    // Position and size are scaled and rounded separately. A logical width of 853 at 1.5 is 1279.5
    // and becomes 1280, the full width of the real screen.
    return QRect(qRound(logical.x() * ratio), qRound(logical.y() * ratio), qRound(logical.width() * ratio),
                 qRound(logical.height() * ratio));
}

// Settings at the size of its screen: the form ends inside the window,
// and each control the focus reaches by Tab is brought into view.
void checkSettingsReachable(AmbrelSettingsWindow* window) {
    QScrollArea* scroll = window->view()->scrollArea();
    // The viewport in window coordinates. If the form ended below the window, the scroll bar could
    // not bring its last lines into sight.
    const QRect viewport(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size());
    QVERIFY2(window->rect().contains(viewport),
             qPrintable(QStringLiteral("settings form %1 in a window of %2")
                            .arg(describe(viewport), describe(window->rect()))));
    // Tab moves the focus only in the active window, so activation is awaited before the first key
    // press.
    window->activateWindow();
    QTRY_VERIFY(window->isActiveWindow());
    // Remembers where the tour began. Coming back to this widget means that the focus has gone
    // round once, and the loop ends.
    QWidget* first = nullptr;
    int reached = 0;
    // The upper limit ends the loop even when the focus never returns to its first stop.
    for (int presses = 0; presses < 120; ++presses) {
        // The key goes to the widget that has the focus, as a real key press would; the window
        // gets it while nothing is focused yet.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        if (focused == first)
            break;
        if (!first)
            first = focused;
        // Controls beside the form take part in the round, but they don't scroll, so they are
        // neither counted nor checked.
        if (!scroll->widget()->isAncestorOf(focused))
            continue;
        ++reached;
        const QRect shown(focused->mapTo(scroll->viewport(), QPoint(0, 0)), focused->size());
        // It is enough that part of the control is in view, since a control may be larger than the
        // viewport.
        QVERIFY2(scroll->viewport()->rect().intersects(shown),
                 qPrintable(QStringLiteral("%1 (%2) at %3, out of the form's view %4")
                                .arg(QString::fromLatin1(focused->metaObject()->className()),
                                     focused->accessibleName(), describe(shown),
                                     describe(scroll->viewport()->rect()))));
    }
    // Without this minimum the loop would also pass when Tab never entered the form.
    QVERIFY(reached > 5);
    // The last group's controls can be scrolled to.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const QList<QAbstractButton*> buttons = scroll->widget()->findChildren<QAbstractButton*>();
    // Looks for the visible button whose lower edge is furthest down, in the coordinates of the
    // scrolled form, so the result does not depend on the scroll position.
    QAbstractButton* lowest = nullptr;
    for (QAbstractButton* button : buttons)
        if (button->isVisibleTo(scroll->widget()) &&
            (!lowest || button->mapTo(scroll->widget(), QPoint(0, button->height())).y() >
                            lowest->mapTo(scroll->widget(), QPoint(0, lowest->height())).y()))
            lowest = button;
    QVERIFY(lowest);
    const QRect lowestShown(lowest->mapTo(scroll->viewport(), QPoint(0, 0)), lowest->size());
    // With the bar at its end this button must lie wholly within the view, a stricter check than
    // the one for Tab above.
    QVERIFY2(scroll->viewport()->rect().contains(lowestShown),
             qPrintable(QStringLiteral("“%1” at %2 in %3")
                            .arg(lowest->text(), describe(lowestShown), describe(scroll->viewport()->rect()))));
}

} // namespace

Q_DECLARE_METATYPE(WindowPlacement::Placement)

class WindowPlacementTest : public QObject {
    Q_OBJECT

    // Runs one test function of this program in a child on its own screen
    // ("offscreen", or an Xvfb screen such as "1280x720x24"), at `scale`,
    // under `windowManager` when one is named, and passes when it passes.
    void runChild(const QString& screen, const QString& scale, const QString& windowManager, const char* function,
                  bool managerLate = false) {
        // QVERIFY and QSKIP return from the function they stand in, here this helper and not the
        // test that called it. The tests therefore call it as their last step.
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        // The offscreen platform draws without an X server, so those rows can run where xvfb-run
        // is not installed.
        const bool offscreen = screen == QLatin1String("offscreen");
        if (!offscreen && xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed (scripts/install-deps installs it)");
        if (!windowManager.isEmpty() && QStandardPaths::findExecutable(windowManager).isEmpty())
            QSKIP(qPrintable(windowManager + QStringLiteral(" is not installed (scripts/install-deps installs it)")));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           offscreen ? QStringLiteral("offscreen:configfile=" AMBREL_TEST_DATA_DIR
                                                      "/offscreen-1280x720.json")
                                     : QStringLiteral("xcb"));
        // Qt reads the scale factor and the platform when the application starts. That is why
        // every combination needs a new process and can't be switched within this one.
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        // Marks the process as a child. The functions meant for it skip themselves without the
        // mark, so a plain run of the whole program does not open their windows on the user's
        // screen.
        environment.insert(QStringLiteral("AMBREL_PLACEMENT_CHILD"), QStringLiteral("1"));
        // The name is set even when it is empty, and an empty value is read in the child as "no
        // window manager".
        environment.insert(QStringLiteral("AMBREL_PLACEMENT_WM"), windowManager);
        if (managerLate)
            environment.insert(QStringLiteral("AMBREL_PLACEMENT_WM_LATE"), QStringLiteral("1"));
        // Leaks found at exit by the address sanitizer would make the child's exit code non-zero,
        // although its checks had passed.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(environment);
        // Both output channels are read as one, so a failure here prints the child's messages in
        // the order they came.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Qt Test runs only the functions named on its command line, so the child runs this one
        // and does not start children of its own.
        const QStringList test{QCoreApplication::applicationFilePath(), QLatin1String(function)};
        if (offscreen)
            child.start(test.first(), test.mid(1));
        else
            child.start(xvfbRun, QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                             QStringLiteral("-screen 0 ") + screen + QStringLiteral(" -noreset")} + test);
        // Four minutes for the child, which stays below the five minutes Qt Test allows a test
        // function by default, so a hanging child is reported here.
        QVERIFY(child.waitForFinished(240000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        // Qt Test also exits with 0 when a function was skipped, so the exit code alone is not
        // enough. The PASS line of this very function must be in the output.
        QVERIFY2(output.contains(QStringLiteral("PASS   : WindowPlacementTest::%1").arg(QLatin1String(function))),
                 qPrintable(output));
    }

    // In a child: the window manager it was started for, if any, on the
    // child's own screen, running before any window opens.
    static void startWindowManager(QProcess& windowManager) {
        // A failed check in here returns only to the caller, so callers ask
        // QTest::currentTestFailed() before they go on.
        const QString manager = qEnvironmentVariable("AMBREL_PLACEMENT_WM");
        if (manager.isEmpty())
            return;
        windowManager.start(manager, {});
        QVERIFY2(windowManager.waitForStarted(), qPrintable(windowManager.errorString()));
        // waitForStarted() only says that the process exists. Windows opened before the manager
        // has taken over the screen could be shown without a frame, so its announcement on the
        // root window is awaited.
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), 30000);
    }
    static void stopWindowManager(QProcess& windowManager) {
        // This is also the state of a process that was never started, so the function can be
        // called when no manager was asked for.
        if (windowManager.state() == QProcess::NotRunning)
            return;
        windowManager.terminate();
        // The wait lets the process end before its QProcess object is destroyed, as a QProcess
        // destroyed while running kills its process.
        windowManager.waitForFinished(5000);
    }

private slots:
    void fit_data() {
        // The frame is where the window is now, and "placed" tells whether that position means
        // anything: a new window is centred, a placed one is moved only as far as needed. Margins
        // are what decorations add to the content, and an invalid size stands for none.
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("margins");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<QSize>("expectedMinimum");
        // A panel takes the top 30 pixels of a 1280×720 screen.
        QTest::newRow("new, too tall: area's height, centred")
            << QRect(0, 0, 1180, 760) << QSize(900, 620) << QSize() << false << QRect(50, 30, 1180, 690)
            << QSize(900, 620);
        // Centred in the area: (1280 - 380) / 2 = 450 across, and 30 + (690 - 428) / 2 = 161 down.
        QTest::newRow("new, fits: centred") << QRect(0, 0, 380, 428) << QSize(300, 300) << QSize() << false
                                            << QRect(450, 161, 380, 428) << QSize(300, 300);
        // Same size as the row before, but already placed within the area, so it keeps its corner
        // and is not centred.
        QTest::newRow("placed, fits: stays") << QRect(10, 40, 380, 428) << QSize(300, 300) << QSize() << true
                                             << QRect(10, 40, 380, 428) << QSize(300, 300);
        // The height is cut from 700 to 690, so the only possible top is 30. The width fits, and
        // the window moves left just until its right edge meets the area's: 1280 - 1000 = 280.
        QTest::newRow("left on a screen to the right: comes back")
            << QRect(2400, 300, 1000, 700) << QSize(900, 620) << QSize() << true << QRect(280, 30, 1000, 690)
            << QSize(900, 620);
        // The size fits and stays; only the top is moved, from -200 to the area's first line at
        // 30.
        QTest::newRow("above the panel: moves down") << QRect(100, -200, 800, 600) << QSize(400, 400) << QSize()
                                                     << true << QRect(100, 30, 800, 600) << QSize(400, 400);
        // The frame includes the decorations, the minimum does not. The smallest frame would be
        // 902 by 648, which fits into 690 lines, so the minimum is kept while the frame loses 10
        // lines.
        QTest::newRow("decorations count") << QRect(0, 0, 1000, 700) << QSize(900, 620) << QSize(2, 28) << true
                                           << QRect(0, 30, 1000, 690) << QSize(900, 620);
        // A minimum of 1400 by 800 can't be met in 1280 by 690. It is lowered to the area's size,
        // because a window can't be made smaller than its minimum and would otherwise reach past
        // the edge.
        QTest::newRow("area smaller than the minimum: minimum gives way")
            << QRect(0, 0, 1180, 760) << QSize(1400, 800) << QSize() << false << QRect(0, 30, 1280, 690)
            << QSize(1280, 690);
    }
    void fit() {
        QFETCH(QRect, frame);
        QFETCH(QSize, minimum);
        QFETCH(QSize, margins);
        QFETCH(bool, placed);
        QFETCH(QRect, expected);
        QFETCH(QSize, expectedMinimum);
        const QRect available(0, 30, 1280, 690);
        // A default QSize is -1 by -1 and invalid. It is replaced by zero here, as negative
        // margins would make the window seem smaller than it is.
        const auto placement =
            WindowPlacement::fit(frame, minimum, margins.isValid() ? margins : QSize(0, 0), available, placed);
        QCOMPARE(placement.frame, expected);
        QCOMPARE(placement.minimum, expectedMinimum);
        // Checked for every row in addition to the exact numbers, so a wrong expected value in the
        // table can't allow a window outside the area.
        QVERIFY(available.contains(placement.frame));
    }

    // Each row starts this program again on its own screen, where the child
    // case below opens every window: a real X screen (with a window manager,
    // whose frame counts too), or the offscreen one at 1280×720.
    void windowsFitRealScreens_data() {
        // The scale is kept as text because it is passed on unchanged in an environment variable.
        // At 1.5 a screen of 1280 by 720 has about 853 by 480 logical pixels, at 2 it has 640 by
        // 360.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("windowManager");
        QTest::addColumn<bool>("managerLate");
        QTest::newRow("1280×720 at 1") << "1280x720x24" << "1" << QString() << false;
        QTest::newRow("1280×720 at 1.5") << "1280x720x24" << "1.5" << QString() << false;
        QTest::newRow("1280×720 at 2") << "1280x720x24" << "2" << QString() << false;
        QTest::newRow("3840×2160 at 2") << "3840x2160x24" << "2" << QString() << false;
        QTest::newRow("1280×720 at 1, openbox") << "1280x720x24" << "1" << "openbox" << false;
        QTest::newRow("1280×720 at 1.5, openbox") << "1280x720x24" << "1.5" << "openbox" << false;
        QTest::newRow("1280×720 at 2, openbox") << "1280x720x24" << "2" << "openbox" << false;
        // The frame comes long after the window: as on a loaded machine, or
        // where the session starts its window manager after Ambrel.
        QTest::newRow("1280×720 at 1.5, openbox started late") << "1280x720x24" << "1.5" << "openbox" << true;
        // These two rows need neither an X server nor a window manager, so they run on machines
        // where the others are skipped.
        QTest::newRow("offscreen 1280×720 at 1.5") << "offscreen" << "1.5" << QString() << false;
        QTest::newRow("offscreen 1280×720 at 2") << "offscreen" << "2" << QString() << false;
    }
    void windowsFitRealScreens() {
        QFETCH(QString, screen);
        QFETCH(QString, scale);
        QFETCH(QString, windowManager);
        QFETCH(bool, managerLate);
        runChild(screen, scale, windowManager, "everyWindowOnScreen", managerLate);
    }

    // Two monitors side by side on one X screen, under a window manager:
    // each window opens on the monitor the user works on.
    void windowsOpenOnTheUsersMonitor() {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed (scripts/install-deps installs it)");
        // Both tools are needed: one frames the windows, the other divides the single X screen
        // into two monitors.
        for (const char* tool : {"openbox", "xrandr"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QLatin1String(tool) + QStringLiteral(" is not installed (scripts/install-deps installs it)")));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The same mark that runChild sets. No manager is named here, because the child function
        // starts its own.
        environment.insert(QStringLiteral("AMBREL_PLACEMENT_CHILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The left monitor is the primary one; -noreset keeps the monitors
        // once xrandr has gone.
        const QString monitors = QStringLiteral(
            "xrandr --setmonitor '*left' 1280/340x1024/270+0+0 screen && "
            "xrandr --setmonitor right 1280/340x1024/270+1280+0 none && exec \"$0\" \"$@\"");
        // The shell first defines two monitors of 1280 by 1024, at 0 and at 1280, on a screen of
        // 2560 by 1024. The program path is then "$0" and the function name is in "$@". exec puts
        // the test in the shell's place, so its exit code is the one xvfb-run hands back.
        child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 2560x1024x24 -noreset"),
                              QStringLiteral("sh"), QStringLiteral("-c"), monitors,
                              QCoreApplication::applicationFilePath(), QStringLiteral("everyWindowOnItsMonitor")});
        QVERIFY(child.waitForFinished(240000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : WindowPlacementTest::everyWindowOnItsMonitor")),
                 qPrintable(output));
    }

    void everyWindowOnItsMonitor() {
        if (qEnvironmentVariableIsEmpty("AMBREL_PLACEMENT_CHILD"))
            QSKIP("runs in the child started by windowsOpenOnTheUsersMonitor");
        // Waits until Qt sees both monitors; the code below takes two screens out of this list.
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
        QScreen* left = QGuiApplication::primaryScreen();
        // The order of the list is not relied on: the right monitor is whichever is not the
        // primary one.
        QScreen* right = QGuiApplication::screens().at(0) == left ? QGuiApplication::screens().at(1)
                                                                  : QGuiApplication::screens().at(0);
        QCOMPARE(left->geometry().x(), 0);
        QProcess windowManager;
        windowManager.start(QStringLiteral("openbox"), {});
        QVERIFY2(windowManager.waitForStarted(), qPrintable(windowManager.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), 30000);
        // A failing check leaves the function early, and the guard stops the manager on that path
        // as well. It is declared after the process object, so it runs while that object still
        // exists.
        const auto stopManager = qScopeGuard([&windowManager] {
            windowManager.terminate();
            windowManager.waitForFinished(5000);
        });
        // Made after the guard and so destroyed before it, which means the windows go while the
        // window manager is still running.
        AmbrelApplication shell(AmbrelApplication::Options{
            {QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")}, std::make_shared<MemorySettings>(), false,
            {}});
        // Waits for the window, then for its frame: as long as frameOf() equals geometry(), no
        // decoration has been added. Only then is the whole frame compared with the monitor's
        // area, since a frame arriving later could still push it over the edge.
        const auto on = [](QWidget* window, QScreen* screen, const char* what) {
            QVERIFY2(QTest::qWaitForWindowExposed(window), what);
            QTRY_VERIFY2_WITH_TIMEOUT(WindowPlacement::frameOf(window) != window->geometry(), what, 10000);
            QTRY_VERIFY2(screen->availableGeometry().contains(WindowPlacement::frameOf(window)),
                         qPrintable(QStringLiteral("%1 at %2, not on %3")
                                        .arg(QLatin1String(what), describe(WindowPlacement::frameOf(window)),
                                             describe(screen->availableGeometry()))));
        };
        // No window shown: the pointer's monitor.
        QCursor::setPos(right->geometry().center());
        QTRY_COMPARE(QGuiApplication::screenAt(QCursor::pos()), right);
        shell.showSettings();
        on(shell.settingsWindow(), right, "settings, by the pointer");
        // The pointer decides only while no window is shown, so the settings have to be gone
        // before the same is tried on the left monitor.
        shell.settingsWindow()->close();
        QTRY_VERIFY(!shell.settingsWindow()->isVisible());
        QCursor::setPos(left->geometry().center());
        QTRY_COMPARE(QGuiApplication::screenAt(QCursor::pos()), left);
        shell.openWindow(QStringLiteral("ambrel"));
        QWidget* main = shell.mainWindow();
        on(main, left, "main, by the pointer");

        // The main window taken to the other monitor: the compact window
        // opens there, in its place.
        main->move(right->availableGeometry().topLeft() + QPoint(30, 30));
        QTRY_VERIFY_WITH_TIMEOUT(right->availableGeometry().contains(WindowPlacement::frameOf(main)), 10000);
        shell.mainWindow()->rootView()->compactButton()->click();
        on(shell.compactWindow(), right, "compact, from the main window");
    }

    // The main window on small and rotated screens, under a window manager:
    // each row starts this program again on its own X screen.
    void mainWindowShowsWholeOnSmallScreens_data() {
        // Divided by the scale, these are areas of about 1092 by 614, 853 by 480, 640 by 360, 1024
        // by 768 and 720 by 1280 logical pixels, before anything the session reserves.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("scale");
        QTest::newRow("1366×768 at 1.25") << "1366x768x24" << "1.25";
        QTest::newRow("1280×720 at 1.5") << "1280x720x24" << "1.5";
        QTest::newRow("1280×720 at 2 (640×360)") << "1280x720x24" << "2";
        QTest::newRow("1024×768 at 1") << "1024x768x24" << "1";
        QTest::newRow("portrait 1080×1920 at 1.5") << "1080x1920x24" << "1.5";
    }
    void mainWindowShowsWholeOnSmallScreens() {
        QFETCH(QString, screen);
        QFETCH(QString, scale);
        // The manager is part of the test, because its title bar takes height away from windows
        // that have little of it.
        runChild(screen, scale, QStringLiteral("openbox"), "mainWindowWhole");
    }

    // Every section of the main window, in both languages: the centre
    // column's and the inspector's texts show whole or end in "…", nothing
    // scrolls sideways, no text lies over another, and the centre column
    // keeps a usable width.
    void mainWindowWhole() {
        if (qEnvironmentVariableIsEmpty("AMBREL_PLACEMENT_CHILD"))
            QSKIP("runs in the child started by mainWindowShowsWholeOnSmallScreens");
        QProcess windowManager;
        // Set up before the start, so a manager that started but never announced itself is stopped
        // too.
        const auto stopManager = qScopeGuard([&windowManager] { stopWindowManager(windowManager); });
        startWindowManager(windowManager);
        // A failed check inside startWindowManager ends only that function; without this test the
        // window would open on an unprepared screen.
        if (QTest::currentTestFailed())
            return;
        AmbrelApplication shell(AmbrelApplication::Options{
            {QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")}, std::make_shared<MemorySettings>(), false,
            {}});
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // The frame can still change the size of the content, so the layout is judged only after
        // it has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(WindowPlacement::frameOf(main) != main->geometry(), 10000);
        AmbrelStore& store = shell.store();
        // If this variable names a directory, a picture of each state is saved there. The child
        // inherits it, since runChild starts from the environment of this process.
        const QString shots = qEnvironmentVariable("AMBREL_PLACEMENT_SHOTS");
        for (const AppLanguage language : {AppLanguage::english, AppLanguage::chinese}) {
            AmbrelLanguage::shared().select(language);
            for (const AmbrelSection section : AmbrelSection::allCases()) {
                // Selecting the section in the store makes the window follow; the events are then
                // processed so that the views have a chance to rebuild before they are measured.
                store.setSelectedSection(section);
                QCoreApplication::processEvents();
                AmbrelRootView* root = main->rootView();
                // Put in front of the messages below, because one run covers many combinations and
                // a bare number would not tell which one failed.
                const QString where = QStringLiteral("%1, %2 in %3: ")
                                          .arg(section.rawValue(),
                                               language == AppLanguage::english ? QStringLiteral("en")
                                                                                : QStringLiteral("zh"),
                                               describe(main->geometry()));
                if (!shots.isEmpty())
                    main->grab().save(QStringLiteral("%1/%2-%3.png")
                                          .arg(shots, language == AppLanguage::english ? "en" : "zh",
                                               section.rawValue()));
                QTRY_VERIFY2(root->detailColumn()->width() >= AmbrelRootView::usableCentreWidth,
                             qPrintable(where + QStringLiteral("centre column %1 wide").arg(root->detailColumn()->width())));
                // A folded inspector is checked where its button shows it.
                const bool folded = root->isInspectorFolded();
                if (folded) {
                    QVERIFY(root->inspectorButton()->isVisibleTo(main));
                    root->inspectorButton()->click();
                    QTRY_VERIFY(root->inspector()->isVisibleTo(main));
                    if (!shots.isEmpty())
                        main->grab().save(QStringLiteral("%1/%2-%3-inspector.png")
                                              .arg(shots, language == AppLanguage::english ? "en" : "zh",
                                                   section.rawValue()));
                } else {
                    // With the inspector in its place there is nothing to unfold, so the button
                    // must not be offered.
                    QVERIFY(!root->inspectorButton()->isVisibleTo(main));
                }
                // The cast gives both entries the same pointer type, which a braced list in a
                // range loop needs.
                for (QWidget* part : {root->detailColumn(), static_cast<QWidget*>(root->inspector())}) {
                    // A function and not a stored list: the waiting check calls it again and again
                    // until the layout has settled, and the message then names the faults that
                    // remain.
                    const auto faults = [part] { return cutTexts(part) + sidewaysScrolling(part) + overlaps(part); };
                    QTRY_VERIFY2(faults().isEmpty(), qPrintable(where + faults().join(u'\n')));
                    // The helpers look inside each part. This checks the part itself, which could
                    // be complete and still reach past the edge of the window.
                    const QRect shown(part->mapTo(main, QPoint(0, 0)), part->size());
                    QVERIFY2(main->rect().contains(shown), qPrintable(where + describe(shown)));
                }
                // The key is sent to the focused widget, so the focus must have moved into the
                // inspector first. Closing it returns the window to its folded state before the
                // next section, and the button must not stay pressed.
                if (folded) {
                    // Escape puts it away again.
                    QTRY_VERIFY(QApplication::focusWidget() && root->inspector()->isAncestorOf(QApplication::focusWidget()));
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    QTRY_VERIFY(!root->inspector()->isVisibleTo(main));
                    QVERIFY(!root->inspectorButton()->isChecked());
                }
            }
        }
    }

    void everyWindowOnScreen() {
        if (qEnvironmentVariableIsEmpty("AMBREL_PLACEMENT_CHILD"))
            QSKIP("runs in the child started by windowsFitRealScreens");
        QProcess windowManager;
        // Stands before the start and before the shell, so it runs after the shell is gone and
        // also when the start fails.
        const auto stopManager = qScopeGuard([&windowManager] { stopWindowManager(windowManager); });
        const QString manager = qEnvironmentVariable("AMBREL_PLACEMENT_WM");
        const bool managerLate = !qEnvironmentVariableIsEmpty("AMBREL_PLACEMENT_WM_LATE");
        startWindowManager(windowManager);
        if (QTest::currentTestFailed())
            return;
        AmbrelApplication shell(AmbrelApplication::Options{
            {QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")}, std::make_shared<MemorySettings>(), false,
            {}});
        // Read once the manager is running, in logical pixels, the same unit as Qt's window
        // rectangles.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        if (managerLate) {
            // The manager is held, as a loaded machine holds it, for longer
            // than Ambrel's own look for the frame lasts; then it frames
            // the window it was asked to show.
            ::kill(pid_t(windowManager.processId()), SIGSTOP);
            // On X a window is shown by way of the window manager, so this request stays
            // unanswered while the manager is stopped. qWait() keeps processing events in the
            // meantime, so the application goes on as it would in use.
            shell.openWindow(QStringLiteral("ambrel"));
            QTest::qWait(12000);
            ::kill(pid_t(windowManager.processId()), SIGCONT);
        }
        // Waits for the window, its frame and its final place. A failed check leaves only this
        // lambda, which is why the first use is followed by a look at currentTestFailed().
        const auto check = [&](QWidget* window, const char* what) {
            QVERIFY2(QTest::qWaitForWindowExposed(window), what);
            // Under a window manager, the frame it adds counts too.
            if (!manager.isEmpty())
                QTRY_VERIFY2_WITH_TIMEOUT(WindowPlacement::frameOf(window) != window->geometry(), what, 60000);
            // The message shows both the frame and the content, so that one can see whether the
            // decoration or the window itself is outside. The long timeout leaves room for a frame
            // that comes late.
            QTRY_VERIFY2_WITH_TIMEOUT(available.contains(WindowPlacement::frameOf(window)),
                         qPrintable(QStringLiteral("%1 %2 (content %3) on %4")
                                        .arg(QLatin1String(what), describe(WindowPlacement::frameOf(window)),
                                             describe(window->geometry()), describe(available))),
                         60000);
            // Counted in the screen's own pixels too: at a fractional scale
            // the frame must not round past the area's edge.
            if (!manager.isEmpty()) {
                // At 1.5 a logical pixel is one and a half real ones, so a rectangle that fits in
                // whole logical numbers may still be a real pixel too large. This compares with
                // what the X server holds.
                const QRect area = pixels(available, window->devicePixelRatioF());
                QTRY_VERIFY2_WITH_TIMEOUT(area.contains(framePixels(window)),
                                          qPrintable(QStringLiteral("%1 frame %2 on %3 pixels")
                                                         .arg(QLatin1String(what), describe(framePixels(window)),
                                                              describe(area))),
                                          60000);
            }
            // Where it fits, the designed minimum stays.
            if (available.width() >= 900 && available.height() >= 620 && window == shell.mainWindow())
                QCOMPARE(window->minimumSize(), QSize(900, 620));
        };
        // A sheet fits, and every button outside its scrolling part shows
        // whole on the screen.
        const auto checkSheet = [&](QWidget* sheet, const char* what) {
            // A sheet that was not opened is null and must stop here, before check() uses it.
            QVERIFY2(sheet, what);
            check(sheet, what);
            const QList<QPushButton*> buttons = sheet->findChildren<QPushButton*>();
            int outside = 0;
            for (QPushButton* button : buttons) {
                // One scroll area anywhere between the button and the sheet is enough: such a
                // button can be scrolled to and need not be visible now.
                bool scrolls = false;
                for (QWidget* up = button->parentWidget(); up && up != sheet; up = up->parentWidget())
                    scrolls = scrolls || qobject_cast<QScrollArea*>(up);
                if (scrolls || !button->isVisibleTo(sheet))
                    continue;
                ++outside;
                const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
                // Both conditions are needed: a button may lie on the screen and still be clipped
                // by its sheet, or lie within a sheet that hangs over the edge.
                QVERIFY2(available.contains(onScreen) && sheet->rect().contains(QRect(
                                                             button->mapTo(sheet, QPoint(0, 0)), button->size())),
                         qPrintable(QStringLiteral("%1: “%2” at %3 on %4")
                                        .arg(QLatin1String(what), button->text(), describe(onScreen),
                                             describe(available))));
            }
            // A sheet without any fixed button would pass the loop without a check, and the user
            // would have nothing to press that is sure to be in sight.
            QVERIFY2(outside >= 1, what);
        };
        // When the manager was held, the window has been asked for already and this call asks
        // again; the result has to be the same.
        shell.openWindow(QStringLiteral("ambrel"));
        check(shell.mainWindow(), "main");
        // The steps below open their windows from the main window, so there is no use in going on
        // when it is wrong.
        if (QTest::currentTestFailed())
            return;
        shell.openWindow(QStringLiteral("compact"));
        check(shell.compactWindow(), "compact");
        // Its texts show whole, in both languages.
        for (const AppLanguage language : {AppLanguage::english, AppLanguage::chinese}) {
            AmbrelLanguage::shared().select(language);
            // The texts change with the language and the layout follows later, so the list is
            // computed again until it is empty.
            QTRY_COMPARE(cutTexts(shell.compactWindow()), QStringList());
        }
        // The capture field shows whole.
        QWidget* field = shell.compactWindow()->captureField();
        QVERIFY(field);
        // Measured twice, on the screen and within its window, for the same reason as the sheets'
        // buttons.
        const QRect fieldOnScreen(field->mapToGlobal(QPoint(0, 0)), field->size());
        QVERIFY2(available.contains(fieldOnScreen) &&
                     shell.compactWindow()->rect().contains(
                         QRect(field->mapTo(shell.compactWindow(), QPoint(0, 0)), field->size())),
                 qPrintable(QStringLiteral("capture field %1 on %2").arg(describe(fieldOnScreen), describe(available))));
        shell.showSettings();
        check(shell.settingsWindow(), "settings");
        checkSettingsReachable(shell.settingsWindow());

        // The editors, opened from the main window the way their controls do.
        AmbrelStore& store = shell.store();
        // The button is a child of the central widget, which deletes it, and it is never shown
        // itself: click() works on any enabled button. first() needs the store to hold at least
        // one task.
        auto* taskButton = new TaskEditButton(store, store.tasks().first().id, TaskEditButton::LabelStyle::icon,
                                              shell.mainWindow()->centralWidget());
        taskButton->click();
        checkSheet(taskButton->sheet(), "task editor");
        // Each sheet is dismissed before the next one opens, so that they do not stand over each
        // other.
        taskButton->sheet()->dismiss();
        auto* projectControls = new ProjectManagementControls(store, store.projects().first().id,
                                                              ProjectManagementControls::LabelStyle::icons,
                                                              shell.mainWindow()->centralWidget());
        projectControls->editButton()->click();
        checkSheet(projectControls->editSheet(), "project editor");
        projectControls->editSheet()->dismiss();
        shell.settingsWindow()->view()->showAgentTaskSheet();
        checkSheet(shell.settingsWindow()->view()->agentTaskSheet(), "agent task import");
        shell.settingsWindow()->view()->agentTaskSheet()->dismiss();

        // A size and place kept from a larger screen come back on this one.
        QWidget* main = shell.mainWindow();
        shell.dismissWindow(QStringLiteral("ambrel"));
        QTRY_VERIFY(!main->isVisible());
        // The corner lies about 50 pixels from the lower right end of the area, and the size is
        // larger than any screen in the table: 3840 by 2160 at scale 2 is 1920 by 1080. Both place
        // and size have to be corrected when the same window object is shown again.
        main->setGeometry(available.right() - 50, available.bottom() - 50, 3000, 2000);
        shell.openWindow(QStringLiteral("ambrel"));
        check(main, "main, reopened");

        // Where the user puts the two windows, a trip to the compact window
        // and back finds them.
        if (manager.isEmpty())
            return;
        // move() sets the corner of the frame and not that of the content, so the frame's corner
        // is what must arrive at the point. The manager answers later, hence the wait.
        const auto putAt = [&](QWidget* window, QPoint at) {
            window->move(at);
            QTRY_COMPARE_WITH_TIMEOUT(WindowPlacement::frameOf(window).topLeft(), at, 10000);
        };
        // Smaller than the area, off its centre.
        const QSize frameAround = WindowPlacement::frameOf(main).size() - main->size();
        // The content is what remains of the area after the frame and 60 by 40 pixels of slack.
        // With an area of 640 by 360 the whole frame becomes 580 by 320. The lower bound keeps the
        // size positive if little is left.
        const QSize smaller = (available.size() - frameAround - QSize(60, 40)).expandedTo(QSize(1, 1));
        // Lowered before the resize, since resize() does not go below the minimum. A minimum that
        // is small enough already stays as it is.
        main->setMinimumSize(main->minimumSize().boundedTo(smaller));
        main->resize(smaller);
        QTRY_COMPARE_WITH_TIMEOUT(WindowPlacement::frameOf(main).size(), main->size() + frameAround, 10000);
        // Of the 60 by 40 pixels of slack, 40 and 30 go to the left and the top, leaving 20 and 10
        // on the other sides. The window is inside the area but off its centre, so centring it
        // again would be noticed.
        const QPoint mainAt = available.topLeft() + QPoint(40, 30);
        putAt(main, mainAt);
        // Taken from the window after it has come to rest, so that the later comparison is with
        // what the manager really granted.
        const QRect mainFrame = WindowPlacement::frameOf(main);
        shell.mainWindow()->rootView()->compactButton()->click();
        QTRY_VERIFY(!main->isVisible());
        QWidget* compact = shell.compactWindow();
        check(compact, "compact, from the main window");
        const QSize compactFrame = WindowPlacement::frameOf(compact).size();
        // QRect::right() is the last column inside, so right() + 1 is the edge, and the frame ends
        // 4 pixels before it. The top is up to 5 pixels down, less when the height leaves less
        // room, and 0 when it leaves none.
        const QPoint compactAt(available.right() + 1 - compactFrame.width() - 4,
                               available.top() + std::clamp(available.height() - compactFrame.height(), 0, 5));
        putAt(compact, compactAt);
        // Sending the window's signal directly asks for the full window without depending on which
        // control offers it.
        emit shell.compactWindow()->openFullRequested();
        QTRY_VERIFY(!compact->isVisible());
        check(main, "main, back from the compact window");
        // Size and place must both be those from before the trip, so the whole frame is compared.
        QTRY_COMPARE_WITH_TIMEOUT(WindowPlacement::frameOf(main), mainFrame, 10000);
        shell.mainWindow()->rootView()->compactButton()->click();
        check(compact, "compact, again");
        // Only the corner is compared, because that is all the test has set for the compact
        // window; its size is left to the window itself.
        QTRY_COMPARE_WITH_TIMEOUT(WindowPlacement::frameOf(compact).topLeft(), compactAt, 10000);
    }

};

// This makes a program of its own, whose path runChild starts again with the name of a single
// function.
QTEST_MAIN(WindowPlacementTest)
#include "tst_WindowPlacement.moc"
