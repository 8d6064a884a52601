/*
 * Tests putting arguments into the %@ places of a pattern from left to right, and counting those
 * places. The rows include too few and too many arguments and percent signs that start no
 * placeholder.
 */
#include "support/Format.h"

#include <QtTest>

class FormatTest : public QObject {
    Q_OBJECT
private slots:
    void fill_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two") << QStringLiteral("已拆成 %@ 个项目和 %@ 个待办") << QStringList{"2", "5"}
                             << QStringLiteral("已拆成 2 个项目和 5 个待办");
        // Inserted text is not searched again. Otherwise "x" would replace the %@ just put in,
        // giving "x and %@".
        QTest::newRow("argument not rescanned")
            << QStringLiteral("%@ and %@") << QStringList{"%@", "x"} << QStringLiteral("%@ and x");
        QTest::newRow("percent escape")
            << QStringLiteral("100%% %@") << QStringList{"done"} << QStringLiteral("100% done");
        // A place without an argument keeps its %@, so the gap stays visible in the result.
        QTest::newRow("missing argument")
            << QStringLiteral("%@ %@") << QStringList{"a"} << QStringLiteral("a %@");
        QTest::newRow("extra argument")
            << QStringLiteral("%@") << QStringList{"a", "b"} << QStringLiteral("a");
        QTest::newRow("trailing percent") << QStringLiteral("50%") << QStringList{} << QStringLiteral("50%");
    }
    void fill() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(Format::fill(pattern, arguments), expected);
    }

    void placeholders() {
        QCOMPARE(Format::placeholderCount(u"%@ of %@"), 2);
        // The two percent signs are taken together as one escape and add nothing to the count.
        QCOMPARE(Format::placeholderCount(u"100%% %@"), 1);
        QCOMPARE(Format::placeholderCount(u"none"), 0);
    }
};

QTEST_APPLESS_MAIN(FormatTest)
#include "tst_format.moc"
