#include "language/NaturalLanguageTimeParser.h"

#include "language/Localization.h"
#include "support/IcuRegex.h"
#include "support/Text.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every pattern is compiled once; a function-local static is built thread-safely.
#define AMBREL_PATTERN(name, pattern, options)                                                               \
    const IcuRegex& name() {                                                                                 \
        static const IcuRegex regex(pattern, options);                                                       \
        return regex;                                                                                        \
    }

constexpr int CI = IcuRegex::CaseInsensitive;
constexpr int NO = IcuRegex::None;

// The English negations, and the Chinese ones: 不要/不用/无需/别 (提醒 or
// 设置提醒). "特别提醒" and "分别提醒" ask for a reminder, so their 别 is no negation.
AMBREL_PATTERN(
    negationCue,
    u"no reminder|don't remind|do not remind|don't notify|(?:不要|不用|无需|(?<![特分个])别)(?:设置)?提醒"_s,
    CI)
AMBREL_PATTERN(reminderCue, u"提醒|通知我|叫我|remind me|reminder|notify me"_s, CI)
AMBREL_PATTERN(deadlineCue, u"前|之前|截止|\\bby\\b|\\bbefore\\b|\\bdue\\b"_s, CI)

AMBREL_PATTERN(chineseMonthDay, u"(\\d{1,2})月(\\d{1,2})[日号]?"_s, NO)
AMBREL_PATTERN(chineseWeekday, u"(本|下)?(?:周|星期)([一二三四五六日天])"_s, NO)
AMBREL_PATTERN(
    chineseClock,
    u"(上午|下午|晚上|中午)?([零一二两三四五六七八九十\\d]{1,3})点(?:(半)|([零一二两三四五六七八九十\\d]{1,3})分?)?"_s,
    NO)

AMBREL_PATTERN(englishRelativeDay, u"\\b(day after tomorrow|tomorrow|today)\\b"_s, CI)
// Whole weekday names and their usual abbreviations only: "this month" names no Monday.
AMBREL_PATTERN(
    englishWeekday,
    u"\\b(next|this)\\s+(mon(?:day)?|tues?(?:day)?|wed(?:s|nesday)?|thu(?:rs?)?(?:day)?|fri(?:day)?|"
    "sat(?:urday)?|sun(?:day)?)\\b"_s,
    CI)
// Whole month names only: "maybe 5" names no May.
AMBREL_PATTERN(englishMonthDay,
               u"\\b(jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|"
               "sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\\.?\\s+(\\d{1,2})\\b"_s,
               CI)
AMBREL_PATTERN(englishNumericDate, u"\\b(\\d{1,2})/(\\d{1,2})\\b"_s, NO)
AMBREL_PATTERN(englishMonthEnd, u"\\bend of (?:the |this )?month\\b"_s, CI)
AMBREL_PATTERN(englishNextWeek, u"\\bnext week\\b"_s, CI)

AMBREL_PATTERN(englishTwelveHour, u"\\b(at\\s+)?(\\d{1,2})(?::(\\d{2}))?\\s*(am|pm)\\b"_s, CI)
AMBREL_PATTERN(englishTwentyFourHour, u"\\b(?:at\\s+)?([01]?\\d|2[0-3]):([0-5]\\d)\\b"_s, NO)

AMBREL_PATTERN(morningWord, u"\\bmorning\\b"_s, CI)
AMBREL_PATTERN(afternoonWord, u"\\bafternoon\\b"_s, CI)
AMBREL_PATTERN(eveningWord, u"\\bevening\\b"_s, CI)
AMBREL_PATTERN(noonWord, u"\\bnoon\\b"_s, CI)

#undef AMBREL_PATTERN

// Chinese keywords compare by canonical equivalence; the keywords are in NFC.
bool containsKeyword(const QString& normalizedText, const QString& keyword) {
    return normalizedText.contains(keyword);
}

