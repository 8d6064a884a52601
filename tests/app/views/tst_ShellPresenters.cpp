// What the sidebar, the search results, the tray menu and the compact window
// derive from the store, checked without a display.
#include "app/stores/StoreFixture.h"
#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/Settings.h"
#include "views/ShellPresenters.h"
#include "views/AmbrelSearchResultsView.h"

#include <QListView>
#include <QSignalSpy>
#include <QTest>

namespace {

// Only the title and, when given, the recurrence rule are set; the other fields keep the defaults
// of AmbrelTask.
AmbrelTask task(const QString& title, std::optional<QString> recurrence = std::nullopt) {
    AmbrelTask result;
    result.title = title;
    result.recurrenceRule = std::move(recurrence);
    return result;
}

// Each call draws a new random id, so a second call with the same kind and title gives a different
// hit. A test that needs the same hit twice keeps the object.
AmbrelSearchResult hit(AmbrelSearchResultKind kind, const QString& title) {
    return AmbrelSearchResult(kind, QUuid::createUuid(), title, std::nullopt, std::nullopt);
}

// Settings live in memory, so a run neither reads nor leaves stored preferences through them.
// Callers rely on what the synthetic home holds: at least one project, one project update record
// and one task for today.
std::unique_ptr<AmbrelStore> demoStore() {
    AmbrelStoreServices services;
    services.settings = std::make_shared<MemorySettings>();
    // Laid out like a real command line, with the program name first and the flag after it.
    services.arguments = QStringList{QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")};
    return std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::syntheticHome, nullptr, services);
}

// The list's rows as the user walks them: each heading and hit title, and
// each hit's caption.
QStringList rowsOf(const AmbrelSearchResultsView& view) {
    // Reads the model and not the painted list, so rows scrolled out of sight count too and the
    // view need not be shown.
    QStringList rows;
    const QAbstractItemModel* model = view.list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // A heading has no detail, and an invalid QVariant turns into an empty string, so its row
        // ends in a bare bar, as in "待办|". expectedRows() builds its headings the same way.
        rows.append(index.data().toString() + u'|' +
                    index.data(AmbrelSearchResultsView::detailRole).toString());
    }
    return rows;
}

// The rows the view lists for the store's whole answer.
QStringList expectedRows(const AmbrelStore& store) {
    // Runs the search in one go with the text the store holds now, so call it after the
    // setSearchText() whose result is being checked.
    QStringList rows;
    const QList<AmbrelSearchResult> hits = AmbrelSearchIndex::search(store.searchText(), store.tasks(), store.projects(), store.contextRecords(), QLocale::system());
    // A heading goes in wherever the kind differs from the hit before, which gives one heading per
    // kind only while hits of a kind stand together. Two tasks and then a record give five rows:
    // heading, task, task, heading, record.
    for (qsizetype i = 0; i < hits.size(); ++i) {
        if (i == 0 || hits.at(i).kind != hits.at(i - 1).kind)
            rows.append(SearchResultsPresenter::sectionTitle(hits.at(i).kind) + u'|');
        // Stays empty for tasks and projects. Only a record hit is looked up by id, because a hit
        // carries no record type and the caption needs one.
        std::optional<ContextRecordType> type;
        for (const AmbrelContextRecord& record : store.contextRecords())
            if (hits.at(i).kind == AmbrelSearchResultKind::contextRecord && record.id == hits.at(i).id)
                type = record.type;
        rows.append(hits.at(i).title + u'|' + SearchResultsPresenter::caption(hits.at(i), type));
    }
    return rows;
}

} // namespace

