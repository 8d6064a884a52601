#include "capture/CaptureTimeReading.h"

#include "language/NaturalLanguageTimeParser.h"
#include "support/ZonedCalendar.h"

namespace {

std::optional<QDate> dueDay(const TaskSchedule& schedule, const ZonedCalendar& calendar) {
    if (schedule.dueOn)
        return calendar.localDate(*schedule.dueOn);
    if (schedule.dueAt)
        return calendar.localDate(*schedule.dueAt);
    return std::nullopt;
}

} // namespace

namespace CaptureTimeReading {

ParsedTemporal read(const QString& text, const QDateTime& anchor, const QTimeZone& timeZone) {
    using DayForm = NaturalLanguageTimeParser::DayForm;
    const NaturalLanguageTimeParser parser;
    const NaturalLanguageTimeParser::Reading reading = parser.read(text, anchor, timeZone);
    const TaskSchedule& schedule = reading.temporal.schedule;
    const ZonedCalendar calendar(timeZone);
    const QDate today = calendar.localDate(anchor);
    const std::optional<QDate> day = dueDay(schedule, calendar);
    if (!anchor.isValid() || !today.isValid() || !day)
        return reading.temporal;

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
        return reading.temporal;
    return parser.parse(text, *later, timeZone);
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
