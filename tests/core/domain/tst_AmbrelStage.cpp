/*
 * Checks a named stage with a start and an optional end through validation, JSON and equality.
 * Validation rows alter a passing stage and expect the name of the first broken rule, in the order
 * name, range, version. Decoding rows swap or remove one key of a correct JSON object and expect
 * an exception. Round trips compare both the stage and its JSON, since names that are equal for
 * the stage may still be spelled with different code points.
 */
#include "DomainTestSupport.h"
#include "domain/AmbrelStage.h"

#include <functional>

using namespace DomainTest;
using StageChange = std::function<void(AmbrelStage&)>;
Q_DECLARE_METATYPE(StageChange)

class TestAmbrelStage : public QObject {
    Q_OBJECT

    static AmbrelStage valid() {
        // With uuid(1) given as the id, separate calls yield equal stages.
        // decodingIgnoresUnknownKeysAndReadsNullAsAbsent relies on this when it compares against a
        // second valid().
        return AmbrelStage(uuid(1), QStringLiteral("当前阶段"), at("2026-05-01T00:00:00Z"));
    }

private slots:
    void validationFollowsRuleOrder_data() {
        QTest::addColumn<StageChange>("change");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as built") << StageChange([](AmbrelStage&) {}) << "valid";
        QTest::newRow("name of 40") << StageChange([](AmbrelStage& s) { s.name = repeated("a", 40); })
                                    << "valid";
        QTest::newRow("name of 41") << StageChange([](AmbrelStage& s) { s.name = repeated("a", 41); })
                                    << "invalidStageName";
        QTest::newRow("empty name") << StageChange([](AmbrelStage& s) { s.name.clear(); })
                                    << "invalidStageName";
        // The limit of 40 holds for emoji as it does for letters, though an emoji generally takes
        // several UTF-16 units; a check on QString::size() would reject this row.
        QTest::newRow("40 emoji") << StageChange([](AmbrelStage& s) { s.name = repeated(family(), 40); })
                                  << "valid";
        QTest::newRow("41 emoji") << StageChange([](AmbrelStage& s) { s.name = repeated(family(), 41); })
                                  << "invalidStageName";
        // Three spaces count as a name: validation does not trim before it looks for emptiness.
        QTest::newRow("blank name") << StageChange([](AmbrelStage& s) { s.name = "   "; }) << "valid";
        QTest::newRow("end at start")
            << StageChange([](AmbrelStage& s) { s.endsOn = s.startsOn; }) << "valid";
        QTest::newRow("end before start")
            << StageChange([](AmbrelStage& s) { s.endsOn = s.startsOn.addSecs(-1); }) << "invalidStageRange";
        QTest::newRow("version 0") << StageChange([](AmbrelStage& s) { s.version = 0; }) << "invalidVersion";
        QTest::newRow("archived") << StageChange([](AmbrelStage& s) { s.status = StageStatus::archived; })
                                  << "valid";
        // All three rules fail here and the name wins; the next row repairs the name, and the
        // range then wins over the version.
        QTest::newRow("every rule broken") << StageChange([](AmbrelStage& s) {
            s.name.clear();
            s.endsOn = s.startsOn.addDays(-1);
            s.version = 0;
        }) << "invalidStageName";
        QTest::newRow("range and version broken") << StageChange([](AmbrelStage& s) {
            s.endsOn = s.startsOn.addDays(-1);
            s.version = -3;
        }) << "invalidStageRange";
    }
    void validationFollowsRuleOrder() {
        QFETCH(StageChange, change);
        QFETCH(QString, expected);
        AmbrelStage stage = valid();
        change(stage);
        // The copy is taken after the change, so the last check shows that validating leaves the
        // stage as it was and does not, for instance, trim or clamp a field.
        const AmbrelStage before = stage;
        QCOMPARE(outcome(stage), expected);
        QVERIFY(stage == before);
    }