// The presenter tests feed plain values to static functions; the others drive a store and, mostly,
// a view over it. Each of those builds its own store, so the language preference is what one test
// can leave behind for the next. Expected texts are Chinese unless a data row asks for English.
class ShellPresentersTest : public QObject {
    Q_OBJECT

private slots:
    void shortTitle_data() {
        // The limit is 30 characters. A longer title keeps 27 and gains an ellipsis, so a cut
        // title is 28 characters long, shorter than the longest whole one.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        const QString thirty = QString(30, QLatin1Char('a'));
        QTest::newRow("thirty whole") << thirty << thirty;
        QTest::newRow("thirty-one cut") << thirty + QStringLiteral("b") << QString(27, QLatin1Char('a')) + QStringLiteral("…");
        // Characters as the user sees them: a flag is one, not four code units.
        const QString flags = QString(31, QLatin1Char('x')).replace(0, 1, QStringLiteral("🇨🇳"));
        // The flag and 30 x make 31 characters but 34 code units. Counting characters keeps the
        // flag and 26 x; counting code units would keep only 23 x after the flag.
        QTest::newRow("graphemes counted") << flags << QStringLiteral("🇨🇳") + QString(26, QLatin1Char('x')) + QStringLiteral("…");
        QTest::newRow("empty") << QString() << QString();
    }
    void shortTitle() {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QCOMPARE(MenuBarPresenter::shortTitle(title), shown);
    }

    void trayTaskLines() {
        // An empty day still yields one line, so the menu says so instead of showing nothing.
        QCOMPARE(MenuBarPresenter::taskLines({}), QStringList{QStringLiteral("今天没有事项")});
        // Five tasks go in and three come out, with no line for the rest. Only the first has a
        // recurrence rule, so only it gets the arrow.
        const QList<AmbrelTask> five{task(QStringLiteral("一"), QStringLiteral("FREQ=DAILY")), task(QStringLiteral("二")),
                                     task(QStringLiteral("三")), task(QStringLiteral("四")), task(QStringLiteral("五"))};
        QCOMPARE(MenuBarPresenter::taskLines(five),
                 (QStringList{QStringLiteral("↻ 一"), QStringLiteral("二"), QStringLiteral("三")}));
        // Zero gives no value rather than a line reading 0, so the caller can tell that there is
        // nothing to show.
        QCOMPARE(MenuBarPresenter::reviewLine(0), std::nullopt);
        QCOMPARE(MenuBarPresenter::reviewLine(2), std::optional<QString>(QStringLiteral("待整理 2 项")));
    }

    void searchGroupsInFixedOrder() {
        // Whitespace alone is no query, but a leading space does not spoil a real one.
        QVERIFY(!SearchResultsPresenter::showsResults(QStringLiteral(" \n\t")));
        QVERIFY(SearchResultsPresenter::showsResults(QStringLiteral(" a")));
        const auto record = hit(AmbrelSearchResultKind::contextRecord, QStringLiteral("r"));
        const auto task1 = hit(AmbrelSearchResultKind::task, QStringLiteral("t1"));
        const auto task2 = hit(AmbrelSearchResultKind::task, QStringLiteral("t2"));
        // The record goes in first and comes out last: the order of groups is fixed, while hits
        // within a group keep the order they came in.
        const auto groups = SearchResultsPresenter::groups({record, task1, task2});
        QCOMPARE(groups.size(), 2); // no empty project group
        QCOMPARE(groups[0].kind, AmbrelSearchResultKind::task);
        QCOMPARE(groups[0].title, QStringLiteral("待办"));
        QCOMPARE(groups[0].hits, (QList<AmbrelSearchResult>{task1, task2}));
        QCOMPARE(groups[1].kind, AmbrelSearchResultKind::contextRecord);
        QCOMPARE(groups[1].symbol, QStringLiteral("doc.text"));
        QVERIFY(SearchResultsPresenter::groups({}).isEmpty());
    }

