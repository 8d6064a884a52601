/*
 * Checks how provider replies are read: taking the content out of a reply body, finding JSON
 * objects in free text, and telling a reply that was cut off from one that ended by itself. Each
 * slot ending in _data fills a table, and Qt Test then runs the slot of the same name once per
 * row, which fetches the columns by name and compares the result of one call. The rows share no
 * state and need no network, since each carries its whole input.
 */
#include "engines/ModelAPIReplyReading.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The optional lets a row tell "no content" from "empty content", which a plain QString compared
// with QCOMPARE would blur.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(ModelAPIProviderKind)

class TestModelAPIReplyReading : public QObject {
    Q_OBJECT

private slots:
    void chatCompletionsContent_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("content");
        const std::optional<QString> none;
        QTest::newRow("first choice") << QByteArray("{\"choices\":[{\"message\":{\"content\":\"A\\n\"}},"
                                                    "{\"message\":{\"content\":\"B\"}}]}")
                                      << std::optional(u"A\n"_s);
        QTest::newRow("no choices") << QByteArray("{\"choices\":[]}") << none;
        QTest::newRow("choices absent") << QByteArray("{\"id\":\"x\"}") << none;
        QTest::newRow("null content")
            << QByteArray("{\"choices\":[{\"message\":{\"content\":null}}]}") << none;
        // Only a string counts as content here. The array is not searched, although it holds a
        // text part "A".
        QTest::newRow("content as an array")
            << QByteArray("{\"choices\":[{\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"A\"}]}}]}")
            << none;
        // The first choice alone would give "A". The number 7 where the second message should be
        // an object makes the whole body yield nothing.
        QTest::newRow("a later choice malformed")
            << QByteArray("{\"choices\":[{\"message\":{\"content\":\"A\"}},{\"message\":7}]}") << none;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << none;
        QTest::newRow("empty") << QByteArray() << none;
    }
    void chatCompletionsContent() {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, content);
        QCOMPARE(ModelAPIReplyReading::extractContent(ModelAPIProviderKind::openAICompatible, body), content);
    }

    void messagesContent_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("content");
        // The thinking block is skipped although it has a "text" of its own, "no". The block
        // without a type still counts as text, so "A" and "B" are joined with a newline.
        QTest::newRow("text blocks joined, others skipped")
            << QByteArray("{\"content\":[{\"type\":\"thinking\",\"thinking\":\"hm\",\"text\":\"no\"},"
                          "{\"type\":\"text\",\"text\":\"A\"},{\"text\":\"B\"},{\"type\":\"tool_use\"}]}")
            << std::optional(u"A\nB"_s);
        // A content list without text gives an empty string, not an empty optional: the reply was
        // readable but said nothing.
        QTest::newRow("no text block")
            << QByteArray("{\"content\":[{\"type\":\"tool_use\",\"id\":\"t\"}]}") << std::optional(QString());
        QTest::newRow("content absent") << QByteArray("{\"type\":\"error\"}") << std::optional<QString>();
        QTest::newRow("text not a string")
            << QByteArray("{\"content\":[{\"type\":\"text\",\"text\":1}]}") << std::optional<QString>();
        // The provider kind passed in decides which shape is read; it is not guessed from the
        // body. Read as openAICompatible, this body would give "A".
        QTest::newRow("chat-completions body")
            << QByteArray("{\"choices\":[{\"message\":{\"content\":\"A\"}}]}") << std::optional<QString>();
    }
    void messagesContent() {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, content);
        QCOMPARE(ModelAPIReplyReading::extractContent(ModelAPIProviderKind::anthropic, body), content);
    }

    void jsonObjectCandidates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QByteArray>>("objects");
        using L = QList<QByteArray>;
        QTest::newRow("bare") << u" {\"a\":1} \n"_s << L{"{\"a\":1}"};
        // Only the outermost object is listed; the inner {"b":2} is not a candidate of its own.
        QTest::newRow("json fence") << u"```json\n{\"a\":{\"b\":2}}\n```"_s << L{"{\"a\":{\"b\":2}}"};
        QTest::newRow("fence without closing") << u"```\n{\"a\":1}"_s << L{"{\"a\":1}"};
        QTest::newRow("prose around")
            << u"Here it is: {\"a\":\"好\"} Hope it helps."_s << L{"{\"a\":\"好\"}"};
        // The fence first, wherever it stands, then the objects in order.
        QTest::newRow("fence among prose braces")
            << u"Rules {x}:\n```json\n{\"a\":1}\n```\nok {y}"_s
            << L{"{\"a\":1}", "{x}", "{y}", "{x}:\n```json\n{\"a\":1}\n```\nok {y}"};
        // The last candidate runs from the first opening brace to the last closing one. With a
        // single object that span equals the object and is not listed twice, as the rows above
        // show. Candidates need not be valid JSON.
        QTest::newRow("two objects, then the span")
            << u"{\"a\":1} and {\"b\":2}"_s << L{"{\"a\":1}", "{\"b\":2}", "{\"a\":1} and {\"b\":2}"};
        // Braces inside a string do not count, and an escaped quote does not end the string. The
        // value here is }{"} and only the final brace closes the object.
        QTest::newRow("braces inside strings")
            << u"{\"a\":\"}{\\\"}\"} tail"_s << L{"{\"a\":\"}{\\\"}\"}"};
        QTest::newRow("no brace") << u"sorry, I can't"_s << L{};
        QTest::newRow("brace order reversed") << u"} {"_s << L{};
        QTest::newRow("fence only") << u"```"_s << L{};
        // The leading block is dropped before the search. Otherwise {a task} and {"x":0} would be
        // candidates too, ahead of the answer.
        QTest::newRow("think block, then the object")
            << u"<think>The user wants {a task}; maybe {\"x\":0}?</think>\n{\"a\":1}"_s << L{"{\"a\":1}"};
        // Leading spaces and upper case do not hide the tag.
        QTest::newRow("thinking block, then a fenced object")
            << u"  <THINKING>\nplan: {ref}\n</THINKING>\n```json\n{\"a\":1}\n```"_s << L{"{\"a\":1}"};
        // Without a closing tag all the rest counts as thinking, so even complete objects are not
        // taken.
        QTest::newRow("think block never closed") << u"<think>{\"a\":1} hmm, and then {\"b\":2}"_s << L{};
        // A closing tag has to match the opening one; this block therefore counts as never closed
        // and the object after it is lost.
        QTest::newRow("mismatched closing tag") << u"<think>{x}</thinking>{\"a\":1}"_s << L{};
    }
    void jsonObjectCandidates() {
        QFETCH(QString, text);
        QFETCH(QList<QByteArray>, objects);
        // Comparing whole lists checks the order and the number of candidates as well as their
        // bytes.
        QCOMPARE(ModelAPIReplyReading::jsonObjectCandidates(text), objects);
    }

    void cutOffReplies_data() {
        QTest::addColumn<ModelAPIProviderKind>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("cutOff");
        const auto openAI = ModelAPIProviderKind::openAICompatible;
        const auto anthropic = ModelAPIProviderKind::anthropic;
        // The two kinds report the limit in different places: finish_reason inside a choice,
        // stop_reason at the top level.
        QTest::newRow("length") << openAI << QByteArray("{\"choices\":[{\"finish_reason\":\"length\"}]}") << true;
        QTest::newRow("stop") << openAI << QByteArray("{\"choices\":[{\"finish_reason\":\"stop\"}]}") << false;
        // A body that gives no reason, or is not JSON at all, counts as not cut off.
        QTest::newRow("no choices") << openAI << QByteArray("{}") << false;
        QTest::newRow("max_tokens") << anthropic << QByteArray("{\"stop_reason\":\"max_tokens\"}") << true;
        QTest::newRow("end_turn") << anthropic << QByteArray("{\"stop_reason\":\"end_turn\"}") << false;
        QTest::newRow("not JSON") << anthropic << QByteArray("busy") << false;
    }
    void cutOffReplies() {
        QFETCH(ModelAPIProviderKind, kind);
        QFETCH(QByteArray, body);
        QFETCH(bool, cutOff);
        QCOMPARE(ModelAPIReplyReading::wasCutOff(kind, body), cutOff);
    }
};

QTEST_GUILESS_MAIN(TestModelAPIReplyReading)
#include "tst_ModelAPIReplyReading.moc"
