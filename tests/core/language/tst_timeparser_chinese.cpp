#include "TimeParserCases.h"
#include "language/Localization.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace TimeParserCases;

class ChineseTimeExpressionsTest : public QObject {
    Q_OBJECT

private slots:
    // Notes are user-visible texts: pin the interface language.
    void initTestCase() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }
    void clockTimes_data();
    void clockTimes() { checkRow(); }
    void dates_data();
    void dates() { checkRow(); }
    void partsOfTheDay_data();
    void partsOfTheDay() { checkRow(); }
    void amountsAreNoClockTimes_data();
    void amountsAreNoClockTimes() { checkRow(); }
    void colonTimes_data();
    void colonTimes() { checkRow(); }
    void littleIsNoClockTime_data();
    void littleIsNoClockTime() { checkRow(); }
};

// Anchor: Wednesday 15 May 2024, 10:00 in Shanghai.
void ChineseTimeExpressionsTest::clockTimes_data() {
    addColumns();
    addRow(u"24点"_s, u"none/none"_s);
    addRow(u"0点"_s, u"exact/at at=2024-05-15T00:00+08:00 label=0点"_s);
    addRow(u"12点"_s, u"exact/at at=2024-05-15T12:00+08:00 label=12点"_s);
    addRow(u"下午12点"_s, u"exact/at at=2024-05-15T12:00+08:00 label=下午12点"_s);
    // Twelve in the evening is the midnight that starts the next day.
    addRow(u"晚上12点"_s, u"exact/at at=2024-05-16T00:00+08:00 label=晚上12点"_s);
    addRow(u"晚上十二点半"_s, u"exact/at at=2024-05-16T00:30+08:00 label=晚上十二点半"_s);
    addRow(u"明天晚上12点提醒我"_s,
           u"exact/at at=2024-05-17T00:00+08:00 label=晚上12点 remind=at; requested"_s);
    addRow(u"晚上0点"_s, u"exact/at at=2024-05-16T00:00+08:00 label=晚上0点"_s);
    addRow(u"晚上11点"_s, u"exact/at at=2024-05-15T23:00+08:00 label=晚上11点"_s);
    addRow(u"中午12点"_s, u"exact/at at=2024-05-15T12:00+08:00 label=中午12点"_s);
    addRow(u"中午1点"_s, u"exact/at at=2024-05-15T13:00+08:00 label=中午1点"_s);
    addRow(u"中午11点"_s, u"exact/at at=2024-05-15T11:00+08:00 label=中午11点"_s);
    addRow(u"中午10点"_s, u"exact/at at=2024-05-15T22:00+08:00 label=中午10点"_s);
    addRow(u"上午9点"_s, u"exact/at at=2024-05-15T09:00+08:00 label=上午9点"_s);
    addRow(u"下午 3点"_s, u"exact/at at=2024-05-15T15:00+08:00 label=下午3点"_s);
    addRow(u"十二点半"_s, u"exact/at at=2024-05-15T12:30+08:00 label=十二点半"_s);
    addRow(u"两点"_s, u"exact/at at=2024-05-15T02:00+08:00 label=两点"_s);
    addRow(u"二十三点"_s, u"exact/at at=2024-05-15T23:00+08:00 label=二十三点"_s);
    addRow(u"二十四点"_s, u"none/none"_s);
    addRow(u"05点"_s, u"exact/at at=2024-05-15T05:00+08:00 label=05点"_s);
    // Minutes other than a half hour are kept, in digits.
    addRow(u"十点零五分"_s, u"exact/at at=2024-05-15T10:05+08:00 label=10:05"_s);
    addRow(u"10点05分"_s, u"exact/at at=2024-05-15T10:05+08:00 label=10:05"_s);
    addRow(u"上午十点零五分"_s, u"exact/at at=2024-05-15T10:05+08:00 label=上午10:05"_s);
    addRow(u"下午3点30分"_s, u"exact/at at=2024-05-15T15:30+08:00 label=下午3点半"_s);
    addRow(u"下午3点15分"_s, u"exact/at at=2024-05-15T15:15+08:00 label=下午3:15"_s);
    addRow(u"下午三点二十分"_s, u"exact/at at=2024-05-15T15:20+08:00 label=下午3:20"_s);
    // Quarter hours.
    addRow(u"三点一刻"_s, u"exact/at at=2024-05-15T03:15+08:00 label=03:15"_s);
    addRow(u"下午三点一刻"_s, u"exact/at at=2024-05-15T15:15+08:00 label=下午3:15"_s);
    addRow(u"下午3点三刻"_s, u"exact/at at=2024-05-15T15:45+08:00 label=下午3:45"_s);
    addRow(u"三点一分"_s, u"exact/at at=2024-05-15T03:01+08:00 label=03:01"_s);
    addRow(u"3点61分"_s, u"none/none"_s);
    // Digits of other scripts do not convert.
    addRow(u"３点"_s, u"none/none"_s);
    // Minutes after 零, 过 and 点钟.
    addRow(u"四点零八"_s, u"exact/at at=2024-05-15T04:08+08:00 label=04:08"_s);
    addRow(u"下午四点零八分"_s, u"exact/at at=2024-05-15T16:08+08:00 label=下午4:08"_s);
    addRow(u"九点过十分"_s, u"exact/at at=2024-05-15T09:10+08:00 label=09:10"_s);
    addRow(u"九点过五"_s, u"exact/at at=2024-05-15T09:05+08:00 label=09:05"_s);
    addRow(u"三点过半"_s, u"exact/at at=2024-05-15T03:30+08:00 label=三点半"_s);
    addRow(u"7点钟40分"_s, u"exact/at at=2024-05-15T07:40+08:00 label=07:40"_s);
    addRow(u"7点钟"_s, u"exact/at at=2024-05-15T07:00+08:00 label=7点"_s);
    // Day words that carry a part of the day, and the words read like 上午 or
    // 晚上; the label keeps the part, not the day.
    addRow(u"今晚7点"_s, u"exact/at at=2024-05-15T19:00+08:00 label=晚上7点"_s);
    addRow(u"明晚九点半提醒我"_s,
           u"exact/at at=2024-05-16T21:30+08:00 label=晚上九点半 remind=at; requested"_s);
    addRow(u"明早8点"_s, u"exact/at at=2024-05-16T08:00+08:00 label=上午8点"_s);
    addRow(u"今早7点"_s, u"exact/at at=2024-05-15T07:00+08:00 label=上午7点"_s);
    addRow(u"早上8点"_s, u"exact/at at=2024-05-15T08:00+08:00 label=早上8点"_s);
    addRow(u"早8点半"_s, u"exact/at at=2024-05-15T08:30+08:00 label=早8点半"_s);
    addRow(u"傍晚6点"_s, u"exact/at at=2024-05-15T18:00+08:00 label=傍晚6点"_s);
    addRow(u"今晚12点"_s, u"exact/at at=2024-05-16T00:00+08:00 label=晚上12点"_s);
    addRow(u"夜里12点"_s, u"exact/at at=2024-05-16T00:00+08:00 label=夜里12点"_s);
    // The small hours of a night name no clear day: no 15:00, only the evening.
    addRow(u"夜里3点"_s, u"period/within on=2024-05-15 label=晚上"_s);
    addRow(u"晚上2点半"_s, u"period/within on=2024-05-15 label=晚上"_s);
    addRow(u"晚上5点"_s, u"exact/at at=2024-05-15T17:00+08:00 label=晚上5点"_s);
}

