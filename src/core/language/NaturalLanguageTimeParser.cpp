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

// Characters that end a common word before 明 or 今 (说明, 证明, 如今, 至今…):
// 说明晚上 and 至今早已 name no evening and no morning.
#define AMBREL_NOT_AFTER_MING u"(?<![说证表声聪光文透发照简高开分精鲜清黎标指查阐注申英失神辨澄严公昌])"
#define AMBREL_NOT_AFTER_JIN u"(?<![如至现古当迄])"
AMBREL_PATTERN(tomorrowWithPart, AMBREL_NOT_AFTER_MING u"明[晚早]"_s, NO)
AMBREL_PATTERN(todayWithPart, AMBREL_NOT_AFTER_JIN u"今[晚早]"_s, NO)
AMBREL_PATTERN(eveningWord, u"傍晚|夜里|" AMBREL_NOT_AFTER_JIN u"今晚|" AMBREL_NOT_AFTER_MING u"明晚"_s, NO)
AMBREL_PATTERN(earlyMorningWord, u"早上|" AMBREL_NOT_AFTER_JIN u"今早|" AMBREL_NOT_AFTER_MING u"明早"_s, NO)

// Month and day in digits or Chinese numerals; a year written before them is
// read separately.
AMBREL_PATTERN(chineseMonthDay,
               u"([零一二两三四五六七八九十\\d]{1,3})月([零一二两三四五六七八九十\\d]{1,3})([日号])?"_s, NO)
AMBREL_PATTERN(chineseMonthEnd, u"([零一二两三四五六七八九十\\d]{1,3})月月?底"_s, NO)
// 上周三 and 下下周三 are not this or next week's Wednesday.
AMBREL_PATTERN(chineseWeekday,
               u"(?<![上下]|[上下]个|[上下]周)(本|下)?(?:个|周)?(?:周|星期|礼拜)([一二三四五六日天])"_s, NO)

#define AMBREL_CHINESE_PREFIX                                                                                \
    u"上午|下午|晚上|中午|早上|傍晚|"                                                            \
    u"夜里|" AMBREL_NOT_AFTER_JIN u"今[晚早]|" AMBREL_NOT_AFTER_MING u"明[晚早]|早"
AMBREL_PATTERN(chineseClock,
               u"(?:(" AMBREL_CHINESE_PREFIX u")\\s*)?([零一二两三四五六七八九十\\d]{1,3})点(钟)?"
               u"(?:过?(半)|(过)?([零一二两三四五六七八九十\\d]{1,3})([分刻])?)?"_s,
               NO)
// Seconds are read and dropped.
AMBREL_PATTERN(chineseColonClock,
               u"(?:(" AMBREL_CHINESE_PREFIX u")\\s*|(?<=\\p{Han}))"
               u"([01]?\\d|2[0-3])[:：]([0-5]\\d)(?:[:：][0-5]\\d)?(?!\\d)"_s,
               NO)
// Nouns a bare 一点 or 两点 counts (两点建议, 一点时间).
AMBREL_PATTERN(countedAfter, u"^(?:建议|意见|要求|想法|看法|问题|原因|理由|好处|内容|事项|小事|东西|时间|心意|进展)"_s, NO)
// What places a bare 一点 or 两点 in time when it stands right before it: a
// day, a part of the day.
AMBREL_PATTERN(
    dayOrPartBefore,
    u"(?:[天日号]|凌晨|早上|上午|中午|下午|晚上|傍晚|夜里|半夜|深夜|(?:周|星期|礼拜)[一二三四五六日天])$"_s, NO)
#undef AMBREL_CHINESE_PREFIX
#undef AMBREL_NOT_AFTER_MING
#undef AMBREL_NOT_AFTER_JIN

// "tonight" is this evening of the anchor day, as 今晚 is.
AMBREL_PATTERN(englishRelativeDay, u"\\b(day after tomorrow|tomorrow|today|tonight)\\b"_s, CI)
// Whole weekday names and their usual abbreviations only: "this month" names no Monday.
AMBREL_PATTERN(
    englishWeekday,
    u"\\b(next|this)\\s+(mon(?:day)?|tues?(?:day)?|wed(?:s|nesday)?|thu(?:rs?)?(?:day)?|fri(?:day)?|"
    "sat(?:urday)?|sun(?:day)?)\\b"_s,
    CI)
