/*
 * Checks the Text helpers that count, cut, trim, compare and search text by the characters a
 * reader sees instead of by UTF-16 units. The table-driven tests pair a _data function with a test
 * that runs once for each row. Many rows use combining marks, joined emoji or characters outside
 * the basic plane, where counting units would give a different answer.
 */
#include "support/Text.h"

#include <QtTest>

class TextTest : public QObject {
    Q_OBJECT
private slots:
    void graphemes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::newRow("empty") << QString() << qsizetype(0);
        QTest::newRow("ascii") << QStringLiteral("hello") << qsizetype(5);
        // "a", the line break and "b": a carriage return with its line feed is one cluster.
        QTest::newRow("crlf is one") << QStringLiteral("a\r\nb") << qsizetype(3);
        QTest::newRow("chinese") << QStringLiteral("整理周报") << qsizetype(4);
        QTest::newRow("decomposed accent") << QStringLiteral("e\u0301") << qsizetype(1);
        QTest::newRow("astral emoji") << QStringLiteral("😀😀") << qsizetype(2);
        // Three emoji of two units each and two joiners make eight units but one cluster.
        QTest::newRow("zwj family") << QStringLiteral("👨\u200D👩\u200D👧") << qsizetype(1);
        // A flag is a pair of regional indicators, four units in all.
        QTest::newRow("flag") << QStringLiteral("🇨🇳") << qsizetype(1);
        // The skin tone modifier belongs to the thumb before it, so the "x" is the second cluster.
        QTest::newRow("skin tone") << QStringLiteral("👍🏽x") << qsizetype(2);
        // Each joined emoji takes five units, so this is 200 units long and must still count as
        // 40.
        QString forty;
        for (int i = 0; i < 40; ++i)
            forty += QStringLiteral("👩\u200D💻");
        QTest::newRow("40 multi-unit emoji") << forty << qsizetype(40);
    }
    void graphemes() {
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QCOMPARE(Text::graphemeCount(text), count);
    }

    void prefix_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // The count is in clusters: "a" is the first and the whole family the second, so the cut
        // falls just before "b".
        QTest::newRow("cuts between clusters")
            << QStringLiteral("a👨\u200D👩\u200D👧b") << 2 << QStringLiteral("a👨\u200D👩\u200D👧");
        QTest::newRow("keeps combining mark") << QStringLiteral("e\u0301x") << 1 << QStringLiteral("e\u0301");
        // A count beyond the end returns the whole text.
        QTest::newRow("longer than text") << QStringLiteral("ab") << 5 << QStringLiteral("ab");
        QTest::newRow("zero") << QStringLiteral("ab") << 0 << QString();
    }
    void prefix() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(Text::graphemePrefix(text, count), expected);
    }

    void trimming_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii blanks and breaks") << QStringLiteral(" \t\n a b \r\n") << QStringLiteral("a b");
        QTest::newRow("ideographic space") << QStringLiteral("\u3000买菜\u3000") << QStringLiteral("买菜");
        QTest::newRow("nbsp and line separator") << QStringLiteral("\u00A0x\u2028") << QStringLiteral("x");
        // Trimming leaves nothing, which is also the case where isBlank must be true.
        QTest::newRow("only blanks") << QStringLiteral(" \u3000\n") << QString();
        QTest::newRow("astral kept") << QStringLiteral(" 😀 ") << QStringLiteral("😀");
    }
    void trimming() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Text::trimmed(text), expected);
        // Ties the two functions together: text is blank exactly when trimming it leaves nothing.
        QCOMPARE(Text::isBlank(text), expected.isEmpty());
    }

    void canonicalEquality() {
        // The same word with a composed and a decomposed accent is equal; a missing accent or
        // another case is not.
        QVERIFY(Text::canonicallyEqual(QStringLiteral("caf\u00E9"), QStringLiteral("cafe\u0301")));
        QVERIFY(!Text::canonicallyEqual(QStringLiteral("cafe"), QStringLiteral("caf\u00E9")));
        QVERIFY(!Text::canonicallyEqual(QStringLiteral("A"), QStringLiteral("a")));
    }

    void containment_data() {
        QTest::addColumn<QString>("haystack");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("contained");
        QTest::newRow("ascii case") << QStringLiteral("Weekly Report") << QStringLiteral("REPORT") << true;
        QTest::newRow("decomposed vs composed")
            << QStringLiteral("Cafe\u0301 plan") << QStringLiteral("CAFÉ") << true;
        QTest::newRow("base letter is not the accented one")
            << QStringLiteral("café") << QStringLiteral("cafe") << false;
        // No composed character exists for "q" with a dot above, so normalizing does not join the
        // two. The search itself must refuse a match that ends inside a cluster.
        QTest::newRow("no partial character") << QStringLiteral("q\u0307x") << QStringLiteral("q") << false;
        // Folding turns one letter into two, "ß" into "ss", so the matching texts differ in
        // length.
        QTest::newRow("sharp s folds") << QStringLiteral("Straße") << QStringLiteral("STRASSE") << true;
        QTest::newRow("chinese") << QStringLiteral("整理季度周报") << QStringLiteral("周报") << true;
        QTest::newRow("chinese miss") << QStringLiteral("整理季度周报") << QStringLiteral("月报") << false;
        // Unlike QString::contains, an empty needle is found nowhere.
        QTest::newRow("empty needle") << QStringLiteral("abc") << QString() << false;
    }
    void containment() {
        QFETCH(QString, haystack);
        QFETCH(QString, needle);
        QFETCH(bool, contained);
        QCOMPARE(Text::containsCaseInsensitive(haystack, needle), contained);
    }
};

QTEST_APPLESS_MAIN(TextTest)
#include "tst_text.moc"
