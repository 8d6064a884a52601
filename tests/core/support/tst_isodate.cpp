/*
 * Tests reading and writing instants as ISO 8601 text. Parsing is strict about the form and gives
 * either a UTC instant or nothing. Writing always converts to UTC, with whole seconds or with
 * milliseconds, and isWritable tells whether an instant fits the fixed width of the text. Written
 * text is parsed again to show that both directions agree.
 */
#include "support/IsoDate.h"

#include <QtTest>

class IsoDateTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid means "refused"
        const QDateTime t(QDate(2026, 5, 1), QTime(9, 30, 15), Qt::UTC);
        QTest::newRow("Z") << QStringLiteral("2026-05-01T09:30:15Z") << t;
        QTest::newRow("fraction") << QStringLiteral("2026-05-01T09:30:15.25Z") << t.addMSecs(250);
        // Precision ends at the millisecond, so .123456 is read as 123 ms.
        QTest::newRow("long fraction") << QStringLiteral("2026-05-01T09:30:15.123456Z") << t.addMSecs(123);
        QTest::newRow("plus offset") << QStringLiteral("2026-05-01T17:30:15+08:00") << t;
        QTest::newRow("minus offset") << QStringLiteral("2026-05-01T04:30:15-05:00") << t;
        QTest::newRow("day rolls with offset") << QStringLiteral("2026-05-01T23:30:15+14:00") << t;
        // 21:30:15 plus twelve hours is 09:30:15 on the next day, so the offset has to carry into
        // the date, here across the end of a month.
        QTest::newRow("day rolls back") << QStringLiteral("2026-04-30T21:30:15-12:00") << t;
        // Without a zone the text names no fixed instant, and local time is not assumed.
        QTest::newRow("no zone") << QStringLiteral("2026-05-01T09:30:15") << QDateTime();
        QTest::newRow("space separator") << QStringLiteral("2026-05-01 09:30:15Z") << QDateTime();
        QTest::newRow("lower z") << QStringLiteral("2026-05-01T09:30:15z") << QDateTime();
        QTest::newRow("no seconds") << QStringLiteral("2026-05-01T09:30Z") << QDateTime();
        QTest::newRow("compact offset") << QStringLiteral("2026-05-01T17:30:15+0800") << QDateTime();
        QTest::newRow("empty fraction") << QStringLiteral("2026-05-01T09:30:15.Z") << QDateTime();
        QTest::newRow("date only") << QStringLiteral("2026-05-01") << QDateTime();
        QTest::newRow("month 13") << QStringLiteral("2026-13-01T09:30:15Z") << QDateTime();
        QTest::newRow("feb 30") << QStringLiteral("2026-02-30T09:30:15Z") << QDateTime();
        QTest::newRow("hour 24") << QStringLiteral("2026-05-01T24:00:00Z") << QDateTime();
        QTest::newRow("trailing text") << QStringLiteral("2026-05-01T09:30:15Zx") << QDateTime();
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = IsoDate::parse(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed) {
            QCOMPARE(*parsed, expected);
            // QDateTime's == compares instants only, so a result in another zone would pass the
            // line above.
            QCOMPARE(parsed->timeSpec(), Qt::UTC);
        }
    }

    // Fixed width at the ends of the writable range and around the epoch;
    // fractions go toward the past.
    void formatBoundaries_data() {
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("text");
        QTest::newRow("first day") << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)
                                   << QStringLiteral("0001-01-01T00:00:00Z");
        // Rounding .999 up would reach the year 10000, which needs a fifth digit.
        QTest::newRow("last second") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)
                                     << QStringLiteral("9999-12-31T23:59:59Z");
        // This is 500 ms before the epoch. Division toward zero would make it second 0, which is
        // 1970-01-01T00:00:00Z; it has to go down to second -1.
        QTest::newRow("before the epoch") << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC)
                                          << QStringLiteral("1969-12-31T23:59:59Z");
        QTest::newRow("leap day") << QDateTime(QDate(2000, 2, 29), QTime(12, 0, 1), Qt::UTC)
                                  << QStringLiteral("2000-02-29T12:00:01Z");
        // 07:00 at +08:00 is 23:00 UTC on the day before, which here also changes the year.
        QTest::newRow("offset") << QDateTime(QDate(2026, 1, 1), QTime(7, 0), QTimeZone(8 * 3600))
                                << QStringLiteral("2025-12-31T23:00:00Z");
    }
    void formatBoundaries() {
        QFETCH(QDateTime, instant);
        QFETCH(QString, text);
        QVERIFY(IsoDate::isWritable(instant));
        QCOMPARE(IsoDate::format(instant), text);
        // The text carries no fraction, so the milliseconds are taken off first: 23:59:59.500
        // comes back as 23:59:59.000.
        QCOMPARE(*IsoDate::parse(text), instant.addMSecs(-(instant.time().msec())));
    }

    // An invalid date is refused, and so is the nearest instant beyond each end: the start of year
    // 10000 and the last millisecond before year 1.
    void unwritable() {
        QVERIFY(!IsoDate::isWritable(QDateTime()));
        QVERIFY(!IsoDate::isWritable(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)));
        QVERIFY(!IsoDate::isWritable(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(-1)));
    }

    void format() {
        const QDateTime t(QDate(2026, 5, 1), QTime(9, 30, 15, 789), Qt::UTC);
        QCOMPARE(IsoDate::format(t), QStringLiteral("2026-05-01T09:30:15Z"));
        QCOMPARE(IsoDate::formatWithMilliseconds(t), QStringLiteral("2026-05-01T09:30:15.789Z"));
        // Offsets are written as UTC.
        const QDateTime shanghai = t.toTimeZone(QTimeZone("Asia/Shanghai"));
        QCOMPARE(IsoDate::format(shanghai), QStringLiteral("2026-05-01T09:30:15Z"));
        // Only the form with milliseconds brings t back whole; format() would lose the 789 ms.
        QCOMPARE(*IsoDate::parse(IsoDate::formatWithMilliseconds(t)), t);
    }
};

QTEST_APPLESS_MAIN(IsoDateTest)
#include "tst_isodate.moc"