// A plain decimal number in ASCII digits; any other text (other scripts'
// digits included) does not convert.
std::optional<int> asciiNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

std::optional<QDate> anchorDay(const QDateTime& anchor, const ZonedCalendar& calendar) {
    if (!anchor.isValid())
        return std::nullopt;
    const QDate day = calendar.localDate(anchor);
    if (!day.isValid())
        return std::nullopt;
    return day;
}

// A day counts only when the calendar gives its start an instant.
std::optional<QDate> existingDay(const QDate& day, const ZonedCalendar& calendar) {
    if (!day.isValid() || !calendar.startOfDay(day).isValid())
        return std::nullopt;
    return day;
}

std::optional<QDate> addDays(const QDateTime& anchor, const ZonedCalendar& calendar, int days) {
    const auto day = anchorDay(anchor, calendar);
    if (!day)
        return std::nullopt;
    return existingDay(day->addDays(days), calendar);
}

// Monday-to-Sunday weeks; `offset` counts from Monday, `shift` is 7 for "next".
std::optional<QDate> weekdayOfWeek(const QDateTime& anchor, const ZonedCalendar& calendar, int offset,
                                   int shift) {
    const auto day = anchorDay(anchor, calendar);
    if (!day)
        return std::nullopt;
    const int w = ZonedCalendar::weekday(*day);
    const QDate monday = day->addDays(-((w + 5) % 7));
    return existingDay(monday.addDays(offset + shift), calendar);
}

// Month and day in the anchor's year. A day past the month's end rolls on; a
// month outside 1-12 is no date at all rather than a day in another year.
std::optional<QDate> anchorYearDate(const QDateTime& anchor, const ZonedCalendar& calendar, int month,
                                    int day) {
    const auto today = anchorDay(anchor, calendar);
    if (!today || month < 1 || month > 12)
        return std::nullopt;
    return existingDay(ZonedCalendar::lenientDate(today->year(), month, day), calendar);
}

std::optional<QDate> monthEnd(const QDateTime& anchor, const ZonedCalendar& calendar) {
    const auto today = anchorDay(anchor, calendar);
    if (!today)
        return std::nullopt;
    return existingDay(QDate(today->year(), today->month(), 1).addMonths(1).addDays(-1), calendar);
}

// hour:minute on `day`. A clock time skipped by a daylight-saving change gives
// the first instant after the gap; one that occurs twice gives the earlier.
std::optional<QDateTime> clockTime(const ZonedCalendar& calendar, const QDate& day, int hour, int minute) {
    const QDateTime instant = calendar.at(day, hour, minute);
    if (!instant.isValid())
        return std::nullopt;
    if (calendar.localDate(instant) == day && calendar.localTime(instant) == QTime(hour, minute)) {
        // The clock time may also be read under the offset in force a day
        // before or after (a repeated hour); the earliest reading wins.
        const QDateTime wall(day, QTime(hour, minute), QTimeZone::utc());
        QDateTime earliest = instant;
        for (const qint64 probe : {-86400, 86400}) {
            const int offset = calendar.zone().offsetFromUtc(instant.addSecs(probe));
            const QDateTime candidate = wall.addSecs(-offset);
            if (candidate < earliest && calendar.zone().offsetFromUtc(candidate) == offset)
                earliest = candidate;
        }
        return earliest;
    }
    // In a gap: the calendar moved past it; step back to where the gap ends.
    const QTimeZone::OffsetData transition = calendar.zone().previousTransition(instant.addMSecs(1));
    if (!transition.atUtc.isValid() || transition.atUtc > instant)
        return instant;
    return transition.atUtc.toUTC();
}

} // namespace

