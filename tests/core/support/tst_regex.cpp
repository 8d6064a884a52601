/*
 * Checks IcuRegex: searching, capture groups, match offsets, replacement, refused patterns and use
 * from several threads. Most tests build a pattern and run it on short literals whose result can
 * be counted by hand.
 */
#include "support/IcuRegex.h"

#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

class RegexTest : public QObject {
    Q_OBJECT
private slots:
    void firstMatchWithGroups() {
        const IcuRegex re(QStringLiteral("(\\d{1,2})点(半)?(?:钟)?"));
        const auto m = re.firstMatch(QStringLiteral("明天下午3点半开会"));
        QVERIFY(m);
        QCOMPARE(m->whole().text, QStringLiteral("3点半"));
        // Four characters, 明天下午, come before the match.
        QCOMPARE(m->whole().start, qsizetype(4));
        QCOMPARE(m->group(1), QStringLiteral("3"));
        QVERIFY(m->hasGroup(2));
        const auto noHalf = re.firstMatch(QStringLiteral("9点"));
        // The optional group took no part in this match, which hasGroup reports.
        QVERIFY(noHalf && !noHalf->hasGroup(2));
        QVERIFY(!re.firstMatch(QStringLiteral("没有时间")));
    }

    void offsetsAreUtf16Units() {
        const IcuRegex re(QStringLiteral("b"));
        // The emoji lies beyond U+FFFF and takes two UTF-16 units, so "b" is at 2, in line with
        // QString indexes.
        const auto m = re.firstMatch(QStringLiteral("😀b"));
        QVERIFY(m);
        QCOMPARE(m->whole().start, qsizetype(2));
    }

    void caseInsensitiveAndWordBoundary() {
        const IcuRegex re(QStringLiteral("\\bmonday\\b"), IcuRegex::CaseInsensitive);
        QVERIFY(re.test(QStringLiteral("see you MONDAY.")));
        // The "s" after "monday" is a word character, so there is no boundary.
        QVERIFY(!re.test(QStringLiteral("mondays")));
        QVERIFY(!IcuRegex(QStringLiteral("monday")).test(QStringLiteral("Monday")));
    }

    void replaceAndAll() {
        // "c" has no "@" after it and stays as it is.
        const IcuRegex re(QStringLiteral("(\\w+)@"));
        QCOMPARE(re.replaceAll(QStringLiteral("a@ b@ c"), QStringLiteral("<$1>")),
                 QStringLiteral("<a> <b> c"));
        QCOMPARE(re.allMatches(QStringLiteral("a@ b@ c")).size(), 2);
        QCOMPARE(IcuRegex(QStringLiteral("x")).replaceAll(QStringLiteral("yyy"), QStringLiteral("z")),
                 QStringLiteral("yyy"));
    }

    void invalidPatternThrows() {
        // The constructor itself throws, not the first search.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, IcuRegex(QStringLiteral("(a")));
    }

    void sharedAcrossThreads() {
        const IcuRegex re(QStringLiteral("(\\d+)"));
        std::atomic<int> wrong = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&re, &wrong, t] {
                for (int i = 0; i < 500; ++i) {
                    // Each thread has its own range, 0 to 499, 1000 to 1499 and so on, so a result
                    // leaking from another thread shows up as a wrong number.
                    const int n = t * 1000 + i;
                    if (re.firstMatch(QStringLiteral("n=%1;").arg(n))->group(1).toInt() != n)
                        ++wrong;
                }
            });
        // Joining first makes the count final before it is compared.
        for (auto& th : threads)
            th.join();
        QCOMPARE(wrong.load(), 0);
    }
};

QTEST_GUILESS_MAIN(RegexTest)
#include "tst_regex.moc"
