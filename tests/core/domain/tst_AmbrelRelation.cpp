/*
 * Checks a relation between two object references: its validation, JSON form and constructor
 * defaults, and the equality and hashing of the references themselves. A table of callables alters
 * a fresh relation and compares the first rule reported with the expected name. Decoding failures
 * work on whole JSON objects instead of key and value pairs, because some of them sit inside the
 * nested source. The hashing test ties equality to both QSet and std::unordered_set, so a change
 * to one of the three has to keep the others in step.
 */
#include "DomainTestSupport.h"
#include "domain/AmbrelRelation.h"

#include <QSet>
#include <functional>
#include <unordered_set>

using namespace DomainTest;
using RelationChange = std::function<void(AmbrelRelation&)>;
// Lets the test table hold the callable. Rows wrap their lambdas in RelationChange because the
// streamed type must match the column's type, and a bare lambda has a type of its own.
Q_DECLARE_METATYPE(RelationChange)

class TestAmbrelRelation : public QObject {
    Q_OBJECT

    static AmbrelRelation valid() {
        const QDateTime t = at("2026-05-01T08:00:00Z");
        return AmbrelRelation(uuid(1), uuid(2), AmbrelObjectReference(AmbrelObjectType::task, uuid(3)),
                              AmbrelObjectReference(AmbrelObjectType::project, uuid(4)),
                              RelationType::belongsTo, 1, t, t);
    }

private slots:
    void validationFollowsRuleOrder_data() {
        QTest::addColumn<RelationChange>("change");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as built") << RelationChange([](AmbrelRelation&) {}) << "valid";
        QTest::newRow("same end twice")
            << RelationChange([](AmbrelRelation& r) { r.target = r.source; }) << "selfRelation";
        // A relation counts as pointing to itself when kind and id both match. A goal and a
        // project that share uuid(9) are therefore two different ends.
        QTest::newRow("same id, other kinds") << RelationChange([](AmbrelRelation& r) {
            r.source = {AmbrelObjectType::goal, uuid(9)};
            r.target = {AmbrelObjectType::project, uuid(9)};
        }) << "valid";
        // Fixes the order: the self relation is reported before the version.
        QTest::newRow("self and version 0") << RelationChange([](AmbrelRelation& r) {
            r.target = r.source;
            r.version = 0;
        }) << "selfRelation";
        QTest::newRow("version 0") << RelationChange([](AmbrelRelation& r) { r.version = 0; })
                                   << "invalidVersion";
        QTest::newRow("version negative")
            << RelationChange([](AmbrelRelation& r) { r.version = -5; }) << "invalidVersion";
        // Validation puts no order on the two timestamps, so an update a day before creation
        // passes.
        QTest::newRow("updated before created")
            << RelationChange([](AmbrelRelation& r) { r.updatedAt = r.createdAt.addDays(-1); }) << "valid";
    }
    void validationFollowsRuleOrder() {
        QFETCH(RelationChange, change);
        QFETCH(QString, expected);
        AmbrelRelation relation = valid();
        change(relation);
        QCOMPARE(outcome(relation), expected);
    }

    void constructorDefaults() {
        const QDateTime t = at("2026-05-01T08:00:00Z");
        const AmbrelObjectReference a(AmbrelObjectType::goal, uuid(1));
        const AmbrelObjectReference b(AmbrelObjectType::review, uuid(2));
        // This constructor takes neither an id nor a version, unlike the one in valid(); it
        // supplies version 1 and a new id per object.
        const AmbrelRelation r1(uuid(5), a, b, RelationType::supports, t, t);
        const AmbrelRelation r2(uuid(5), a, b, RelationType::supports, t, t);
        QCOMPARE(r1.version, 1);
        QVERIFY(r1.id != r2.id);
    }

    void roundTrip() {
        AmbrelRelation r = valid();
        r.source = {AmbrelObjectType::contextRecord, uuid(7)};
        r.target = {AmbrelObjectType::focusSession, uuid(8)};
        r.type = RelationType::derivedFrom;
        r.version = 3;
        const QJsonObject json = r.toJson();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical and does not
        // follow the order of writing.
        QCOMPARE(json.keys(), QStringList({"createdAt", "id", "ownerID", "source", "target", "type",
                                           "updatedAt", "version"}));
        QCOMPARE(json.value("type").toString(), QStringLiteral("derived_from"));
        QCOMPARE(json.value("source").toObject(),
                 (QJsonObject{{"type", "context_record"}, {"id", "00000000-0000-4000-8000-000000000007"}}));
        QVERIFY(throughJson(r) == r);
    }

    void decodingFails_data() {
        QTest::addColumn<QJsonObject>("json");
        const QJsonObject base = valid().toJson();
        // The nested object is altered as a copy and then put back into base, which leaves the
        // other keys correct and the failure down to one cause.
        QJsonObject source = base.value("source").toObject();
        QTest::newRow("no version") << with(base, "version", missing());
        QTest::newRow("no target") << with(base, "target", missing());
        QTest::newRow("source without type") << with(base, "source", with(source, "type", missing()));
        QTest::newRow("case name as kind") << with(base, "source", with(source, "type", "contextRecord"));
        QTest::newRow("source id not a UUID") << with(base, "source", with(source, "id", "42"));
        QTest::newRow("unknown relation type") << with(base, "type", "relates");
        QTest::newRow("source not an object") << with(base, "source", "task");
    }
    void decodingFails() {
        QFETCH(QJsonObject, json);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, AmbrelRelation::fromJson(json));
    }

    void referencesCompareAndHashByKindAndId() {
        const AmbrelObjectReference a(AmbrelObjectType::task, uuid(1));
        const AmbrelObjectReference b = AmbrelObjectReference::fromJson(a.toJson());
        QVERIFY(a == b);
        // Hashes are comparable only under the same seed, so both calls pass 0.
        QCOMPARE(qHash(a, 0), qHash(b, 0));
        QVERIFY(!(a == AmbrelObjectReference(AmbrelObjectType::project, uuid(1))));
        QVERIFY(!(a == AmbrelObjectReference(AmbrelObjectType::task, uuid(2))));
        // Three entries go in and two remain: b equals a, while the project with the same uuid(1)
        // differs by kind.
        const QSet<AmbrelObjectReference> set{a, b, {AmbrelObjectType::project, uuid(1)}};
        QCOMPARE(set.size(), 2);
        const std::unordered_set<AmbrelObjectReference> stdSet{a, b};
        QCOMPARE(stdSet.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestAmbrelRelation)
#include "tst_AmbrelRelation.moc"
