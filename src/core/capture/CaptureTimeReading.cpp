#include "capture/CaptureTimeReading.h"

#include "language/Localization.h"
#include "language/NaturalLanguageTimeParser.h"
#include "support/IcuRegex.h"
#include "support/Text.h"
#include "support/ZonedCalendar.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Any word for a part of the day, whether or not the parser reads it: beside
// one, an hour keeps the reading the parser gave it (凌晨三点 is 03:00).
bool namesPartOfDay(const QString& text) {
    static const IcuRegex words(u"上午|下午|晚上|中午|凌晨|早上|早晨|清晨|傍晚|夜里|夜晚|半夜|深夜|午夜|今晚|明晚|今早|明早|"
                                u"\\b(?:morning|afternoon|evening|night|tonight|noon|midnight)\\b"_s,
                                IcuRegex::CaseInsensitive);
    return words.test(Text::nfc(text));
}

bool isHan(QChar c) { return c.script() == QChar::Script_Han; }

// A time counted from now in minutes or hours (10分钟后, 半小时后, 一个半小时后,
// in 2 hours, 20 minutes later): the parser reads none, so the todo gets no
// time, and the note must say which wording went unread.
std::optional<QString> relativeTime(const QString& text) {
    static const IcuRegex wording(
        u"(?:(?:[0-9０-９]+|[零〇一二两三四五六七八九十百几]+)个?半?|半)个?(?:分钟|小时|钟头|刻钟)(?:之后|以后|后)|"
        u"\\bin\\s+(?:(?:\\d+(?:\\.\\d+)?|an?|one|two|three|four|five|six|seven|eight|nine|ten|fifteen|"
        u"twenty|thirty|forty|forty-five|fifty|a\\s+few|a\\s+couple\\s+of|half\\s+an)\\s+)(?:minutes?|mins?|hours?|hrs?)\\b|"
        u"\\b(?:\\d+(?:\\.\\d+)?|an?|one|two|three|four|five|ten|twenty|thirty)\\s+(?:minutes?|mins?|hours?|hrs?)\\s+"
        u"(?:from\\s+now|later)\\b"_s,
        IcuRegex::CaseInsensitive);
    const std::optional<IcuMatch> found = wording.firstMatch(Text::nfc(text));
    return found ? std::optional(found->whole().text) : std::nullopt;
}

// A date whose year runs past what a calendar holds (99999-03-01,
// 99999年3月1日, March 1, 99999): the parser reads no day from it, and the
// note must say which wording went unread rather than drop it unsaid.
std::optional<QString> yearOutOfRange(const QString& text) {
    static const IcuRegex wording(
        u"(?<![0-9])[0-9]{5,}\\s*(?:[-/.]\\s*[0-9]{1,2}\\s*[-/.]\\s*[0-9]{1,2}(?![0-9])|年(?:\\s*[0-9]{1,2}\\s*月(?:\\s*[0-9]{1,2}\\s*[日号])?)?)|"
        u"\\b(?:jan|feb|mar|apr|may|jun|jul|aug|sep|sept|oct|nov|dec)[a-z]*\\.?\\s+[0-9]{1,2}(?:st|nd|rd|th)?,?\\s+[0-9]{5,}(?![0-9])"_s,
        IcuRegex::CaseInsensitive);
    const std::optional<IcuMatch> found = wording.firstMatch(Text::nfc(text));
    return found ? std::optional(found->whole().text) : std::nullopt;
}

std::optional<QDate> dueDay(const TaskSchedule& schedule, const ZonedCalendar& calendar) {
    if (schedule.dueOn)
        return calendar.localDate(*schedule.dueOn);
    if (schedule.dueAt)
        return calendar.localDate(*schedule.dueAt);
    return std::nullopt;
}

} // namespace

namespace CaptureTimeReading {

QString withSpacedClockTimes(const QString& text) {
    static const IcuRegex clock(u"(?<![A-Za-z0-9:])\\d{1,2}(?::\\d{2}){0,2}\\s*(?:am|pm)(?![A-Za-z0-9])"_s,
                                IcuRegex::CaseInsensitive);
    QString out;
    qsizetype kept = 0;
    for (const IcuMatch& match : clock.allMatches(text)) {
        const qsizetype start = match.whole().start;
        const qsizetype end = start + match.whole().length;
        const bool before = start > 0 && isHan(text.at(start - 1));
        const bool after = end < text.size() && isHan(text.at(end));
        if (!before && !after)
            continue;
        out += text.mid(kept, start - kept);
        out += before ? u" "_s + match.whole().text : match.whole().text;
        if (after)
            out += u' ';
        kept = end;
    }
    return kept == 0 ? text : out + text.mid(kept);
}

} // namespace CaptureTimeReading

