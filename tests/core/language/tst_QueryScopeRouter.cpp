/*
 * Checks which scope a Chinese or English phrase is routed to, and which phrases get no scope. A
 * table supplies texts with their expected optional scope, and one data-driven slot runs the
 * router on each row. Several rows hold phrases of two scopes at once, so they fix the precedence
 * between scopes and not just the matching. The last slot checks the scope's text forms, which
 * match by exact case.
 */
#include "language/QueryScopeRouter.h"

#include <QtTest>

// Lets the optional scope be a column type of the table, since test data travels through
// QMetaType.
Q_DECLARE_METATYPE(std::optional<QueryScope>)

class TestQueryScopeRouter : public QObject {
    Q_OBJECT

private slots:
    void routes_data();
    void routes();
    void textValues();
};

void TestQueryScopeRouter::routes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QueryScope>>("expected");

    using S = std::optional<QueryScope>;
    QTest::newRow("completed phrase") << u"帮我看看已完成的"_qs << S(QueryScope::completed);
    QTest::newRow("today word before completed phrase") << u"今天完成的事项"_qs << S(QueryScope::completed);
    QTest::newRow("seven days beats whole stage") << u"全部事项和未来七天"_qs << S(QueryScope::nextSevenDays);
    QTest::newRow("seven days with ascii spaces") << u"未来 7 天有什么"_qs << S(QueryScope::nextSevenDays);
    // Spacing inside the phrase counts: `未来 7 天` with ASCII spaces matches, while the closed-up
    // form and the one with U+3000 spaces give an empty optional.
    QTest::newRow("seven days without spaces") << u"未来7天"_qs << S();
    QTest::newRow("seven days with ideographic spaces") << u"未来\u30007\u3000天"_qs << S();
    QTest::newRow("next week") << u"接下来一周"_qs << S(QueryScope::nextSevenDays);
    QTest::newRow("stage phrase beats english completed")
        << u"本阶段 completed"_qs << S(QueryScope::activeStage);
    QTest::newRow("open app") << u"打开Ambrel"_qs << S(QueryScope::today);
    QTest::newRow("open app is case sensitive") << u"打开ambrel"_qs << S();
    QTest::newRow("look at today") << u"查看今天"_qs << S(QueryScope::today);
    QTest::newRow("bare today word") << u"今天"_qs << S();

    QTest::newRow("completed in capitals") << u"COMPLETED"_qs << S(QueryScope::completed);
    QTest::newRow("completed inside a word") << u"uncompletedness"_qs << S(QueryScope::completed);
    QTest::newRow("done tasks mixed case") << u"show Done Tasks"_qs << S(QueryScope::completed);
    QTest::newRow("next seven days") << u"next seven days please"_qs << S(QueryScope::nextSevenDays);
    QTest::newRow("this week") << u"what about THIS WEEK"_qs << S(QueryScope::nextSevenDays);
    // Precedence goes by scope and not by position: `today` comes first in the text, yet
    // `everything` decides.
    QTest::newRow("everything before today") << u"today: everything"_qs << S(QueryScope::activeStage);
    QTest::newRow("active stage") << u"the active stage"_qs << S(QueryScope::activeStage);
    QTest::newRow("today at end") << u"show me Today"_qs << S(QueryScope::today);
    // `today` matches as a whole word: an apostrophe, a space or the end of the text may follow
    // it, but a letter on either side blocks it. `completed` has no such bound, as
    // `uncompletedness` shows.
    QTest::newRow("today before apostrophe") << u"today's list"_qs << S(QueryScope::today);
    QTest::newRow("today before space") << u"today list"_qs << S(QueryScope::today);
    QTest::newRow("today followed by letter") << u"todays"_qs << S();
    QTest::newRow("today preceded by letter") << u"xtoday"_qs << S();
    QTest::newRow("untrimmed text still matches") << u"  \ttoday\n"_qs << S(QueryScope::today);
    QTest::newRow("empty") << QString() << S();
    QTest::newRow("unrelated") << u"买牛奶"_qs << S();
}

void TestQueryScopeRouter::routes() {
    QFETCH(QString, text);
    QFETCH(std::optional<QueryScope>, expected);
    QCOMPARE(QueryScopeRouter::route(text), expected);
}

void TestQueryScopeRouter::textValues() {
    QCOMPARE(textValue(QueryScope::nextSevenDays), u"next_7_days"_qs);
    QCOMPARE(enumFromText<QueryScope>(u"active_stage"), std::optional(QueryScope::activeStage));
    QCOMPARE(enumFromText<QueryScope>(u"Today"), std::nullopt);
    const auto cases = allCases<QueryScope>();
    // The set drops repeats, so 4 is the number of distinct scopes.
    QCOMPARE(QSet<QueryScope>(cases.begin(), cases.end()).size(), 4);
}

QTEST_APPLESS_MAIN(TestQueryScopeRouter)
#include "tst_QueryScopeRouter.moc"