// A numeral, 点 and one numeral more is a decimal or an amount.
void ChineseTimeExpressionsTest::amountsAreNoClockTimes_data() {
    addColumns();
    addRow(u"二点五"_s, u"none/none"_s);
    addRow(u"零点三"_s, u"none/none"_s);
    addRow(u"十五点二元"_s, u"none/none"_s);
    addRow(u"负六点六度"_s, u"none/none"_s);
    addRow(u"涨了3点5"_s, u"none/none"_s);
    addRow(u"三点一四"_s, u"none/none"_s);
    // A clock time after the amount is still read.
    addRow(u"花了十五点二元，明天下午3点还钱"_s, u"exact/at at=2024-05-16T15:00+08:00 label=下午3点"_s);
    // Whole hours, halves, quarters and minutes stay clock times.
    addRow(u"三点"_s, u"exact/at at=2024-05-15T03:00+08:00 label=三点"_s);
    addRow(u"三点半"_s, u"exact/at at=2024-05-15T03:30+08:00 label=三点半"_s);
    addRow(u"三点十五分"_s, u"exact/at at=2024-05-15T03:15+08:00 label=03:15"_s);
    addRow(u"三点五分"_s, u"exact/at at=2024-05-15T03:05+08:00 label=03:05"_s);
    addRow(u"三点十五"_s, u"exact/at at=2024-05-15T03:15+08:00 label=03:15"_s);
}