// Whole month names only: "maybe 5" names no May. An ordinal day and a year
// after it are read; a year past any calendar's ("March 1, 99999") makes the
// date one not read, rather than a day of another year.
AMBREL_PATTERN(
    englishMonthDay,
    u"\\b(jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|"
    "sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\\.?\\s+(\\d{1,2})(?:st|nd|rd|th)?\\b"
    "(?:,?\\s+((?:19|20|21)\\d\\d)\\b|(?!,?\\s+\\d{5,}))"_s,
    CI)
// Month first; a year may stand before ("2028/4/9") or after ("4/9/2028").
AMBREL_PATTERN(englishNumericDate, u"\\b(?:(\\d{4})/)?(\\d{1,2})/(\\d{1,2})(?:/(\\d+))?\\b"_s, NO)
AMBREL_PATTERN(englishMonthEnd, u"\\bend of (?:the |this )?month\\b"_s, CI)
AMBREL_PATTERN(englishNextWeek, u"\\bnext week\\b"_s, CI)
AMBREL_PATTERN(englishBareWeekday, u"\\b(monday|tuesday|wednesday|thursday|friday|saturday|sunday)\\b"_s, CI)
// Words that put a bare weekday in another week, or make it a repeat.
AMBREL_PATTERN(
    otherWeekCue,
    u"\\b(?:weeks?|next|last|every|each|past|previous|following|after)\\b|[上下]个?(?:周|星期|礼拜)"_s, CI)

AMBREL_PATTERN(englishTwelveHour, u"\\b(at\\s+)?(\\d{1,2})(?::(\\d{2})(?::\\d{2})?)?\\s*(am|pm)\\b"_s, CI)
AMBREL_PATTERN(englishTwentyFourHour, u"\\b(?:at\\s+)?([01]?\\d|2[0-3]):([0-5]\\d)(?::[0-5]\\d)?\\b"_s, NO)
AMBREL_PATTERN(laterPartOfDay, u"\\b(?:afternoon|evening|tonight)\\b"_s, CI)

AMBREL_PATTERN(morningWord, u"\\bmorning\\b"_s, CI)
AMBREL_PATTERN(afternoonWord, u"\\bafternoon\\b"_s, CI)
AMBREL_PATTERN(englishEveningWord, u"\\b(?:evening|tonight)\\b"_s, CI)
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

// Month and day in `year`, or the anchor's year when none is given. A day past
// the month's end rolls on; a month outside 1-12 is no date at all rather than
// a day in another year.
std::optional<QDate> yearDate(const QDateTime& anchor, const ZonedCalendar& calendar, std::optional<int> year,
                              int month, int day) {
    const auto today = anchorDay(anchor, calendar);
    if (!today || month < 1 || month > 12)
        return std::nullopt;
    return existingDay(ZonedCalendar::lenientDate(year.value_or(today->year()), month, day), calendar);
}

std::optional<QDate> lastDayOfMonth(const QDateTime& anchor, const ZonedCalendar& calendar,
                                    std::optional<int> year, int month) {
    const auto today = anchorDay(anchor, calendar);
    if (!today || month < 1 || month > 12)
        return std::nullopt;
    return existingDay(QDate(year.value_or(today->year()), month, 1).addMonths(1).addDays(-1), calendar);
}

// The year written right before a Chinese month at `start`: absent when there
// is none (or 今年/每年, this year); nullopt inside when one is written but
// cannot be read (明年, 28年), so no date is better than the anchor's year.
std::optional<std::optional<int>> chineseYearBefore(const QString& text, qsizetype start) {
    if (start < 1 || text.at(start - 1) != u'年')
        return std::optional<int>();
    qsizetype digitsFrom = start - 1;
    while (digitsFrom > 0 && text.at(digitsFrom - 1) >= u'0' && text.at(digitsFrom - 1) <= u'9')
        --digitsFrom;
    if (start - 1 - digitsFrom == 4)
        return std::optional<int>(asciiNumber(text.mid(digitsFrom, 4)));
    if (start >= 2 && (text.at(start - 2) == u'今' || text.at(start - 2) == u'每'))
        return std::optional<int>();
    return std::nullopt;
}

// Words that count things, after a Chinese numeral: 一月一次 is once a month,
// not the first of January.
bool countsThings(QChar c) {
    static const QString words = u"次个天号日年周岁人元块份位名件条项回遍趟倍万千百"_s;
    return words.contains(c);
}