ParsedTemporal NaturalLanguageTimeParser::parse(const QString& text, const QDateTime& anchor,
                                                const QTimeZone& timeZone) const {
    const ZonedCalendar calendar(timeZone);

    const bool reminderRequested = !negationCue().test(text) && reminderCue().test(text);
    const bool deadline = deadlineCue().test(text);

    QStringList ambiguities;
    const std::optional<QDate> date = resolveDate(text, anchor, calendar, ambiguities);
    const std::optional<ExactTime> exact = resolveExactTime(text);
    const std::optional<QString> period = resolvePeriod(text);

    std::optional<QDate> baseDay = date;
    if (!baseDay && (exact || period))
        baseDay = anchorDay(anchor, calendar);

    if (exact && baseDay) {
        if (const auto dueAt =
                clockTime(calendar, baseDay->addDays(exact->dayShift), exact->hour, exact->minute)) {
            TaskSchedule schedule(TimePrecision::exact, TimeRelation::at, *dueAt, std::nullopt, exact->label,
                                  reminderRequested ? std::optional<QDateTime>(*dueAt) : std::nullopt);
            return ParsedTemporal(schedule, reminderRequested, ambiguities);
        }
    }

    if (baseDay && period) {
        if (reminderRequested)
            ambiguities.append(L(u"提醒时间缺少具体时刻"_s));
        TaskSchedule schedule(TimePrecision::period, TimeRelation::within, std::nullopt,
                              calendar.startOfDay(*baseDay), *period);
        return ParsedTemporal(schedule, reminderRequested, ambiguities);
    }

    if (!baseDay)
        return ParsedTemporal(TaskSchedule(), reminderRequested, ambiguities);

    if (reminderRequested)
        ambiguities.append(L(u"提醒时间缺少具体时刻"_s));
    TaskSchedule schedule(TimePrecision::date, deadline ? TimeRelation::by : TimeRelation::on, std::nullopt,
                          calendar.startOfDay(*baseDay));
    return ParsedTemporal(schedule, reminderRequested, ambiguities);
}

std::optional<QDate> NaturalLanguageTimeParser::resolveDate(const QString& text, const QDateTime& anchor,
                                                            const ZonedCalendar& calendar,
                                                            QStringList& ambiguities) {
    const QString normalized = Text::nfc(text);

    if (containsKeyword(normalized, u"后天"_s))
        return addDays(anchor, calendar, 2);
    if (containsKeyword(normalized, u"明天"_s))
        return addDays(anchor, calendar, 1);
    if (containsKeyword(normalized, u"今天"_s))
        return addDays(anchor, calendar, 0);

    if (const auto groups = firstMatch(chineseMonthDay(), text)) {
        const auto month = asciiNumber(groups->at(1));
        const auto day = asciiNumber(groups->at(2));
        if (month && day)
            return anchorYearDate(anchor, calendar, *month, *day);
    }

    if (containsKeyword(normalized, u"月底"_s))
        return monthEnd(anchor, calendar);

    if (const auto groups = firstMatch(chineseWeekday(), text)) {
        if (const auto offset = weekdayOffset(groups->at(2)))
            return weekdayOfWeek(anchor, calendar, *offset, groups->at(1) == u"下"_s ? 7 : 0);
    }

    if (const auto english = resolveEnglishDate(text, anchor, calendar, ambiguities))
        return english;

    if (containsKeyword(normalized, u"下周"_s))
        ambiguities.append(L(u"下周缺少具体日期"_s));
    return std::nullopt;
}

std::optional<NaturalLanguageTimeParser::ExactTime>
NaturalLanguageTimeParser::resolveExactTime(const QString& text) {
    if (auto english = resolveEnglishExactTime(text))
        return english;
    return resolveChineseExactTime(text);
}

std::optional<QString> NaturalLanguageTimeParser::resolvePeriod(const QString& text) {
    const QString normalized = Text::nfc(text);
    for (const QString& word : {u"上午"_s, u"下午"_s, u"晚上"_s})
        if (containsKeyword(normalized, word))
            return word;
    const std::array<std::pair<QString, const IcuRegex*>, 4> words{{
        {u"morning"_s, &morningWord()},
        {u"afternoon"_s, &afternoonWord()},
        {u"evening"_s, &eveningWord()},
        {u"noon"_s, &noonWord()},
    }};
    for (const auto& [word, regex] : words)
        if (regex->test(text))
            return word;
    return std::nullopt;
}