    void searchCaptions_data() {
        // Enum values travel as plain ints and are cast back in searchCaptions(), where any
        // negative record type means none.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("recordType"); // -1: none known
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("caption");

        const int record = int(AmbrelSearchResultKind::contextRecord);
        const int task = int(AmbrelSearchResultKind::task);
        const int update = int(ContextRecordType::projectUpdate);
        QTest::newRow("record with body") << record << update << "首页已交付" << false << "项目进展 · 首页已交付";
        // The null string becomes a missing detail, so the caption must be the type name alone
        // with no separator left hanging.
        QTest::newRow("record without body") << record << int(ContextRecordType::decision) << QString() << false
                                             << "决定";
        QTest::newRow("record in English") << record << update << "Home page shipped" << true
                                           << "Project update · Home page shipped";
        // Without a type there is no name to put in front, so the body stands alone.
        QTest::newRow("record of unknown type") << record << -1 << "正文" << false << "正文";
        QTest::newRow("task keeps its note") << task << -1 << "备注" << false << "备注";
    }

    void searchCaptions() {
        QFETCH(int, kind);
        QFETCH(int, recordType);
        QFETCH(QString, detail);
        QFETCH(bool, english);
        QFETCH(QString, caption);
        // Set before the caption is built, since the type name is looked up in the language in
        // force at that moment.
        AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
        // Tests for null, not empty: an empty but non-null detail would reach the presenter as a
        // present value.
        const AmbrelSearchResult result(AmbrelSearchResultKind(kind), QUuid::createUuid(), QStringLiteral("t"),
                                        detail.isNull() ? std::nullopt : std::optional<QString>(detail), std::nullopt);
        const auto type = recordType < 0 ? std::nullopt : std::optional(ContextRecordType(recordType));
        QCOMPARE(SearchResultsPresenter::caption(result, type), caption);
        // The preference outlives this test, and later ones compare against Chinese text.
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    }

    // A record hit names its type, never by the stored key.
    void recordHitShowsItsTypeByName() {
        const auto store = demoStore();
        std::optional<AmbrelContextRecord> update;
        // The loop keeps the last match; any project update serves.
        for (const AmbrelContextRecord& record : store->contextRecords())
            if (record.type == ContextRecordType::projectUpdate)
                update = record;
        QVERIFY(update);
        AmbrelSearchResultsView view(*store);
        store->setSearchText(update->title);
        // Looked up without waiting for the event loop, so the hit has to be listed by the time
        // setSearchText() returns.
        const QModelIndex row = view.indexOf(AmbrelSearchResultKind::contextRecord, update->id);
        QVERIFY(row.isValid());
        const QString caption = row.data(AmbrelSearchResultsView::detailRole).toString();
        QVERIFY2(caption.startsWith(QStringLiteral("项目进展")), qPrintable(caption));
        QVERIFY(!caption.contains(QStringLiteral("project_update")));
    }

