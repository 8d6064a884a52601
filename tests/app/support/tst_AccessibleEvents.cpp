// test-needs: x11
// A screen reader hears only of what it can see: controls on a page that is
// not shown send nothing while hidden, and what changed meanwhile is told
// when they show. Every event here is what passes the filter, as the bridge
// would receive it.
#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleEvents.h"
#include "support/AccessibleRole.h"
#include "support/Settings.h"
#include "support/SingleStopDateTime.h"
#include "language/Localization.h"
#include "app/support/ScreenReaderTest.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Told = AccessibleEventRecorder::Event;

// Events about objects not shown, other than the structure of the tree.
QStringList fromHidden(const QList<Told>& told) {
    QStringList found;
    for (const Told& event : told) {
        switch (event.type) {
        case QAccessible::ObjectCreated:
        case QAccessible::ObjectDestroyed:
        case QAccessible::ObjectHide:
        case QAccessible::ObjectShow:
        case QAccessible::ObjectReorder:
        case QAccessible::ParentChanged:
        case QAccessible::TableModelChanged:
            continue;
        default:
            break;
        }
        if (!event.shown)
            found << QStringLiteral("0x%1 from %2 \"%3\"")
                         .arg(int(event.type), 0, 16)
                         .arg(event.object ? QString::fromLatin1(event.object->metaObject()->className())
                                           : QStringLiteral("(gone)"))
                         .arg(event.name);
    }
    return found;
}

} // namespace

