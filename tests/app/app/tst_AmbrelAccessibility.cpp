// test-needs: x11
// What a screen reader is told: every window's accessibility tree walked for
// controls without a name, descriptions holding markup and roles that lie,
// and the messages it is sent.
#include "app/AmbrelApplication.h"
#include "app/AmbrelCompactWindow.h"
#include "app/AmbrelMainWindow.h"
#include "app/AmbrelSettingsWindow.h"
#include "language/AmbrelLanguage.h"
#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/Settings.h"
#include "support/FocusableSearchField.h"
#include "views/AmbrelRootView.h"
#include "views/CompactAmbrelView.h"
#include "views/AmbrelSidebarView.h"
#include "views/composer/CaptureComposerView.h"
#include "views/detail/TaskList.h"
#include "views/detail/TaskListModel.h"
#include "views/detail/TaskRowDelegate.h"
#include "views/editors/ProjectManagementControls.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/LengthCounter.h"
#include "views/editors/TaskEditSheet.h"
#include "views/settings/AgentTaskImportSheet.h"
#include "views/settings/AmbrelSettingsView.h"
#include "app/support/ScreenReaderTest.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TaskPriority)
Q_DECLARE_METATYPE(TaskStatus)

namespace {

AmbrelApplication::Options demoOptions() {
    AmbrelApplication::Options options;
    options.arguments = {QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")};
    options.settings = std::make_shared<MemorySettings>();
    options.allowTray = false;
    return options;
}

bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
        return true;
    default:
        return false;
    }
}

bool isClickableRole(QAccessible::Role role) { return isControl(role) || role == QAccessible::List; }

QString describe(QAccessibleInterface* iface) {
    QString where;
    for (QAccessibleInterface* at = iface; at; at = at->parent()) {
        const QObject* object = at->object();
        const QString part = object ? QString::fromLatin1(object->metaObject()->className()) +
                                          (object->objectName().isEmpty() ? QString()
                                                                          : QLatin1Char('#') + object->objectName())
                                    : QStringLiteral("[%1]").arg(int(at->role()));
        where.prepend(where.isEmpty() ? part : part + QStringLiteral(" > "));
        if (object && object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow())
            break;
    }
    return where + QStringLiteral(" role %1 name \"%2\"").arg(int(iface->role())).arg(iface->text(QAccessible::Name));
}

// What a screen reader would find wrong with one object.
QStringList faultsOf(QAccessibleInterface* iface) {
    static const QRegularExpression markup(QStringLiteral("</?(qt|br|b|i|p|html|span|a|img|div|font)\\b[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList faults;
    const QAccessible::Role role = iface->role();
    const QString name = iface->text(QAccessible::Name).trimmed();
    const auto* widget = qobject_cast<const QWidget*>(iface->object());
    if (isControl(role) && name.isEmpty()) {
        // On Linux a box is named by the label that points at it.
        const bool labelled = role == QAccessible::ComboBox && !iface->relations(QAccessible::Label).isEmpty();
        if (!labelled)
            faults << QStringLiteral("no name");
    }
    if (markup.match(iface->text(QAccessible::Description)).hasMatch() || markup.match(name).hasMatch())
        faults << QStringLiteral("markup: ") + iface->text(QAccessible::Description);
    if (widget && widget->isWindow() && (role != QAccessible::Window && role != QAccessible::Dialog))
        faults << QStringLiteral("a window that is not one");
    if (widget && widget->isWindow() && name.isEmpty())
        faults << QStringLiteral("a window without a title");
    // A hand cursor promises a click: the object has to be a control too.
    if (widget && widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor &&
        !isClickableRole(role))
        faults << QStringLiteral("clickable but not a control");
    // One choice out of several is a radio button, not a check box.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && button->group() && button->group()->exclusive() && role != QAccessible::RadioButton)
        faults << QStringLiteral("one of a choice, not a radio button");
    return faults;
}

void walk(QAccessibleInterface* iface, QStringList& faults, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 60 || iface->state().invisible)
        return;
    for (const QString& fault : faultsOf(iface))
        faults << fault + QStringLiteral(": ") + describe(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), faults, depth + 1);
}

QStringList faultsInShownWindows() {
    QStringList faults;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            walk(QAccessible::queryAccessibleInterface(window), faults);
    faults.removeDuplicates();
    return faults;
}

// A notice as Orca says it. Orca leaves out the word "notification" inside a
// status bar, and reads the notice in its top-level's context (the nearest
// window above it) when that is a dialog: the dialog's name and loose labels
// come first, every time.
QString heardAsOrcaWould(QAccessibleInterface* notice) {
    bool inStatusBar = false;
    QAccessibleInterface* top = nullptr;
    for (QAccessibleInterface* above = notice->parent(); above && above->role() != QAccessible::Application;
         above = above->parent()) {
        const QAccessible::Role role = above->role();
        inStatusBar = inStatusBar || role == QAccessible::StatusBar;
        const QAccessibleInterface* parent = above->parent();
        if (!top && (role == QAccessible::Window || role == QAccessible::Dialog ||
                     role == QAccessible::AlertMessage || !parent || parent->role() == QAccessible::Application))
            top = above;
    }
    const QString context = top && top->role() == QAccessible::Dialog
                                ? top->text(QAccessible::Name) + QStringLiteral(" dialog: ")
                                : QString();
    return context + (inStatusBar ? QString() : QStringLiteral("notification: ")) + notice->text(QAccessible::Name);
}

// The shown push button whose spoken name starts with `word` and names `subject`.
QPushButton* buttonNamed(QWidget* root, const QString& word, const QString& subject) {
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->isVisible() && button->accessibleName().startsWith(word) && button->accessibleName().contains(subject))
            return button;
    return nullptr;
}

