/*
 * Converts between instants and the calendar days and clock times of one zone, fixed at
 * construction. Arithmetic reads an instant as local time, changes the day or clock there, and
 * goes back to UTC through at() or startOfDay().
 */
#include "ZonedCalendar.h"

ZonedCalendar::ZonedCalendar(const QTimeZone& zone)
    : m_zone(zone.isValid() ? zone : QTimeZone::systemTimeZone()) {}

ZonedCalendar ZonedCalendar::named(const QByteArray& ianaId) {
    QTimeZone zone(ianaId);
    return ZonedCalendar(zone.isValid() ? zone : QTimeZone::systemTimeZone());
}

ZonedCalendar ZonedCalendar::shanghai() {
    static const ZonedCalendar calendar = named("Asia/Shanghai");
    return calendar;
}

QDateTime ZonedCalendar::toLocal(const QDateTime& instant) const {
    return instant.toTimeZone(m_zone);
}

QDate ZonedCalendar::localDate(const QDateTime& instant) const {
    return toLocal(instant).date();
}

QTime ZonedCalendar::localTime(const QDateTime& instant) const {
    return toLocal(instant).time();
}

QDateTime ZonedCalendar::startOfDay(const QDateTime& instant) const {
    return startOfDay(localDate(instant));
}

// The first moment that exists on that day, which is later than 00:00 where a DST change skips
// midnight.
QDateTime ZonedCalendar::startOfDay(const QDate& day) const {
    return day.startOfDay(m_zone).toUTC();
}

QDateTime ZonedCalendar::at(const QDate& day, int hour, int minute, int second) const {
    // Lenient clock fields: overflow rolls into following days.
    qint64 total = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    qint64 dayShift = total / 86400;
    qint64 rest = total % 86400;
    // Division truncates towards zero, so negative times borrow a day: hour -1 gives rest -3600,
    // which becomes 82800 (23:00) on the day before.
    if (rest < 0) {
        rest += 86400;
        --dayShift;
    }
    const QDate d = day.addDays(dayShift);
    const QTime t = QTime(0, 0).addSecs(static_cast<int>(rest));
    QDateTime local(d, t, m_zone);
    if (!local.isValid()) {
        // The clock time falls into a DST gap: move forward by the gap.
        local = QDateTime(d, t.addSecs(3600), m_zone);
    }
    return local.toUTC();
}

QDateTime ZonedCalendar::addDays(const QDateTime& instant, int days) const {
    const QDateTime local = toLocal(instant);
    const QTime t = local.time();
    // at() takes whole seconds, so the milliseconds are added back afterwards. Across a DST change
    // one day may span 23 or 25 hours.
    return at(local.date().addDays(days), t.hour(), t.minute(), t.second()).addMSecs(t.msec());
}

QDateTime ZonedCalendar::addMonths(const QDateTime& instant, int months) const {
    const QDateTime local = toLocal(instant);
    const QTime t = local.time();
    return at(local.date().addMonths(months), t.hour(), t.minute(), t.second()).addMSecs(t.msec());
}

QDate ZonedCalendar::lenientDate(int year, int month, int day) {
    const QDate first(year, 1, 1);
    // Months are added while the day is still 1, so no month end clamps them. Year 2023, month 13,
    // day 0 goes to 1 January 2024, then back to 31 December 2023.
    return first.addMonths(month - 1).addDays(day - 1);
}

QDateTime ZonedCalendar::date(int year, int month, int day) const {
    return startOfDay(lenientDate(year, month, day));
}

QDateTime ZonedCalendar::setTime(const QDateTime& instant, int hour, int minute, int second) const {
    return at(localDate(instant), hour, minute, second);
}

int ZonedCalendar::weekday(const QDateTime& instant) const {
    return weekday(localDate(instant));
}

// Sunday gives 7 % 7 + 1 = 1, Saturday 6 % 7 + 1 = 7.
int ZonedCalendar::weekday(const QDate& day) {
    // Qt counts Monday as 1 and Sunday as 7.
    return day.dayOfWeek() % 7 + 1;
}
