#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

// Gregorian calendar arithmetic in an explicitly given time zone. Days are
// calendar days in that zone, never 86,400-second steps.
class ZonedCalendar {
public:
    explicit ZonedCalendar(const QTimeZone& zone);
    // The zone named by `ianaId`, or the system zone when the name is unknown.
    static ZonedCalendar named(const QByteArray& ianaId);
    // "Asia/Shanghai", the zone of task days, recurrences and reminders, and
    // the one every task time and day is shown in; the machine's zone where
    // it cannot make that one. Everything that computes or shows a task's day
    // takes its zone from here, so the two never disagree.
    static ZonedCalendar shanghai();

    const QTimeZone& zone() const { return m_zone; }

    // Local calendar day and clock time of an instant.
    QDate localDate(const QDateTime& instant) const;
    QTime localTime(const QDateTime& instant) const;
    QDateTime toLocal(const QDateTime& instant) const;

    QDateTime startOfDay(const QDateTime& instant) const;
    QDateTime startOfDay(const QDate& day) const;
    // Same local clock time `days` calendar days later (or earlier).
    QDateTime addDays(const QDateTime& instant, int days) const;
    // Same local clock time `months` months later; the day is clamped to the month's end.
    QDateTime addMonths(const QDateTime& instant, int months) const;
    // Lenient date: month 13 is January of the next year, day 0 the last day of
    // the previous month, day 32 rolls into the next month.
    static QDate lenientDate(int year, int month, int day);
    // Start of the lenient day in this zone.
    QDateTime date(int year, int month, int day) const;
    // The instant on the same local day at hour:minute:second (lenient hours
    // and minutes roll over). A clock time skipped by a DST change moves forward.
    QDateTime setTime(const QDateTime& instant, int hour, int minute, int second = 0) const;
    QDateTime at(const QDate& day, int hour, int minute, int second = 0) const;
    // Gregorian weekday: 1 is Sunday, 7 is Saturday.
    int weekday(const QDateTime& instant) const;
    static int weekday(const QDate& day);

private:
    QTimeZone m_zone;
};
