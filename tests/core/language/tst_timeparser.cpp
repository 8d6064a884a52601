#include "TimeParserCases.h"
#include "language/Localization.h"

#include <QScopeGuard>
#include <QTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace TimeParserCases;

namespace {

const QString reminderNote = u"提醒时间缺少具体时刻"_s;
const QString nextWeekNote = u"下周缺少具体日期"_s;
const QString englishNextWeekNote = u"Next week is missing a specific date"_s;

} // namespace

class TimeParserTest : public QObject {
    Q_OBJECT

private slots:
    // Notes are user-visible texts: pin the interface language.
    void initTestCase() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }
    void parse_data();
    void parse() { checkRow(); }
    void reminderCue_data();
    void reminderCue() { checkRow(); }
    void daylightSaving_data();
    void daylightSaving() { checkRow(); }
    void notesInEnglishInterface();
    void independentOfMachineZone();
};

// What wins when several things are found, the deadline cue and the notes.
void TimeParserTest::parse_data() {
    addColumns();
    addRow(u"明天下午3点提醒我"_s,
           u"exact/at at=2024-05-16T15:00+08:00 label=下午3点 remind=at; requested"_s);
    addRow(u"下午3点"_s, u"exact/at at=2024-05-15T15:00+08:00 label=下午3点"_s);
    // Nothing is moved forward: a clock time already passed stays on the anchor day.
    addRow(u"下午3点"_s, u"exact/at at=2024-05-15T15:00+08:00 label=下午3点"_s,
           u"2024-05-15T16:00:00+08:00"_s);
    addRow(u"明天下午"_s, u"period/within on=2024-05-16 label=下午"_s);
    addRow(u"明天提醒我"_s, u"date/on on=2024-05-16; requested; notes="_s + reminderNote);
    addRow(u"提醒我交房租"_s, u"none/none; requested"_s);
    addRow(u"买牛奶"_s, u"none/none"_s);
    addRow(u""_s, u"none/none"_s);
    addRow(u"明天之前交"_s, u"date/by on=2024-05-16"_s);
    addRow(u"明天去前台"_s, u"date/by on=2024-05-16"_s);
    addRow(u"明天交"_s, u"date/on on=2024-05-16"_s);
    addRow(u"report DUE tomorrow"_s, u"date/by on=2024-05-16"_s);
    addRow(u"tomorrow, bye"_s, u"date/on on=2024-05-16"_s);
    // The deadline cue does not matter once there is a clock time or a period.
    addRow(u"明天3点之前"_s, u"exact/at at=2024-05-16T03:00+08:00 label=3点"_s);
    addRow(u"下周交报告"_s, u"none/none; notes="_s + nextWeekNote);
    addRow(u"next week"_s, u"none/none; notes="_s + englishNextWeekNote);
    addRow(u"next week 下周"_s, u"none/none; notes="_s + englishNextWeekNote + u" | "_s + nextWeekNote);
    addRow(u"下周下午开会"_s, u"period/within on=2024-05-15 label=下午; notes="_s + nextWeekNote);
    addRow(u"下周下午开会提醒我"_s, u"period/within on=2024-05-15 label=下午; requested; notes="_s +
                                        nextWeekNote + u" | "_s + reminderNote);
    addRow(u"tomorrow morning at 9:30"_s, u"exact/at at=2024-05-16T09:30+08:00 label=09:30"_s);
    addRow(u"明天 3pm 提醒我"_s, u"exact/at at=2024-05-16T15:00+08:00 label=3pm remind=at; requested"_s);
    // Anchor on a Sunday: weeks run Monday to Sunday.
    addRow(u"周一"_s, u"date/on on=2024-05-13"_s, u"2024-05-19T10:00:00+08:00"_s);
    addRow(u"下周一"_s, u"date/on on=2024-05-20"_s, u"2024-05-19T10:00:00+08:00"_s);
    // The day is the zone's, not UTC's: 01:00 in Shanghai is still the 14th in UTC.
    addRow(u"今天"_s, u"date/on on=2024-05-15"_s, u"2024-05-15T01:00:00+08:00"_s);
    addRow(u"today 9pm"_s, u"exact/at at=2024-05-14T21:00-04:00 label=9pm"_s, u"2024-05-15T01:00:00+08:00"_s,
           "America/New_York");
}

