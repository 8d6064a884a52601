/*
 * Checks the Json helpers that read typed values out of a QJsonObject and write them back, and the
 * text forms of the enumerations. Reading failures are expected as JsonDecodeError and writing
 * failures as JsonEncodeError. Where a test has a partner ending in _data, Qt Test calls the
 * partner first and then runs the test once for each row, which fetches its columns by name. Each
 * test builds its own objects, so no order between tests matters.
 */
#include "domain/TaskEnumerations.h"
#include "support/Json.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

class JsonTest : public QObject {
    Q_OBJECT

    static QJsonObject doc(const char* text) { return Json::parseObject(QByteArray(text)); }

private slots:
    // Required keys: missing, null or wrong type fails; optional keys:
    // missing or null is absent, wrong type fails.
    void presence_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("requiredOk");
        QTest::addColumn<int>("optionalState"); // 0 absent, 1 present, -1 fails
        // A value of the right type satisfies both readers.
        QTest::newRow("present") << QByteArray(R"({"k":"v"})") << true << 1;
        QTest::newRow("empty string is present") << QByteArray(R"({"k":""})") << true << 1;
        QTest::newRow("missing") << QByteArray(R"({})") << false << 0;
        QTest::newRow("null") << QByteArray(R"({"k":null})") << false << 0;
        QTest::newRow("wrong type") << QByteArray(R"({"k":3})") << false << -1;
    }
    // Runs the required and the optional reader on the same object. Exceptions are turned into
    // plain values, so that one row can state the outcome of both, whether or not they throw.
    void presence() {
        QFETCH(QByteArray, json);
        QFETCH(bool, requiredOk);
        QFETCH(int, optionalState);
        const QJsonObject o = Json::parseObject(json);
        bool ok = true;
        try {
            Json::requiredString(o, u"k"_s);
        } catch (const JsonDecodeError&) {
            ok = false;
        }
        QCOMPARE(ok, requiredOk);
        int state = 0;
        try {
            state = Json::optionalString(o, u"k"_s).has_value() ? 1 : 0;
        } catch (const JsonDecodeError&) {
            state = -1;
        }
        QCOMPARE(state, optionalState);
    }

    void integers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("small") << QByteArray(R"({"n":42})") << true << qint64(42);
        QTest::newRow("negative") << QByteArray(R"({"n":-7})") << true << qint64(-7);
        // This is 2^63 - 1. A double has only 53 bits of precision and would round it to 2^63, so
        // the row passes only if the number is kept as an integer all the way.
        QTest::newRow("int64 max exact")
            << QByteArray(R"({"n":9223372036854775807})") << true << std::numeric_limits<qint64>::max();
        // The lowest value accepted, -(2^63 - 1).
        QTest::newRow("int64 min plus one exact")
            << QByteArray(R"({"n":-9223372036854775807})") << true << std::numeric_limits<qint64>::min() + 1;
        // Qt reads anything below -2^63 as -2^63, so that value is refused
        // as the one above the largest is: the range is symmetric.
        QTest::newRow("int64 min") << QByteArray(R"({"n":-9223372036854775808})") << false << qint64(0);
        QTest::newRow("below int64 min") << QByteArray(R"({"n":-9223372036854775809})") << false << qint64(0);
        // 2^63 is a whole number and exact as a double, so a test for fractions alone would let it
        // through; it has to fail on range.
        QTest::newRow("above int64 max") << QByteArray(R"({"n":9223372036854775808})") << false << qint64(0);
        // A number written with a decimal point is accepted as long as its value is whole.
        QTest::newRow("integral double") << QByteArray(R"({"n":3.0})") << true << qint64(3);
        QTest::newRow("fraction") << QByteArray(R"({"n":1.5})") << false << qint64(0);
        // Whole as well, but above the limit of about 9.22e18.
        QTest::newRow("too large") << QByteArray(R"({"n":1e19})") << false << qint64(0);
        // Text and booleans are not converted, even where they look like a number.
        QTest::newRow("string") << QByteArray(R"({"n":"1"})") << false << qint64(0);
        QTest::newRow("bool") << QByteArray(R"({"n":true})") << false << qint64(0);
    }
    void integers() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const QJsonObject o = Json::parseObject(json);
        // Refused rows end here; the 0 in their value column only fills the column and is not
        // compared.
        if (!ok) {
            QVERIFY_THROWS_EXCEPTION(JsonDecodeError, Json::requiredInt64(o, u"n"_s));
            return;
        }
        QCOMPARE(Json::requiredInt64(o, u"n"_s), value);
        // And it survives a write and a read.
        QJsonObject out;
        // The largest value matters here too: written through a double it would become
        // 9223372036854775808, which the reader refuses.
        Json::put(out, u"n"_s, value);
        QCOMPARE(Json::requiredInt64(Json::parseObject(QJsonDocument(out).toJson()), u"n"_s), value);
    }

    void typedReaders() {
        // Holds good and malformed values side by side. The keys "e" and "E" are two different
        // entries, since JSON keys are case-sensitive.
        const QJsonObject o = doc(
            R"({"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","bad":"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}",
            "at":"2026-05-01T09:30:00Z","loose":"2026-05-01 09:30","e":"needs_review","E":"Needs_review","b":true,"d":2.5})");
        // Lower case is accepted on reading, while the text form is upper case.
        QCOMPARE(Ids::text(Json::requiredUuid(o, u"id"_s)), u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s);
        // QUuid's own parser accepts braces, so the reader has to be stricter than that.
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, Json::requiredUuid(o, u"bad"_s));
        QCOMPARE(Json::requiredDate(o, u"at"_s), QDateTime(QDate(2026, 5, 1), QTime(9, 30), Qt::UTC));
        // Optional covers only a missing or null key: a date that is present but malformed still
        // throws.
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, Json::optionalDate(o, u"loose"_s));
        QCOMPARE(Json::requiredEnum<ConfirmationState>(o, u"e"_s), ConfirmationState::needsReview);
        // Enumeration texts are matched by exact case, and the next check shows that a value which
        // is not text throws as well.
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, Json::requiredEnum<ConfirmationState>(o, u"E"_s));
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, Json::requiredEnum<ConfirmationState>(o, u"b"_s));
        QCOMPARE(Json::requiredBool(o, u"b"_s), true);
        QCOMPARE(Json::requiredDouble(o, u"d"_s), 2.5);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, Json::requiredBool(o, u"d"_s));
    }

    // Writes everything first and then looks at the stored values directly, so that a mistake
    // shared by writer and reader cannot cancel itself out.
    void writers() {
        QJsonObject o;
        Json::putOptional(o, u"absent"_s, std::optional<QString>());
        // An optional that holds a null QString still counts as present and is written as an empty
        // string; only an optional without a value leaves its key out.
        Json::putOptional(o, u"empty"_s, std::optional<QString>(QString()));
        // The 600 milliseconds are dropped, not rounded: 03:04:05.600 is written as 03:04:05Z, not
        // 03:04:06Z.
        Json::put(o, u"when"_s, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 600), Qt::UTC));
        Json::put(o, u"source"_s, TaskSource::glassesVoice);
        Json::put(o, u"id"_s, *Ids::parse(u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
        QVERIFY(!o.contains(u"absent"_s));
        QCOMPARE(o.value(u"empty"_s), QJsonValue(QString()));
        QCOMPARE(o.value(u"when"_s).toString(), u"2026-01-02T03:04:05Z"_s);
        QCOMPARE(o.value(u"source"_s).toString(), u"glasses_voice"_s);
        QCOMPARE(o.value(u"id"_s).toString(), u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s);
    }

    // JSON has no notation for these values, so writing one must fail instead of storing something
    // else.
    void nonFiniteNumbersAreNotWritten_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("nan") << std::nan("");
        QTest::newRow("inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }
    void nonFiniteNumbersAreNotWritten() {
        QFETCH(double, value);
        QJsonObject o;
        QVERIFY_THROWS_EXCEPTION(JsonEncodeError, Json::put(o, u"x"_s, value));
        // The failed call must leave no entry behind in the object.
        QVERIFY(o.isEmpty());
    }

    void documents() {
        // Valid JSON, but the top level must be an object. Cut-off text and empty input fail with
        // the same exception type.
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, Json::parseObject("[1,2]"));
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, Json::parseObject("{\"a\":"));
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, Json::parseObject(""));
    }

    void enumerationTexts() {
        // The match is exact: a capital, a trailing space or empty text yields no value.
        QCOMPARE(enumFromText<TaskDomain>(u"work"), std::optional(TaskDomain::work));
        QVERIFY(!enumFromText<TaskDomain>(u"Work"));
        QVERIFY(!enumFromText<TaskDomain>(u"work "));
        QVERIFY(!enumFromText<TaskDomain>(u""));
        QCOMPARE(textValue(TaskSource::macText), u"mac_text"_s);
        const auto relations = allCases<TimeRelation>();
        // Pins the number of cases and the two ends of the list, so a change to either fails here.
        QCOMPARE(relations.size(), std::size_t(5));
        QCOMPARE(relations.front(), TimeRelation::at);
        QCOMPARE(relations.back(), TimeRelation::none);
    }
};

// Runs the tests without creating an application object. The moc include that follows is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(JsonTest)
#include "tst_json.moc"
