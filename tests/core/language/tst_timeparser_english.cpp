#include "TimeParserCases.h"
#include "language/Localization.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace TimeParserCases;

class EnglishTimeExpressionsTest : public QObject {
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
};

// Anchor: Wednesday 15 May 2024, 10:00 in Shanghai.
void EnglishTimeExpressionsTest::clockTimes_data() {
    addColumns();
    addRow(u"12pm"_s, u"exact/at at=2024-05-15T12:00+08:00 label=12pm"_s);
    addRow(u"12am"_s, u"exact/at at=2024-05-15T00:00+08:00 label=12am"_s);
    addRow(u"12:30 AM"_s, u"exact/at at=2024-05-15T00:30+08:00 label=12:30am"_s);
    addRow(u"at 7:05 PM"_s, u"exact/at at=2024-05-15T19:05+08:00 label=7:05pm"_s);
    addRow(u"0am"_s, u"exact/at at=2024-05-15T00:00+08:00 label=12am"_s);
    addRow(u"13pm"_s, u"exact/at at=2024-05-15T13:00+08:00 label=1pm"_s);
    addRow(u"25pm"_s, u"none/none"_s);
    addRow(u"3:75pm"_s, u"none/none"_s);
    // A failed am/pm time keeps the 24-hour form from being read, not the Chinese one.
    addRow(u"10:30 or 25pm"_s, u"none/none"_s);
    addRow(u"25pm 下午3点"_s, u"exact/at at=2024-05-15T15:00+08:00 label=下午3点"_s);
    // The English forms come before the Chinese one.
    addRow(u"下午3点 or 9am"_s, u"exact/at at=2024-05-15T09:00+08:00 label=9am"_s);
    addRow(u"at 9"_s, u"none/none"_s);
    addRow(u"9:30"_s, u"exact/at at=2024-05-15T09:30+08:00 label=09:30"_s);
    addRow(u"at 14:05"_s, u"exact/at at=2024-05-15T14:05+08:00 label=14:05"_s);
    addRow(u"24:00"_s, u"none/none"_s);
    // No word boundary between 天 and 3.
    addRow(u"明天3pm"_s, u"date/on on=2024-05-16"_s);
    addRow(u"明天 3pm"_s, u"exact/at at=2024-05-16T15:00+08:00 label=3pm"_s);
    addRow(u"３pm"_s, u"none/none"_s);
    // Seconds are dropped, never read as minutes.
    addRow(u"10:05:30 PM"_s, u"exact/at at=2024-05-15T22:05+08:00 label=10:05pm"_s);
    addRow(u"10:05:30"_s, u"exact/at at=2024-05-15T10:05+08:00 label=10:05"_s);
    // Afternoon, evening and tonight move an hour of 1-11 past noon; morning and a marker do not.
    addRow(u"4:45 in the evening"_s, u"exact/at at=2024-05-15T16:45+08:00 label=16:45"_s);
    addRow(u"this evening at 7:10"_s, u"exact/at at=2024-05-15T19:10+08:00 label=19:10"_s);
    addRow(u"tomorrow afternoon at 2:30"_s, u"exact/at at=2024-05-16T14:30+08:00 label=14:30"_s);
    addRow(u"tonight 9:15"_s, u"exact/at at=2024-05-15T21:15+08:00 label=21:15"_s);
    addRow(u"this afternoon at 12:30"_s, u"exact/at at=2024-05-15T12:30+08:00 label=12:30"_s);
    addRow(u"this evening at 19:10"_s, u"exact/at at=2024-05-15T19:10+08:00 label=19:10"_s);
    addRow(u"this evening at 7am"_s, u"exact/at at=2024-05-15T07:00+08:00 label=7am"_s);
}

