// A capture's review row shows the day and time its todo will be filed
// with, as the todo's own row will show it, and says when that time has
// already gone by; times the wording leaves open are read from the moment of
// capture on. Through a live store on the store's clock, as the user meets it:
// Sunday 13 December 2026 in Shanghai.
#include "app/stores/CaptureFixture.h"
#include "app/views/capture/CaptureViewFixture.h"
#include "core/planning/PlanFixtures.h"
#include "views/capture/CaptureReviewRow.h"
#include "views/capture/CaptureReviewRowState.h"
#include "views/components/ComponentPresenters.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Shanghai is eight hours ahead of UTC, so 16:00 becomes 08:00 UTC and 08:55 becomes 00:55 UTC on
// the same date. A local hour before 8 would fall on 12 December in UTC.
QDateTime sunday(int hour, int minute) {
    return QDateTime(QDate(2026, 12, 13), QTime(hour, minute), QTimeZone("Asia/Shanghai")).toUTC();
}

// The review row of `captureID` as the inbox builds it now.
std::unique_ptr<CaptureReviewRow> reviewRow(CaptureFixture& f, const QUuid& captureID) {
    // Reads the capture from the store afresh and starts from an unedited row state, so a test
    // that changes the store or moves its clock must call this again to see the effect.
    const AmbrelCapture capture = f.capture(captureID);
    return std::make_unique<CaptureReviewRow>(*f.store, capture, CaptureReviewRowState::initial(capture));
}

} // namespace

// Two of the tests share fileThroughReview(), which stays outside the private slots because Qt
// Test would otherwise take it for a test of its own.
class CaptureReviewTimesTest : public QObject {
    Q_OBJECT