std::optional<QStringList> NaturalLanguageTimeParser::firstMatch(const IcuRegex& regex, const QString& text) {
    const auto match = regex.firstMatch(text);
    if (!match)
        return std::nullopt;
    QStringList groups;
    groups.reserve(match->groups.size());
    for (const IcuGroup& group : match->groups)
        groups.append(group.matched() ? group.text : QString());
    return groups;
}

std::optional<int> NaturalLanguageTimeParser::weekdayOffset(const QString& text) {
    static const QString characters = u"一二三四五六日"_s;
    if (text == u"天"_s)
        return 6;
    if (text.size() != 1)
        return std::nullopt;
    const qsizetype index = characters.indexOf(text);
    return index < 0 ? std::nullopt : std::optional<int>(int(index));
}

std::optional<int> NaturalLanguageTimeParser::parseNumber(const QString& text) {
    static const QString digits = u"零一二三四五六七八九"_s;
    const auto valueOf = [](QChar c) -> std::optional<int> {
        if (c == u'两')
            return 2;
        const qsizetype index = digits.indexOf(c);
        return index < 0 ? std::nullopt : std::optional<int>(int(index));
    };

    if (text.isEmpty())
        return std::nullopt;
    if (const auto ascii = asciiNumber(text))
        return ascii;
    if (text == u"十"_s)
        return 10;
    const qsizetype ten = text.indexOf(u'十');
    if (ten < 0)
        return text.size() == 1 ? valueOf(text.front()) : std::nullopt;
    const int tens = ten == 0 ? 1 : valueOf(text.front()).value_or(0);
    const int ones = ten + 1 < text.size() ? valueOf(text.at(ten + 1)).value_or(0) : 0;
    return tens * 10 + ones;
}

std::optional<NaturalLanguageTimeParser::ExactTime>
NaturalLanguageTimeParser::resolveChineseExactTime(const QString& text) {
    const auto match = chineseClock().firstMatch(text);
    if (!match)
        return std::nullopt;
    const QString prefix = match->group(1);
    const QString hourWritten = match->group(2);
    const QString half = match->group(3);
    const QString minuteWritten = match->group(4);

    const auto parsedHour = parseNumber(hourWritten);
    if (!parsedHour)
        return std::nullopt;
    int hour = *parsedHour;
    int dayShift = 0;
    if ((prefix == u"下午"_s || prefix == u"晚上"_s) && hour < 12)
        hour += 12;
    if (prefix == u"中午"_s && hour < 11)
        hour += 12;
    // 12 in the evening is the midnight that starts the next day, not noon.
    if (prefix == u"晚上"_s && hour == 12) {
        hour = 0;
        dayShift = 1;
    }

    int minute = 0;
    const qsizetype end = match->whole().start + match->whole().length;
    if (half == u"半"_s) {
        minute = 30;
    } else if ((minuteWritten == u"一"_s || minuteWritten == u"三"_s) && end < text.size() &&
               text.at(end) == u'刻') {
        // Quarter hours: 一刻 and 三刻.
        minute = minuteWritten == u"一"_s ? 15 : 45;
    } else {
        minute = parseNumber(minuteWritten).value_or(0);
    }

    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    QString label = prefix + hourWritten + u"点"_s;
    if (minute == 30)
        label += u"半"_s;
    return ExactTime{hour, minute, label, dayShift};
}