// While it lives, what a screen reader is made to speak without a focus
// change (`notices`, the text of each notification that appears), the rows
// a list reported as focused (`rows`, by their place among the list's
// children) and what a line edit reported (`trail`: "caret" moves and "focus").
class NoticeRecorder {
public:
    QStringList notices;
    QList<int> rows;
    QStringList trail;

private:
    void take(QAccessibleEvent* event) {
        if (event->type() == QAccessible::Focus) {
            // Named by number or by itself: its place in its list is what a
            // screen reader asks for.
            QAccessibleInterface* row = event->accessibleInterface();
            QAccessibleInterface* list = row ? row->parent() : nullptr;
            if (list && row->role() == QAccessible::ListItem && qobject_cast<QListView*>(list->object()))
                rows.append(list->indexOfChild(row));
        }
        if (qobject_cast<QLineEdit*>(event->object())) {
            if (event->type() == QAccessible::TextCaretMoved)
                trail.append(QStringLiteral("caret"));
            else if (event->type() == QAccessible::Focus)
                trail.append(QStringLiteral("focus"));
        }
        if (event->type() != QAccessible::ObjectShow)
            return;
        if (QAccessibleInterface* iface = event->accessibleInterface();
            iface && iface->role() == QAccessible::Notification)
            notices.append(heardAsOrcaWould(iface));
    }

    AccessibleEventRecorder m_events{[this](QAccessibleEvent* event) { take(event); }};
};

} // namespace

class tst_AmbrelAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // As when a screen reader is listening: events are sent as widgets
        // change, and recorders stand where the bridge would: behind the
        // filter every window installs.
        QVERIFY(startScreenReaderBridge(m_launcher));
    }
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

private:
    AccessibilityBusLauncher m_launcher;

