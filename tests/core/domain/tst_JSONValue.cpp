/*
 * Exercises a JSON value type and a number type that also reads numeric strings. Test input is
 * written as JSON text, parsed by Qt, and then handed to the type under test, so a failure to
 * decode is separate from a failure to parse. The value tests cover kinds, equality, round trips,
 * numbers that JSON cannot express, and the nesting limit, which applies to decoding and encoding
 * but not to comparison. The number tests cover accepted spellings, refused ones and the written
 * form.
 */
#include "domain/FlexibleJSONDouble.h"
#include "domain/JSONValue.h"
#include "support/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Malformed text aborts the whole run through qFatal instead of throwing, so a typo in a test row
// cannot pass for input that the decoder refused. Only the first element of the wrapping array is
// returned: "1,2" would yield 1.
QJsonValue parse(const QByteArray& json) {
    // Wrapped so that scalars parse too.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]");
    if (!doc.isArray())
        qFatal("bad test JSON %s", json.constData());
    return doc.array().at(0);
}

// Lets JsonDecodeError through, which the depth tests rely on.
JSONValue decode(const QByteArray& json) {
    return JSONValue::fromJson(parse(json));
}

// Builds the text from the outside in: depth 2 with brackets gives [[1]], and with the opener
// {"a": it gives {"a":{"a":1}}. The inner scalar adds no level.
QByteArray nested(int depth, const char* open, const char* close, const QByteArray& inner = "1") {
    QByteArray out;
    for (int i = 0; i < depth; ++i)
        out += open;
    out += inner;
    for (int i = 0; i < depth; ++i)
        out += close;
    return out;
}

// Wraps the number 1 from the inside out without going through fromJson, so it can build values
// deeper than the decoder admits. Depth 0 returns the bare number.
JSONValue nestedArrays(int depth) {
    JSONValue v = JSONValue::number(1);
    for (int i = 0; i < depth; ++i) {
        JSONValue::Array wrapper;
        // The old value is moved into the wrapper, and v is assigned again on the next line before
        // it is read.
        wrapper.push_back(std::move(v));
        v = JSONValue::array(std::move(wrapper));
    }
    return v;
}

} // namespace