// The positive cue and the negations, English and Chinese.
void TimeParserTest::reminderCue_data() {
    addColumns();
    addRow(u"明天3点 no reminder, remind me"_s, u"exact/at at=2024-05-16T03:00+08:00 label=3点"_s);
    addRow(u"Don't remind me, tomorrow"_s, u"date/on on=2024-05-16"_s);
    addRow(u"REMIND ME tomorrow"_s, u"date/on on=2024-05-16; requested; notes="_s + reminderNote);
    addRow(u"明天叫我起床"_s, u"date/on on=2024-05-16; requested; notes="_s + reminderNote);
    addRow(u"明天9点通知我"_s, u"exact/at at=2024-05-16T09:00+08:00 label=9点 remind=at; requested"_s);
    // Chinese negations are negations too.
    addRow(u"明天9点不要提醒我"_s, u"exact/at at=2024-05-16T09:00+08:00 label=9点"_s);
    addRow(u"不要提醒我"_s, u"none/none"_s);
    addRow(u"明天不用提醒"_s, u"date/on on=2024-05-16"_s);
    addRow(u"明天无需提醒"_s, u"date/on on=2024-05-16"_s);
    addRow(u"明天别提醒我"_s, u"date/on on=2024-05-16"_s);
    addRow(u"明天不要设置提醒"_s, u"date/on on=2024-05-16"_s);
    addRow(u"明天不用设置提醒"_s, u"date/on on=2024-05-16"_s);
    // ...but a 别 inside another word, or a request not to forget, is no negation.
    addRow(u"明天特别提醒我"_s, u"date/on on=2024-05-16; requested; notes="_s + reminderNote);
    addRow(u"明天分别提醒大家"_s, u"date/on on=2024-05-16; requested; notes="_s + reminderNote);
    addRow(u"明天不要忘记提醒我"_s, u"date/on on=2024-05-16; requested; notes="_s + reminderNote);
}

// Calendar days and clock times across the changes of America/New_York.
void TimeParserTest::daylightSaving_data() {
    addColumns();
    const QString beforeSpring = u"2024-03-09T12:00:00-05:00"_s; // the clocks go forward the next night
    const QByteArray newYork = "America/New_York";
    addRow(u"tomorrow"_s, u"date/on on=2024-03-10"_s, beforeSpring, newYork);
    addRow(u"day after tomorrow"_s, u"date/on on=2024-03-11"_s, beforeSpring, newYork);
    addRow(u"tomorrow 9:30"_s, u"exact/at at=2024-03-10T09:30-04:00 label=09:30"_s, beforeSpring, newYork);
    // 02:30 does not exist that night: the next time that does is 03:00.
    addRow(u"tomorrow 2:30am remind me"_s,
           u"exact/at at=2024-03-10T03:00-04:00 label=2:30am remind=at; requested"_s, beforeSpring, newYork);
    addRow(u"next sunday"_s, u"date/on on=2024-03-17"_s, beforeSpring, newYork);

    const QString beforeFall = u"2024-11-02T12:00:00-04:00"_s; // the clocks go back the next night
    addRow(u"明天"_s, u"date/on on=2024-11-03"_s, beforeFall, newYork);
    addRow(u"后天"_s, u"date/on on=2024-11-04"_s, beforeFall, newYork);
    // 01:30 happens twice that night: the first one counts.
    addRow(u"明天1点半"_s, u"exact/at at=2024-11-03T01:30-04:00 label=1点半"_s, beforeFall, newYork);
    addRow(u"后天下午"_s, u"period/within on=2024-11-04 label=下午"_s, beforeFall, newYork);
    addRow(u"end of month"_s, u"date/on on=2024-11-30"_s, beforeFall, newYork);
}

// The looked-up notes follow the interface language; the English "next week"
// note reads the same in both.
void TimeParserTest::notesInEnglishInterface() {
    AmbrelLocalization::setPreference(AppLanguage::english, false);
    const auto restore = qScopeGuard([] { AmbrelLocalization::setPreference(AppLanguage::chinese, false); });
    const NaturalLanguageTimeParser parser;
    const QDateTime anchor = instant(wednesday);
    const QTimeZone zone(shanghai);
    QCOMPARE(parser.parse(u"next week 下周"_s, anchor, zone).ambiguities,
             (QStringList{englishNextWeekNote, u"“Next week” is missing a specific date"_s}));
    QCOMPARE(parser.parse(u"明天提醒我"_s, anchor, zone).ambiguities,
             QStringList{u"The reminder has no exact time"_s});
}

void TimeParserTest::independentOfMachineZone() {
    const QStringList texts{u"明天下午3点提醒我"_s, u"今天"_s,      u"周日"_s,         u"月底"_s,
                            u"tomorrow 2:30am"_s,   u"12/25 9pm"_s, u"下周下午开会"_s, u"晚上12点"_s};
    const QDateTime anchors[] = {instant(u"2024-03-09T23:30:00-05:00"_s),
                                 instant(u"2024-05-15T00:30:00+08:00"_s)};
    const QTimeZone zones[] = {QTimeZone("America/New_York"), QTimeZone("Asia/Shanghai")};
    const NaturalLanguageTimeParser parser;

    const auto parseAll = [&] {
        QList<ParsedTemporal> results;
        for (const QTimeZone& zone : zones)
            for (const QDateTime& anchor : anchors)
                for (const QString& text : texts)
                    results.append(parser.parse(text, anchor, zone));
        return results;
    };

    const QByteArray pinned = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        qputenv("TZ", pinned);
        tzset();
    });
    const QList<ParsedTemporal> reference = parseAll();
    for (const char* machineZone : {"Pacific/Kiritimati", "America/St_Johns", "Europe/London"}) {
        qputenv("TZ", machineZone);
        tzset();
        const QList<ParsedTemporal> results = parseAll();
        for (qsizetype i = 0; i < reference.size(); ++i)
            QVERIFY2(results[i] == reference[i], qPrintable(texts[i % texts.size()] + u" under TZ="_s +
                                                            QString::fromLatin1(machineZone)));
    }
}

QTEST_APPLESS_MAIN(TimeParserTest)
#include "tst_timeparser.moc"
