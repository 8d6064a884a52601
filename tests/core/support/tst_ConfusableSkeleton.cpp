/*
 * Checks that texts which look alike get the same skeleton and that others do not. A table gives
 * pairs of texts with the expected answer, and each pair is tried both through same() and by
 * comparing two results of of(). A last test calls of() from four threads at once and compares
 * with a result computed beforehand.
 */
#include "support/ConfusableSkeleton.h"

#include <QtTest>

#include <thread>
#include <vector>

class ConfusableSkeletonTest : public QObject {
    Q_OBJECT
private slots:
    void pairs_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        // U+0410 is the Cyrillic letter drawn like a Latin A.
        QTest::newRow("cyrillic capital A") << QStringLiteral("\u0410pollo launch") << QStringLiteral("Apollo launch") << true;
        QTest::newRow("cyrillic a and o inside")
            << QStringLiteral("p\u0430ssw\u043Erd") << QStringLiteral("password") << true;
        QTest::newRow("greek omicron") << QStringLiteral("R\u03BFadmap") << QStringLiteral("Roadmap") << true;
        // Two ASCII texts can match as well, so at least one of these skeletons differs from its
        // text: a skeleton is for comparing, not for showing.
        QTest::newRow("digit one and letter l") << QStringLiteral("1ist") << QStringLiteral("list") << true;
        // Both spellings are canonically equivalent in Unicode, so they must agree whichever way
        // the accent was typed.
        QTest::newRow("decomposed accent") << QStringLiteral("Cafe\u0301") << QStringLiteral("Caf\u00E9") << true;
        // What cannot be seen makes no second name.
        QTest::newRow("zero-width space inside")
            << QStringLiteral("Apo\u200Bllo launch") << QStringLiteral("Apollo launch") << true;
        QTest::newRow("joiner, soft hyphen, variation selector")
            << QStringLiteral("Ap\u2060ol\u00ADlo\uFE0F launch") << QStringLiteral("Apollo launch") << true;
        // Unicode has no single character for h with an acute accent, so the mark stays loose and
        // is ignored. After an e it composes, and then it counts.
        QTest::newRow("trailing combining mark")
            << QStringLiteral("Apollo launch\u0301") << QStringLiteral("Apollo launch") << true;
        QTest::newRow("full-width letters") << QStringLiteral("\uFF21pollo") << QStringLiteral("Apollo") << true;
        // One character stands against two here, so a skeleton need not have the length of its
        // text.
        QTest::newRow("ligature fi") << QStringLiteral("\uFB01nance") << QStringLiteral("finance") << true;
        // A mark that makes a letter of its own, or belongs to a script, is seen.
        QTest::newRow("accent that composes") << QStringLiteral("Cafe\u0301") << QStringLiteral("Cafe") << false;
        QTest::newRow("devanagari sign") << QStringLiteral("\u0915\u0902") << QStringLiteral("\u0915") << false;
        QTest::newRow("only an invisible character") << QStringLiteral("\u200B") << QStringLiteral("a") << false;
        QTest::newRow("identical chinese") << QStringLiteral("家务") << QStringLiteral("家务") << true;
        QTest::newRow("distinct words") << QStringLiteral("Apollo") << QStringLiteral("Artemis") << false;
        QTest::newRow("one letter apart") << QStringLiteral("Apollo") << QStringLiteral("Apollon") << false;
        QTest::newRow("distinct chinese") << QStringLiteral("家务") << QStringLiteral("工作") << false;
        QTest::newRow("empty and text") << QString() << QStringLiteral("a") << false;
    }
    void pairs() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(ConfusableSkeleton::same(a, b), same);
        // Holds same() to the plain comparison of skeletons, so that callers may use either.
        QCOMPARE(ConfusableSkeleton::of(a) == ConfusableSkeleton::of(b), same);
    }

    void emptyIsEmpty() { QVERIFY(ConfusableSkeleton::of(QString()).isEmpty()); }

    // One shared checker answers from several threads at once.
    void sharedAcrossThreads() {
        const QString expected = ConfusableSkeleton::of(QStringLiteral("Apollo launch"));
        // Each thread counts in its own element, so no lock is needed, and the vector does not
        // grow while the threads refer to it.
        std::vector<int> mismatches(4, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t, &expected, &mismatches] {
                for (int i = 0; i < 500; ++i)
                    if (ConfusableSkeleton::of(QStringLiteral("\u0410pollo launch")) != expected)
                        ++mismatches[t];
            });
        // Join before the first QCOMPARE: a failing one returns from the test, and destroying a
        // std::thread that is still joinable ends the process.
        for (std::thread& th : threads)
            th.join();
        for (int m : mismatches)
            QCOMPARE(m, 0);
    }
};

QTEST_APPLESS_MAIN(ConfusableSkeletonTest)
#include "tst_ConfusableSkeleton.moc"
