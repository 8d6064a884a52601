/*
 * Pins down how an id is made from a capture's UUID and a reference string. Known pairs must give
 * exact ids, and random captures must keep the version, the variant and repeatability. In the
 * known pairs a short reference alters just the leading bytes, and a long one wraps round to the
 * start.
 */
#include "planning/CaptureCandidateStableID.h"
#include "support/Ids.h"

#include <QtTest>

class TestCaptureCandidateStableID : public QObject {
    Q_OBJECT

private slots:
    void make_data();
    void make();
    void alwaysVersion5OfTheStandardVariant();
};

void TestCaptureCandidateStableID::make_data() {
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("expected");
    // Capture 6F1C2A3B-4D5E-4F60-A1B2-C3D4E5F6A7B8 throughout.
    QTest::newRow("worked example") << "task_1" << "E5C68B93-B698-5F60-A1B2-C3D4E5F6A7B8";
    QTest::newRow("sixteen bytes") << "fallback_project" << "D7C68494-B9C8-5A12-A607-1926313CAACB";
    QTest::newRow("empty: only version and variant") << "" << "6F1C2A3B-4D5E-5F60-A1B2-C3D4E5F6A7B8";
    // The underscore and the x are the 17th and 18th bytes, so they alter bytes 0 and 1 once more:
    // D7C6 becomes 7883, and the rest matches the row for fallback_project.
    QTest::newRow("seventeenth byte mixes byte 0 again") << "fallback_project_x"
                                                         << "78838494-B9C8-5A12-A607-1926313CAACB";
    QTest::newRow("three bytes per Chinese character") << QString::fromUtf8("任务")
                                                       << "5520D30D-E108-5F60-A1B2-C3D4E5F6A7B8";
    // Not one-to-one: the version and variant bits swallow these differences.
    QTest::newRow("clash A") << "abcdefA" << "D2C77B8C-BCCD-5860-A1B2-C3D4E5F6A7B8";
    // A is 0x41 and Q is 0x51, so only the high half of the seventh byte differs, and version 5
    // overwrites that: both give 58.
    QTest::newRow("clash Q") << "abcdefQ" << "D2C77B8C-BCCD-5860-A1B2-C3D4E5F6A7B8";
}

void TestCaptureCandidateStableID::make() {
    QFETCH(QString, reference);
    QFETCH(QString, expected);
    const QUuid capture = *Ids::parse(u"6F1C2A3B-4D5E-4F60-A1B2-C3D4E5F6A7B8");
    // Comparing text also fixes the upper-case form without braces.
    QCOMPARE(Ids::text(CaptureCandidateStableID::make(capture, reference)), expected);
}

void TestCaptureCandidateStableID::alwaysVersion5OfTheStandardVariant() {
    // Covers no bytes, one byte, a wrap past 16 and a long run: 300 characters of three bytes make
    // 900.
    const QStringList references{"", "a", "fallback_health_project", QString(300, u'项')};
    for (int i = 0; i < 50; ++i) {
        const QUuid capture = QUuid::createUuid();
        for (const QString& reference : references) {
            const QUuid id = CaptureCandidateStableID::make(capture, reference);
            // QUuid::Sha1 is Qt's name for version 5.
            QCOMPARE(id.version(), QUuid::Sha1);
            QCOMPARE(id.variant(), QUuid::DCE);
            QCOMPARE(CaptureCandidateStableID::make(capture, reference), id);
        }
        QVERIFY(CaptureCandidateStableID::make(capture, "t") != CaptureCandidateStableID::make(QUuid::createUuid(), "t"));
    }
}

QTEST_APPLESS_MAIN(TestCaptureCandidateStableID)
#include "tst_CaptureCandidateStableID.moc"
