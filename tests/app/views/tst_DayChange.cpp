// A window left open overnight moves to the new day: the overview's date,
// Today, Next 7 days, the sidebar's counts, the compact window and the tray,
// whatever zone the machine runs in. The store's clock is moved; the day
// timer itself fires at midnight.
#include "app/stores/StoreFixture.h"
#include "views/AmbrelSidebarView.h"
#include "views/CompactAmbrelView.h"
#include "views/MenuBarAmbrelView.h"
#include "views/detail/AmbrelDetailView.h"
#include "views/detail/TaskList.h"
#include "views/detail/TaskListModel.h"
#include "views/detail/TaskRowDelegate.h"
#include "views/home/AmbrelHomeView.h"

#include <QLabel>
#include <QListWidgetItem>
#include <QSignalSpy>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

void setMachineZone(const QByteArray& zone) {
    qputenv("TZ", zone);
    tzset();
}

// Shanghai wall-clock times on Sunday 13 and Monday 14 December 2026.
QDateTime shanghai(int day, int hour, int minute, int second = 0, int msec = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second, msec), QTimeZone("Asia/Shanghai")).toUTC();
}

AmbrelTask timed(const StoreFixture& f, const QString& title, const QDateTime& due) {
    AmbrelTask task = f.task(title);
    task.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, due);
    return task;
}

QStringList taskTitles(const AmbrelDetailView& view) {
    QStringList titles;
    for (int row = 0; row < view.taskList()->model()->rowCount(); ++row)
        titles.append(view.taskList()->model()->task(row).title);
    return titles;
}

QString metadataOf(const AmbrelDetailView& view, const QString& title) {
    const TaskList* list = view.taskList();
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->task(row).title == title)
            return list->delegate()->geometry(list->model()->task(row), list->rowRect(row)).metadataLine;
    return {};
}

QStringList trayLines(const MenuBarAmbrelView& tray) {
    QStringList lines;
    for (const QAction* action : tray.actions())
        if (!action->isSeparator() && !action->isEnabled())
            lines.append(action->text());
    return lines;
}

QStringList compactTimes(const CompactAmbrelView& compact) {
    QStringList times;
    for (const QLabel* label : compact.findChildren<QLabel*>(u"time"_s))
        times.append(label->text());
    return times;
}

} // namespace

class DayChangeTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setMachineZone("UTC"); }

    void viewsMoveToTheNewDay_data() {
        QTest::addColumn<QByteArray>("machineZone");
        QTest::addColumn<bool>("jump");
        for (const char* zone : {"Asia/Shanghai", "America/New_York"}) {
            QTest::addRow("%s, midnight passes", zone) << QByteArray(zone) << false;
            QTest::addRow("%s, clock jumps two hours", zone) << QByteArray(zone) << true;
        }
    }
    void viewsMoveToTheNewDay() {
        QFETCH(QByteArray, machineZone);
        QFETCH(bool, jump);
        setMachineZone(machineZone);
        const QDateTime start = jump ? shanghai(13, 22, 30) : shanghai(13, 23, 59, 59, 700);
        StoreFixture f(start);
        // Tonight, tomorrow morning, and the day Next 7 days reaches only from tomorrow.
        f.put(timed(f, u"今晚对账"_s, shanghai(13, 23, 0)), timed(f, u"明早晨会"_s, shanghai(14, 9, 0)),
              timed(f, u"周日复盘"_s, shanghai(20, 9, 0)));

        AmbrelHomeView home(*f.store);
        AmbrelDetailView today(*f.store, AmbrelSection::today);
        AmbrelDetailView week(*f.store, AmbrelSection::nextSevenDays);
        AmbrelSidebarView sidebar(*f.store);
        CompactAmbrelView compact(*f.store);
        MenuBarAmbrelView tray(*f.store);
        const auto* date = home.findChild<QLabel*>(u"homeDate"_s);
        QVERIFY(date);

        QCOMPARE(date->text(), u"12月13日星期日"_s);
        QCOMPARE(taskTitles(today), QStringList{u"今晚对账"_s});
        QCOMPARE(taskTitles(week), (QStringList{u"今晚对账"_s, u"明早晨会"_s}));
        QCOMPARE(metadataOf(week, u"明早晨会"_s), u"周一 上午9点 · 未分类"_s);
        QCOMPARE(sidebar.itemFor(AmbrelSection::today)->data(AmbrelSidebarView::countRole).toString(), u"1"_s);
        QCOMPARE(compact.countLabel()->text(), u"1"_s);
        // Already past before midnight; not yet when the clock jumps from earlier.
        QCOMPARE(compactTimes(compact), QStringList{jump ? u"晚上11点"_s : u"逾期 · 晚上11点"_s});
        QCOMPARE(trayLines(tray), QStringList{u"今晚对账"_s});

        QSignalSpy dayChanged(f.store.get(), &AmbrelStore::dayChanged);
        // Never longer than a minute, and never past midnight.
        const std::optional<int> interval = f.store->dayCheckInterval();
        QVERIFY(interval);
        QCOMPARE(*interval, jump ? 60 * 1000 : 300);
        if (jump) {
            // A suspend or a clock change: the next check within the minute sees it.
            f.clock->advance(2 * 3600 * 1000);
            f.store->checkDayChange();
        } else {
            f.clock->advance(600);
            QVERIFY(dayChanged.wait());
        }
        QCOMPARE(dayChanged.size(), 1);
        QCOMPARE(f.store->today(), QDate(2026, 12, 14));

        QCOMPARE(date->text(), u"12月14日星期一"_s);
        // Last night's task stays as overdue, now with its day.
        QTRY_COMPARE(taskTitles(today), (QStringList{u"今晚对账"_s, u"明早晨会"_s}));
        QCOMPARE(metadataOf(today, u"今晚对账"_s), u"逾期 · 12月13日 晚上11点 · 未分类"_s);
        QCOMPARE(metadataOf(today, u"明早晨会"_s), u"上午9点 · 未分类"_s);
        QCOMPARE(taskTitles(week), (QStringList{u"今晚对账"_s, u"明早晨会"_s, u"周日复盘"_s}));
        QCOMPARE(metadataOf(week, u"周日复盘"_s), u"周日 上午9点 · 未分类"_s);
        QCOMPARE(sidebar.itemFor(AmbrelSection::today)->data(AmbrelSidebarView::countRole).toString(), u"2"_s);
        QCOMPARE(compact.countLabel()->text(), u"2"_s);
        QCOMPARE(compactTimes(compact), (QStringList{u"逾期 · 12月13日 晚上11点"_s, u"上午9点"_s}));
        QCOMPARE(trayLines(tray), (QStringList{u"今晚对账"_s, u"明早晨会"_s}));
        QCOMPARE(f.store->dayCheckInterval(), std::optional(60 * 1000));

        // The same day again announces nothing; a clock set back does.
        f.store->checkDayChange();
        QCOMPARE(dayChanged.size(), 1);
        f.clock->set(shanghai(13, 22, 0));
        f.store->checkDayChange();
        QCOMPARE(dayChanged.size(), 2);
        QCOMPARE(date->text(), u"12月13日星期日"_s);
        QTRY_COMPARE(taskTitles(today), QStringList{u"今晚对账"_s});
    }
};

QTEST_MAIN(DayChangeTest)
#include "tst_DayChange.moc"