void EnglishTimeExpressionsTest::dates_data() {
    addColumns();
    addRow(u"the day after tomorrow"_s, u"date/on on=2024-05-17"_s);
    addRow(u"today or tomorrow"_s, u"date/on on=2024-05-15"_s);
    addRow(u"tomorrow or today"_s, u"date/on on=2024-05-16"_s);
    addRow(u"TOMORROW"_s, u"date/on on=2024-05-16"_s);
    addRow(u"next tuesday"_s, u"date/on on=2024-05-21"_s);
    addRow(u"this friday"_s, u"date/on on=2024-05-17"_s);
    addRow(u"this Mon"_s, u"date/on on=2024-05-13"_s);
    addRow(u"next Thurs"_s, u"date/on on=2024-05-23"_s);
    // A weekday alone is the one of this Monday-to-Sunday week, also when passed.
    addRow(u"friday"_s, u"date/on on=2024-05-17"_s);
    addRow(u"10am Thursday"_s, u"exact/at at=2024-05-16T10:00+08:00 label=10am"_s);
    addRow(u"call on Monday"_s, u"date/on on=2024-05-13"_s);
    addRow(u"due sunday"_s, u"date/by on=2024-05-19"_s);
    // ...but not one of another week, nor a repeat.
    addRow(u"last friday"_s, u"none/none"_s);
    addRow(u"friday next week"_s, u"none/none; notes=Next week is missing a specific date"_s);
    addRow(u"every friday"_s, u"none/none"_s);
    addRow(u"Fridays"_s, u"none/none"_s);
    addRow(u"下周 friday"_s, u"none/none; notes=下周缺少具体日期"_s);
    // Weekday and month names are whole words.
    addRow(u"next month"_s, u"none/none"_s);
    addRow(u"this month, next friday"_s, u"date/on on=2024-05-24"_s);
    addRow(u"this sunny day"_s, u"none/none"_s);
    addRow(u"maybe 5 people"_s, u"none/none"_s);
    addRow(u"marching 5 miles"_s, u"none/none"_s);
    addRow(u"may 5"_s, u"date/on on=2024-05-05"_s);
    addRow(u"March 5"_s, u"date/on on=2024-03-05"_s);
    addRow(u"Mar. 5"_s, u"date/on on=2024-03-05"_s);
    addRow(u"due Sept 3"_s, u"date/by on=2024-09-03"_s);
    addRow(u"5 March"_s, u"none/none"_s);
    addRow(u"feb 30"_s, u"date/on on=2024-03-01"_s);
    // Ordinal days, and a written year.
    addRow(u"august 22nd"_s, u"date/on on=2024-08-22"_s);
    addRow(u"October 3rd"_s, u"date/on on=2024-10-03"_s);
    addRow(u"may 1st"_s, u"date/on on=2024-05-01"_s);
    addRow(u"the 2nd of may"_s, u"none/none"_s);
    addRow(u"june 9 2028"_s, u"date/on on=2028-06-09"_s);
    addRow(u"June 9, 2028"_s, u"date/on on=2028-06-09"_s);
    addRow(u"August 22nd, 2028"_s, u"date/on on=2028-08-22"_s);
    addRow(u"october 3 2028 16:00"_s, u"exact/at at=2028-10-03T16:00+08:00 label=16:00"_s);
    addRow(u"june 9 1400"_s, u"date/on on=2024-06-09"_s);
    addRow(u"1/2 cup"_s, u"date/on on=2024-01-02"_s);
    addRow(u"12/25"_s, u"date/on on=2024-12-25"_s);
    addRow(u"2/30"_s, u"date/on on=2024-03-01"_s);
    addRow(u"4/9/2028"_s, u"date/on on=2028-04-09"_s);
    addRow(u"2028/4/9"_s, u"date/on on=2028-04-09"_s);
    // A year that cannot be read gives no date rather than the anchor's year.
    addRow(u"4/9/28"_s, u"none/none"_s);
    // A month outside 1-12 is no date, and no later step is tried.
    addRow(u"25/12"_s, u"none/none"_s);
    addRow(u"25/12 end of month"_s, u"none/none"_s);
    addRow(u"end of the month"_s, u"date/on on=2024-05-31"_s);
    addRow(u"end of month"_s, u"date/on on=2024-05-31"_s);
    addRow(u"End of this month"_s, u"date/on on=2024-05-31"_s);
    addRow(u"weekend of the month"_s, u"none/none"_s);
    addRow(u"next week"_s, u"none/none; notes=Next week is missing a specific date"_s);
    addRow(u"next week tuesday"_s, u"none/none; notes=Next week is missing a specific date"_s);
    addRow(u"next weekend"_s, u"none/none"_s);
    // Chinese dates come first.
    addRow(u"今天 tomorrow"_s, u"date/on on=2024-05-15"_s);
}

void EnglishTimeExpressionsTest::partsOfTheDay_data() {
    addColumns();
    addRow(u"Good morning"_s, u"period/within on=2024-05-15 label=morning"_s);
    addRow(u"this afternoon"_s, u"period/within on=2024-05-15 label=afternoon"_s);
    addRow(u"tomorrow EVENING"_s, u"period/within on=2024-05-16 label=evening"_s);
    addRow(u"12 noon"_s, u"period/within on=2024-05-15 label=noon"_s);
    addRow(u"mornings"_s, u"none/none"_s);
    addRow(u"noon or morning"_s, u"period/within on=2024-05-15 label=morning"_s);
    // "tonight" is this evening of the anchor day, as 今晚 is.
    addRow(u"tonight"_s, u"period/within on=2024-05-15 label=evening"_s);
    addRow(u"buy milk Tonight"_s, u"period/within on=2024-05-15 label=evening"_s);
    addRow(u"tonight or tomorrow"_s, u"period/within on=2024-05-15 label=evening"_s);
    addRow(u"tonight at 11pm"_s, u"exact/at at=2024-05-15T23:00+08:00 label=11pm"_s);
    addRow(u"tonight at 9"_s, u"period/within on=2024-05-15 label=evening"_s);
    addRow(u"tonightly"_s, u"none/none"_s);
}

QTEST_APPLESS_MAIN(EnglishTimeExpressionsTest)
#include "tst_timeparser_english.moc"