class tst_AccessibleEvents : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The recorder stands where the bridge would: behind the filter.
        QVERIFY(startScreenReaderBridge(m_launcher));
        AccessibleEvents::install();
        m_told = std::make_unique<AccessibleEventRecorder>();
    }
    void init() { m_told->events.clear(); }
    void cleanupTestCase() { m_told.reset(); }

    // A hidden page's button renamed, re-described and checked: nothing is
    // told until its page shows, then each change once, after it appears.
    void changesOnAHiddenPageWaitUntilShown() {
        QWidget window;
        auto* pages = new QStackedWidget(&window);
        (new QVBoxLayout(&window))->addWidget(pages);
        auto* first = new QLabel(QStringLiteral("first"));
        pages->addWidget(first);
        auto* second = new QWidget;
        auto* button = new QPushButton(QStringLiteral("old"), second);
        button->setCheckable(true);
        auto* label = new QLabel(QStringLiteral("count 1"), second);
        (new QVBoxLayout(second))->addWidget(button);
        second->layout()->addWidget(label);
        pages->addWidget(second);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        m_told->events.clear();

        for (int round = 0; round < 3; ++round) {
            button->setText(QStringLiteral("new %1").arg(round));
            button->setAccessibleDescription(QStringLiteral("about %1").arg(round));
            label->setText(QStringLiteral("count %1").arg(round + 2));
        }
        button->setChecked(true);
        QCOMPARE(fromHidden(m_told->events), QStringList());

        pages->setCurrentWidget(second);
        QCOMPARE(fromHidden(m_told->events), QStringList());
        QCOMPARE(m_told->count(QAccessible::NameChanged, button), 1);
        QCOMPARE(m_told->count(QAccessible::DescriptionChanged, button), 1);
        QCOMPARE(m_told->count(QAccessible::NameChanged, label), 1);
        QCOMPARE(m_told->count(QAccessible::StateChanged, button), 1);
        QVERIFY(m_told->indexOf(QAccessible::ObjectShow, button) < m_told->indexOf(QAccessible::NameChanged, button));
        QCOMPARE(m_told->events.at(m_told->indexOf(QAccessible::NameChanged, button)).name, QStringLiteral("new 2"));
        QVERIFY(QAccessible::queryAccessibleInterface(button)->state().checked);

        // Shown: each change is told as it happens; shown again later,
        // nothing is told twice.
        m_told->events.clear();
        button->setText(QStringLiteral("shown"));
        QCOMPARE(m_told->count(QAccessible::NameChanged, button), 1);
        pages->setCurrentWidget(first);
        pages->setCurrentWidget(second);
        QCOMPARE(m_told->count(QAccessible::NameChanged, button), 1);
    }

    // A page hidden or shown again is told as one: not each control on it
    // (hundreds of cards on the overview, each asked after by a screen
    // reader before it speaks the next focus). What changed meanwhile is
    // still told once it shows.
    void aPageHiddenAndShownAgainIsToldAsOne() {
        QWidget window;
        auto* pages = new QStackedWidget(&window);
        (new QVBoxLayout(&window))->addWidget(pages);
        auto* first = new QWidget;
        auto* second = new QWidget;
        QList<QWidget*> controls;
        for (QWidget* page : {first, second}) {
            auto* column = new QVBoxLayout(page);
            for (int i = 0; i < 5; ++i) {
                auto* card = new QWidget(page);
                auto* button = new QPushButton(QStringLiteral("card %1").arg(i), card);
                (new QVBoxLayout(card))->addWidget(button);
                column->addWidget(card);
                controls << card << button;
            }
            pages->addWidget(page);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pages->setCurrentWidget(second);
        pages->setCurrentWidget(first);
        auto* renamed = static_cast<QPushButton*>(controls.at(11));
        renamed->setText(QStringLiteral("renamed"));

        for (int round = 0; round < 2; ++round) {
            m_told->events.clear();
            pages->setCurrentWidget(round == 0 ? second : first);
            QStringList told;
            for (const Told& event : m_told->events)
                if ((event.type == QAccessible::ObjectShow || event.type == QAccessible::ObjectHide) &&
                    controls.contains(qobject_cast<QWidget*>(event.object.data())))
                    told << event.name;
            QCOMPARE(told, QStringList());
            QCOMPARE(m_told->count(QAccessible::ObjectShow, round == 0 ? second : first), 1);
            QCOMPARE(m_told->count(QAccessible::ObjectHide, round == 0 ? first : second), 1);
            // Renamed while hidden: told as its page shows, once.
            QCOMPARE(m_told->count(QAccessible::NameChanged, renamed), round == 0 ? 1 : 0);
        }
    }

    // A row built as it scrolls into view is one new object to a screen
    // reader, whether its column shows already or shows later: none of its
    // controls is told as shown or renamed on the way. Once shown, its
    // controls tell their changes and their own hiding and showing again.
    void aRowBuiltHiddenIsToldAsOne_data() {
        QTest::addColumn<bool>("pageShown");
        QTest::newRow("in a shown page") << true;
        QTest::newRow("in a page shown later") << false;
    }
    void aRowBuiltHiddenIsToldAsOne() {
        QFETCH(bool, pageShown);
        QWidget window;
        auto* pages = new QStackedWidget(&window);
        (new QVBoxLayout(&window))->addWidget(pages);
        auto* other = new QLabel(QStringLiteral("other"));
        pages->addWidget(other);
        auto* column = new QWidget;
        pages->addWidget(column);
        pages->setCurrentWidget(pageShown ? column : other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        m_told->events.clear();

        auto* row = new QWidget;
        auto* button = new QPushButton(QStringLiteral("edit"), row);
        auto* label = new QLabel(QStringLiteral("title"), row);
        (new QVBoxLayout(row))->addWidget(button);
        row->layout()->addWidget(label);
        row->setParent(column);
        button->setText(QStringLiteral("edit row 1"));
        label->setText(QStringLiteral("row 1"));
        row->setAccessibleName(QStringLiteral("row 1"));
        AccessibleEvents::showAsOne(row);
        row->show();
        if (!pageShown)
            pages->setCurrentWidget(column);
        QTRY_VERIFY(row->isVisible());
        for (QWidget* inside : QList<QWidget*>{button, label}) {
            QCOMPARE(m_told->count(QAccessible::ObjectShow, inside), 0);
            QCOMPARE(m_told->count(QAccessible::NameChanged, inside), 0);
        }
        QCOMPARE(m_told->count(QAccessible::ObjectShow, pageShown ? row : column), 1);

        m_told->events.clear();
        button->setText(QStringLiteral("edit row 2"));
        button->hide();
        button->show();
        QCOMPARE(m_told->count(QAccessible::NameChanged, button), 1);
        QCOMPARE(m_told->count(QAccessible::ObjectShow, button), 1);
    }

    // Notices are made and shown hidden on purpose: they still reach the reader.
    void spokenNoticesStillPass() {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        m_told->events.clear();
        AccessibleRole::announce(&window, QStringLiteral("已保存"));
        const auto shown = std::find_if(m_told->events.cbegin(), m_told->events.cend(),
                                        [](const Told& e) { return e.type == QAccessible::ObjectShow; });
        QVERIFY(shown != m_told->events.cend());
        QCOMPARE(shown->name, QStringLiteral("已保存"));
    }

    // A date-time field's arrow keys are said as what they reach: Left and
    // Right the part with its value (not the character at the caret, which
    // is all Qt tells), Up and Down the part's new value (Qt tells none),
    // Left on the first part that part again. Nothing of the field's own
    // reaches the reader in between.
    void dateFieldSaysThePartsItMovesTo() {
        QWidget window;
        auto* field = new QDateTimeEdit(QDateTime(QDate(2026, 3, 10), QTime(14, 30)), &window);
        field->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        SingleStopDateTime::apply(field);
        (new QVBoxLayout(&window))->addWidget(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        field->setCurrentSection(QDateTimeEdit::DaySection);
        const auto part = [](const char16_t* name, const QString& value) {
            return L(QString::fromUtf16(name) + QStringLiteral(" %@"), {value});
        };
        const QList<std::pair<Qt::Key, QString>> keys = {
            {Qt::Key_Right, part(u"时", u"14"_s)}, {Qt::Key_Up, u"15"_s},
            {Qt::Key_Down, u"14"_s},               {Qt::Key_Left, part(u"日", u"10"_s)},
            {Qt::Key_Left, part(u"月", u"03"_s)},  {Qt::Key_Left, part(u"年", u"2026"_s)},
            {Qt::Key_Left, part(u"年", u"2026"_s)}};
        for (const auto& [key, said] : keys) {
            m_told->events.clear();
            QTest::keyClick(field, key);
            QStringList notices, fromField;
            for (const Told& event : std::as_const(m_told->events)) {
                if (event.type == QAccessible::ObjectShow && !event.name.isEmpty())
                    notices << event.name;
                if (event.object && (event.object == field || field->isAncestorOf(qobject_cast<QWidget*>(event.object))))
                    fromField << QString::number(int(event.type), 16);
            }
            QCOMPARE(notices, QStringList{said});
            QCOMPARE(fromField, QStringList{});
        }
        QCOMPARE(field->dateTime(), QDateTime(QDate(2026, 3, 10), QTime(14, 30)));
    }

    // Nothing is told again that did not change: a list that takes the focus
    // with a current row is told through that row, not as the list first
    // (Orca would read the list and its size again each time the window
    // comes back), and the active window is not told active once more (as
    // X does when a menu over it closes).
    void nothingToldAgainAsTheFocusComesBack() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("x"), &window);
        auto* list = new QListWidget(&window);
        list->addItems({QStringLiteral("a"), QStringLiteral("b")});
        layout->addWidget(button);
        layout->addWidget(list);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        list->setCurrentRow(1);
        button->setFocus();
        m_told->events.clear();
        list->setFocus(Qt::OtherFocusReason);
        QVERIFY(list->hasFocus());
        for (const Told& event : m_told->events)
            QVERIFY2(!(event.type == QAccessible::Focus && event.object == list && event.child < 0),
                     "the list itself was told focused");

        m_told->events.clear();
        QAccessible::State active;
        active.active = true;
        QAccessibleStateChangeEvent again(&window, active);
        QAccessible::updateAccessibility(&again);
        QCOMPARE(m_told->count(QAccessible::StateChanged, &window), 0);
    }

    // The main window: moving between sections, and a change made while
    // pages are hidden, tell nothing about the pages not shown.
    void sectionSwitchesTellNothingOfHiddenPages() {
        AmbrelApplication::Options options;
        options.arguments = {QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")};
        options.settings = std::make_shared<MemorySettings>();
        options.allowTray = false;
        AmbrelApplication shell(options);
        AmbrelStore& store = shell.store();
        shell.openWindow(QStringLiteral("ambrel"));
        QVERIFY(QTest::qWaitForWindowExposed(shell.mainWindow()));
        QCoreApplication::processEvents();

        QStringList faults;
        for (int round = 0; round < 2; ++round)
            for (const AmbrelSection section : AmbrelSection::allCases()) {
                m_told->events.clear();
                store.setSelectedSection(section);
                QCoreApplication::processEvents();
                for (const QString& fault : fromHidden(m_told->events))
                    faults << section.rawValue() + QStringLiteral(": ") + fault;
            }
        // A search shown and ended while the sections' pages are hidden.
        store.setSelectedSection(AmbrelSection::projects);
        QCoreApplication::processEvents();
        m_told->events.clear();
        store.setSearchText(QStringLiteral("报价"));
        QCoreApplication::processEvents();
        store.setSearchText(QString());
        QCoreApplication::processEvents();
        for (const QString& fault : fromHidden(m_told->events))
            faults << QStringLiteral("search: ") + fault;
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

private:
    AccessibilityBusLauncher m_launcher;
    std::unique_ptr<AccessibleEventRecorder> m_told;
};

AMBREL_SCREEN_READER_TEST_MAIN(tst_AccessibleEvents)
#include "tst_AccessibleEvents.moc"