std::optional<QDate> NaturalLanguageTimeParser::resolveEnglishDate(const QString& text,
                                                                   const QDateTime& anchor,
                                                                   const ZonedCalendar& calendar,
                                                                   QStringList& ambiguities) {
    if (const auto groups = firstMatch(englishRelativeDay(), text)) {
        const QString word = groups->at(1).toLower();
        if (word == u"day after tomorrow"_s)
            return addDays(anchor, calendar, 2);
        if (word == u"tomorrow"_s)
            return addDays(anchor, calendar, 1);
        if (word == u"today"_s)
            return addDays(anchor, calendar, 0);
    }

    if (const auto groups = firstMatch(englishWeekday(), text)) {
        if (const auto offset = englishWeekdayOffset(groups->at(2).left(3)))
            return weekdayOfWeek(anchor, calendar, *offset, groups->at(1).toLower() == u"next"_s ? 7 : 0);
    }

    if (const auto groups = firstMatch(englishMonthDay(), text)) {
        const auto month = englishMonthNumber(groups->at(1).left(3));
        const auto day = asciiNumber(groups->at(2));
        if (month && day)
            return anchorYearDate(anchor, calendar, *month, *day);
    }

    if (const auto groups = firstMatch(englishNumericDate(), text)) {
        const auto month = asciiNumber(groups->at(1));
        const auto day = asciiNumber(groups->at(2));
        if (month && day)
            return anchorYearDate(anchor, calendar, *month, *day);
    }

    if (englishMonthEnd().test(text))
        return monthEnd(anchor, calendar);

    // Shown as it is in either interface language.
    if (englishNextWeek().test(text))
        ambiguities.append(u"Next week is missing a specific date"_s);
    return std::nullopt;
}

std::optional<int> NaturalLanguageTimeParser::englishWeekdayOffset(const QString& text) {
    static const QStringList names{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s, u"sat"_s, u"sun"_s};
    const qsizetype index = names.indexOf(text.toLower());
    return index < 0 ? std::nullopt : std::optional<int>(int(index));
}

std::optional<int> NaturalLanguageTimeParser::englishMonthNumber(const QString& text) {
    static const QStringList names{u"jan"_s, u"feb"_s, u"mar"_s, u"apr"_s, u"may"_s, u"jun"_s,
                                   u"jul"_s, u"aug"_s, u"sep"_s, u"oct"_s, u"nov"_s, u"dec"_s};
    const qsizetype index = names.indexOf(text.toLower());
    return index < 0 ? std::nullopt : std::optional<int>(int(index) + 1);
}

std::optional<NaturalLanguageTimeParser::ExactTime>
NaturalLanguageTimeParser::resolveEnglishExactTime(const QString& text) {
    if (const auto groups = firstMatch(englishTwelveHour(), text)) {
        if (auto hour = asciiNumber(groups->at(2))) {
            const int minute = asciiNumber(groups->at(3)).value_or(0);
            const QString marker = groups->at(4).toLower();
            if (marker == u"pm"_s && *hour < 12)
                *hour += 12;
            if (marker == u"am"_s && *hour == 12)
                *hour = 0;
            // An impossible am/pm time keeps the 24-hour form from being read.
            if (*hour < 0 || *hour > 23 || minute < 0 || minute > 59)
                return std::nullopt;
            QString label = hourText(*hour, minute);
            if (minute != 0)
                label += u':' + QString::number(minute).rightJustified(2, u'0');
            label += marker;
            return ExactTime{*hour, minute, label};
        }
    }

    if (const auto groups = firstMatch(englishTwentyFourHour(), text)) {
        const auto hour = asciiNumber(groups->at(1));
        const auto minute = asciiNumber(groups->at(2));
        if (!hour || !minute)
            return std::nullopt;
        const QString label = QString::number(*hour).rightJustified(2, u'0') + u':' +
                              QString::number(*minute).rightJustified(2, u'0');
        return ExactTime{*hour, *minute, label};
    }
    return std::nullopt;
}

QString NaturalLanguageTimeParser::hourText(int hour, int /*minute*/) {
    const int twelve = hour % 12;
    return QString::number(twelve == 0 ? 12 : twelve);
}