// 一点 and 两点 alone also mean "a little" and "two points" (快一点, 注意两点,
// 一点儿). Read as a clock time only where a time stands: at the start of a
// clause, after a day or a part of the day, or after a word that places a
// time (约在一点, 改到两点); never before 儿, 点, 都, 也, 不, 些 or a noun
// it counts. A wrong one o'clock is worse than none.
bool quantitySense(const QString& text, qsizetype start, qsizetype end) {
    static const QString quantityAfter = u"儿点都也不些"_s;
    static const QString placingBefore = u"在于到至约等从"_s;
    if (end < text.size() && quantityAfter.contains(text.at(end)))
        return true;
    if (countedAfter().test(QStringView(text).mid(end)))
        return true;
    if (start == 0)
        return false;
    const QChar before = text.at(start - 1);
    if (before.isSpace() || before.isPunct() || placingBefore.contains(before))
        return false;
    return !dayOrPartBefore().test(text.left(start));
}

// Whether the numeral at `at` can close a weekday: it follows 周, 星期 or
// 礼拜 and names a day of the week.
bool closesWeekday(const QString& text, qsizetype at) {
    static const QString days = u"一二三四五六日天"_s;
    if (at >= text.size() || !days.contains(text.at(at)))
        return false;
    const QStringView before = QStringView(text).left(at);
    return before.endsWith(u"周") || before.endsWith(u"星期") || before.endsWith(u"礼拜");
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

// A clock hour read with the part-of-day word before it: the hour and the
// days after the base day, or none when the pair names no sensible time.
struct PrefixedHour {
    int hour = 0;
    int dayShift = 0;
};

std::optional<PrefixedHour> applyPrefix(const QString& prefix, int hour) {
    static const QStringList evening{u"晚上"_s, u"傍晚"_s, u"夜里"_s, u"今晚"_s, u"明晚"_s};
    if (prefix == u"下午"_s && hour < 12)
        return PrefixedHour{hour + 12};
    if (prefix == u"中午"_s && hour < 11)
        return PrefixedHour{hour + 12};
    if (evening.contains(prefix)) {
        // 12 (or 0) in the evening is the midnight that starts the next day.
        if (hour == 0 || hour == 12)
            return PrefixedHour{0, 1};
        // 晚上3点 is the small hours, not 15:00; which night is unclear.
        if (hour >= 1 && hour <= 4)
            return std::nullopt;
        if (hour < 12)
            return PrefixedHour{hour + 12};
    }
    return PrefixedHour{hour};
}

// Day words carry a part of the day; the label keeps only the part, since a
// stored 今晚 would read wrong the next day.
QString prefixLabel(const QString& prefix) {
    if (prefix == u"今晚"_s || prefix == u"明晚"_s)
        return u"晚上"_s;
    if (prefix == u"今早"_s || prefix == u"明早"_s)
        return u"上午"_s;
    return prefix;
}

// An hour without a part of the day: 24-hour when it could be no other
// (0, 13-23) or is written with a leading zero, bare otherwise.
NaturalLanguageTimeParser::ClockForm writtenHourForm(const QString& written, int hour) {
    using ClockForm = NaturalLanguageTimeParser::ClockForm;
    if (hour == 0 || hour > 12 || (written.size() > 1 && written.front() == u'0'))
        return ClockForm::twentyFourHour;
    return ClockForm::bareHour;
}

QString twoDigitClock(int hour, int minute) {
    return QString::number(hour).rightJustified(2, u'0') + u':' +
           QString::number(minute).rightJustified(2, u'0');
}

} // namespace

ParsedTemporal NaturalLanguageTimeParser::parse(const QString& text, const QDateTime& anchor,
                                                const QTimeZone& timeZone) const {
    return read(text, anchor, timeZone).temporal;
}