// A colon time right after a Chinese character or a part-of-day word takes
// that part's hour rule; seconds are dropped.
void ChineseTimeExpressionsTest::colonTimes_data() {
    addColumns();
    addRow(u"下午4:25开会"_s, u"exact/at at=2024-05-15T16:25+08:00 label=16:25"_s);
    addRow(u"晚上9:40"_s, u"exact/at at=2024-05-15T21:40+08:00 label=21:40"_s);
    addRow(u"晚上 9:40"_s, u"exact/at at=2024-05-15T21:40+08:00 label=21:40"_s);
    addRow(u"中午12:10"_s, u"exact/at at=2024-05-15T12:10+08:00 label=12:10"_s);
    addRow(u"明天下午2:00"_s, u"exact/at at=2024-05-16T14:00+08:00 label=14:00"_s);
    addRow(u"下午4：25"_s, u"exact/at at=2024-05-15T16:25+08:00 label=16:25"_s);
    addRow(u"下午5:20:15"_s, u"exact/at at=2024-05-15T17:20+08:00 label=17:20"_s);
    addRow(u"今晚12:00"_s, u"exact/at at=2024-05-16T00:00+08:00 label=00:00"_s);
    addRow(u"上午9:30"_s, u"exact/at at=2024-05-15T09:30+08:00 label=09:30"_s);
    // After a day word alone the hour is as written.
    addRow(u"明天9:30"_s, u"exact/at at=2024-05-16T09:30+08:00 label=09:30"_s);
    addRow(u"下午14:25"_s, u"exact/at at=2024-05-15T14:25+08:00 label=14:25"_s);
    addRow(u"晚上1:30"_s, u"period/within on=2024-05-15 label=晚上"_s);
}

