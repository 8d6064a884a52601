#include "TimeParserCases.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace TimeParserCases;

class ChineseTimeExpressionsTest : public QObject {
    Q_OBJECT

private slots:
    void clockTimes_data();
    void clockTimes() { checkRow(); }
    void dates_data();
    void dates() { checkRow(); }
    void partsOfTheDay_data();
    void partsOfTheDay() { checkRow(); }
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
    addRow(u"十二点半"_s, u"exact/at at=2024-05-15T12:30+08:00 label=十二点半"_s);
    addRow(u"两点"_s, u"exact/at at=2024-05-15T02:00+08:00 label=两点"_s);
    addRow(u"二十三点"_s, u"exact/at at=2024-05-15T23:00+08:00 label=二十三点"_s);
    addRow(u"二十四点"_s, u"none/none"_s);
    addRow(u"05点"_s, u"exact/at at=2024-05-15T05:00+08:00 label=05点"_s);
    addRow(u"下午3点30分"_s, u"exact/at at=2024-05-15T15:30+08:00 label=下午3点半"_s);
    addRow(u"下午3点15分"_s, u"exact/at at=2024-05-15T15:15+08:00 label=下午3点"_s);
    addRow(u"下午三点二十分"_s, u"exact/at at=2024-05-15T15:20+08:00 label=下午三点"_s);
    // Quarter hours.
    addRow(u"三点一刻"_s, u"exact/at at=2024-05-15T03:15+08:00 label=三点"_s);
    addRow(u"下午三点一刻"_s, u"exact/at at=2024-05-15T15:15+08:00 label=下午三点"_s);
    addRow(u"下午3点三刻"_s, u"exact/at at=2024-05-15T15:45+08:00 label=下午3点"_s);
    addRow(u"三点一分"_s, u"exact/at at=2024-05-15T03:01+08:00 label=三点"_s);
    addRow(u"3点61分"_s, u"none/none"_s);
    // Digits of other scripts do not convert.
    addRow(u"３点"_s, u"none/none"_s);
}

void ChineseTimeExpressionsTest::dates_data() {
    addColumns();
    addRow(u"今天明天"_s, u"date/on on=2024-05-16"_s);
    addRow(u"大后天"_s, u"date/on on=2024-05-17"_s);
    addRow(u"周一"_s, u"date/on on=2024-05-13"_s);
    addRow(u"下周一"_s, u"date/on on=2024-05-20"_s);
    addRow(u"周三"_s, u"date/on on=2024-05-15"_s);
    addRow(u"本周三"_s, u"date/on on=2024-05-15"_s);
    addRow(u"下星期三"_s, u"date/on on=2024-05-22"_s);
    addRow(u"周日"_s, u"date/on on=2024-05-19"_s);
    addRow(u"星期天"_s, u"date/on on=2024-05-19"_s);
    addRow(u"下周末"_s, u"none/none; notes=下周缺少具体日期"_s);
    // Month-day always in the anchor's year, even when it has passed.
    addRow(u"3月5日"_s, u"date/on on=2024-03-05"_s, u"2024-12-10T10:00:00+08:00"_s);
    addRow(u"2027年12月25号"_s, u"date/on on=2024-12-25"_s);
    addRow(u"2月30日"_s, u"date/on on=2023-03-02"_s, u"2023-01-10T10:00:00+08:00"_s);
    addRow(u"12月32日"_s, u"date/on on=2025-01-01"_s);
    // A month outside 1-12 is no date; it does not fall back to a later step either.
    addRow(u"13月5日"_s, u"none/none"_s);
    addRow(u"0月5日 周五"_s, u"none/none"_s);
    addRow(u"5月20日 周五"_s, u"date/on on=2024-05-20"_s);
    addRow(u"三月五日"_s, u"none/none"_s);
    addRow(u"３月５日"_s, u"none/none"_s);
    addRow(u"3月底"_s, u"date/on on=2024-05-31"_s);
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
}

QTEST_APPLESS_MAIN(ChineseTimeExpressionsTest)
#include "tst_timeparser_chinese.moc"
