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
        QTest::newRow("long fraction") << QStringLiteral("2026-05-01T09:30:15.123456Z") << t.addMSecs(123);
        QTest::newRow("plus offset") << QStringLiteral("2026-05-01T17:30:15+08:00") << t;
        QTest::newRow("minus offset") << QStringLiteral("2026-05-01T04:30:15-05:00") << t;
        QTest::newRow("day rolls with offset") << QStringLiteral("2026-05-01T23:30:15+14:00") << t;
        QTest::newRow("day rolls back") << QStringLiteral("2026-04-30T21:30:15-12:00") << t;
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
            QCOMPARE(parsed->timeSpec(), Qt::UTC);
        }
    }

    void format() {
        const QDateTime t(QDate(2026, 5, 1), QTime(9, 30, 15, 789), Qt::UTC);
        QCOMPARE(IsoDate::format(t), QStringLiteral("2026-05-01T09:30:15Z"));
        QCOMPARE(IsoDate::formatWithMilliseconds(t), QStringLiteral("2026-05-01T09:30:15.789Z"));
        // Offsets are written as UTC.
        const QDateTime shanghai = t.toTimeZone(QTimeZone("Asia/Shanghai"));
        QCOMPARE(IsoDate::format(shanghai), QStringLiteral("2026-05-01T09:30:15Z"));
        QCOMPARE(*IsoDate::parse(IsoDate::formatWithMilliseconds(t)), t);
    }
};

QTEST_APPLESS_MAIN(IsoDateTest)
#include "tst_isodate.moc"