void ChineseTimeExpressionsTest::dates_data() {
    addColumns();
    addRow(u"今天明天"_s, u"date/on on=2024-05-16"_s);
    addRow(u"后天"_s, u"date/on on=2024-05-17"_s);
    addRow(u"大后天"_s, u"date/on on=2024-05-18"_s);
    addRow(u"周一"_s, u"date/on on=2024-05-13"_s);
    addRow(u"下周一"_s, u"date/on on=2024-05-20"_s);
    addRow(u"周三"_s, u"date/on on=2024-05-15"_s);
    addRow(u"本周三"_s, u"date/on on=2024-05-15"_s);
    addRow(u"下星期三"_s, u"date/on on=2024-05-22"_s);
    addRow(u"周日"_s, u"date/on on=2024-05-19"_s);
    addRow(u"星期天"_s, u"date/on on=2024-05-19"_s);
    addRow(u"下周末"_s, u"none/none; notes=下周缺少具体日期"_s);
    // Next week's day however it is written; 礼拜 is 星期.
    addRow(u"下个星期三"_s, u"date/on on=2024-05-22"_s);
    addRow(u"下个周五"_s, u"date/on on=2024-05-24"_s);
    addRow(u"下个礼拜天"_s, u"date/on on=2024-05-26"_s);
    addRow(u"下周周三"_s, u"date/on on=2024-05-22"_s);
    addRow(u"下礼拜一"_s, u"date/on on=2024-05-20"_s);
    addRow(u"礼拜三"_s, u"date/on on=2024-05-15"_s);
    addRow(u"这个星期五"_s, u"date/on on=2024-05-17"_s);
    // Another week than this or the next is no date.
    addRow(u"上周三"_s, u"none/none"_s);
    addRow(u"上个礼拜五"_s, u"none/none"_s);
    addRow(u"下下周三"_s, u"none/none; notes=下周缺少具体日期"_s);
    // Month-day in the anchor's year, even when it has passed, unless a year is written.
    addRow(u"3月5日"_s, u"date/on on=2024-03-05"_s, u"2024-12-10T10:00:00+08:00"_s);
    addRow(u"2027年12月25号"_s, u"date/on on=2027-12-25"_s);
    addRow(u"2028年4月9日下午3点"_s, u"exact/at at=2028-04-09T15:00+08:00 label=下午3点"_s);
    addRow(u"今年4月9日"_s, u"date/on on=2024-04-09"_s);
    // A year that cannot be read gives no date rather than the anchor's year.
    addRow(u"明年4月9日"_s, u"none/none"_s);
    addRow(u"28年4月9日"_s, u"none/none"_s);
    addRow(u"2月30日"_s, u"date/on on=2023-03-02"_s, u"2023-01-10T10:00:00+08:00"_s);
    addRow(u"12月32日"_s, u"date/on on=2025-01-01"_s);
    // A month outside 1-12 is no date; it does not fall back to a later step either.
    addRow(u"13月5日"_s, u"none/none"_s);
    addRow(u"0月5日 周五"_s, u"none/none"_s);
    addRow(u"5月20日 周五"_s, u"date/on on=2024-05-20"_s);
    // Months and days in Chinese numerals.
    addRow(u"三月五日"_s, u"date/on on=2024-03-05"_s);
    addRow(u"九月二十七号"_s, u"date/on on=2024-09-27"_s);
    addRow(u"7月十六"_s, u"date/on on=2024-07-16"_s);
    addRow(u"十一月三十日下午3点"_s, u"exact/at at=2024-11-30T15:00+08:00 label=下午3点"_s);
    addRow(u"一月一次"_s, u"none/none"_s);
    addRow(u"三月份"_s, u"none/none"_s);
    addRow(u"３月５日"_s, u"none/none"_s);
    // A month with 月底 is that month's last day; 月底 alone is the anchor's month.
    addRow(u"3月底"_s, u"date/on on=2024-03-31"_s);
    addRow(u"11月月底"_s, u"date/on on=2024-11-30"_s);
    addRow(u"6月底前"_s, u"date/by on=2024-06-30"_s);
    addRow(u"十二月底"_s, u"date/on on=2024-12-31"_s);
    addRow(u"2025年2月底"_s, u"date/on on=2025-02-28"_s);
    addRow(u"13月底"_s, u"none/none"_s);
    addRow(u"这个月底"_s, u"date/on on=2024-05-31"_s);
    addRow(u"月底前交"_s, u"date/by on=2024-02-29"_s, u"2024-02-10T10:00:00+08:00"_s);
    // The Chinese weekday comes before the English dates.
    addRow(u"周五 tomorrow"_s, u"date/on on=2024-05-17"_s);
}