NaturalLanguageTimeParser::Reading NaturalLanguageTimeParser::read(const QString& text, const QDateTime& anchor,
                                                                   const QTimeZone& timeZone) const {
    const ZonedCalendar calendar(timeZone);

    const bool reminderRequested = !negationCue().test(text) && reminderCue().test(text);
    const bool deadline = deadlineCue().test(text);

    QStringList ambiguities;
    DayForm form = DayForm::none;
    const std::optional<QDate> date = resolveDate(text, anchor, calendar, ambiguities, form);
    if (!date)
        form = DayForm::none;
    QString unreadClock;
    const std::optional<ExactTime> exact = resolveExactTime(text, unreadClock);
    const auto reading = [&form, &exact, &unreadClock](ParsedTemporal temporal) {
        Reading result{std::move(temporal), form};
        if (!exact && !unreadClock.isEmpty())
            result.unreadClock = Text::trimmed(unreadClock);
        return result;
    };
    const std::optional<QString> period = resolvePeriod(text);

    std::optional<QDate> baseDay = date;
    if (!baseDay && (exact || period))
        baseDay = anchorDay(anchor, calendar);

    if (exact && baseDay) {
        if (const auto dueAt =
                clockTime(calendar, baseDay->addDays(exact->dayShift), exact->hour, exact->minute)) {
            TaskSchedule schedule(TimePrecision::exact, TimeRelation::at, *dueAt, std::nullopt, exact->label,
                                  reminderRequested ? std::optional<QDateTime>(*dueAt) : std::nullopt);
            Reading result = reading(ParsedTemporal(schedule, reminderRequested, ambiguities));
            result.clockForm = exact->form;
            return result;
        }
    }

    if (baseDay && period) {
        if (reminderRequested)
            ambiguities.append(L(u"提醒时间缺少具体时刻"_s));
        TaskSchedule schedule(TimePrecision::period, TimeRelation::within, std::nullopt,
                              calendar.startOfDay(*baseDay), *period);
        return reading(ParsedTemporal(schedule, reminderRequested, ambiguities));
    }

    if (!baseDay)
        return reading(ParsedTemporal(TaskSchedule(), reminderRequested, ambiguities));

    if (reminderRequested)
        ambiguities.append(L(u"提醒时间缺少具体时刻"_s));
    TaskSchedule schedule(TimePrecision::date, deadline ? TimeRelation::by : TimeRelation::on, std::nullopt,
                          calendar.startOfDay(*baseDay));
    return reading(ParsedTemporal(schedule, reminderRequested, ambiguities));
}

std::optional<QDate> NaturalLanguageTimeParser::resolveDate(const QString& text, const QDateTime& anchor,
                                                            const ZonedCalendar& calendar,
                                                            QStringList& ambiguities, DayForm& form) {
    const QString normalized = Text::nfc(text);
    form = DayForm::named;

    if (containsKeyword(normalized, u"大后天"_s))
        return addDays(anchor, calendar, 3);
    if (containsKeyword(normalized, u"后天"_s))
        return addDays(anchor, calendar, 2);
    if (containsKeyword(normalized, u"明天"_s) || tomorrowWithPart().test(normalized))
        return addDays(anchor, calendar, 1);
    if (containsKeyword(normalized, u"今天"_s) || todayWithPart().test(normalized))
        return addDays(anchor, calendar, 0);

    bool decided = false;
    const auto monthDate = resolveChineseMonthDate(text, anchor, calendar, decided, form);
    if (decided)
        return monthDate;

    if (containsKeyword(normalized, u"月底"_s))
        return monthEnd(anchor, calendar);

    if (const auto match = chineseWeekday().firstMatch(text)) {
        if (const auto offset = weekdayOffset(match->group(2))) {
            // 这周三 names this week as 本周三 does.
            const QStringView before = QStringView(text).left(match->whole().start);
            const bool named = match->hasGroup(1) || before.endsWith(u"这") || before.endsWith(u"这个");
            form = named ? DayForm::named : DayForm::bareWeekday;
            return weekdayOfWeek(anchor, calendar, *offset, match->group(1) == u"下"_s ? 7 : 0);
        }
    }

    if (const auto english = resolveEnglishDate(text, anchor, calendar, ambiguities, form))
        return english;

    form = DayForm::none;

    if (containsKeyword(normalized, u"下周"_s))
        ambiguities.append(L(u"下周缺少具体日期"_s));
    return std::nullopt;
}

