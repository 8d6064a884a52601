// The overview page against a demo store: scroll reports, today's expansion
// and the arrangement of today and waiting, and that refreshes keep them.
#include "app/stores/StoreTestSupport.h"
#include "repository/FileAmbrelRepository.h"
#include "support/LazyRowColumn.h"
#include "support/Settings.h"
#include "views/components/AmbrelSectionHeader.h"
#include "views/components/LineClampedLabel.h"
#include "views/components/CommitmentRow.h"
#include "views/home/AmbrelHomeView.h"
#include "views/home/FirstFitPair.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<AmbrelStore> demoStore(AmbrelLaunchMode mode = AmbrelLaunchMode::syntheticHome) {
    AmbrelStoreServices services;
    // Never the system keyring: a live store reads it at start, and a test
    // without a session bus could wait on it.
    services.secrets = std::make_shared<MemorySecretStore>();
    services.settings = std::make_shared<MemorySettings>();
    services.arguments = QStringList{u"ambrel"_s};
    return std::make_unique<AmbrelStore>(nullptr, mode, nullptr, services);
}

// Copies of a task due today until today holds `count` tasks.
void fillToday(AmbrelStore& store, int count) {
    const QList<AmbrelTask> today = store.todayTasks();
    QVERIFY(!today.isEmpty());
    for (qsizetype i = today.size(); i < count; ++i) {
        AmbrelTask copy = today.first();
        copy.id = QUuid::createUuid();
        copy.title = u"今日 %1"_s.arg(i);
        AmbrelStoreTestAccess::repository(store).upsert(copy);
    }
    store.reload();
    QCOMPARE(store.todayTaskCount(), count);
}

int visibleRows(const QWidget& view) {
    int rows = 0;
    for (const CommitmentRow* row : view.findChildren<CommitmentRow*>())
        rows += row->isVisibleTo(&view);
    return rows;
}

} // namespace

class AmbrelHomeViewTest : public QObject {
    Q_OBJECT

private slots:
    // Eighty more projects in progress: every one counts, rows exist only
    // around what the page shows, the last one appears (named for assistive
    // tools and clickable) when scrolled to, and a change to one project
    // redraws that row while the others keep their widgets.
    void manyProjectsBuildShownRowsAndChangeInPlace() {
        auto store = demoStore();
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(*store);
        const AmbrelProject model = store->projectPresentations().first().project;
        for (int i = 0; i < 80; ++i) {
            AmbrelProject copy = model;
            copy.id = QUuid::createUuid();
            copy.title = u"项目 %1"_s.arg(i);
            copy.nextActionTaskID.reset();
            repository.upsert(copy);
        }
        store->reload();
        const QList<ProjectPresentation> items = store->projectPresentations();
        QVERIFY(items.size() > 80);
        AmbrelHomeView view(*store);
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* rows = view.findChild<LazyRowColumn*>();
        QCOMPARE(rows->keys().size(), items.size());
        QString count;
        for (const AmbrelSectionHeader* header : view.findChildren<AmbrelSectionHeader*>())
            if (header->title() == u"正在推进的项目"_s)
                count = header->countText();
        QCOMPARE(count, QString::number(items.size()));
        QVERIFY(!rows->builtRows().isEmpty());
        QVERIFY(rows->builtRows().size() < items.size() / 2);

        const AmbrelProject last = items.last().project;
        const QString lastKey = rows->keys().last();
        QVERIFY(!rows->rowFor(lastKey));
        const QPoint lastCenter = rows->mapTo(view.scrollArea()->widget(), rows->rowRect(lastKey).center());
        view.scrollArea()->ensureVisible(lastCenter.x(), lastCenter.y());
        QWidget* row = rows->rowFor(lastKey);
        QVERIFY(row);
        QWidget* button = nullptr;
        for (QWidget* inside : row->findChildren<QWidget*>())
            if (inside->accessibleName() == last.title + u"，"_s + last.outcome)
                button = inside;
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(store->selectedProjectID(), std::optional(last.id));

        QHash<QString, QWidget*> before;
        for (const QString& key : rows->keys())
            if (QWidget* built = rows->rowFor(key))
                before.insert(key, built);
        AmbrelProject renamed = last;
        renamed.title = u"改了名字的项目"_s;
        repository.upsert(renamed);
        store->reload();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(rows->rowFor(it.key()), it.value());
        QStringList titles;
        for (const LineClampedLabel* label : row->findChildren<LineClampedLabel*>())
            titles << label->text();
        QVERIFY2(titles.contains(renamed.title), qPrintable(titles.join(u'|')));
    }

