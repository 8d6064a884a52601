/*
 * Tests calendar arithmetic in a time zone: the start of a day, steps of days and months, clock
 * times and weekdays. Instants go in and are mostly compared as UTC, so the zone's offset can be
 * followed by hand in the expected values. Dates out of range and unknown zone names must still
 * give a usable result.
 */
#include "support/ZonedCalendar.h"

#include <QtTest>

namespace {
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}
} // namespace

class CalendarTest : public QObject {
    Q_OBJECT
private slots:
    void startOfDayInZone_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QDateTime>("start");
        // 2026-05-01 17:00 UTC is already May 2 in Shanghai.
        QTest::newRow("shanghai next day")
            << QByteArray("Asia/Shanghai") << utc(2026, 5, 1, 17) << utc(2026, 5, 1, 16);
        // 15:59 UTC is 23:59 on May 1 in Shanghai, eight hours ahead, so that day began at 16:00
        // UTC on April 30.
        QTest::newRow("shanghai same day")
            << QByteArray("Asia/Shanghai") << utc(2026, 5, 1, 15, 59) << utc(2026, 4, 30, 16);
        // 03:00 UTC is 22:00 on January 9 in New York, whose midnight is 05:00 UTC.
        QTest::newRow("new york") << QByteArray("America/New_York") << utc(2026, 1, 10, 3)
                                  << utc(2026, 1, 9, 5);
        QTest::newRow("utc") << QByteArray("UTC") << utc(2026, 1, 10, 3) << utc(2026, 1, 10);
    }
    void startOfDayInZone() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, instant);
        QFETCH(QDateTime, start);
        QCOMPARE(ZonedCalendar::named(zone).startOfDay(instant), start);
    }

    void calendarDaysAcrossDst() {
        const ZonedCalendar ny = ZonedCalendar::named("America/New_York");
        // 2026-03-07 09:00 EST; one calendar day later is 09:00 EDT, only 23 hours on.
        const QDateTime before = utc(2026, 3, 7, 14);
        const QDateTime next = ny.addDays(before, 1);
        QCOMPARE(next, utc(2026, 3, 8, 13));
        QCOMPARE(ny.localTime(next), QTime(9, 0));
        // Midnight on March 8 still has the winter offset of -5, though the instant asked about
        // has -4. Using the later offset would give 04:00 UTC.
        QCOMPARE(ny.startOfDay(utc(2026, 3, 8, 12)), utc(2026, 3, 8, 5));
        // 02:30 does not exist on the day clocks spring forward.
        QCOMPARE(ny.localTime(ny.at(QDate(2026, 3, 8), 2, 30)), QTime(3, 30));
    }

    void months() {
        const ZonedCalendar sh = ZonedCalendar::shanghai();
        const QDateTime jan31 = sh.at(QDate(2026, 1, 31), 10, 0);
        // A day the target month lacks is cut to its last day; it does not run over into March.
        QCOMPARE(sh.localDate(sh.addMonths(jan31, 1)), QDate(2026, 2, 28));
        QCOMPARE(sh.localDate(sh.addMonths(jan31, 12)), QDate(2027, 1, 31));
        QCOMPARE(sh.localTime(sh.addMonths(jan31, -1)), QTime(10, 0));
    }

    void lenientDates_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("plain") << 2026 << 5 << 1 << QDate(2026, 5, 1);
        QTest::newRow("month 13") << 2026 << 13 << 1 << QDate(2027, 1, 1);
        // Here, unlike in addMonths, surplus days run on: February 2026 has 28 days, so day 30 is
        // March 2.
        QTest::newRow("feb 30") << 2026 << 2 << 30 << QDate(2026, 3, 2);
        // Day 0 is the day before the 1st, and month 0 below is December of the year before.
        QTest::newRow("day 0") << 2026 << 3 << 0 << QDate(2026, 2, 28);
        QTest::newRow("month 0") << 2026 << 0 << 15 << QDate(2025, 12, 15);
    }
    void lenientDates() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QDate, expected);
        QCOMPARE(ZonedCalendar::lenientDate(year, month, day), expected);
        const ZonedCalendar sh = ZonedCalendar::shanghai();
        QCOMPARE(sh.date(year, month, day), sh.startOfDay(expected));
    }

    void clockTimeAndWeekday() {
        const ZonedCalendar sh = ZonedCalendar::shanghai();
        // 2026-05-01 20:00 UTC is Saturday 2 May 04:00 in Shanghai.
        const QDateTime instant = utc(2026, 5, 1, 20);
        QCOMPARE(sh.setTime(instant, 15, 30), utc(2026, 5, 2, 7, 30));
        // Hour 24 is the midnight that ends the local day: May 3 00:00 in Shanghai, 16:00 UTC on
        // May 2.
        QCOMPARE(sh.setTime(instant, 24, 0), utc(2026, 5, 2, 16));
        // Weekdays count from 1 for Sunday to 7 for Saturday, unlike QDate::dayOfWeek(), where
        // Monday is 1. The same instant is still Friday in UTC.
        QCOMPARE(sh.weekday(instant), 7);
        QCOMPARE(ZonedCalendar::named("UTC").weekday(instant), 6);
        QCOMPARE(ZonedCalendar::weekday(QDate(2026, 5, 3)), 1);
    }

    void unknownZoneFallsBackToSystem() {
        QCOMPARE(ZonedCalendar::named("Not/AZone").zone(), QTimeZone::systemTimeZone());
    }
};

QTEST_APPLESS_MAIN(CalendarTest)
#include "tst_calendar.moc"
