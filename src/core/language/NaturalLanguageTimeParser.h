#pragma once

#include "language/ParsedTemporal.h"
#include "support/ZonedCalendar.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

class IcuRegex;

// Reads a free text, Chinese, English or both mixed, for a due day, a clock
// time, a part of the day, a wish to be reminded and a deadline word. Days and
// clock times are read in the given zone, counted from the anchor instant (the
// moment the text counts as written). Stateless; safe from any thread.
class NaturalLanguageTimeParser {
public:
    NaturalLanguageTimeParser() = default;

    // What decided the due day, for a caller that reads the text as a plan
    // from the anchor on and so may move a day the wording left open.
    enum class DayForm {
        // No day written: a clock time or part of the day falls on the anchor day.
        none,
        // A day the wording fixes (今天, tomorrow, 下周三, this Friday, 月底).
        named,
        // A weekday alone (周三, Friday): the anchor's week.
        bareWeekday,
        // A month's day or end without a year (3月5日, March 5, 3/5): the anchor's year.
        monthDayWithoutYear,
    };
    // How the clock time was written, for a caller that reads an hour
    // written alone as a daytime one.
    enum class ClockForm {
        // No clock time.
        none,
        // am/pm, or a part of the day that set the hour (下午3点, evening at 7:10).
        marked,
        // Hour 0 or 13-23, or a leading zero (0点, 15:00, 07:30).
        twentyFourHour,
        // Hour 1-12 with none of these (三点, 3点半, 3:30).
        bareHour,
    };
    struct Reading {
        ParsedTemporal temporal;
        DayForm dayForm = DayForm::none;
        ClockForm clockForm = ClockForm::none;
        // Wording written as a clock time that gave none (晚上3点: which
        // night; 25点), when no clock time was read: a caller says it was
        // left open.
        std::optional<QString> unreadClock = std::nullopt;
    };

    // Never fails: a text with nothing recognisable gives the schedule without a time.
    ParsedTemporal parse(const QString& text, const QDateTime& anchor, const QTimeZone& timeZone) const;
    // The same reading, with what decided its day.
    Reading read(const QString& text, const QDateTime& anchor, const QTimeZone& timeZone) const;

private:
    struct ExactTime {
        int hour = 0;
        int minute = 0;
        QString label;
        // Days after the base day: one for a "midnight" that ends the evening.
        int dayShift = 0;
        ClockForm form = ClockForm::marked;
    };

    // A date is a local calendar day whose start exists in the calendar's zone.
    static std::optional<QDate> resolveDate(const QString& text, const QDateTime& anchor,
                                            const ZonedCalendar& calendar, QStringList& ambiguities,
                                            DayForm& form);
    // `unread` is set to wording written as a clock time that names none.
    static std::optional<ExactTime> resolveExactTime(const QString& text, QString& unread);
    static std::optional<QString> resolvePeriod(const QString& text);
    // Texts of the leftmost match's groups (element 0 the whole match, a group
    // that took no part the empty text), or none.
    static std::optional<QStringList> firstMatch(const IcuRegex& regex, const QString& text);

    static std::optional<int> weekdayOffset(const QString& text);
    static std::optional<int> parseNumber(const QString& text);
    static std::optional<QDate> resolveChineseMonthDate(const QString& text, const QDateTime& anchor,
                                                        const ZonedCalendar& calendar, bool& decided,
                                                        DayForm& form);
    // A colon time after a Chinese character or part-of-day word; `found`
    // is set to its wording, even when it gave no valid time.
    static std::optional<ExactTime> resolveChineseColonTime(const QString& text, QString& found);
    static std::optional<ExactTime> resolveChineseExactTime(const QString& text, QString& unread);

    static std::optional<QDate> resolveEnglishDate(const QString& text, const QDateTime& anchor,
                                                   const ZonedCalendar& calendar, QStringList& ambiguities,
                                                   DayForm& form);
    static std::optional<int> englishWeekdayOffset(const QString& text);
    static std::optional<int> englishMonthNumber(const QString& text);
    // `blocked` is set to an impossible am/pm time's wording: the 24-hour
    // form is then not read, the Chinese forms still are.
    static std::optional<ExactTime> resolveEnglishTwelveHour(const QString& text, QString& blocked);
    static std::optional<ExactTime> resolveEnglishTwentyFourHour(const QString& text);
    static QString hourText(int hour, int minute);
};
