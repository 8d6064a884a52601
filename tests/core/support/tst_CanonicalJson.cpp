/*
 * Pins the exact bytes CanonicalJson::write gives for a JSON value, and checks that it throws for
 * numbers JSON cannot hold. Each table row pairs a value with its expected bytes; the test
 * compares them, then parses the output and writes it again to show that the form is stable. Rows
 * with lone surrogates get their values by parsing escaped JSON text.
 */
#include "support/CanonicalJson.h"
#include "support/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <limits>

class TestCanonicalJson : public QObject {
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void nonFiniteNumbersAreRefused();
};

void TestCanonicalJson::bytes_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("slash escaped") << QJsonValue(QStringLiteral("Asia/Shanghai")) << QByteArray(R"("Asia\/Shanghai")");
    QTest::newRow("non-ASCII raw") << QJsonValue(QString::fromUtf8("明天 é 😀"))
                                   << QByteArray("\"明天 é 😀\"");
    QTest::newRow("standard escapes") << QJsonValue(QString::fromUtf8("\"\\\b\f\n\r\t\x01\x1f"))
                                      << QByteArray(R"("\"\\\b\f\n\r\t\u0001\u001f")");
    // The order goes by character code, not by alphabet: "Z" (5A) comes before "m" (6D) and "z"
    // (7A).
    QTest::newRow("keys sorted at every depth")
        << QJsonValue(QJsonObject{{"b", 1}, {"a", QJsonObject{{"z", true}, {"Z", false}, {"m", QJsonValue()}}}})
        << QByteArray(R"({"a":{"Z":false,"m":null,"z":true},"b":1})");
    QTest::newRow("array order kept") << QJsonValue(QJsonArray{3, "x", QJsonArray{}, QJsonObject{}})
                                      << QByteArray(R"([3,"x",[],{}])");
    // Surrogates without their partner cannot be UTF-8: written as the
    // escapes they were read from, so keys keep their order and stay apart.
    const auto read = [](const char* json) { return QJsonDocument::fromJson(json).array().at(0); };
    QTest::newRow("lone surrogate key sorted as read") << read(R"([{"\ud800":"","a":1}])")
                                                       << QByteArray(R"({"a":1,"\ud800":""})");
    // If the lone halves were replaced by one substitute character, these three keys would fall
    // together.
    QTest::newRow("lone surrogate keys stay apart") << read(R"([{"\udc00":1,"\ud800":2,"\ud801":3}])")
                                                    << QByteArray(R"({"\ud800":2,"\ud801":3,"\udc00":1})");
    // Qt's lookup by key misses the pair's key beside a lone low surrogate.
    QTest::newRow("lone surrogate key beside a pair")
        << read(R"([{"\ud83d\ude00":1,"\udc00":2}])")
        << QByteArray("{\"\xf0\x9f\x98\x80\":1,\"\\udc00\":2}");
    // Keys are ordered by UTF-16 code unit. The pair begins with D83D and so falls between D800
    // and DFFF, though its code point, U+1F600, is above both.
    QTest::newRow("lone surrogate keys beside pairs, nested")
        << read(R"([{"k":{"\ud800":[true],"\ud83d\ude00":"a","\udfff":{"\ud83d\ude01":0}}}])")
        << QByteArray("{\"k\":{\"\\ud800\":[true],\"\xf0\x9f\x98\x80\":\"a\",\"\\udfff\":{\"\xf0\x9f\x98\x81\":0}}}");
    // The last string has both halves in the wrong order, so each counts as lone and is escaped.
    QTest::newRow("lone surrogates in strings, pairs raw")
        << read(R"([["x\ud83d", "\ude00y", "\ud83d\ude00", "\ude00\ud83d"]])")
        << QByteArray("[\"x\\ud83d\",\"\\ude00y\",\"\xf0\x9f\x98\x80\",\"\\ude00\\ud83d\"]");
    // Whole numbers get neither fraction nor exponent, even at 2^53.
    QTest::newRow("numbers") << QJsonValue(QJsonArray{0, -7, 1.0, 0.25, 1e-7, qint64(1) << 53})
                             << QByteArray("[0,-7,1,0.25,1e-07,9007199254740992]");
}

// The array put around the written bytes lets a bare string or number be parsed as a document.
void TestCanonicalJson::bytes() {
    QFETCH(QJsonValue, value);
    QFETCH(QByteArray, expected);
    const QByteArray written = CanonicalJson::write(value);
    QCOMPARE(written, expected);
    // Whatever the form, it reads back as the same value (compared through
    // the writer: Qt's own comparison of objects falters on the surrogate rows).
    QCOMPARE(CanonicalJson::write(QJsonDocument::fromJson("[" + written + "]").array().at(0)), written);
}

// JSON has no notation for NaN or infinity, so the writer must throw instead of putting null in
// their place.
void TestCanonicalJson::nonFiniteNumbersAreRefused() {
    QVERIFY_THROWS_EXCEPTION(JsonEncodeError,
                             CanonicalJson::write(QJsonArray{std::numeric_limits<double>::quiet_NaN()}));
    QVERIFY_THROWS_EXCEPTION(JsonEncodeError,
                             CanonicalJson::write(QJsonObject{{"x", std::numeric_limits<double>::infinity()}}));
}

QTEST_APPLESS_MAIN(TestCanonicalJson)
#include "tst_CanonicalJson.moc"