    // A search over more records than a turn reads lists its first hits at
    // once and the rest in later turns; a key typed meanwhile drops it, and
    // the list ends as the whole answer of the last key, headings and all.
    void searchComesAPartPerTurn() {
        StoreFixture fixture(utc("2026-03-10T02:00:00Z"));
        // All 600 titles share one character, so a single query matches every one of them, and
        // adding a number narrows it to a known few.
        for (int i = 0; i < 600; ++i)
            fixture.repository().upsert(fixture.task(QStringLiteral("鼋 %1").arg(i)));
        // The project and the record below match the same query, so the answer holds all three
        // kinds and their headings.
        const AmbrelProject project = fixture.project(QStringLiteral("鼋 项目"));
        fixture.put(project);
        AmbrelContextRecord record(fixture.ownerID(), project.id, std::nullopt, std::nullopt,
                                   ContextRecordType::decision, ContextRecordSource::manual,
                                   QStringLiteral("鼋 记录"), QStringLiteral("正文"), std::nullopt,
                                   fixture.clock->now(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   fixture.clock->now(), fixture.clock->now());
        fixture.put(record);
        AmbrelStore& store = *fixture.store;
        AmbrelSearchResultsView view(store);
        // With no time to spend per turn, the search cannot finish within setSearchText(). The
        // checks of searching() right after a key depend on this.
        view.setSliceMilliseconds(0);

        store.setSearchText(QStringLiteral("鼋"));
        // The first part answers the key itself, first hit first.
        QVERIFY(view.searching());
        QVERIFY(!view.showsEmptyState());
        // Only the first heading and first hit are compared, because how many more the first part
        // holds is not fixed.
        QCOMPARE(rowsOf(view).mid(0, 2), expectedRows(store).mid(0, 2));
        // QTRY_VERIFY runs the event loop while it waits, which is what lets the later turns
        // happen.
        QTRY_VERIFY(!view.searching());
        QCOMPARE(rowsOf(view), expectedRows(store));

        // Typed on while the search runs: only the last key's hits are left.
        store.setSearchText(QString());
        // Clearing the text takes effect at once, with no turn to wait for.
        QVERIFY(view.showsEmptyState());
        store.setSearchText(QStringLiteral("鼋"));
        // No event loop runs between this check and the next key, so the broad search is sure to
        // be unfinished when it is replaced.
        QVERIFY(view.searching());
        store.setSearchText(QStringLiteral("鼋 59"));
        QTRY_VERIFY(!view.searching());
        QCOMPARE(rowsOf(view), expectedRows(store));
        // One heading and eleven tasks: 59 and 590 to 599. The project and the record do not
        // contain the number, so their headings are gone too.
        QCOMPARE(rowsOf(view).size(), 1 + 11);

        // Back to the broad query, then a key that keeps the same hits: the
        // rows already listed stay, none is made again.
        store.setSearchText(QStringLiteral("鼋"));
        // The broad search must be through before the spies attach, or its own insertions would be
        // counted.
        QTRY_VERIFY(!view.searching());
        QSignalSpy resets(view.list()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(view.list()->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(view.list()->model(), &QAbstractItemModel::rowsInserted);
        store.setSearchText(QStringLiteral("鼋 "));
        QTRY_VERIFY(!view.searching());
        // Any of the three signals would mean rows were rebuilt. The trailing space starts a new
        // query whose hits are the same.
        QCOMPARE(resets.size() + removed.size() + inserted.size(), 0);
        QCOMPARE(rowsOf(view), expectedRows(store));

        // A record whose type changed while its hit is listed names its new type.
        record.type = ContextRecordType::idea;
        fixture.put(record);
        QTRY_VERIFY(!view.searching());
        QCOMPARE(rowsOf(view), expectedRows(store));
        // The last row is the record because records come after tasks and projects. Title and text
        // are unchanged, so only the type name in the caption can differ.
        QVERIFY(rowsOf(view).last().startsWith(QStringLiteral("鼋 记录|") +
                                               SearchResultsPresenter::caption(
                                                   AmbrelSearchResult(AmbrelSearchResultKind::contextRecord, record.id,
                                                                      record.title, record.body, project.id),
                                                   ContextRecordType::idea)));

        // Nothing found shows the empty state only once the search is through.
        store.setSearchText(QStringLiteral("鼋鼋"));
        QVERIFY(view.searching());
        // While the search runs, an empty list means not found yet, so the empty state has to
        // wait.
        QVERIFY(!view.showsEmptyState());
        QTRY_VERIFY(!view.searching());
        QVERIFY(view.showsEmptyState());
        QCOMPARE(view.list()->model()->rowCount(), 0);
    }

    void compactLinks() {
        // The arguments are the total and the number shown. The link counts the difference, 4 - 3
        // = 1, and is absent when nothing is left over.
        QCOMPARE(CompactPresenter::moreLink(3, 3), std::nullopt);
        QCOMPARE(CompactPresenter::moreLink(4, 3), std::optional<QString>(QStringLiteral("还有 1 项，打开全部")));
        QCOMPARE(CompactPresenter::moreLink(0, 0), std::nullopt);
        QCOMPARE(CompactPresenter::inboxButton(0), std::nullopt);
        QCOMPARE(CompactPresenter::inboxButton(3), std::optional<QString>(QStringLiteral("待整理 3")));
    }

    void sidebarRowsAndCounts() {
        const auto store = demoStore();
        const auto groups = SidebarPresenter::groups(*store);
        QCOMPARE(groups.size(), 4);
        QVERIFY(groups[0].header.isEmpty());
        QStringList sections;
        for (const auto& group : groups)
            for (const auto& row : group.rows)
                sections.append(row.section.rawValue());
        // The groups are flattened, so this fixes the order of all rows but not where one group
        // ends and the next begins.
        QCOMPARE(sections, (QStringList{"ambrel", "inbox", "projects", "today", "nextSevenDays", "allTasks",
                                        "unscheduled", "completed", "cancelled", "trash", "records"}));
        // No count at all, which is distinct from a count of zero, though countText() shows both
        // as empty.
        QCOMPARE(groups[0].rows[0].count, std::nullopt);
        QCOMPARE(SidebarPresenter::count(*store, AmbrelSection::projects), int(store->projects().size()));
        QCOMPARE(SidebarPresenter::count(*store, AmbrelSection::records), int(store->contextRecords().size()));
        QCOMPARE(SidebarPresenter::count(*store, AmbrelSection::inbox), int(store->reviewCaptures().size()));
        // Task rows count exactly what the section lists, trash included.
        store->softDeleteTask(store->tasks(AmbrelSection::today).first().id);
        // Runs after the deletion, so the counts must follow the store's present state: the task
        // has left its section and entered the trash.
        for (const auto section : {AmbrelSection::today, AmbrelSection::nextSevenDays, AmbrelSection::allTasks,
                                   AmbrelSection::unscheduled, AmbrelSection::completed, AmbrelSection::cancelled,
                                   AmbrelSection::trash})
            QCOMPARE(SidebarPresenter::count(*store, section), int(store->tasks(section).size()));
        // Pins the actual number, since the loop above would also pass if both sides were zero.
        QCOMPARE(SidebarPresenter::count(*store, AmbrelSection::trash), 1);
        QVERIFY(SidebarPresenter::countText(0).isEmpty());
        QVERIFY(SidebarPresenter::countText(std::nullopt).isEmpty());
        QCOMPARE(SidebarPresenter::countText(12345), QStringLiteral("12,345"));
    }

    // A click anywhere on a row opens that hit: the store selects it and ends
    // the search, and the view lists nothing any more.
    void clickingAHitOpensItAndEndsTheSearch() {
        const auto store = demoStore();
        QVERIFY(!store->projects().isEmpty());
        const AmbrelProject project = store->projects().first();
        AmbrelSearchResultsView view(*store);
        // The list needs a real size and has to be shown before its rows have a place that can be
        // clicked.
        view.resize(600, 400);
        view.show();
        store->setSearchText(project.title);
        QVERIFY(!view.showsEmptyState());
        const QModelIndex row = view.indexOf(AmbrelSearchResultKind::project, project.id);
        QVERIFY(row.isValid());
        QCOMPARE(row.data().toString(), project.title);
        // Item views may lay out their rows later than the model changes, so this waits until the
        // row has a rectangle.
        QTRY_VERIFY(view.list()->visualRect(row).isValid());
        const QRect rect = view.list()->visualRect(row);
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the list. Four pixels from the right edge is away from the start of the title, which
        // shows that the whole row reacts.
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 4, rect.center().y()));
        QCOMPARE(store->selectedSection(), AmbrelSection::projects);
        QCOMPARE(store->selectedEntity(), std::optional(AmbrelEntitySelection::project(project.id)));
        QVERIFY(store->searchText().isEmpty());
        QVERIFY(view.showsEmptyState());
    }
};

// Creates the application object before any test runs; the tests that build views need it, since
// no widget can exist without one.
QTEST_MAIN(ShellPresentersTest)
#include "tst_ShellPresenters.moc"
