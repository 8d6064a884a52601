#include "capture/CaptureTimeReading.h"
#include "language/Localization.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QTimeZone shanghai("Asia/Shanghai");

QDateTime at(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), shanghai);
}

// Wednesday 16 December 2026, 10:00 in Shanghai.
const QDateTime wednesday = at(16, 10);

// "yyyy-MM-dd HH:mm label" for an exact time, the day alone otherwise.
QString shown(const TaskSchedule& schedule) {
    if (schedule.precision == TimePrecision::exact && schedule.dueAt)
        return schedule.dueAt->toTimeZone(shanghai).toString(u"yyyy-MM-dd HH:mm"_s) + u' ' +
               schedule.timeLabel.value_or(QString());
    if (schedule.dueOn)
        return schedule.dueOn->toTimeZone(shanghai).toString(u"yyyy-MM-dd"_s) + u' ' +
               schedule.timeLabel.value_or(QString());
    return {};
}

} // namespace

class TestCaptureTimeReading : public QObject {
    Q_OBJECT

private slots:
    // A weekday written straight before a clock time keeps both: the numeral
    // after 周, 星期 or 礼拜 closes the weekday, the rest is the hour. Each
    // way of naming the day meets each way of writing the time, with the
    // capture's rules on top: a bare hour is a daytime one, a bare weekday
    // that has passed is the coming one (today's stays today), 本周 and 这周
    // keep this week even when it has passed.
    void weekdayThenClockTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QList<std::pair<QString, QString>> days{
            {u"周五"_s, u"2026-12-18"_s},   // ahead this week
            {u"星期三"_s, u"2026-12-16"_s}, // today, though 09:00 has gone by
            {u"礼拜一"_s, u"2026-12-21"_s}, // passed: the coming Monday
            {u"下周二"_s, u"2026-12-22"_s},
            {u"本周六"_s, u"2026-12-19"_s},
            {u"这周一"_s, u"2026-12-14"_s}, // named: kept, though passed
        };
        const QList<std::pair<QString, QString>> times{
            {u"9点"_s, u"09:00 上午9点"_s},         {u"10点05分"_s, u"10:05 10:05"_s},
            {u"十点"_s, u"10:00 上午十点"_s},       {u"两点半"_s, u"14:30 下午两点半"_s},
            {u"三点一刻"_s, u"15:15 15:15"_s},      {u"9:30"_s, u"09:30 09:30"_s},
            {u"下午3点"_s, u"15:00 下午3点"_s},
        };
        for (const auto& [day, date] : days)
            for (const auto& [time, clock] : times) {
                const QString text = day + time + u"开会"_s;
                QTest::newRow(text.toUtf8().constData()) << text << date + u' ' + clock;
            }
        // Sunday's 日 and 天 are no numerals, but read the same; 三十 splits.
        QTest::newRow("周日") << u"周日9点爬山"_s << u"2026-12-20 09:00 上午9点"_s;
        QTest::newRow("星期天") << u"星期天十点去银行"_s << u"2026-12-20 10:00 上午十点"_s;
        QTest::newRow("礼拜天 with half") << u"礼拜天两点半"_s << u"2026-12-20 14:30 下午两点半"_s;
        QTest::newRow("星期三十点: Wednesday at ten") << u"星期三十点开会"_s << u"2026-12-16 10:00 上午十点"_s;
        QTest::newRow("周二十二点: Tuesday at noon") << u"下周二十二点午饭"_s << u"2026-12-22 12:00 中午十二点"_s;
        QTest::newRow("24-hour after a weekday") << u"周五15点交材料"_s << u"2026-12-18 15:00 15点"_s;
        QTest::newRow("bare 两点 after a weekday") << u"周一两点开会"_s << u"2026-12-21 14:00 下午两点"_s;
        // The weekday takes its numeral; what is left is still no clock time.
        QTest::newRow("a little, after a weekday") << u"周一一点儿小事"_s << u"2026-12-21 "_s;
        QTest::newRow("an amount, after a weekday") << u"周五二点五公里"_s << u"2026-12-18 "_s;
    }
    void weekdayThenClockTime() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const ParsedTemporal reading = CaptureTimeReading::read(text, wednesday.toUTC(), shanghai);
        QCOMPARE(shown(reading.schedule), expected);
        QCOMPARE(reading.ambiguities, QStringList());
        QCOMPARE(CaptureTimeReading::notes(text, wednesday.toUTC(), shanghai), QStringList());
    }

    // Wording written as a clock time that names none is said, whatever else
    // the reading kept; a time that was read, or a quantity, says nothing.
    void timeLeftUnreadIsSaid_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("which night") << u"周五晚上3点打电话"_s << u"2026-12-18 晚上"_s
                                     << QStringList{u"“晚上3点”未能读出具体时刻"_s};
        QTest::newRow("midnight as 24点") << u"明天24点交"_s << u"2026-12-17 "_s
                                          << QStringList{u"“24点”未能读出具体时刻"_s};
        QTest::newRow("colon at night") << u"今晚 1:30 上线"_s << u"2026-12-16 晚上"_s
                                        << QStringList{u"“今晚 1:30”未能读出具体时刻"_s};
        QTest::newRow("beside the parser's own note") << u"下周 24点"_s << QString()
                                                      << QStringList{u"下周缺少具体日期"_s,
                                                                     u"“24点”未能读出具体时刻"_s};
        // Times counted from now are not read: the wording is named all the same.
        QTest::newRow("minutes from now") << u"10分钟后提醒我喝水"_s << QString()
                                          << QStringList{u"“10分钟后”未能读出具体时刻"_s};
        QTest::newRow("half an hour from now") << u"半小时后提醒我关火"_s << QString()
                                               << QStringList{u"“半小时后”未能读出具体时刻"_s};
        QTest::newRow("an hour and a half") << u"一个半小时后出发"_s << QString()
                                            << QStringList{u"“一个半小时后”未能读出具体时刻"_s};
        QTest::newRow("in hours") << u"water the plants in 2 hours"_s << QString()
                                  << QStringList{u"“in 2 hours”未能读出具体时刻"_s};
        QTest::newRow("in half an hour") << u"call mum in half an hour"_s << QString()
                                         << QStringList{u"“in half an hour”未能读出具体时刻"_s};
        QTest::newRow("minutes later") << u"check the oven 20 minutes later"_s << QString()
                                       << QStringList{u"“20 minutes later”未能读出具体时刻"_s};
        QTest::newRow("beside a day") << u"明天两小时后再打"_s << u"2026-12-17 "_s
                                      << QStringList{u"“两小时后”未能读出具体时刻"_s};
        // A year past what a calendar holds reads no day, and is named.
        QTest::newRow("year 99999") << u"99999-03-01 交报告"_s << QString()
                                    << QStringList{u"“99999-03-01”未能读出具体时刻"_s};
        QTest::newRow("year 99999, in Chinese") << u"99999年3月1日交报告"_s << QString()
                                                << QStringList{u"“99999年3月1日”未能读出具体时刻"_s};
        QTest::newRow("year 99999, in English") << u"send it by March 1, 99999"_s << QString()
                                                << QStringList{u"“March 1, 99999”未能读出具体时刻"_s};
        QTest::newRow("a five-digit count") << u"卖出 12345 件"_s << QString() << QStringList();
        // A clock time that was read leaves nothing unread to name.
        QTest::newRow("beside a clock time read") << u"下午3点，10分钟后开会"_s << u"2026-12-16 15:00 下午3点"_s
                                                  << QStringList();
        // Durations that are no time from now say nothing.
        QTest::newRow("a duration") << u"跑步30分钟"_s << QString() << QStringList();
        QTest::newRow("a duration, in English") << u"practise piano for 2 hours"_s << QString() << QStringList();
        QTest::newRow("read") << u"周五晚上8点打电话"_s << u"2026-12-18 20:00 晚上8点"_s << QStringList();
        QTest::newRow("a little") << u"快一点"_s << QString() << QStringList();
        // Points, not an hour: the time after them is still read.
        QTest::newRow("points") << u"涨了30点，周五下午3点复盘"_s << u"2026-12-18 15:00 下午3点"_s << QStringList();
    }
    void timeLeftUnreadIsSaid() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QStringList, notes);
        QCOMPARE(shown(CaptureTimeReading::read(text, wednesday.toUTC(), shanghai).schedule), expected);
        QCOMPARE(CaptureTimeReading::notes(text, wednesday.toUTC(), shanghai), notes);
    }

    void unreadNoteInEnglish() {
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        const QStringList notes = CaptureTimeReading::notes(u"明天24点交"_s, wednesday.toUTC(), shanghai);
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        QCOMPARE(notes, QStringList{u"Couldn't read a time from “24点”"_s});
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        const QStringList relative = CaptureTimeReading::notes(u"water the plants in 2 hours"_s, wednesday.toUTC(), shanghai);
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        QCOMPARE(relative, QStringList{u"Couldn't read a time from “in 2 hours”"_s});
    }
};

QTEST_APPLESS_MAIN(TestCaptureTimeReading)
#include "tst_CaptureTimeReading.moc"
