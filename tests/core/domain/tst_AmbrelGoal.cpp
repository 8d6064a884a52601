/*
 * Checks the text limits, rule order, JSON form and equality of AmbrelGoal. valid() gives the
 * smallest accepted goal and full() adds the optionals and non-default values. Validation rows
 * carry a function that the test slot applies to a new valid() goal before asking outcome() for
 * the result. Round trips go through throughJson(), while decoding rows alter one key of the JSON
 * and expect JsonDecodeError.
 */
#include "DomainTestSupport.h"
#include "domain/AmbrelGoal.h"

#include <functional>

using namespace DomainTest;
using GoalChange = std::function<void(AmbrelGoal&)>;
Q_DECLARE_METATYPE(GoalChange)

class TestAmbrelGoal : public QObject {
    Q_OBJECT

    static AmbrelGoal valid() {
        const QDateTime t = at("2026-05-01T08:00:00Z");
        return AmbrelGoal(uuid(1), uuid(2), QStringLiteral("上线新版"), QStringLiteral("用户可用"), t, t);
    }

    // Fills both optionals, successCriteria and deletedAt, and moves status, priority and version
    // off their defaults, so a field lost on the way through JSON cannot come back right by
    // default. updatedAt differs from createdAt, which would expose a mix-up of the two.
    static AmbrelGoal full() {
        AmbrelGoal g = valid();
        g.successCriteria = QStringLiteral("留存过半");
        g.status = GoalStatus::achieved;
        g.priority = TaskPriority::high;
        g.version = 5;
        g.deletedAt = at("2026-05-09T08:00:00Z");
        g.updatedAt = at("2026-05-09T08:00:00Z");
        return g;
    }

private slots:
    void constructorDefaults() {
        const AmbrelGoal g = valid();
        QCOMPARE(g.status, GoalStatus::planned);
        QCOMPARE(g.priority, TaskPriority::normal);
        QCOMPARE(g.version, 1);
        QVERIFY(!g.successCriteria && !g.deletedAt);
        // The same arguments must still give a new id on each construction.
        QVERIFY(g.id != valid().id);
    }

    void validationFollowsRuleOrder_data() {
        QTest::addColumn<GoalChange>("change");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as built") << GoalChange([](AmbrelGoal&) {}) << "valid";
        QTest::newRow("title 120") << GoalChange([](AmbrelGoal& g) { g.title = repeated("t", 120); })
                                   << "valid";
        QTest::newRow("title 121") << GoalChange([](AmbrelGoal& g) { g.title = repeated("t", 121); })
                                   << "invalidGoalTitle";
        // These 120 characters are 360 bytes in UTF-8, so the limit cannot be a byte count.
        QTest::newRow("120 Chinese") << GoalChange([](AmbrelGoal& g) { g.title = repeated("标", 120); })
                                     << "valid";
        QTest::newRow("empty title") << GoalChange([](AmbrelGoal& g) { g.title.clear(); })
                                     << "invalidGoalTitle";
        // A single space passes because the title is not trimmed first.
        QTest::newRow("blank title") << GoalChange([](AmbrelGoal& g) { g.title = " "; }) << "valid";
        QTest::newRow("outcome 1000")
            << GoalChange([](AmbrelGoal& g) { g.outcome = repeated("o", 1000); }) << "valid";
        QTest::newRow("outcome 1001")
            << GoalChange([](AmbrelGoal& g) { g.outcome = repeated("o", 1001); }) << "invalidOutcome";
        // The outcome is a required text and may not be empty, whereas the optional criteria in
        // the next row may.
        QTest::newRow("empty outcome")
            << GoalChange([](AmbrelGoal& g) { g.outcome.clear(); }) << "invalidOutcome";
        QTest::newRow("empty criteria")
            << GoalChange([](AmbrelGoal& g) { g.successCriteria = QString(); }) << "valid";
        QTest::newRow("criteria 2000")
            << GoalChange([](AmbrelGoal& g) { g.successCriteria = repeated("c", 2000); }) << "valid";
        QTest::newRow("criteria 2001")
            << GoalChange([](AmbrelGoal& g) { g.successCriteria = repeated("c", 2001); })
            << "invalidSuccessCriteria";
        QTest::newRow("version 0") << GoalChange([](AmbrelGoal& g) { g.version = 0; }) << "invalidVersion";
        QTest::newRow("version negative")
            << GoalChange([](AmbrelGoal& g) { g.version = -1; }) << "invalidVersion";
        // Two rules are broken here and only the first is thrown, so the title has to be checked
        // before the outcome.
        QTest::newRow("empty title and outcome") << GoalChange([](AmbrelGoal& g) {
            g.title.clear();
            g.outcome.clear();
        }) << "invalidGoalTitle";
        // With 2001 characters and version 0, the criteria must be reported; the version check
        // comes later.
        QTest::newRow("criteria before version") << GoalChange([](AmbrelGoal& g) {
            g.successCriteria = repeated("c", 2001);
            g.version = 0;
        }) << "invalidSuccessCriteria";
        // The times are not checked against each other: a deletion one day before creation is
        // accepted.
        QTest::newRow("deleted before created")
            << GoalChange([](AmbrelGoal& g) { g.deletedAt = g.createdAt.addDays(-1); }) << "valid";
    }
    void validationFollowsRuleOrder() {
        QFETCH(GoalChange, change);
        QFETCH(QString, expected);
        // A new goal for each row keeps one row's change from reaching the next.
        AmbrelGoal goal = valid();
        change(goal);
        QCOMPARE(outcome(goal), expected);
    }