namespace {

// The part of the day a 24-hour clock hour falls in; up to 18 is still the
// afternoon, so a bare 六点 reads 下午六点.
QString partOfDay(int hour) {
    if (hour < 6)
        return u"凌晨"_s;
    if (hour < 12)
        return u"上午"_s;
    if (hour == 12)
        return u"中午"_s;
    return hour <= 18 ? u"下午"_s : u"晚上"_s;
}

// A clock hour written alone (三点, 两点半, 3:30) is one of the day: 7 to 11
// in the morning, 12 at noon, 1 to 6 in the afternoon. Nobody notes a meeting
// at three in the night without saying so; with a word for a part of the day
// anywhere in the text (凌晨三点) the hour stays as read. Either way the label
// says the part of the day, so the todo's rows read 下午三点, not 三点.
ParsedTemporal inDaytime(const NaturalLanguageTimeParser::Reading& reading, const QString& text,
                         const ZonedCalendar& calendar) {
    const TaskSchedule& schedule = reading.temporal.schedule;
    if (reading.clockForm != NaturalLanguageTimeParser::ClockForm::bareHour ||
        schedule.precision != TimePrecision::exact || !schedule.dueAt)
        return reading.temporal;
    const QTime written = calendar.localTime(*schedule.dueAt);
    const int hour = written.hour() < 7 && !namesPartOfDay(text) ? written.hour() + 12 : written.hour();
    const QDateTime dueAt = calendar.at(calendar.localDate(*schedule.dueAt), hour, written.minute());
    if (!dueAt.isValid())
        return reading.temporal;
    std::optional<QString> label = schedule.timeLabel;
    if (label) {
        // A colon time keeps its form with the hour it now has; a Chinese one gains its part of the day.
        static const IcuRegex colonLabel(u"^\\d\\d:\\d\\d$"_s);
        label = colonLabel.test(*label) ? calendar.localTime(dueAt).toString(u"HH:mm"_s) : partOfDay(hour) + *label;
    }
    const TaskSchedule daytime(TimePrecision::exact, TimeRelation::at, dueAt, std::nullopt, label,
                               schedule.remindAt ? std::optional<QDateTime>(dueAt) : std::nullopt);
    return ParsedTemporal(daytime, reading.temporal.reminderRequested, reading.temporal.ambiguities);
}

// The capture's reading with what decided it.
NaturalLanguageTimeParser::Reading readWhole(const QString& text, const QDateTime& anchor, const QTimeZone& timeZone) {
    using DayForm = NaturalLanguageTimeParser::DayForm;
    const NaturalLanguageTimeParser parser;
    const ZonedCalendar calendar(timeZone);
    const QString spaced = CaptureTimeReading::withSpacedClockTimes(text);
    const auto readFrom = [&](const QDateTime& at) {
        NaturalLanguageTimeParser::Reading reading = parser.read(spaced, at, timeZone);
        reading.temporal = inDaytime(reading, spaced, calendar);
        return reading;
    };
    const NaturalLanguageTimeParser::Reading reading = readFrom(anchor);
    const TaskSchedule& schedule = reading.temporal.schedule;
    const QDate today = calendar.localDate(anchor);
    const std::optional<QDate> day = dueDay(schedule, calendar);
    if (!anchor.isValid() || !today.isValid() || !day)
        return reading;

    // The parser counts days from the anchor's local day alone, so reading
    // again from a later anchor moves the open part of the wording only.
    std::optional<QDateTime> later;
    switch (reading.dayForm) {
    case DayForm::bareWeekday:
        if (*day < today)
            later = calendar.addDays(anchor, 7);
        break;
    case DayForm::monthDayWithoutYear:
        if (*day < today)
            later = calendar.startOfDay(QDate(today.year() + 1, 1, 1));
        break;
    case DayForm::none:
        if (schedule.precision == TimePrecision::exact && schedule.dueAt && *schedule.dueAt < anchor)
            later = calendar.addDays(anchor, 1);
        break;
    case DayForm::named:
        break;
    }
    if (!later || !later->isValid())
        return reading;
    return readFrom(*later);
}

} // namespace

namespace CaptureTimeReading {

ParsedTemporal read(const QString& text, const QDateTime& anchor, const QTimeZone& timeZone) {
    return readWhole(text, anchor, timeZone).temporal;
}

QStringList notes(const QString& text, const QDateTime& anchor, const QTimeZone& timeZone) {
    const NaturalLanguageTimeParser::Reading reading = readWhole(text, anchor, timeZone);
    QStringList notes = reading.temporal.ambiguities;
    std::optional<QString> unread = reading.unreadClock;
    if (!unread && reading.temporal.schedule.precision != TimePrecision::exact)
        unread = relativeTime(text);
    // Whatever other day was read beside it, the year went unread.
    if (!unread)
        unread = yearOutOfRange(text);
    if (unread)
        notes << L(u"“%@”未能读出具体时刻"_s, {*unread});
    return notes;
}

bool isPast(const TaskSchedule& schedule, const QDateTime& now, const QTimeZone& timeZone) {
    const ZonedCalendar calendar(timeZone);
    switch (schedule.precision) {
    case TimePrecision::exact:
        return schedule.dueAt && *schedule.dueAt < now;
    case TimePrecision::date:
    case TimePrecision::period:
        return schedule.dueOn && calendar.localDate(*schedule.dueOn) < calendar.localDate(now);
    case TimePrecision::none:
        break;
    }
    return false;
}

} // namespace CaptureTimeReading