// A month with a day (4月9日, 九月二十七号, 7月十六) or with 月底, in the year
// written before it or the anchor's. `decided` is set once a form was found:
// its result stands even when it is none.
std::optional<QDate> NaturalLanguageTimeParser::resolveChineseMonthDate(const QString& text,
                                                                        const QDateTime& anchor,
                                                                        const ZonedCalendar& calendar,
                                                                        bool& decided, DayForm& form) {
    decided = false;
    if (const auto match = chineseMonthDay().firstMatch(text)) {
        const auto month = parseNumber(match->group(1));
        const QString dayWritten = match->group(2);
        const auto day = parseNumber(dayWritten);
        const qsizetype end = match->whole().start + match->whole().length;
        const bool counted = !match->hasGroup(3) && !asciiNumber(dayWritten) && end < text.size() &&
                             countsThings(text.at(end));
        if (month && day && !counted) {
            decided = true;
            const auto year = chineseYearBefore(text, match->whole().start);
            form = year && !*year ? DayForm::monthDayWithoutYear : DayForm::named;
            return year ? yearDate(anchor, calendar, *year, *month, *day) : std::nullopt;
        }
    }
    if (const auto match = chineseMonthEnd().firstMatch(text)) {
        if (const auto month = parseNumber(match->group(1))) {
            decided = true;
            const auto year = chineseYearBefore(text, match->whole().start);
            form = year && !*year ? DayForm::monthDayWithoutYear : DayForm::named;
            return year ? lastDayOfMonth(anchor, calendar, *year, *month) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<NaturalLanguageTimeParser::ExactTime>
NaturalLanguageTimeParser::resolveExactTime(const QString& text, QString& unread) {
    unread.clear();
    QString blocked;
    if (auto twelveHour = resolveEnglishTwelveHour(text, blocked))
        return twelveHour;
    // Before the 24-hour form, so that 晚上 9:40 takes the evening's hour.
    QString colonWording;
    if (auto colon = resolveChineseColonTime(text, colonWording); !colonWording.isEmpty()) {
        if (!colon)
            unread = colonWording;
        return colon;
    }
    if (blocked.isEmpty()) {
        if (auto twentyFourHour = resolveEnglishTwentyFourHour(text))
            return twentyFourHour;
    }
    auto chinese = resolveChineseExactTime(text, unread);
    if (!chinese && unread.isEmpty())
        unread = blocked;
    return chinese;
}

std::optional<QString> NaturalLanguageTimeParser::resolvePeriod(const QString& text) {
    const QString normalized = Text::nfc(text);
    for (const QString& word : {u"上午"_s, u"下午"_s, u"晚上"_s})
        if (containsKeyword(normalized, word))
            return word;
    if (eveningWord().test(normalized))
        return u"晚上"_s;
    if (earlyMorningWord().test(normalized))
        return u"上午"_s;
    const std::array<std::pair<QString, const IcuRegex*>, 4> words{{
        {u"morning"_s, &morningWord()},
        {u"afternoon"_s, &afternoonWord()},
        {u"evening"_s, &englishEveningWord()},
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
NaturalLanguageTimeParser::resolveChineseColonTime(const QString& text, QString& found) {
    found.clear();
    const auto match = chineseColonClock().firstMatch(text);
    if (!match)
        return std::nullopt;
    found = match->whole().text;
    const auto hour = asciiNumber(match->group(2));
    const auto minute = asciiNumber(match->group(3));
    if (!hour || !minute)
        return std::nullopt;
    const QString prefix = prefixLabel(match->group(1));
    const auto prefixed = applyPrefix(prefix, *hour);
    if (!prefixed)
        return std::nullopt;
    return ExactTime{prefixed->hour, *minute, twoDigitClock(prefixed->hour, *minute), prefixed->dayShift,
                     prefix.isEmpty() ? writtenHourForm(match->group(2), *hour) : ClockForm::marked};
}

std::optional<NaturalLanguageTimeParser::ExactTime>
NaturalLanguageTimeParser::resolveChineseExactTime(const QString& text, QString& unread) {
    for (const IcuMatch& match : chineseClock().allMatches(text)) {
        const QString prefix = prefixLabel(match.group(1));
        const bool oClock = match.hasGroup(3);
        const bool half = match.hasGroup(4);
        const bool past = match.hasGroup(5);
        const QString minuteWritten = match.group(6);
        const QString unit = match.group(7);
        const qsizetype end = match.whole().start + match.whole().length;

        // The clock read with its hour from `skip` characters into the
        // numerals on; `notATime` tells a quantity or an amount (一点儿,
        // 二点五) from wording that names no hour.
        const auto readFrom = [&](qsizetype skip, bool& notATime) -> std::optional<ExactTime> {
            notATime = false;
            const QString hourWritten = match.group(2).mid(skip);
            const qsizetype hourStart = match.groups.at(2).start + skip;

            // A bare 一点 or 两点; 早一点 is "a little earlier".
            if ((hourWritten == u"一"_s || hourWritten == u"两"_s) && !oClock && !half && minuteWritten.isEmpty() &&
                (prefix.isEmpty() || prefix == u"早"_s)) {
                if (prefix == u"早"_s || quantitySense(text, hourStart, end)) {
                    notATime = true;
                    return std::nullopt;
                }
            }

            std::optional<int> minute = 0;
            if (half) {
                minute = 30;
            } else if (unit == u"刻"_s && (minuteWritten == u"一"_s || minuteWritten == u"三"_s)) {
                // Quarter hours: 一刻 and 三刻.
                minute = minuteWritten == u"一"_s ? 15 : 45;
            } else if (!minuteWritten.isEmpty()) {
                // 零 marks a minute below ten: 四点零八.
                if (minuteWritten.size() == 2 && minuteWritten.front() == u'零')
                    minute = parseNumber(minuteWritten.mid(1));
                else
                    minute = parseNumber(minuteWritten);
                // 二点五 and 十五点二元 are amounts, as is any numeral run after 点
                // that reads as no minute: not a clock time, so look further on.
                const bool amount = !past && !oClock && unit.isEmpty() && minuteWritten.size() == 1;
                if (!minute || amount) {
                    notATime = true;
                    return std::nullopt;
                }
            }

            const auto parsedHour = parseNumber(hourWritten);
            if (!parsedHour)
                return std::nullopt;
            const auto prefixed = applyPrefix(prefix, *parsedHour);
            if (!prefixed)
                return std::nullopt;
            if (prefixed->hour < 0 || prefixed->hour > 23 || *minute < 0 || *minute > 59)
                return std::nullopt;
            // A whole or half hour keeps its wording; other minutes are written
            // out in digits (下午3:15), as a label that dropped them would give
            // another time. Without a part of the day the label is a 24-hour
            // clock, which a bare hour's daytime reading then rewrites.
            const ClockForm form =
                prefix.isEmpty() ? writtenHourForm(hourWritten, *parsedHour) : ClockForm::marked;
            QString label;
            if (*minute == 0 || *minute == 30)
                label = prefix + hourWritten + u"点"_s + (*minute == 30 ? u"半"_s : QString());
            else if (prefix.isEmpty())
                label = twoDigitClock(*parsedHour, *minute);
            else
                label = prefix + QString::number(*parsedHour) + u':' +
                        QString::number(*minute).rightJustified(2, u'0');
            return ExactTime{prefixed->hour, *minute, label, prefixed->dayShift, form};
        };

        // A numeral right after 周, 星期 or 礼拜 may close the weekday or open
        // the hour (周五9点, 星期三十点, 下周一两点半). Read both ways, the
        // weekday's first: only it uses every word, where the other leaves
        // 周 alone and reads 五9 or 三十 as an hour.
        bool notATime = false;
        const qsizetype skip = prefix.isEmpty() && closesWeekday(text, match.groups.at(2).start) &&
                                       match.group(2).size() > 1
                                   ? 1
                                   : 0;
        if (skip) {
            if (auto time = readFrom(skip, notATime))
                return time;
            if (notATime)
                continue;
        }
        if (auto time = readFrom(0, notATime))
            return time;
        // Past 24 with no part of the day it counts something else (涨了30点).
        const auto hour = parseNumber(match.group(2).mid(skip));
        if (notATime || (prefix.isEmpty() && (!hour || *hour > 24)))
            continue;
        unread = match.whole().text.mid(skip);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QDate> NaturalLanguageTimeParser::resolveEnglishDate(const QString& text,
                                                                   const QDateTime& anchor,
                                                                   const ZonedCalendar& calendar,
                                                                   QStringList& ambiguities, DayForm& form) {
    form = DayForm::named;
    if (const auto groups = firstMatch(englishRelativeDay(), text)) {
        const QString word = groups->at(1).toLower();
        if (word == u"day after tomorrow"_s)
            return addDays(anchor, calendar, 2);
        if (word == u"tomorrow"_s)
            return addDays(anchor, calendar, 1);
        if (word == u"today"_s || word == u"tonight"_s)
            return addDays(anchor, calendar, 0);
    }

    if (const auto groups = firstMatch(englishWeekday(), text)) {
        if (const auto offset = englishWeekdayOffset(groups->at(2).left(3)))
            return weekdayOfWeek(anchor, calendar, *offset, groups->at(1).toLower() == u"next"_s ? 7 : 0);
    }

    if (const auto groups = firstMatch(englishMonthDay(), text)) {
        const auto month = englishMonthNumber(groups->at(1).left(3));
        const auto day = asciiNumber(groups->at(2));
        if (month && day) {
            const std::optional<int> year = asciiNumber(groups->at(3));
            form = year ? DayForm::named : DayForm::monthDayWithoutYear;
            return yearDate(anchor, calendar, year, *month, *day);
        }
    }

    if (const auto groups = firstMatch(englishNumericDate(), text)) {
        const auto month = asciiNumber(groups->at(2));
        const auto day = asciiNumber(groups->at(3));
        if (month && day) {
            std::optional<int> year = asciiNumber(groups->at(1));
            // 4/9/28 names a year that cannot be read: no date beats the anchor's year.
            if (!groups->at(4).isEmpty()) {
                if (groups->at(4).size() != 4 || year)
                    return std::nullopt;
                year = asciiNumber(groups->at(4));
            }
            form = year ? DayForm::named : DayForm::monthDayWithoutYear;
            return yearDate(anchor, calendar, year, *month, *day);
        }
    }

    if (englishMonthEnd().test(text)) {
        form = DayForm::named;
        return monthEnd(anchor, calendar);
    }

    // A weekday alone is one of this Monday-to-Sunday week, as 周五 is; not
    // when the text points at another week or a repeat.
    if (const auto groups = firstMatch(englishBareWeekday(), text); groups && !otherWeekCue().test(text)) {
        if (const auto offset = englishWeekdayOffset(groups->at(1).left(3))) {
            form = DayForm::bareWeekday;
            return weekdayOfWeek(anchor, calendar, *offset, 0);
        }
    }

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
NaturalLanguageTimeParser::resolveEnglishTwelveHour(const QString& text, QString& blocked) {
    blocked.clear();
    const auto groups = firstMatch(englishTwelveHour(), text);
    if (!groups)
        return std::nullopt;
    auto hour = asciiNumber(groups->at(2));
    if (!hour)
        return std::nullopt;
    const int minute = asciiNumber(groups->at(3)).value_or(0);
    const QString marker = groups->at(4).toLower();
    if (marker == u"pm"_s && *hour < 12)
        *hour += 12;
    if (marker == u"am"_s && *hour == 12)
        *hour = 0;
    if (*hour < 0 || *hour > 23 || minute < 0 || minute > 59) {
        blocked = groups->at(0);
        return std::nullopt;
    }
    QString label = hourText(*hour, minute);
    if (minute != 0)
        label += u':' + QString::number(minute).rightJustified(2, u'0');
    label += marker;
    return ExactTime{*hour, minute, label};
}

std::optional<NaturalLanguageTimeParser::ExactTime>
NaturalLanguageTimeParser::resolveEnglishTwentyFourHour(const QString& text) {
    const auto groups = firstMatch(englishTwentyFourHour(), text);
    if (!groups)
        return std::nullopt;
    auto hour = asciiNumber(groups->at(1));
    const auto minute = asciiNumber(groups->at(2));
    if (!hour || !minute)
        return std::nullopt;
    // "this evening at 7:10" is 19:10; a morning word beside it leaves it unclear, so it stays.
    const ClockForm written = writtenHourForm(groups->at(1), *hour);
    if (*hour >= 1 && *hour <= 11 && laterPartOfDay().test(text) && !morningWord().test(text)) {
        *hour += 12;
        return ExactTime{*hour, *minute, twoDigitClock(*hour, *minute), 0, ClockForm::marked};
    }
    return ExactTime{*hour, *minute, twoDigitClock(*hour, *minute), 0, written};
}

QString NaturalLanguageTimeParser::hourText(int hour, int /*minute*/) {
    const int twelve = hour % 12;
    return QString::number(twelve == 0 ? 12 : twelve);
}