class TestJSONValue : public QObject {
    Q_OBJECT

private slots:
    void decodesEachKind_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        // The kind travels as an int, which needs no metatype declaration. The rows for true, 1
        // and "1" guard against mixing up values that look alike.
        QTest::newRow("true") << QByteArray("true") << int(JSONValue::Kind::boolean);
        QTest::newRow("number 1") << QByteArray("1") << int(JSONValue::Kind::number);
        QTest::newRow("number 0") << QByteArray("0") << int(JSONValue::Kind::number);
        QTest::newRow("string holding 1") << QByteArray("\"1\"") << int(JSONValue::Kind::string);
        QTest::newRow("null") << QByteArray("null") << int(JSONValue::Kind::null);
        QTest::newRow("empty array") << QByteArray("[]") << int(JSONValue::Kind::array);
        QTest::newRow("empty object") << QByteArray("{}") << int(JSONValue::Kind::object);
    }
    void decodesEachKind() {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QCOMPARE(int(decode(json).kind()), kind);
    }

    void decodesArraysInOrder() {
        const JSONValue v = decode(R"([1, "a", null])");
        // The expected value is put together with the factories, so this also checks that decoded
        // and hand-built values compare equal.
        const JSONValue::Array expected{JSONValue::number(1), JSONValue::string("a"), JSONValue::null()};
        QVERIFY(v == JSONValue::array(expected));
        QCOMPARE(v.toArray().at(0).toNumber(), 1.0);
        QVERIFY(decode("1").toNumber() == 1.0);
    }

    void equality_data() {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("true vs 1") << QByteArray("true") << QByteArray("1") << false;
        QTest::newRow("1 vs 1.0") << QByteArray("1") << QByteArray("1.0") << true;
        QTest::newRow("1 vs \"1\"") << QByteArray("1") << QByteArray("\"1\"") << false;
        QTest::newRow("null vs null") << QByteArray("null") << QByteArray("null") << true;
        QTest::newRow("null vs false") << QByteArray("null") << QByteArray("false") << false;
        // Member order is irrelevant in an object, whereas the next row shows that element order
        // counts in an array.
        QTest::newRow("members reordered")
            << QByteArray(R"({"a":1,"b":[true,null]})") << QByteArray(R"({"b":[true,null],"a":1})") << true;
        QTest::newRow("elements reordered") << QByteArray("[1,2]") << QByteArray("[2,1]") << false;
        QTest::newRow("extra member") << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1,"b":1})") << false;
        QTest::newRow("other key") << QByteArray(R"({"a":1})") << QByteArray(R"({"b":1})") << false;
        QTest::newRow("longer array") << QByteArray("[1]") << QByteArray("[1,1]") << false;
        QTest::newRow("deep difference")
            << QByteArray(R"({"a":[{"b":[1,2]}]})") << QByteArray(R"({"a":[{"b":[1,3]}]})") << false;
        // One side has the single character U+00E9, the other an e followed by the combining
        // accent U+0301. They differ as code units but are canonically equivalent in Unicode, and
        // must compare equal. The doubled backslash leaves the escape for the JSON parser to
        // resolve.
        QTest::newRow("canonically equal texts")
            << QByteArray("\"Caf\\u00e9\"") << QByteArray("\"Cafe\\u0301\"") << true;
        QTest::newRow("canonically equal keys")
            << QByteArray("{\"Caf\\u00e9\":1}") << QByteArray("{\"Cafe\\u0301\":1}") << true;
        // Both objects have two members, and both keys on the left are canonically equal to the
        // one accented key on the right. Looking up each left key on the right would succeed twice
        // and never notice "x", so a matched member must not be used again.
        QTest::newRow("one key matched twice") << QByteArray("{\"Caf\\u00e9\":1,\"Cafe\\u0301\":1}")
                                               << QByteArray("{\"Caf\\u00e9\":1,\"x\":1}") << false;
    }
    void equality() {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        QCOMPARE(decode(a) == decode(b), equal);
        // Equality has to be symmetric. A lookup from one side only can give a wrong answer in one
        // direction and the right one in the other, as with the row where a key could match twice.
        QCOMPARE(decode(b) == decode(a), equal);
    }

    void roundTripKeepsTheValue_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("scalars") << QByteArray(R"([true,false,0,-2.5,1e300,"",  "文本"])");
        QTest::newRow("null member kept") << QByteArray(R"({"gone":null,"n":{"deeper":[null]}})");
        QTest::newRow("mixed") << QByteArray(R"({"facts":[{"k":"v","n":3}],"empty":{},"list":[]})");
    }
    void roundTripKeepsTheValue() {
        QFETCH(QByteArray, json);
        const QJsonValue source = parse(json);
        const JSONValue value = JSONValue::fromJson(source);
        // Compares Qt's own representation first, then decodes again to check the type's equality.
        QCOMPARE(value.toJson(), source);
        QVERIFY(JSONValue::fromJson(value.toJson()) == value);
    }

    void nullMemberIsWrittenAsNull() {
        const JSONValue v = JSONValue::object({{"gone", JSONValue::null()}});
        const QJsonObject json = v.toJson().toObject();
        // QJsonObject::value gives Undefined for a missing key, which is not null, so the two
        // checks together tell a member written as null from a dropped one.
        QVERIFY(json.contains("gone"));
        QVERIFY(json.value("gone").isNull());
    }

    void nonFiniteNumbersAreNotWritten_data() {
        QTest::addColumn<double>("number");
        // JSON has no notation for these numbers, so encoding must throw rather than write a
        // substitute.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }
    void nonFiniteNumbersAreNotWritten() {
        QFETCH(double, number);
        QVERIFY_THROWS_EXCEPTION(JsonEncodeError, JSONValue::number(number).toJson());
        // The same number one array and one object deep: the error has to come up through both
        // containers, and also through objectToJson, which starts from the bare map.
        const JSONValue inside = JSONValue::object({{"a", JSONValue::array({JSONValue::number(number)})}});
        QVERIFY_THROWS_EXCEPTION(JsonEncodeError, inside.toJson());
        QVERIFY_THROWS_EXCEPTION(JsonEncodeError, JSONValue::objectToJson(inside.toObject()));
    }

    void depthIsBounded() {
        const int limit = JSONValue::maxDepth;
        // Exactly maxDepth containers around a scalar are still accepted; one more throws, for
        // arrays and objects alike.
        QCOMPARE(int(decode(nested(limit, "[", "]")).kind()), int(JSONValue::Kind::array));
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, decode(nested(limit + 1, "[", "]")));
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, decode(nested(limit + 1, "{\"a\":", "}")));
        // A map of values is itself one level.
        const QJsonObject map{{"a", parse(nested(limit - 1, "[", "]"))}};
        // One level for the map plus limit - 1 arrays makes exactly the limit. The next map holds
        // limit arrays, which makes limit + 1 and is refused.
        QCOMPARE(JSONValue::objectFromJson(map).size(), std::size_t(1));
        const QJsonObject tooDeepMap{{"a", parse(nested(limit, "[", "]"))}};
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, JSONValue::objectFromJson(tooDeepMap));

        // Encoding has the same boundary as decoding, so what can be written can be read back as
        // far as depth goes.
        QCOMPARE(nestedArrays(limit).toJson(), parse(nested(limit, "[", "]")));
        QVERIFY_THROWS_EXCEPTION(JsonEncodeError, nestedArrays(limit + 1).toJson());
    }

    void comparisonNeedsNoDeepStack() {
        // Deeper than any decoded value may be: comparison has no bound of its own.
        const int depth = 4 * JSONValue::maxDepth;
        const JSONValue a = nestedArrays(depth);
        const JSONValue b = nestedArrays(depth);
        QVERIFY(a == b);
        // The two values are alike down to the innermost level, where one holds the array [1] and
        // the other the number 1. The difference is found only after walking the whole depth.
        QVERIFY(!(a == nestedArrays(depth - 1)));
    }

    void flexibleDoubleReads_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << QByteArray("2.5") << 2.5;
        QTest::newRow("numeric string") << QByteArray("\"2.5\"") << 2.5;
        QTest::newRow("string 3") << QByteArray("\"3\"") << 3.0;
        QTest::newRow("signed exponent") << QByteArray("\"-1.5e+2\"") << -150.0;
        QTest::newRow("plus sign") << QByteArray("\"+4\"") << 4.0;
        // A hexadecimal float: 0x1.8 is 1.5, and p1 doubles it to 3.
        QTest::newRow("hexadecimal") << QByteArray("\"0x1.8p1\"") << 3.0;
        QTest::newRow("Infinity") << QByteArray("\"Infinity\"") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << QByteArray("\"-inf\"") << -std::numeric_limits<double>::infinity();
        // A number too large for a double reads as infinity instead of being refused.
        QTest::newRow("beyond range") << QByteArray("\"1e999\"") << std::numeric_limits<double>::infinity();
    }
    void flexibleDoubleReads() {
        QFETCH(QByteArray, json);
        QFETCH(double, expected);
        QCOMPARE(FlexibleJSONDouble::fromJson(parse(json)).value(), expected);
    }

    void flexibleDoubleReadsNaN() {
        // NaN is unequal to itself, so it is checked with std::isnan outside the table. The type's
        // own == keeps that rule, even for two values read from the same text.
        QVERIFY(std::isnan(FlexibleJSONDouble::fromJson(parse("\"NaN\"")).value()));
        QVERIFY(!(FlexibleJSONDouble::fromJson(parse("\"nan\"")) ==
                  FlexibleJSONDouble::fromJson(parse("\"nan\""))));
    }

    void flexibleDoubleRefuses_data() {
        QTest::addColumn<QByteArray>("json");
        // The whole string has to be a number. The C function strtod skips leading blanks and
        // accepts forms such as nan(1), so these rows matter if parsing is ever handed to it
        // directly.
        QTest::newRow("leading space") << QByteArray("\" 2.5\"");
        QTest::newRow("trailing space") << QByteArray("\"2.5 \"");
        QTest::newRow("empty") << QByteArray("\"\"");
        QTest::newRow("letters") << QByteArray("\"abc\"");
        QTest::newRow("comma decimal") << QByteArray("\"2,5\"");
        QTest::newRow("bare exponent") << QByteArray("\"1e\"");
        QTest::newRow("sign only") << QByteArray("\"-\"");
        QTest::newRow("dot only") << QByteArray("\".\"");
        QTest::newRow("nan with payload") << QByteArray("\"nan(1)\"");
        QTest::newRow("full-width digits") << QByteArray("\"２\"");
        QTest::newRow("boolean") << QByteArray("true");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("array") << QByteArray("[2.5]");
        QTest::newRow("object") << QByteArray(R"({"v":2.5})");
    }
    void flexibleDoubleRefuses() {
        QFETCH(QByteArray, json);
        try {
            // QFAIL returns from the test, so a value that decodes is reported at once. Wrong JSON
            // types and unreadable strings must give the same message.
            FlexibleJSONDouble::fromJson(parse(json));
            QFAIL("decoded");
        } catch (const JsonDecodeError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Expected a JSON number or numeric string"));
        }
    }

    void flexibleDoubleWritesANumber() {
        // The string form is not kept: "3" comes in as a string and goes out as the number 3.
        const QJsonValue written = FlexibleJSONDouble::fromJson(parse("\"3\"")).toJson();
        QVERIFY(written.isDouble());
        QCOMPARE(written.toDouble(), 3.0);
        // Reading accepts "inf" but writing refuses it, so not every value that decodes can be
        // encoded again.
        QVERIFY_THROWS_EXCEPTION(JsonEncodeError, FlexibleJSONDouble::fromJson(parse("\"inf\"")).toJson());
        QVERIFY(FlexibleJSONDouble(1.0) == FlexibleJSONDouble::fromJson(parse("\"1.0\"")));
    }
};

QTEST_GUILESS_MAIN(TestJSONValue)
#include "tst_JSONValue.moc"
