// The overview page's derived values: scroll reports, today's expansion,
// the waiting rows and the inbox texts.
#include "language/Localization.h"
#include "views/home/HomePresenter.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace HomePresenter;
using Offsets = QList<double>;
using Reports = QList<bool>;
using OptionalText = std::optional<QString>;
// Test table columns pass their values through Qt's meta-type system, which this makes the
// optional text known to. An empty optional there means no button at all, which is not the same as
// a button with an empty text.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Titles run from 0 to count - 1 in order, so a slice of the list shows by its titles which tasks
// it holds. A count of 0 gives an empty list.
QList<AmbrelTask> tasks(int count) {
    QList<AmbrelTask> result;
    for (int i = 0; i < count; ++i) {
        AmbrelTask t;
        t.id = QUuid::createUuid();
        t.title = QString::number(i);
        result.append(t);
    }
    return result;
}

} // namespace

// QTest calls the private slots itself; a slot with a partner ending in _data runs once per row of
// that table. The functions under test take plain values and return texts or lists, so the one
// state shared between tests is the language preference, which cleanup puts back.
class HomePresenterTest : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this after each test function and after each data row. Tests that switch to
    // English leave the switch in place and count on this; without it the Chinese texts expected
    // by later rows would fail.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    // The rows pin down two thresholds with a gap between them: an offset above 52 reports true,
    // one below 12 reports false, and offsets in between leave the state alone. The gap keeps a
    // small movement around one threshold from flipping the state back and forth.
    void scrollReports_data() {
        QTest::addColumn<Offsets>("offsets");
        QTest::addColumn<Reports>("reports");
        QTest::newRow("down and back") << Offsets{0, 30, 53, 60, 40, 13, 11} << Reports{true, false};
        QTest::newRow("thresholds themselves change nothing") << Offsets{52, 12, 52, 12} << Reports{};
        // Both comparisons are strict. 52.01 is past the upper threshold and reports true, 12 is
        // still silent although the state is now scrolled, and 11.99 reports false.
        QTest::newRow("just past both") << Offsets{52.01, 12, 11.99} << Reports{true, false};
        QTest::newRow("at the top reports nothing") << Offsets{0, 11, 5, 0} << Reports{};
        QTest::newRow("pulled past the top") << Offsets{80, -20} << Reports{true, false};
        // 60 reports true; 30, 50 and 20 lie in the gap, and 70 is past the threshold again but
        // finds the state already scrolled, so one report is expected for five offsets.
        QTest::newRow("between thresholds keeps the state") << Offsets{60, 30, 50, 20, 70} << Reports{true};
        QTest::newRow("repeated crossings") << Offsets{53, 0, 53, 0} << Reports{true, false, true, false};
    }
    void scrollReports() {
        QFETCH(Offsets, offsets);
        QFETCH(Reports, reports);
        ScrollStateMachine machine;
        Reports seen;
        for (double offset : offsets) {
            // The condition asks whether there is a report, not what it says: a report of false
            // also enters the branch. An empty optional means the offset changed nothing.
            if (const auto report = machine.offsetChanged(offset)) {
                seen.append(*report);
                QCOMPARE(machine.reportedScrolled(), *report);
            }
        }
        QCOMPARE(seen, reports);
    }

    void todayToggle_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<int>("rows");
        QTest::addColumn<OptionalText>("toggle");
        QTest::newRow("none") << 0 << false << 0 << OptionalText();
        QTest::newRow("ten") << 10 << false << 10 << OptionalText();
        // Expansion outlives a drop to ten: everything shows, without a button.
        QTest::newRow("ten expanded") << 10 << true << 10 << OptionalText();
        // Ten rows show while collapsed, so the text counts the remainder: 11 - 10 = 1 here, and
        // 30 - 10 = 20 in the last row.
        QTest::newRow("eleven") << 11 << false << 10 << OptionalText(u"还有 1 项，查看全部"_s);
        QTest::newRow("eleven expanded") << 11 << true << 11 << OptionalText(u"收起"_s);
        QTest::newRow("thirty") << 30 << false << 10 << OptionalText(u"还有 20 项，查看全部"_s);
    }
    void todayToggle() {
        QFETCH(int, count);
        QFETCH(bool, expanded);
        QFETCH(int, rows);
        QFETCH(OptionalText, toggle);
        const auto all = tasks(count);
        const auto shown = visibleTodayTasks(all, expanded);
        QCOMPARE(shown.size(), rows);
        // The size alone would accept any ten tasks; comparing with the front slice also fixes
        // which ones and in what order.
        QCOMPARE(shown, all.mid(0, rows));
        QCOMPARE(todayToggleTitle(count, expanded), toggle);
    }

    void englishToggleAndInbox() {
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        // 1234 - 10 = 1224, written without a thousands separator, as is the 1000 in the next
        // check.
        QCOMPARE(todayToggleTitle(1234, false), OptionalText(u"1224 more — view all"_s));
        QCOMPARE(inboxButtonTitle(1000), u"Inbox 1000"_s);
        QCOMPARE(inboxLineTitle(0), u"0 in the inbox"_s);
    }

    void waitingRows() {
        // The parentheses around the braced value keep its comma from splitting the macro's
        // arguments.
        QCOMPARE(waitingIcon(true), (WaitingIcon{u"nosign"_s, true}));
        QCOMPARE(waitingIcon(false), (WaitingIcon{u"hourglass"_s, false}));
        QList<WaitingPresentation> items;
        // Five items against a limit of three: a last title of 2 shows that items 0, 1 and 2 were
        // kept in their order.
        for (int i = 0; i < 5; ++i)
            items.append({QUuid::createUuid(), QString::number(i), QString(), std::nullopt, false});
        const auto shown = visibleWaitingItems(items);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.last().title, u"2"_s);
    }

    void waitingDetail_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QDateTime>("followUp");
        QTest::addColumn<QString>("detail");
        // Ten o'clock UTC falls on 5 March in any zone from UTC-10 to UTC+13, so the expected day
        // holds whichever of these the text is made in.
        const QDateTime day = QDateTime::fromString(u"2026-03-05T10:00:00Z"_s, Qt::ISODate);
        QTest::newRow("no day") << false << QDateTime() << u"等张律师回复"_s;
        QTest::newRow("no day english") << true << QDateTime() << u"等张律师回复"_s;
        QTest::newRow("with day") << false << day << u"等张律师回复 · 3月5日 跟进"_s;
        // The detail comes first in English as well.
        QTest::newRow("with day english") << true << day << u"等张律师回复 · follow up Mar 5"_s;
    }
    void waitingDetail() {
        QFETCH(bool, english);
        QFETCH(QDateTime, followUp);
        QFETCH(QString, detail);
        if (english)
            AmbrelLocalization::setPreference(AppLanguage::english, false);
        WaitingPresentation item{QUuid::createUuid(), u"合同"_s, u"等张律师回复"_s, std::nullopt, false};
        // The table uses an invalid date for no follow-up; it is translated here into an optional
        // left empty, which is how the item itself says so.
        if (followUp.isValid())
            item.followUpAt = followUp;
        // The qualified name is needed because this slot has the same name and hides the
        // presenter's function inside the class.
        QCOMPARE(HomePresenter::waitingDetail(item), detail);
    }

    void headerAndInboxTexts() {
        QCOMPARE(subtitle(true), u"把现在先做的事、项目进展和今日待办放在一个地方。"_s);
        QCOMPARE(subtitle(false), u"先建立一个项目，这里会把进展和下一步放到一起。"_s);
        QCOMPARE(inboxButtonTitle(0), u"待整理 0"_s);
        QCOMPARE(inboxLineTitle(0), u"待整理 0 项"_s);
        QCOMPARE(inboxLineDetail(0), u"所有记录都已整理"_s);
        QCOMPARE(inboxLineDetail(3), u"内容已保存，可稍后确认它是什么、放到哪里"_s);
        QCOMPARE(inboxLineDetail(3, false, SaveState::saving), u"内容正在保存，可稍后确认它是什么、放到哪里"_s);
        QCOMPARE(inboxLineDetail(3, false, SaveState::failed), u"内容没能写入数据文件，仍保留在本次运行中"_s);
        // The save state matters once there is something in the inbox: with a count of 0 even a
        // failed save gives the text that everything is sorted.
        QCOMPARE(inboxLineDetail(0, false, SaveState::failed), u"所有记录都已整理"_s);
        QCOMPARE(focusEyebrow(true), u"正在做"_s);
        QCOMPARE(focusEyebrow(false), u"建议先做"_s);
    }
};

// This main creates no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(HomePresenterTest)
#include "tst_HomePresenter.moc"
