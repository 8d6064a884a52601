/*
 * Tests reading, writing and ordering UUIDs. Parsing takes only the bare form of 36 characters, in
 * either letter case, and the text written back is upper-case; ids are compared byte by byte from
 * the front.
 */
#include "support/Ids.h"

#include <QtTest>

class IdsTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper") << QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301") << true;
        QTest::newRow("lower") << QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301") << true;
        QTest::newRow("mixed") << QStringLiteral("3f2504E0-4F89-11d3-9A0C-0305e82c3301") << true;
        // The all-zero id is a valid value, so failure has to be told by the empty optional and
        // not by a null QUuid.
        QTest::newRow("nil") << QStringLiteral("00000000-0000-0000-0000-000000000000") << true;
        // QUuid's own parser accepts braces, so this one has to be stricter.
        QTest::newRow("braces") << QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}") << false;
        QTest::newRow("no hyphens") << QStringLiteral("3F2504E04F8911D39A0C0305E82C3301") << false;
        // Length and digit count are right here; only the place of the first hyphen is wrong.
        QTest::newRow("hyphen moved") << QStringLiteral("3F2504E04-F89-11D3-9A0C-0305E82C3301") << false;
        QTest::newRow("non-hex") << QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C330G") << false;
        QTest::newRow("too long") << QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C33011") << false;
        QTest::newRow("padded") << QStringLiteral(" 3F2504E0-4F89-11D3-9A0C-0305E82C3301") << false;
        // Qt counts U+FF13 as a digit, so a check by QChar::isDigit() would let it through.
        QTest::newRow("full-width digit") << QStringLiteral("３F2504E0-4F89-11D3-9A0C-0305E82C3301") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto id = Ids::parse(text);
        QCOMPARE(id.has_value(), valid);
        if (valid)
            QCOMPARE(Ids::text(*id), text.toUpper());
    }

    void newIdsRoundTrip() {
        const QUuid a = Ids::newId();
        QVERIFY(a != Ids::newId());
        const QString text = Ids::text(a);
        QCOMPARE(text.size(), 36);
        QCOMPARE(text, text.toUpper());
        QCOMPARE(Ids::parse(text), std::optional<QUuid>(a));
        QCOMPARE(Ids::lowerText(a), text.toLower());
    }

    void byteOrder() {
        // The first byte that differs decides: low has FF only in its last byte, mid has 80 in its
        // ninth, high has 01 in its first. Bytes must compare as unsigned, or 80 would count as
        // negative and put mid before low.
        const QUuid low = *Ids::parse(u"00000000-0000-0000-0000-0000000000FF");
        const QUuid high = *Ids::parse(u"01000000-0000-0000-0000-000000000000");
        const QUuid mid = *Ids::parse(u"00000000-0000-0000-8000-000000000000");
        QVERIFY(Ids::lessByBytes(low, mid));
        QVERIFY(Ids::lessByBytes(mid, high));
        QVERIFY(!Ids::lessByBytes(high, low));
        QCOMPARE(Ids::compareBytes(mid, mid), 0);
    }
};

QTEST_APPLESS_MAIN(IdsTest)
#include "tst_ids.moc"