    void constructorDefaults() {
        const AmbrelStage a(QStringLiteral("阶段"), at("2026-05-01T00:00:00Z"));
        const AmbrelStage b(QStringLiteral("阶段"), at("2026-05-01T00:00:00Z"));
        QCOMPARE(a.status, StageStatus::active);
        QCOMPARE(a.version, 1);
        QVERIFY(!a.endsOn);
        QVERIFY(!a.id.isNull());
        QVERIFY(a.id != b.id);
        const QJsonObject json = a.toJson();
        QCOMPARE(json.keys(), QStringList({"id", "name", "startsOn", "status", "version"}));
        QCOMPARE(json.value("status").toString(), QStringLiteral("active"));
        // QUuid prints lower case, so the expected text is raised to upper case. The random id
        // matters here: uuid(1) consists of digits alone and could not show the difference.
        QCOMPARE(json.value("id").toString(), a.id.toString(QUuid::WithoutBraces).toUpper());
    }

    void roundTrip_data() {
        QTest::addColumn<AmbrelStage>("stage");
        AmbrelStage full = valid();
        full.endsOn = at("2026-06-30T16:00:00Z");
        full.status = StageStatus::archived;
        full.version = 7;
        QTest::newRow("end present") << full;
        QTest::newRow("end absent") << valid();
        AmbrelStage empty = valid();
        // A null QString compares equal to an empty one, so the round trip may return either and
        // still pass.
        empty.name = QString();
        QTest::newRow("empty name") << empty;
    }
    void roundTrip() {
        QFETCH(AmbrelStage, stage);
        const AmbrelStage back = throughJson(stage);
        QVERIFY(back == stage);
        QCOMPARE(back.toJson(), stage.toJson());
    }

    void decodingIgnoresUnknownKeysAndReadsNullAsAbsent() {
        QJsonObject json = valid().toJson();
        json.insert("colour", "blue");
        // Null for an optional key reads as absence, and encoding again drops the key instead of
        // writing the null back.
        json.insert("endsOn", QJsonValue::Null);
        const AmbrelStage stage = AmbrelStage::fromJson(json);
        QVERIFY(stage == valid());
        QVERIFY(!stage.toJson().contains("endsOn"));
    }

    void decodingFails_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("no status") << "status" << missing();
        QTest::newRow("no version") << "version" << missing();
        QTest::newRow("no id") << "id" << missing();
        QTest::newRow("null name") << "name" << QJsonValue(QJsonValue::Null);
        QTest::newRow("name a number") << "name" << QJsonValue(3);
        QTest::newRow("status in other case") << "status" << QJsonValue("Active");
        QTest::newRow("status unknown") << "status" << QJsonValue("closed");
        // QUuid's own parser accepts braces, so the decoder has to be stricter than a plain
        // conversion.
        QTest::newRow("id with braces") << "id" << QJsonValue("{00000000-0000-4000-8000-000000000001}");
        // A calendar date without a time is refused; the field holds an instant.
        QTest::newRow("start not a date") << "startsOn" << QJsonValue("2026-05-01");
        QTest::newRow("end a number") << "endsOn" << QJsonValue(0);
        // A fraction must fail and not be cut down to 1.
        QTest::newRow("version fractional") << "version" << QJsonValue(1.5);
        QTest::newRow("version a string") << "version" << QJsonValue("1");
    }
    void decodingFails() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, AmbrelStage::fromJson(with(valid().toJson(), key, value)));
    }

    void namesCompareByCanonicalEquivalence() {
        AmbrelStage composed = valid();
        composed.name = QStringLiteral("Caf\u00E9");
        AmbrelStage decomposed = composed;
        // The letter e followed by a combining acute accent is canonically equivalent to the
        // single character U+00E9. QString's == compares code units and would call the names
        // different, so the stage's equality has to allow for this.
        decomposed.name = QStringLiteral("Cafe\u0301");
        QVERIFY(composed == decomposed);
        // The version now differs while the names stay equivalent, which shows that the lenient
        // name comparison does not make the whole stage equal.
        decomposed.version = 2;
        QVERIFY(!(composed == decomposed));
    }
};

QTEST_GUILESS_MAIN(TestAmbrelStage)
#include "tst_AmbrelStage.moc"
