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

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Qt turns its bridge on when the accessibility bus's launcher appears; the
// test's private session bus stands in for the bus.
class AccessibilityBusLauncher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public slots:
    QString GetAddress() { return QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")); }
};

struct Told {
    QAccessible::Event type;
    QPointer<QObject> object;
    bool shown; // the object was visible when the event passed
    QString name;
};

QList<Told> told;

void record(QAccessibleEvent* event) {
    QObject* object = event->object();
    const auto* widget = qobject_cast<QWidget*>(object);
    QAccessibleInterface* iface = event->accessibleInterface();
    told.append({event->type(), object, !widget || widget->isVisible(),
                 iface ? iface->text(QAccessible::Name) : QString()});
}

// Events about objects not shown, other than the structure of the tree.
QStringList fromHidden() {
    QStringList found;
    for (const Told& event : std::as_const(told)) {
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

int count(QAccessible::Event type, const QObject* object) {
    return int(std::count_if(told.cbegin(), told.cend(),
                             [&](const Told& e) { return e.type == type && e.object == object; }));
}

} // namespace

class tst_AccessibleEvents : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(QStringLiteral("/org/a11y/bus"), &m_launcher, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.a11y.Bus")));
        QTRY_VERIFY(QAccessible::isActive());
        // The recorder stands where the bridge would: behind the filter.
        QAccessible::installUpdateHandler(record);
        AccessibleEvents::install();
    }
    void init() { told.clear(); }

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
        told.clear();

        for (int round = 0; round < 3; ++round) {
            button->setText(QStringLiteral("new %1").arg(round));
            button->setAccessibleDescription(QStringLiteral("about %1").arg(round));
            label->setText(QStringLiteral("count %1").arg(round + 2));
        }
        button->setChecked(true);
        QCOMPARE(fromHidden(), QStringList());

        pages->setCurrentWidget(second);
        QCOMPARE(fromHidden(), QStringList());
        QCOMPARE(count(QAccessible::NameChanged, button), 1);
        QCOMPARE(count(QAccessible::DescriptionChanged, button), 1);
        QCOMPARE(count(QAccessible::NameChanged, label), 1);
        QCOMPARE(count(QAccessible::StateChanged, button), 1);
        const auto at = [](QAccessible::Event type, const QObject* object) {
            return std::find_if(told.cbegin(), told.cend(),
                                [&](const Told& e) { return e.type == type && e.object == object; }) -
                   told.cbegin();
        };
        QVERIFY(at(QAccessible::ObjectShow, button) < at(QAccessible::NameChanged, button));
        const auto renamed = std::find_if(told.cbegin(), told.cend(), [&](const Told& e) {
            return e.type == QAccessible::NameChanged && e.object == button;
        });
        QCOMPARE(renamed->name, QStringLiteral("new 2"));
        QVERIFY(QAccessible::queryAccessibleInterface(button)->state().checked);

        // Shown: each change is told as it happens; shown again later,
        // nothing is told twice.
        told.clear();
        button->setText(QStringLiteral("shown"));
        QCOMPARE(count(QAccessible::NameChanged, button), 1);
        pages->setCurrentWidget(first);
        pages->setCurrentWidget(second);
        QCOMPARE(count(QAccessible::NameChanged, button), 1);
    }

    // Notices are made and shown hidden on purpose: they still reach the reader.
    void spokenNoticesStillPass() {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        told.clear();
        AccessibleRole::announce(&window, QStringLiteral("已保存"));
        const auto shown = std::find_if(told.cbegin(), told.cend(),
                                        [](const Told& e) { return e.type == QAccessible::ObjectShow; });
        QVERIFY(shown != told.cend());
        QCOMPARE(shown->name, QStringLiteral("已保存"));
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
                told.clear();
                store.setSelectedSection(section);
                QCoreApplication::processEvents();
                for (const QString& fault : fromHidden())
                    faults << section.rawValue() + QStringLiteral(": ") + fault;
            }
        // A search shown and ended while the sections' pages are hidden.
        store.setSelectedSection(AmbrelSection::projects);
        QCoreApplication::processEvents();
        told.clear();
        store.setSearchText(QStringLiteral("报价"));
        QCoreApplication::processEvents();
        store.setSearchText(QString());
        QCoreApplication::processEvents();
        for (const QString& fault : fromHidden())
            faults << QStringLiteral("search: ") + fault;
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

private:
    AccessibilityBusLauncher m_launcher;
};

int main(int argc, char* argv[]) {
    // The offscreen platform has no accessibility bridge and sends no events.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    tst_AccessibleEvents test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_AccessibleEvents.moc"