    void roundTrip_data() {
        QTest::addColumn<AmbrelGoal>("goal");
        QTest::addColumn<int>("keys");
        QTest::newRow("every optional present") << full() << 12;
        QTest::newRow("every optional absent") << valid() << 10;
        // This goal would fail validation, yet it must survive JSON unchanged. The emptied title
        // and outcome keep their keys, and the empty but present criteria add one to the ten
        // required keys, giving 11.
        AmbrelGoal empty = valid();
        empty.title.clear();
        empty.outcome.clear();
        empty.successCriteria = QString();
        QTest::newRow("empty texts stay present") << empty << 11;
    }
    void roundTrip() {
        QFETCH(AmbrelGoal, goal);
        QFETCH(int, keys);
        QCOMPARE(goal.toJson().size(), keys);
        const AmbrelGoal back = throughJson(goal);
        QVERIFY(back == goal);
        // Compares presence on its own, since an empty text and an absent one mean different
        // things here.
        QCOMPARE(back.successCriteria.has_value(), goal.successCriteria.has_value());
    }

    void decodingFails_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Status, priority and version have constructor defaults, but a missing key is still an
        // error when reading.
        for (const char* key : {"status", "priority", "version", "cycleID", "outcome", "updatedAt"})
            QTest::addRow("no %s", key) << QString::fromLatin1(key) << missing();
        // An unknown text is refused instead of being mapped to a near match such as normal.
        QTest::newRow("priority medium") << "priority" << QJsonValue("medium");
        QTest::newRow("status Active") << "status" << QJsonValue("Active");
        QTest::newRow("criteria a number") << "successCriteria" << QJsonValue(1);
    }
    void decodingFails() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, AmbrelGoal::fromJson(with(valid().toJson(), key, value)));
    }

    void equalityComparesEveryField() {
        const AmbrelGoal a = full();
        AmbrelGoal b = a;
        QVERIFY(a == b);
        // One optional differs, and an absent value must not equal a present one.
        b.successCriteria = std::nullopt;
        QVERIFY(!(a == b));
        // Starts again from a, so the priority is the only difference and the earlier one cannot
        // make the next check pass.
        b = a;
        b.priority = TaskPriority::low;
        QVERIFY(!(a == b));
    }
};

QTEST_GUILESS_MAIN(TestAmbrelGoal)
#include "tst_AmbrelGoal.moc"