    void scrollReportsOncePerCrossingAndSurvivesRefresh() {
        auto store = demoStore();
        QList<bool> reports;
        AmbrelHomeView view(*store, [&reports](bool scrolled) { reports.append(scrolled); });
        view.resize(900, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar* bar = view.scrollArea()->verticalScrollBar();
        QVERIFY(bar->maximum() > 120);

        for (int offset : {30, 53, 60, 40, 13})
            bar->setValue(offset);
        QCOMPARE(reports, QList<bool>{true});

        // A store change redraws the page without moving it or reporting again.
        bar->setValue(100);
        store->completeTask(store->todayTasks().first().id);
        QCOMPARE(bar->value(), 100);
        QVERIFY(view.reportedScrolled());
        QCOMPARE(reports, QList<bool>{true});

        bar->setValue(11);
        QCOMPARE(reports, (QList<bool>{true, false}));
    }

    void todayExpandsAndStaysExpanded() {
        auto store = demoStore();
        fillToday(*store, 11);
        AmbrelHomeView view(*store);
        view.resize(1200, 800);
        view.show();
        auto* toggle = view.findChild<QPushButton*>(u"todayToggle"_s);
        QVERIFY(toggle);
        QCOMPARE(visibleRows(view), 10);
        QCOMPARE(toggle->text(), u"还有 1 项，查看全部"_s);
        QVERIFY(toggle->isVisibleTo(&view));

        toggle->click();
        QVERIFY(view.isTodayExpanded());
        QCOMPARE(visibleRows(view), 11);
        QCOMPARE(toggle->text(), u"收起"_s);

        // Down to ten the button goes, out of a screen reader's tree too (hidden
        // and textless it would stand there unnamed); back above ten the list is
        // still expanded.
        store->completeTask(store->todayTasks().last().id);
        QCOMPARE(visibleRows(view), 10);
        QTRY_VERIFY(!view.findChild<QPushButton*>(u"todayToggle"_s));
        fillToday(*store, 12);
        QCOMPARE(visibleRows(view), 12);
        toggle = view.findChild<QPushButton*>(u"todayToggle"_s);
        QVERIFY(toggle && toggle->isVisibleTo(&view));
        QCOMPARE(toggle->text(), u"收起"_s);

        toggle->click();
        QCOMPARE(visibleRows(view), 10);
        QCOMPARE(toggle->text(), u"还有 2 项，查看全部"_s);
    }

    // Behind another page, its own stack's or an outer one's (as behind search
    // results), the overview leaves changes for later, and shows them as soon
    // as it is back.
    void hiddenOverviewCatchesUpWhenShown_data() {
        QTest::addColumn<bool>("outer");
        QTest::newRow("its own stack") << false;
        QTest::newRow("an outer stack") << true;
    }

    void hiddenOverviewCatchesUpWhenShown() {
        QFETCH(bool, outer);
        auto store = demoStore();
        fillToday(*store, 11);
        QStackedWidget window;
        auto* inner = new QStackedWidget;
        auto* view = new AmbrelHomeView(*store);
        inner->addWidget(view);
        inner->addWidget(new QWidget);
        window.addWidget(inner);
        window.addWidget(new QWidget);
        window.resize(1200, 800);
        window.show();
        const auto toggleText = [&] {
            auto* toggle = view->findChild<QPushButton*>(u"todayToggle"_s);
            return toggle ? toggle->text() : QString();
        };
        QCOMPARE(toggleText(), u"还有 1 项，查看全部"_s);

        QStackedWidget* stack = outer ? &window : inner;
        stack->setCurrentIndex(1);
        fillToday(*store, 12);
        QCOMPARE(toggleText(), u"还有 1 项，查看全部"_s);
        stack->setCurrentIndex(0);
        QCOMPARE(toggleText(), u"还有 2 项，查看全部"_s);
    }

    void todayAndWaitingShareAWideColumnAndStackInANarrowOne() {
        auto store = demoStore();
        AmbrelHomeView view(*store);
        view.resize(1400, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        FirstFitPair* pair = view.todayAndWaiting();
        QVERIFY(pair->isSideBySide());
        view.resize(420, 800);
        QCoreApplication::processEvents();
        QVERIFY(!pair->isSideBySide());
    }

    void headerButtonOpensTheInbox() {
        auto store = demoStore(AmbrelLaunchMode::syntheticEmpty);
        AmbrelHomeView view(*store);
        view.show();
        auto* button = view.findChild<QToolButton*>(u"homeInboxButton"_s);
        QVERIFY(button);
        QCOMPARE(button->text(), u"待整理 0"_s);
        button->click();
        QCOMPARE(store->selectedSection(), AmbrelSection::inbox);
    }
};

QTEST_MAIN(AmbrelHomeViewTest)
#include "tst_AmbrelHomeView.moc"