void ChineseTimeExpressionsTest::partsOfTheDay_data() {
    addColumns();
    addRow(u"晚上"_s, u"period/within on=2024-05-15 label=晚上"_s);
    addRow(u"晚上8点"_s, u"exact/at at=2024-05-15T20:00+08:00 label=晚上8点"_s);
    addRow(u"上午或下午"_s, u"period/within on=2024-05-15 label=上午"_s);
    addRow(u"下午 morning"_s, u"period/within on=2024-05-15 label=下午"_s);
    addRow(u"中午"_s, u"none/none"_s);
    addRow(u"周五上午"_s, u"period/within on=2024-05-17 label=上午"_s);
    // Day words that carry a part of the day.
    addRow(u"今晚"_s, u"period/within on=2024-05-15 label=晚上"_s);
    addRow(u"明晚聚餐"_s, u"period/within on=2024-05-16 label=晚上"_s);
    addRow(u"明早"_s, u"period/within on=2024-05-16 label=上午"_s);
    addRow(u"后天傍晚"_s, u"period/within on=2024-05-17 label=晚上"_s);
    addRow(u"早上"_s, u"period/within on=2024-05-15 label=上午"_s);
    // 明 and 今 ending another word name no day.
    addRow(u"说明晚上的安排"_s, u"period/within on=2024-05-15 label=晚上"_s);
    addRow(u"证明早就交了"_s, u"none/none"_s);
    addRow(u"至今早已过期"_s, u"none/none"_s);
}

QTEST_APPLESS_MAIN(ChineseTimeExpressionsTest)
#include "tst_timeparser_chinese.moc"

// 一点 and 两点 also mean "a little" and "two points": a clock time only where
// a time stands.
void ChineseTimeExpressionsTest::littleIsNoClockTime_data() {
    addColumns();
    const QString none = u"none/none"_s;
    for (const QString& text :
         {u"快一点交报告"_s, u"早一点"_s, u"多一点"_s, u"写得简洁一点"_s, u"有一点累"_s, u"再说两点"_s,
          u"以下两点要注意"_s, u"注意两点"_s, u"一点儿小事"_s, u"一点点"_s, u"一点都不好玩"_s, u"一点也不急"_s,
          u"晚一点再说"_s, u"第一点"_s, u"这两点"_s, u"两点建议不用改"_s, u"给我一点时间"_s, u"一点不剩"_s, u"差一点忘了"_s})
        addRow(text, none);
    // A day word elsewhere gives the day, not the hour.
    addRow(u"明天快一点交报告"_s, u"date/on on=2024-05-16"_s);
    addRow(u"稍微快一点，明天下午3点交"_s, u"exact/at at=2024-05-16T15:00+08:00 label=下午3点"_s);
    // Time context keeps the clock reading.
    addRow(u"一点开会"_s, u"exact/at at=2024-05-15T01:00+08:00 label=一点"_s);
    addRow(u"下午一点"_s, u"exact/at at=2024-05-15T13:00+08:00 label=下午一点"_s);
    addRow(u"明天一点半"_s, u"exact/at at=2024-05-16T01:30+08:00 label=一点半"_s);
    addRow(u"一点钟"_s, u"exact/at at=2024-05-15T01:00+08:00 label=一点"_s);
    addRow(u"凌晨两点"_s, u"exact/at at=2024-05-15T02:00+08:00 label=两点"_s);
    addRow(u"两点十分"_s, u"exact/at at=2024-05-15T02:10+08:00 label=02:10"_s);
    addRow(u"约在一点见"_s, u"exact/at at=2024-05-15T01:00+08:00 label=一点"_s);
    addRow(u"1点"_s, u"exact/at at=2024-05-15T01:00+08:00 label=1点"_s);
    addRow(u"明天两点"_s, u"exact/at at=2024-05-16T02:00+08:00 label=两点"_s);
    addRow(u"5月17日两点交"_s, u"exact/at at=2024-05-17T02:00+08:00 label=两点"_s);
    addRow(u"会议改到两点"_s, u"exact/at at=2024-05-15T02:00+08:00 label=两点"_s);
    addRow(u"交报告，一点前"_s, u"exact/at at=2024-05-15T01:00+08:00 label=一点"_s);
    addRow(u"中午一点吃饭"_s, u"exact/at at=2024-05-15T13:00+08:00 label=中午一点"_s);
}