private slots:

    void everyWindowTellsWhatEachControlIs_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }
    // Every page of the main window, search, the editors and the other windows.
    void everyWindowTellsWhatEachControlIs() {
        QFETCH(bool, english);
        AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
        AmbrelApplication shell(demoOptions());
        AmbrelStore& store = shell.store();
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));

        QStringList faults;
        for (const AmbrelSection section : AmbrelSection::allCases()) {
            store.setSelectedSection(section);
            QCoreApplication::processEvents();
            for (const QString& fault : faultsInShownWindows())
                faults << section.rawValue() + QStringLiteral(": ") + fault;
        }
        store.setSelectedSection(AmbrelSection::allTasks);
        store.setSearchText(QStringLiteral("a"));
        QCoreApplication::processEvents();
        QVERIFY(main->rootView()->showsSearchResults());
        faults << faultsInShownWindows();
        store.setSearchText(QString());

        // A task's editor and a project's, each opened from its button.
        store.setSelectedSection(AmbrelSection::ambrel);
        QCoreApplication::processEvents();
        TaskEditButton* taskEdit = main->findChild<TaskEditButton*>();
        QVERIFY(taskEdit);
        taskEdit->click();
        QTRY_VERIFY(taskEdit->sheet() && taskEdit->sheet()->isVisible());
        faults << faultsInShownWindows();
        taskEdit->sheet()->reject();
        QTRY_VERIFY(!taskEdit->sheet());

        auto* projectControls = main->findChild<ProjectManagementControls*>();
        QVERIFY(projectControls);
        projectControls->findChild<QToolButton*>()->click();
        QWidget* projectSheet = nullptr;
        QTRY_VERIFY((projectSheet = QApplication::activeModalWidget()) != nullptr);
        faults << faultsInShownWindows();
        static_cast<QDialog*>(projectSheet)->reject();

        shell.openWindow(QStringLiteral("compact"));
        QVERIFY(QTest::qWaitForWindowExposed(shell.compactWindow()));
        shell.showSettings();
        QVERIFY(QTest::qWaitForWindowExposed(shell.settingsWindow()));
        faults << faultsInShownWindows();

        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Each window a user opens is heard as the window, then the control with
    // the focus: Orca drops a focus reported before its window is active, and
    // a window activated after its focus is heard last, the control not at all.
    // Few names change in it on the way: a window built naming its labels one
    // by one sent dozens, and Orca, more than 50 events behind, drops them
    // with the focus.
    void openedWindowsEndOnTheirFocus_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("settings") << u"settings"_s;
        QTest::newRow("task editor") << u"task editor"_s;
        QTest::newRow("candidate editor") << u"candidate editor"_s;
        QTest::newRow("agent sheet") << u"agent sheet"_s;
    }
    void openedWindowsEndOnTheirFocus() {
        QFETCH(QString, window);
        AmbrelApplication shell(demoOptions());
        AmbrelStore& store = shell.store();
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        if (window == u"agent sheet"_s) {
            shell.showSettings();
            QVERIFY(QTest::qWaitForWindowActive(shell.settingsWindow()));
        } else {
            store.setSelectedSection(window == u"candidate editor"_s ? AmbrelSection::inbox : AmbrelSection::ambrel);
            QCoreApplication::processEvents();
        }

        WindowTrail heard;
        QWidget* opened = nullptr;
        if (window == u"settings"_s) {
            shell.showSettings();
            opened = shell.settingsWindow();
        } else if (window == u"task editor"_s) {
            auto* button = main->findChild<TaskEditButton*>();
            QVERIFY(button);
            button->click();
            QTRY_VERIFY((opened = button->sheet()));
        } else if (window == u"candidate editor"_s) {
            QPushButton* edit = buttonNamed(main, L(u"编辑内容…"_s), QString());
            QVERIFY(edit);
            edit->click();
            QTRY_VERIFY((opened = QApplication::activeModalWidget()));
        } else {
            AmbrelSettingsView* view = shell.settingsWindow()->view();
            view->findChild<QPushButton*>(u"browseAgentTasksButton"_s)->click();
            QTRY_VERIFY((opened = view->agentTaskSheet()));
        }
        QVERIFY(QTest::qWaitForWindowActive(opened));
        QTRY_VERIFY(opened->focusWidget() && opened->focusWidget()->hasFocus());
        const QString title = opened->windowTitle();
        const QString focused = WindowTrail::focusOf(opened);
        QTRY_VERIFY2(!heard.of(title).isEmpty() && heard.of(title).last() == focused,
                     qPrintable(heard.trail.join(u" | "_s)));
        QVERIFY2(heard.of(title).first() == u"active "_s + title, qPrintable(heard.trail.join(u" | "_s)));
        QVERIFY2(heard.renamesIn(opened) <= 10, qPrintable(QString::number(heard.renamesIn(opened))));
    }

    void namesFollowTheLanguage_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("capture");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("compactTitle");
        QTest::newRow("Chinese") << false << u"快速记录"_s << u"搜索"_s << u"今日待办小组件"_s;
        QTest::newRow("English") << true << u"Quick capture"_s << u"Search"_s << u"Today widget"_s;
    }
    // The placeholder is not a name: the fields carry their own, and the
    // compact window is a window with its title.
    void namesFollowTheLanguage() {
        QFETCH(bool, english);
        QFETCH(QString, capture);
        QFETCH(QString, search);
        QFETCH(QString, compactTitle);
        AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("ambrel"));
        shell.openWindow(QStringLiteral("compact"));
        const auto nameOf = [](QObject* object) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
            return iface ? iface->text(QAccessible::Name) : QString();
        };
        QCOMPARE(nameOf(shell.mainWindow()->findChild<QPlainTextEdit*>()), capture);
        QCOMPARE(nameOf(shell.mainWindow()->rootView()->searchField()), search);
        QCOMPARE(nameOf(shell.compactWindow()->view()->findChild<CaptureComposerView*>()->field()), capture);
        QAccessibleInterface* compact = QAccessible::queryAccessibleInterface(shell.compactWindow());
        QCOMPARE(compact->role(), QAccessible::Window);
        QCOMPARE(compact->text(QAccessible::Name), compactTitle);
    }

    // "Edit…" and "More project actions" appear once per item: each says which.
    void editButtonsNameTheirItem() {
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("ambrel"));
        QVERIFY(QTest::qWaitForWindowExposed(shell.mainWindow()));
        const auto nameOf = [](QObject* object) {
            return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
        };
        // One item may show in two places; two items never share a name.
        QHash<QString, QUuid> taskOfName;
        for (TaskEditButton* button : shell.mainWindow()->findChildren<TaskEditButton*>()) {
            if (!button->isVisible())
                continue;
            const QList<AmbrelTask> tasks = shell.store().tasks();
            const auto task = std::find_if(tasks.cbegin(), tasks.cend(),
                                           [&](const AmbrelTask& t) { return t.id == button->taskID(); });
            QVERIFY(task != tasks.cend());
            QCOMPARE(nameOf(button), u"编辑“%1”"_s.arg(task->title));
            QCOMPARE(taskOfName.value(nameOf(button), task->id), task->id);
            taskOfName.insert(nameOf(button), task->id);
        }
        QVERIFY(taskOfName.size() >= 2);
        int projectButtons = 0;
        for (ProjectManagementControls* controls : shell.mainWindow()->findChildren<ProjectManagementControls*>())
            if (controls->isVisible())
                for (QToolButton* button : controls->findChildren<QToolButton*>()) {
                    QVERIFY2(nameOf(button).contains(u"“"_s), qPrintable(nameOf(button)));
                    ++projectButtons;
                }
        QVERIFY(projectButtons >= 2);
    }

    // A capture's outcome reaches a screen reader once, in the interface
    // language, without the focus leaving the field; typing (the resting
    // hint) is not announced.
    void statusMessagesAreAnnounced_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("confirmWord");
        QTest::addColumn<QString>("confirmed");
        QTest::newRow("Chinese") << false << u"规则整理已完成，去确认"_s << u"已超过 4000 字，请缩短后再整理。"_s
                                 << u"确认保存"_s << u"已确认入库"_s;
        QTest::newRow("English") << true << u"On-device rules finished — review it"_s << QString()
                                 << u"Confirm and save"_s << u"Confirmed and saved"_s;
    }
    void statusMessagesAreAnnounced() {
        QFETCH(bool, english);
        QFETCH(QString, outcome);
        QFETCH(QString, warning);
        QFETCH(QString, confirmWord);
        QFETCH(QString, confirmed);
        AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
        NoticeRecorder heard;
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        auto* field = main->findChild<QPlainTextEdit*>();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("call"));
        field->setPlainText(QStringLiteral("明天下午三点给客户发报价"));
        QVERIFY2(heard.notices.isEmpty(), qPrintable(heard.notices.join(QLatin1Char('\n'))));

        main->findChild<QPushButton*>(QStringLiteral("composerSubmit"))->click();
        // The demo splits by the on-device rules.
        QTRY_VERIFY2(heard.notices.contains(outcome), qPrintable(heard.notices.join(QLatin1Char('\n'))));
        QCOMPARE(heard.notices.count(outcome), 1);
        QVERIFY(field->hasFocus());

        // Confirming the capture from its row with the keyboard is heard, once.
        shell.store().setSelectedSection(AmbrelSection::inbox);
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = buttonNamed(main, confirmWord, u"明天下午三点给客户发报价"_s)) != nullptr);
        // What it saves is read after its name, as the row shows it.
        QVERIFY2(confirm->accessibleDescription().contains(u"给客户发报价"_s), qPrintable(confirm->accessibleDescription()));
        confirm->setFocus(Qt::TabFocusReason);
        qsizetype before = heard.notices.size();
        QTest::keyClick(confirm, Qt::Key_Return);
        QTRY_COMPARE(heard.notices.mid(before), QStringList{confirmed});

        if (warning.isEmpty())
            return;
        // A warning is spoken too, once.
        field->setFocus();
        before = heard.notices.size();
        field->setPlainText(QString(4001, QLatin1Char('x')));
        field->insertPlainText(QStringLiteral("y"));
        QCOMPARE(heard.notices.mid(before), QStringList{warning});
    }

    // A capture in memory mode, with the engines this machine lacks, is
    // heard as kept in memory, then as what it came to: not each engine
    // tried on the way, nor memory mode's standing warning again.
    void captureInMemoryModeIsHeardOnce() {
        QTemporaryDir home;
        const QByteArray previousHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const auto restoreHome = qScopeGuard([&] { qputenv("XDG_DATA_HOME", previousHome); });
        QVERIFY(QDir().mkpath(home.filePath(u"Ambrel"_s)));
        QFile broken(home.filePath(u"Ambrel/ambrel-v1.json"_s));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{\"schemaVersion\":4,\"tasks\":[");
        broken.close();
        AmbrelApplication::Options options;
        options.arguments = {QStringLiteral("ambrel")};
        options.settings = std::make_shared<MemorySettings>();
        options.allowTray = false;
        AmbrelApplication shell(options);
        QVERIFY(shell.store().runsInMemory());
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));

        NoticeRecorder heard;
        auto* field = main->findChild<QPlainTextEdit*>();
        field->setFocus();
        field->setPlainText(QStringLiteral("明天下午三点给客户发报价"));
        main->findChild<QPushButton*>(QStringLiteral("composerSubmit"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(shell.store().captures().size() == 1 && !shell.store().captureIsBeingParsed(), 30000);
        QTRY_COMPARE(heard.notices.size(), 2);
        QCOMPARE(heard.notices.first(), u"已记录，仅保存在本次运行的内存中"_s);
        QCOMPARE(heard.notices.last(), *shell.store().captureActivityLabel());
    }

    // A combo box offers its label, and its value as its text (what Orca
    // reads of a box); a value picked with Down while it has focus is
    // spoken, once, without the dialog around it; a value picked in the
    // popup is read by the focus coming back, not spoken again; a value set
    // by the program is not spoken.
    void comboBoxesSayTheirValue() {
        AmbrelApplication shell(demoOptions());
        const AmbrelTask task = shell.store().tasks().first();
        TaskEditSheet sheet(TaskEditDraft(task, shell.store().now()), {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QComboBox* box = sheet.domainPicker();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        const auto labels = iface->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->text(QAccessible::Name), u"领域"_s);
        QCOMPARE(iface->text(QAccessible::Value), box->currentText());
        QVERIFY(iface->textInterface());
        QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()), box->currentText());

        NoticeRecorder heard;
        box->setFocus(Qt::TabFocusReason);
        const QString before = box->currentText();
        QTest::keyClick(box, box->currentIndex() + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(box->currentText() != before);
        QTRY_COMPARE(heard.notices, QStringList{box->currentText()});
        QCOMPARE(iface->textInterface()->text(0, -1), box->currentText());

        heard.notices.clear();
        box->showPopup();
        QTRY_VERIFY(box->view()->isVisible());
        const QString shown = box->currentText();
        QTest::keyClick(box->view(), box->currentIndex() + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(box->view(), Qt::Key_Return);
        QTRY_VERIFY(!box->view()->isVisible());
        QVERIFY(box->currentText() != shown);
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(heard.notices, QStringList());
        QTest::keyClick(box, box->currentIndex() + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
        QTRY_COMPARE(heard.notices, QStringList{box->currentText()});
        heard.notices.clear();

        sheet.priorityPicker()->setCurrentIndex((sheet.priorityPicker()->currentIndex() + 1) % 2);
        QCoreApplication::processEvents();
        QCOMPARE(heard.notices, QStringList());
    }

    // Escape from a widget row's menu tells the row's focus again: Qt gives
    // the focus back without a word, and Orca stayed silent on the menu's
    // last item, then read the window's name with the next key.
    void widgetRowIsToldAgainWhenItsMenuCloses() {
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("compact"));
        QWidget* compact = shell.compactWindow();
        QVERIFY(QTest::qWaitForWindowActive(compact));
        QWidget* row = nullptr;
        for (QWidget* title : compact->findChildren<QWidget*>(u"title"_s))
            if (!row && title->isVisible() && title->focusPolicy() != Qt::NoFocus)
                row = title;
        QVERIFY(row);
        row->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(row->hasFocus());
        QTest::keyClick(row, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        AccessibleEventRecorder told;
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(row->hasFocus());
        QTRY_COMPARE(told.count(QAccessible::Focus, row), 1);
    }

    // The interface language picked with the keys rebuilds Settings around a
    // new box with the focus, which is heard with its value: no notice
    // repeats the value before it, nor a status that was only worded anew.
    void languagePickedFromTheKeysIsHeardOnce() {
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        AmbrelApplication shell(demoOptions());
        shell.showSettings();
        QWidget* settings = shell.settingsWindow();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        auto* picker = settings->findChild<QComboBox*>(u"languagePicker"_s);
        QVERIFY(picker);
        QAccessible::queryAccessibleInterface(picker);
        picker->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(picker->hasFocus());
        AccessibleEventRecorder told;
        NoticeRecorder heard;
        QTest::keyClick(picker, Qt::Key_End); // English
        QComboBox* now = nullptr;
        QTRY_VERIFY((now = settings->findChild<QComboBox*>(u"languagePicker"_s)) && now != picker && now->hasFocus());
        QCOMPARE(now->currentText(), u"English"_s);
        QTRY_VERIFY(told.count(QAccessible::Focus, now) > 0);
        QCoreApplication::processEvents();
        QVERIFY2(heard.notices.isEmpty(), qPrintable(heard.notices.join(u" | "_s)));
    }

    // A language picked while the main window is open is heard at once: the
    // new box takes the focus before the main window is made again, which
    // follows a moment later.
    void languageIsHeardBeforeTheOtherWindowsAreMadeAgain() {
        AmbrelLanguage::shared().select(AppLanguage::chinese);
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("ambrel"));
        QVERIFY(QTest::qWaitForWindowExposed(shell.mainWindow()));
        const QPointer<AmbrelRootView> before = shell.mainWindow()->rootView();
        shell.showSettings();
        QWidget* settings = shell.settingsWindow();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        auto* picker = settings->findChild<QComboBox*>(u"languagePicker"_s);
        QVERIFY(picker);
        picker->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(picker->hasFocus());
        // Each focus told, and whether the main window was made again by then.
        QList<std::pair<QPointer<QObject>, bool>> focuses;
        AccessibleEventRecorder told([&](QAccessibleEvent* event) {
            if (event->type() == QAccessible::Focus)
                focuses.append({event->object(), before.isNull() || shell.mainWindow()->rootView() != before});
        });
        QTest::keyClick(picker, Qt::Key_End); // English
        QComboBox* now = nullptr;
        QTRY_VERIFY((now = settings->findChild<QComboBox*>(u"languagePicker"_s)) && now != picker && now->hasFocus());
        QTRY_VERIFY(told.count(QAccessible::Focus, now) > 0);
        const auto first = std::find_if(focuses.cbegin(), focuses.cend(),
                                        [now](const auto& focus) { return focus.first == now; });
        QVERIFY(first != focuses.cend());
        QVERIFY2(!first->second, "the main window was made again before the new language was heard");
        QTRY_VERIFY(shell.mainWindow()->rootView() != before.data());
        QCOMPARE(shell.mainWindow()->rootView()->searchField()->placeholderText(),
                 u"Search todos, projects, and records"_s);
        AmbrelLanguage::shared().select(AppLanguage::chinese);
    }

    // Ctrl+F is spoken each time, also when the field already has the focus.
    // A todo marked done from its row's menu is heard with its new state, and
    // the keyboard stays in the list on the row that is now current; a todo
    // saved from its editor is heard as saved, one deleted as deleted.
    void todoResultsAreSpoken() {
        NoticeRecorder heard;
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        shell.store().selectSection(AmbrelSection::today);
        QCoreApplication::processEvents();
        auto* tasks = main->findChild<TaskList*>();
        QListView* view = tasks->listView();
        QVERIFY(view->model()->rowCount() >= 2);
        const QString first = view->model()->index(0, 0).data().toString();
        const QString second = view->model()->index(1, 0).data().toString();
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(view->model()->index(0, 0));

        const auto chooseFromMenu = [&](const QString& text) {
            QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
            QMenu* menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
            const QList<QAction*> actions = menu->actions();
            const auto found = std::find_if(actions.cbegin(), actions.cend(), [&](QAction* a) { return a->text() == text; });
            QVERIFY(found != actions.cend());
            // Down to the item, as the keyboard gets there.
            while (menu->activeAction() != *found)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        };

        chooseFromMenu(u"标记为完成"_s);
        QTRY_COMPARE(heard.notices, QStringList{first + u"，已完成"_s});
        QTRY_COMPARE(view->currentIndex().data().toString(), second);
        QCOMPARE(QApplication::focusWidget(), view);
        // The last row reported is the current one by its number after the
        // removal (a screen reader asks for the row by that number later).
        QTRY_VERIFY(!heard.rows.isEmpty() && heard.rows.last() == view->currentIndex().row());

        // The same for a row done with a click on its circle while the list
        // keeps the focus: the row goes a turn later, under the focus.
        QVERIFY(view->model()->rowCount() >= 2);
        const QString third = view->model()->index(1, 0).data().toString();
        const auto circle = tasks->delegate()->geometry(tasks->model()->task(0), tasks->rowRect(0)).lifecycle.center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, circle);
        QTRY_COMPARE(view->currentIndex().data().toString(), third);
        QTRY_VERIFY(heard.rows.last() == view->currentIndex().row());

        heard.notices.clear();
        chooseFromMenu(u"编辑…"_s);
        TaskEditSheet* sheet = nullptr;
        QTRY_VERIFY(tasks->taskEditor() && (sheet = tasks->taskEditor()->sheet()) && sheet->isVisible());
        QTest::keyClick(sheet->titleField(), Qt::Key_End);
        QTest::keyClicks(sheet->titleField(), u"!"_s);
        const QString edited = sheet->titleField()->text();
        QTest::keyClick(sheet->titleField(), Qt::Key_Return);
        // What was saved, by its title.
        QTRY_COMPARE(heard.notices, QStringList{u"已保存“%1”"_s.arg(edited)});

        // Deleting says so too, after the dialog that asks first.
        QTRY_VERIFY(!tasks->taskEditor() || !tasks->taskEditor()->sheet());
        heard.notices.clear();
        const QUuid deletedID = tasks->model()->task(view->currentIndex().row()).id;
        const QList<AmbrelTask> live = shell.store().tasks();
        const auto stored = std::find_if(live.cbegin(), live.cend(), [&](const AmbrelTask& t) { return t.id == deletedID; });
        QVERIFY(stored != live.cend());
        const QString deleted = stored->title;
        chooseFromMenu(u"删除…"_s);
        QPushButton* remove = nullptr;
        QTRY_VERIFY((remove = QApplication::activeModalWidget()
                                  ? QApplication::activeModalWidget()->findChild<QPushButton*>(u"deleteButton"_s)
                                  : nullptr) != nullptr);
        remove->click();
        QTRY_COMPARE(heard.notices, QStringList{u"已删除“%1”"_s.arg(deleted)});
    }

    // A list is heard by its page's name; an empty field as empty, its
    // placeholder only as a hint.
    // A move to another project shows its todos in the inspector as one new
    // list: a screen reader asks after each row told as a child added before
    // it speaks the next key's row, and fifty of them held every move up.
    void projectTodosAreToldAsOneList() {
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        AmbrelStore& store = shell.store();
        QList<QUuid> withTodos;
        for (const AmbrelProject& project : store.projects())
            if (!store.projectTasks(project.id).isEmpty())
                withTodos << project.id;
        QVERIFY(withTodos.size() >= 2);
        store.setSelectedSection(AmbrelSection::projects);
        const auto shownRows = [main] {
            QStringList names;
            for (QWidget* row : main->findChildren<QWidget*>(u"projectTaskRow"_s))
                if (row->isVisible())
                    names << row->accessibleName();
            return names;
        };
        store.selectProject(withTodos.at(0));
        QTRY_COMPARE(shownRows().size(), store.projectTasks(withTodos.at(0)).size());
        AccessibleEventRecorder told;
        store.selectProject(withTodos.at(1));
        QTRY_COMPARE(shownRows().size(), store.projectTasks(withTodos.at(1)).size());
        QVERIFY(shownRows().first().startsWith(store.projectTasks(withTodos.at(1)).first().title));
        int rowEvents = 0;
        for (const AccessibleEventRecorder::Event& event : std::as_const(told.events))
            if (event.object && event.object->objectName() == u"projectTaskRow"_s &&
                event.type != QAccessible::ObjectDestroyed && event.type != QAccessible::ObjectHide)
                ++rowEvents;
        QCOMPARE(rowEvents, 0);
    }

    void listsAndEmptyFieldsSayWhatTheyAre_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }
    void listsAndEmptyFieldsSayWhatTheyAre() {
        QFETCH(bool, english);
        AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        const auto nameOf = [](QObject* object) {
            return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
        };
        for (const AmbrelSection section : {AmbrelSection::today, AmbrelSection::nextSevenDays}) {
            shell.store().setSelectedSection(section);
            QCoreApplication::processEvents();
            QCOMPARE(nameOf(main->findChild<TaskList*>()->listView()), section.title());
        }
        // The records as well, with their whole count: only the rows near the
        // screen are built, and a screen reader would count those.
        shell.store().setSelectedSection(AmbrelSection::records);
        QCoreApplication::processEvents();
        const qsizetype records = shell.store().contextRecords().size();
        QVERIFY(records > 0);
        QWidget* recordRow = main->findChild<QWidget*>(u"recordRow"_s);
        QVERIFY(recordRow);
        QAccessibleInterface* recordList = QAccessible::queryAccessibleInterface(recordRow)->parent();
        QCOMPARE(recordList->role(), QAccessible::List);
        QCOMPARE(recordList->text(QAccessible::Name),
                 (english ? u"Records, %1 record"_s : u"记录，共 %1 条"_s).arg(records) +
                     (english && records != 1 ? u"s"_s : QString()));
        shell.store().setSearchText(QStringLiteral("a"));
        QCoreApplication::processEvents();
        QCOMPARE(nameOf(main->findChild<QListView*>(u"searchResultsList"_s)),
                 english ? u"Search results"_s : u"搜索结果"_s);
        shell.store().setSearchText(QString());

        shell.showSettings();
        QVERIFY(QTest::qWaitForWindowActive(shell.settingsWindow()));
        auto* field = shell.settingsWindow()->findChild<QLineEdit*>(u"baseURLField"_s);
        QVERIFY(field && field->text().isEmpty());
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->hasFocus());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
        const auto labels = iface->relations(QAccessible::Label);
        const QString label = english ? u"Base URL"_s : u"服务地址"_s;
        QVERIFY(iface->text(QAccessible::Name) == label ||
                (!labels.isEmpty() && labels.first().first->text(QAccessible::Name) == label));
        QCOMPARE(iface->text(QAccessible::Value), QString());
        QCOMPARE(iface->text(QAccessible::Description),
                 (english ? u"Empty. Hint: "_s : u"空。提示："_s) + field->placeholderText());
        // Once filled, the field is read as what it holds, without the hint.
        QTest::keyClicks(field, u"https://example.com"_s);
        QCOMPARE(iface->text(QAccessible::Description), QString());
        // Read as Orca reads it: the line at the last character, cut by the
        // runs of its attributes, is the whole text.
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);
        int start = -1, end = -1;
        QCOMPARE(text->textAtOffset(text->characterCount() - 1, QAccessible::LineBoundary, &start, &end),
                 u"https://example.com"_s);
        text->attributes(text->characterCount() - 1, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(0, text->characterCount()));
    }

    void searchFieldIsSpokenOnEveryCtrlF() {
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelMainWindow* main = shell.mainWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        QWidget* field = main->rootView()->searchField();
        // The first time too: a caret move reported ahead of the focus has
        // Orca take the field as focused already and say nothing.
        NoticeRecorder first;
        QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(field->hasFocus());
        QTRY_VERIFY(!first.trail.isEmpty());
        QCOMPARE(first.trail.first(), u"focus"_s);
        NoticeRecorder heard;
        QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(heard.notices, QStringList{u"搜索"_s});
        QVERIFY(field->hasFocus());
    }

    void taskRowsSayWhatTheyShow_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("timeLabel");
        QTest::addColumn<TaskPriority>("priority");
        QTest::addColumn<TaskStatus>("status");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("pending, timed, high") << true << u"Call the dentist"_s << u"tomorrow 3pm"_s << TaskPriority::high
                                              << TaskStatus::pending
                                              << u"Call the dentist, tomorrow 3pm, Life, High priority, Not done"_s;
        QTest::newRow("done, untimed, normal") << true << u"File taxes"_s << QString() << TaskPriority::normal
                                               << TaskStatus::completed << u"File taxes, Life, Completed"_s;
        QTest::newRow("Chinese, cancelled, low") << false << u"买菜"_s << u"下午"_s << TaskPriority::low
                                                  << TaskStatus::cancelled << u"买菜，下午，生活，已取消"_s;
    }
    // Through the list's accessibility tree, as a screen reader reads the row.
    void taskRowsSayWhatTheyShow() {
        QFETCH(bool, english);
        QFETCH(QString, title);
        QFETCH(QString, timeLabel);
        QFETCH(TaskPriority, priority);
        QFETCH(TaskStatus, status);
        QFETCH(QString, spoken);
        AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
        AmbrelApplication shell(demoOptions());
        AmbrelStore& store = shell.store();
        const QList<AmbrelTask> tasks = store.tasks();
        QVERIFY(!tasks.isEmpty());
        AmbrelTask task = tasks.first();
        task.title = title;
        task.domain = TaskDomain::life;
        task.priority = priority;
        task.status = status;
        task.schedule = TaskSchedule();
        if (!timeLabel.isEmpty())
            task.schedule = TaskSchedule(TimePrecision::period, TimeRelation::within, std::nullopt, store.now(), timeLabel);

        TaskList list(store);
        list.setTasks({task}, AmbrelSection::allTasks);
        list.show();
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list.findChild<QListView*>());
        QVERIFY(view);
        QAccessibleInterface* row = nullptr;
        for (int i = 0; i < view->childCount() && !row; ++i)
            if (view->child(i)->role() == QAccessible::ListItem)
                row = view->child(i);
        QVERIFY(row);
        QCOMPARE(row->text(QAccessible::Name), spoken);
    }

    // Headings are read as headings, rows as rows that can be chosen; moving
    // through the rows tells which one has focus.
    void sidebarHeadingsAreHeadings() {
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("ambrel"));
        AmbrelSidebarView* sidebar = shell.mainWindow()->findChild<AmbrelSidebarView*>();
        QVERIFY(QTest::qWaitForWindowExposed(sidebar->window()));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sidebar);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), sidebar->count());
        // A row is read with the count beside it, as it looks.
        const auto spokenName = [](const QListWidgetItem* item) {
            const QString count = item->data(AmbrelSidebarView::countRole).toString();
            return count.isEmpty() ? item->text() : item->text() + u"，"_s + count;
        };
        int headings = 0;
        int counted = 0;
        for (int row = 0; row < sidebar->count(); ++row) {
            QAccessibleInterface* child = list->child(row);
            QCOMPARE(list->indexOfChild(child), row);
            QCOMPARE(child->text(QAccessible::Name), spokenName(sidebar->item(row)));
            counted += !sidebar->item(row)->data(AmbrelSidebarView::countRole).toString().isEmpty();
            const bool heading = !(sidebar->item(row)->flags() & Qt::ItemIsSelectable);
            headings += heading;
            QCOMPARE(child->role(), heading ? QAccessible::Heading : QAccessible::ListItem);
            QCOMPARE(bool(child->state().selectable), !heading);
            QCOMPARE(bool(child->state().selected), sidebar->item(row)->isSelected());
        }
        QVERIFY(headings >= 2);
        QVERIFY(counted >= 1);

        // What a screen reader is told has focus: the event names the row.
        static QList<QAccessibleInterface*>* focusedObjects = nullptr;
        QList<QAccessibleInterface*> focus;
        focusedObjects = &focus;
        const auto previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (focusedObjects && event->type() == QAccessible::Focus)
                focusedObjects->append(event->accessibleInterface());
        });
        const auto restore = qScopeGuard([&] {
            QAccessible::installUpdateHandler(previous);
            focusedObjects = nullptr;
        });
        sidebar->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sidebar->window()));
        sidebar->setFocus();
        QTRY_VERIFY(sidebar->hasFocus());
        QListWidgetItem* target = sidebar->itemFor(AmbrelSection::allTasks);
        sidebar->setCurrentItem(target);
        QVERIFY(!focus.isEmpty());
        QAccessibleInterface* focused = focus.last();
        QVERIFY(focused);
        QCOMPARE(focused->parent(), list);
        QCOMPARE(focused->text(QAccessible::Name), spokenName(target));
        QVERIFY(focused->state().focused);
        QVERIFY(focused->state().selected);

        // Tab into the list: after the list, its current row is reported.
        QWidget* before = shell.mainWindow()->rootView()->searchField();
        before->setFocus(Qt::TabFocusReason);
        focus.clear();
        sidebar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!focus.isEmpty() && focus.last()->parent() == list);
        QCOMPARE(focus.last()->text(QAccessible::Name), spokenName(target));
    }

    // The editor's time is one choice of four, and the group says what it is for.
    void timeChoiceIsARadioGroup() {
        AmbrelApplication shell(demoOptions());
        // A todo at an exact time: its choice is not the first one.
        const QList<AmbrelTask> tasks = shell.store().tasks();
        const auto exact = std::find_if(tasks.cbegin(), tasks.cend(), [](const AmbrelTask& t) {
            return t.schedule.precision == TimePrecision::exact;
        });
        QVERIFY(exact != tasks.cend());
        TaskEditSheet sheet(TaskEditDraft(*exact, shell.store().now()), {});
        sheet.show();
        QList<QAbstractButton*> segments;
        for (QButtonGroup* group : sheet.findChildren<QButtonGroup*>())
            if (group->buttons().size() == 4)
                segments = group->buttons();
        QCOMPARE(segments.size(), 4);
        // The sheet checks its draft's choice quietly: Tab still lands on it.
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QVERIFY(!segments.first()->isChecked());
        sheet.projectPicker()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet.projectPicker(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        QVERIFY(qobject_cast<QAbstractButton*>(QApplication::focusWidget())->isChecked());
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(segments.first()->parentWidget());
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), u"时间"_s);
        for (QAbstractButton* segment : segments) {
            QAccessibleInterface* radio = QAccessible::queryAccessibleInterface(segment);
            QCOMPARE(radio->role(), QAccessible::RadioButton);
            QCOMPARE(radio->text(QAccessible::Name), segment->text());
            QCOMPARE(bool(radio->state().checked), segment->isChecked());
        }
        QAbstractButton* last = segments.last();
        QVERIFY(!last->isChecked());
        QAccessibleInterface* radio = QAccessible::queryAccessibleInterface(last);
        radio->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(last->isChecked());
        QVERIFY(radio->state().checked);

        // As radio buttons: Tab lands on the checked one, the arrows move the check.
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        sheet.projectPicker()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet.projectPicker(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), last);
        QTest::keyClick(last, Qt::Key_Left);
        QAbstractButton* previous = segments.at(segments.size() - 2);
        QVERIFY(previous->isChecked());
        QCOMPARE(QApplication::focusWidget(), previous);
        QTest::keyClick(previous, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), previous);
    }

    // A counter under a field is the field's, not one of the dialog's texts
    // a screen reader reads out when it opens; Settings, with many texts, is
    // a window a screen reader does not read out whole.
    void countersBelongToTheirFields() {
        AmbrelApplication shell(demoOptions());
        const AmbrelTask task = shell.store().tasks().first();
        TaskEditSheet sheet(TaskEditDraft(task, shell.store().now()), {});
        sheet.show();
        const QList<LengthCounter*> counters = sheet.findChildren<LengthCounter*>();
        QVERIFY(counters.size() >= 2);
        for (LengthCounter* counter : counters) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(counter);
            QCOMPARE(iface->text(QAccessible::Name), counter->text());
            const auto controllers = iface->relations(QAccessible::Controller);
            QCOMPARE(controllers.size(), 1);
            QVERIFY(qobject_cast<QWidget*>(controllers.first().first->object())->focusPolicy() & Qt::TabFocus);
        }
        shell.showSettings();
        QCOMPARE(QAccessible::queryAccessibleInterface(shell.settingsWindow())->role(), QAccessible::Window);
    }

    // Cards that open something are buttons, and pressing them opens it.
    void cardsAreButtons() {
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("ambrel"));
        QWidget* inboxLine = shell.mainWindow()->findChild<QWidget*>(QStringLiteral("homeInboxLine"));
        QVERIFY(inboxLine);
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(inboxLine);
        QCOMPARE(card->role(), QAccessible::Button);
        QVERIFY(!card->text(QAccessible::Name).isEmpty());
        card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(shell.store().selectedSection(), AmbrelSection::inbox);
    }

    // The overview's project rows are buttons too, named in the interface
    // language's own way of joining title and outcome.
    void overviewProjectRowsAreButtons_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("separator");
        QTest::newRow("Chinese") << false << u"，"_s;
        QTest::newRow("English") << true << u", "_s;
    }
    void overviewProjectRowsAreButtons() {
        QFETCH(bool, english);
        QFETCH(QString, separator);
        AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
        AmbrelApplication shell(demoOptions());
        shell.openWindow(QStringLiteral("ambrel"));
        QVERIFY(QTest::qWaitForWindowExposed(shell.mainWindow()));
        int found = 0;
        for (const AmbrelProject& project : shell.store().projects()) {
            const QString name = project.title + separator + project.outcome;
            for (QWidget* widget : shell.mainWindow()->findChildren<QWidget*>())
                if (widget->isVisible() && widget->accessibleName() == name) {
                    QCOMPARE(QAccessible::queryAccessibleInterface(widget)->role(), QAccessible::Button);
                    ++found;
                }
        }
        QVERIFY(found >= 1);
    }

    // The selected sidebar row's icon takes the selected text's colour.
    void selectedIconTakesTheTextColour() {
        const QColor tint(Qt::darkBlue);
        const QColor selected(Qt::white);
        const QIcon icon = AmbrelIcons::icon(QStringLiteral("tray"), tint, selected);
        const auto inkOf = [](const QImage& image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).alpha() == 255)
                        return image.pixelColor(x, y).rgb();
            return QColor(Qt::transparent).rgb();
        };
        QCOMPARE(inkOf(icon.pixmap(QSize(32, 32), QIcon::Selected).toImage()), selected.rgb());
        QCOMPARE(inkOf(icon.pixmap(QSize(32, 32), QIcon::Normal).toImage()), tint.rgb());
    }
};

AMBREL_SCREEN_READER_TEST_MAIN(tst_AmbrelAccessibility)
#include "tst_AmbrelAccessibility.moc"