    // Captures `text` at `at`, checks its review row, confirms it and checks
    // that the filed todo's row reads as the review row did, today's day left
    // out; the filed todo is left in `filed`.
    static void fileThroughReview(const QDateTime& at, bool english, const QString& text, const QString& title,
                                  const QString& detail, AmbrelTask& filed) {
        CaptureFixture f;
        // The clock must stand at `at` before the text is submitted, because words such as «明天»
        // and hours already gone by are resolved against the moment of capture.
        f.clock->set(at);
        f.store->reload();
        // Switches the language for the whole process and does not restore it here; cleanup()
        // does, also when a check below returns early.
        if (english)
            AmbrelLocalization::setPreference(AppLanguage::english, false);
        const QUuid captureID = f.submit(text);
        // A failed check in this helper returns only from the helper, not from the test that
        // called it. Callers that go on afterwards have to ask QTest::currentTestFailed().
        QVERIFY(!captureID.isNull());

        const auto row = reviewRow(f, captureID);
        QCOMPARE(row->listedTitles(), QStringList{title});
        QCOMPARE(row->detailLines(), QStringList{detail});

        // Checked before the click, which goes through the pointer.
        QVERIFY(row->confirmButton());
        row->confirmButton()->click();
        // click() runs the connected handlers before it returns, so the outcome can be read from
        // the store at once, without waiting for a signal.
        QCOMPARE(f.store->errorMessage(), std::nullopt);
        QCOMPARE(f.store->tasks().size(), 1);
        // Until here `filed` is the caller's default task; a check failing further up leaves it
        // that way.
        filed = f.store->tasks().first();
        QCOMPARE(filed.title, title);
        // Keeps what stands before the first « · », which drops the mark for a past time: «今天 下午三点
        // · 已过» becomes «今天 下午三点».
        QString filedTime = detail.section(u" · "_s, 0, 0);
        filedTime.remove(QRegularExpression(u"^(?:今天|Today) ?"_s));
        // A schedule without text counts as an empty string, so it would match a detail that named
        // only today.
        QCOMPARE(TaskTimeText::text(filed.schedule, at).value_or(QString()), filedTime);
    }

private slots:
    // Qt Test calls this after every data row, failed ones included, so an English row cannot leak
    // into the Chinese one after it.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    void reviewRowShowsTheFiledDayAndTime_data() {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        // On Sunday the named Wednesday is the coming one, 16 December. The title loses the whole
        // time phrase, its closing «前» included.
        QTest::newRow("weekday passed: the coming one")
            << sunday(16, 0) << false << u"周三下午两点前把首页设计稿发给李经理"_s << u"把首页设计稿发给李经理"_s
            << u"周三 下午两点"_s;
        QTest::newRow("English weekday passed") << sunday(16, 0) << true << u"QA sign-off by Friday"_s
                                                << u"QA sign-off"_s << u"Fri"_s;
        QTest::newRow("clock time passed: tomorrow") << sunday(16, 0) << false << u"下午三点开会"_s << u"开会"_s
                                                     << u"周一 下午三点"_s;
        // Read at 23:40, 00:02 is 22 minutes ahead and already belongs to Monday. English writes
        // that hour as 12, not 0.
        QTest::newRow("after midnight, read late in the evening")
            << sunday(23, 40) << true << u"Turn off the oven at 00:02 remind me"_s << u"Turn off the oven"_s
            << u"Mon 12:02am"_s;
        // The same hour as in the row two above, but the day is named, so it must not move to
        // Monday; the row says that the time is past instead.
        QTest::newRow("today, already past") << sunday(16, 0) << false << u"今天下午三点开会"_s << u"开会"_s
                                             << u"今天 下午三点 · 已过"_s;
        // A weekday that is today means today even when its hour has gone by, not the same weekday
        // a week later.
        QTest::newRow("English today's weekday, already past")
            << sunday(16, 0) << true << u"Sunday 3pm review the budget"_s << u"review the budget"_s
            << u"Today 3pm · past"_s;
        // 5 March 2026 is long gone by December, so the date goes to 2027 and the year is shown.
        // The comma left at the end of the wording must not stay in the title.
        QTest::newRow("month and day passed: next year")
            << sunday(16, 0) << false << u"3月5日交报告，"_s << u"交报告"_s << u"2027年3月5日"_s;
        // The time is said in the interface language, not in the words typed, while the title
        // keeps its own language.
        QTest::newRow("Chinese wording in English") << sunday(16, 0) << true << u"明天上午9点给妈妈打电话"_s
                                                    << u"给妈妈打电话"_s << u"Mon 9am"_s;
        // No space parts the weekday from the hour. The bare 9 is taken as morning, and the row
        // adds the «上午» that the user left out.
        QTest::newRow("a weekday written against its time") << sunday(16, 0) << false << u"周五9点开会"_s
                                                            << u"开会"_s << u"周五 上午9点"_s;
        QTest::newRow("next week's day against its time, in English")
            << sunday(16, 0) << true << u"下周二10点05分看牙医"_s << u"看牙医"_s << u"Tue 10:05am"_s;
    }
    void reviewRowShowsTheFiledDayAndTime() {
        QFETCH(QDateTime, at);
        QFETCH(bool, english);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        AmbrelTask filed;
        fileThroughReview(at, english, text, title, detail, filed);
    }

    // A clock hour written alone is one of the day, read before a passed time
    // moves on; the rows then say which part of the day. Through the rules,
    // the review row and the filed todo at the store's clock.
    void bareHoursAreReadInTheDaytime_data() {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("due"); // Shanghai
        QTest::addColumn<QString>("detail");
        // Three moments that put the same words on different sides of the present: 15:00 is ahead
        // at 08:55 but gone at 18:00 and at 23:40.
        const QDateTime morning = sunday(8, 55), evening = sunday(18, 0), late = sunday(23, 40);
        QTest::newRow("三点 in the morning: this afternoon")
            << morning << false << u"三点给妈妈打电话"_s << u"给妈妈打电话"_s << u"2026-12-13 15:00"_s
            << u"今天 下午三点"_s;
        // Shows why the order matters: 3 is first taken as 15:00, then found past and moved to
        // Monday 15:00. Looking for the next 3 o'clock first would file it at 03:00 in the night.
        QTest::newRow("三点 in the evening: tomorrow afternoon")
            << evening << false << u"三点开会"_s << u"开会"_s << u"2026-12-14 15:00"_s << u"周一 下午三点"_s;
        QTest::newRow("三点 late at night, in English")
            << late << true << u"三点开会"_s << u"开会"_s << u"2026-12-14 15:00"_s << u"Mon 3pm"_s;
        QTest::newRow("两点半") << morning << false << u"两点半交报告"_s << u"交报告"_s << u"2026-12-13 14:30"_s
                             << u"今天 下午两点半"_s;
        // Minutes are kept, however they are written, in either language.
        QTest::newRow("10点05分") << morning << false << u"10点05分开会"_s << u"开会"_s << u"2026-12-13 10:05"_s
                                << u"今天 上午10:05"_s;
        // The «零» only pads the minutes, so «零五分» is 5 and gives the same 10:05 as the digits do.
        QTest::newRow("十点零五分") << morning << false << u"十点零五分开会"_s << u"开会"_s
                                 << u"2026-12-13 10:05"_s << u"今天 上午10:05"_s;
        QTest::newRow("10:05") << morning << false << u"10:05 开会"_s << u"开会"_s << u"2026-12-13 10:05"_s
                               << u"今天 上午10:05"_s;
        QTest::newRow("10点05分 in English") << morning << true << u"10点05分开会"_s << u"开会"_s
                                           << u"2026-12-13 10:05"_s << u"Today 10:05am"_s;
        // «一刻» is a quarter of an hour, 15 minutes. The row shows 3:15 in digits although the
        // wording had none, while full and half hours written in characters keep them.
        QTest::newRow("三点一刻: this afternoon") << morning << false << u"三点一刻开会"_s << u"开会"_s
                                             << u"2026-12-13 15:15"_s << u"今天 下午3:15"_s;
        QTest::newRow("下午三点二十分") << morning << false << u"下午三点二十分开会"_s << u"开会"_s
                                    << u"2026-12-13 15:20"_s << u"今天 下午3:20"_s;
        // Unlike 2 and 3, a bare 10 stays in the morning, and at 08:55 it is still ahead today.
        QTest::newRow("十点 ahead: this morning") << morning << false << u"十点开会"_s << u"开会"_s
                                                << u"2026-12-13 10:00"_s << u"今天 上午十点"_s;
        QTest::newRow("十点 passed: tomorrow morning") << evening << true << u"十点开会"_s << u"开会"_s
                                                     << u"2026-12-14 10:00"_s << u"Mon 10am"_s;
        QTest::newRow("十二点 is noon") << late << false << u"十二点吃饭"_s << u"吃饭"_s << u"2026-12-14 12:00"_s
                                      << u"周一 中午十二点"_s;
        QTest::newRow("a colon time alone") << evening << true << u"call mom at 3:30"_s << u"call mom"_s
                                            << u"2026-12-14 15:30"_s << u"Mon 3:30pm"_s;
        // Only five minutes ahead of 08:55, so it stays today; the next row reads the same text at
        // 18:00 and gets Monday.
        QTest::newRow("at 9am ahead") << morning << true << u"at 9am call the bank"_s << u"call the bank"_s
                                      << u"2026-12-13 09:00"_s << u"Today 9am"_s;
        QTest::newRow("at 9am passed") << evening << false << u"at 9am call the bank"_s << u"call the bank"_s
                                       << u"2026-12-14 09:00"_s << u"周一 上午9点"_s;
        QTest::newRow("下午三点 kept") << morning << false << u"下午三点开会"_s << u"开会"_s
                                     << u"2026-12-13 15:00"_s << u"今天 下午三点"_s;
        // «凌晨» names the part of the day, so the hour is not turned into 15:00. 03:00 has passed
        // by 08:55, which makes it Monday.
        QTest::newRow("凌晨三点 kept at 03:00") << morning << false << u"凌晨三点看球"_s << u"看球"_s
                                           << u"2026-12-14 03:00"_s << u"周一 凌晨三点"_s;
        QTest::newRow("凌晨三点 in English") << late << true << u"凌晨三点看球"_s << u"看球"_s
                                         << u"2026-12-14 03:00"_s << u"Mon 3am"_s;
        // The leading zero keeps 07:30 in the morning, where the bare 3:30 above became 15:30. It
        // is past at 08:55 and moves to Monday.
        QTest::newRow("a leading zero is 24-hour") << morning << false << u"07:30 跑步"_s << u"跑步"_s
                                                 << u"2026-12-14 07:30"_s << u"周一 上午7:30"_s;
        // A half hour written in digits is said in digits, as it was written.
        QTest::newRow("2:30pm in Chinese") << morning << false << u"at 2:30pm call the bank"_s << u"call the bank"_s
                                           << u"2026-12-13 14:30"_s << u"今天 下午2:30"_s;
        // Chinese text follows «9am» without a space, and the time must still end there.
        QTest::newRow("an am/pm time against Chinese")
            << evening << true << u"tomorrow 9am开会"_s << u"开会"_s << u"2026-12-14 09:00"_s << u"Mon 9am"_s;
    }
    void bareHoursAreReadInTheDaytime() {
        QFETCH(QDateTime, at);
        QFETCH(bool, english);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, due);
        QFETCH(QString, detail);
        AmbrelTask filed;
        fileThroughReview(at, english, text, title, detail, filed);
        // Failed checks inside fileThroughReview() only end that helper. Without this return the
        // lines below would go on with a task that may never have been filled in.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(filed.schedule.dueAt);
        // Converted back to Shanghai before comparing, since the column is written in local time:
        // 15:00 there is 07:00 in UTC.
        QCOMPARE(filed.schedule.dueAt->toTimeZone(QTimeZone("Asia/Shanghai")).toString(u"yyyy-MM-dd HH:mm"_s), due);
    }

    // Every review row shows the day it will file or the note that says why
    // it has none.
    void reviewRowSaysTodayAndWhatStayedOpen_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::newRow("today") << false << u"今天交报告"_s << u"今天"_s;
        QTest::newRow("today, in English") << true << u"today send the report"_s << u"Today"_s;
        // A part of the day follows the day after a plain space; « · » is kept for what comes
        // after the time, such as a note.
        QTest::newRow("today's part of the day") << false << u"今天晚上跑步"_s << u"今天 晚上"_s;
        // The wording fixes no day, so the note stands alone with no day before it.
        QTest::newRow("next week without a day") << false << u"下周交报告"_s << u"下周缺少具体日期"_s;
        QTest::newRow("next week, in English")
            << true << u"next week send the report"_s << u"Next week is missing a specific date"_s;
        // Here the day is known, Monday, and only the hour is open, so the row gives both the day
        // and the note.
        QTest::newRow("a reminder without a time")
            << false << u"明天提醒我交报告"_s << u"周一 · 提醒时间缺少具体时刻"_s;
        QTest::newRow("a reminder without a time, in English")
            << true << u"明天提醒我交报告"_s << u"Mon · The reminder has no exact time"_s;
        // 3 o'clock does not fit the evening, so no hour is guessed. Day and part of the day are
        // kept, and the note quotes the words that were not read.
        QTest::newRow("a clock time left unread")
            << false << u"周五晚上3点打电话"_s << u"周五 晚上 · “晚上3点”未能读出具体时刻"_s;
        // The sentence follows the interface language, but the quoted words stay as the user typed
        // them.
        QTest::newRow("a clock time left unread, in English")
            << true << u"周五晚上3点打电话"_s << u"Fri evening · Couldn't read a time from “晚上3点”"_s;
        // A span counted from now is not turned into a time: the row shows neither day nor hour,
        // only the note quoting it.
        QTest::newRow("a time from now")
            << false << u"10分钟后提醒我喝水"_s << u"“10分钟后”未能读出具体时刻"_s;
        QTest::newRow("a time from now, in English")
            << true << u"water the plants in 2 hours"_s << u"Couldn't read a time from “in 2 hours”"_s;
        // Expects one empty detail line, not an empty list, because the test wraps this value in a
        // list of one.
        QTest::newRow("no time at all") << false << u"买牛奶"_s << QString();
    }
    void reviewRowSaysTodayAndWhatStayedOpen() {
        QFETCH(bool, english);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        CaptureFixture f;
        f.clock->set(sunday(8, 55));
        f.store->reload();
        if (english)
            AmbrelLocalization::setPreference(AppLanguage::english, false);
        const QUuid captureID = f.submit(text);
        QVERIFY(!captureID.isNull());
        QCOMPARE(reviewRow(f, captureID)->detailLines(), QStringList{detail});
    }

    // Reviewed after the time went by, the same capture is marked past.
    void timeGoneByWhileWaitingIsMarked() {
        CaptureFixture f;
        f.clock->set(sunday(16, 0));
        f.store->reload();
        // At 16:00 the hour 20:00 is still ahead, so the first check expects no mark.
        const QUuid captureID = f.submit(u"晚上8点跑步"_s);
        QCOMPARE(reviewRow(f, captureID)->detailLines(), QStringList{u"今天 晚上8点"_s});

        // Only the clock moves; the capture is neither submitted again nor reloaded. The mark
        // therefore has to come from comparing the stored time with the present when the row is
        // built.
        f.clock->set(sunday(20, 30));
        QCOMPARE(reviewRow(f, captureID)->detailLines(), QStringList{u"今天 晚上8点 · 已过"_s});
        // Past midnight it is yesterday's, dated.
        f.clock->set(sunday(23, 40).addSecs(30 * 60));
        QCOMPARE(reviewRow(f, captureID)->detailLines(), QStringList{u"12月13日 晚上8点 · 已过"_s});
    }

    // A model's todo: its own date is dropped and the quoted wording re-read
    // from the capture's moment, and an exact time shows its day and time
    // though the model gave no wording of its own.
    void modelsTimesAreReReadAndShown_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QDateTime>("due");
        // 18 December is the Friday after the fixed Sunday; 17:00 in Shanghai is 09:00 UTC.
        const QDateTime friday(QDate(2026, 12, 18), QTime(17, 0), QTimeZone("Asia/Shanghai"));
        QTest::newRow("exact, Chinese") << false << true << u"周五 下午5点"_s << friday.toUTC();
        QTest::newRow("exact, English") << true << true << u"Fri 5pm"_s << friday.toUTC();
        // A whole day is held as its midnight in Shanghai, which is 16:00 UTC on 17 December.
        QTest::newRow("a day") << true << false << u"Fri"_s
                               << QDateTime(friday.date(), QTime(0, 0), QTimeZone("Asia/Shanghai")).toUTC();
    }
    void modelsTimesAreReReadAndShown() {
        QFETCH(bool, english);
        QFETCH(bool, exact);
        QFETCH(QString, detail);
        QFETCH(QDateTime, due);
        CaptureFixture f(false, true);
        f.clock->set(sunday(16, 0));
        f.store->reload();
        if (english)
            AmbrelLocalization::setPreference(AppLanguage::english, false);
        const QString text = u"Send the report by Friday 5pm"_s;
        // The captured text says 5pm in both cases and only the wording quoted by the model
        // differs. Quoting just «by Friday» must give the day alone, with no hour picked up from
        // the rest of the sentence.
        const CodexTaskFieldsPlan fields = exact ? PlanFixtures::exactAt({u"by Friday 5pm"_s})
                                                 : PlanFixtures::onDay({u"by Friday"_s}, u"by"_s);
        // The answer has to be in place before submit(), since the candidates are read directly
        // after it.
        f.modelAnswers(PlanFixtures::plan({}, {PlanFixtures::task(u"t1"_s, u"Send the report"_s, text, fields)}));
        const QUuid captureID = f.submit(text);
        const AmbrelCapture parsed = f.capture(captureID);
        QCOMPARE(parsed.routeCandidates.size(), 1);
        const TaskSchedule& schedule = parsed.routeCandidates.first().taskFields->schedule;
        // An exact time is held in dueAt and a whole day in dueOn, so the one that is set is
        // compared.
        QCOMPARE(schedule.dueAt ? *schedule.dueAt : *schedule.dueOn, due);
        QCOMPARE(reviewRow(f, captureID)->detailLines(), QStringList{detail});
    }
};

QTEST_MAIN(CaptureReviewTimesTest)
#include "tst_CaptureReviewTimes.moc"
