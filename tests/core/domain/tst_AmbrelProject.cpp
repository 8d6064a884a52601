/*
 * Checks a project value through its constructor, validation, JSON form and equality. Two builders
 * feed the tests: valid() leaves the optional fields out, and full() starts from it and fills
 * them. Qt Test runs a slot ending in _data first to lay out a table, then calls the slot of the
 * same name once per row. Validation rows carry a callable that alters a fresh project, so a row
 * states just its difference from a passing one. No state is shared between the tests.
 */
#include "DomainTestSupport.h"
#include "domain/AmbrelProject.h"

#include <functional>

using namespace DomainTest;
using ProjectChange = std::function<void(AmbrelProject&)>;
// Makes the callable known to Qt's meta-type system, through which addColumn stores it and QFETCH
// reads it back.
Q_DECLARE_METATYPE(ProjectChange)

class TestAmbrelProject : public QObject {
    Q_OBJECT

    static AmbrelProject valid() {
        const QDateTime t = at("2026-05-01T08:00:00Z");
        return AmbrelProject(uuid(1), uuid(2), std::nullopt, QStringLiteral("官网改版"),
                             QStringLiteral("新官网上线"), std::nullopt, std::nullopt, t, t);
    }

    // Sets the three optionals goalID, nextActionTaskID and deletedAt, which lifts the JSON from
    // 11 keys to 14. A new optional field has to be set here too, and the count in roundTrip_data
    // raised with it.
    static AmbrelProject full() {
        AmbrelProject p = valid();
        p.goalID = uuid(3);
        p.status = ProjectStatus::completed;
        p.health = ProjectHealth::onTrack;
        p.healthSource = ProjectHealthSource::user;
        p.nextActionTaskID = uuid(4);
        p.version = 2;
        p.deletedAt = at("2026-05-02T08:00:00Z");
        return p;
    }

private slots:
    void constructorDefaults() {
        const AmbrelProject p = valid();
        QCOMPARE(p.status, ProjectStatus::planned);
        QCOMPARE(p.health, ProjectHealth::unknown);
        QCOMPARE(p.healthSource, ProjectHealthSource::system);
        QCOMPARE(p.version, 1);
        // The project gets a new id per construction, so two results of valid() differ; tests of
        // equality work on copies.
        QVERIFY(p.id != valid().id);
    }

    void validationFollowsRuleOrder_data() {
        QTest::addColumn<ProjectChange>("change");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as built") << ProjectChange([](AmbrelProject&) {}) << "valid";
        QTest::newRow("title 120") << ProjectChange([](AmbrelProject& p) { p.title = repeated("t", 120); })
                                   << "valid";
        QTest::newRow("title 121") << ProjectChange([](AmbrelProject& p) { p.title = repeated("t", 121); })
                                   << "invalidProjectTitle";
        // An emoji generally takes several UTF-16 units, so the limit of 120 cannot be a plain
        // QString::size() check.
        QTest::newRow("120 emoji") << ProjectChange([](AmbrelProject& p) {
            p.title = repeated(family(), 120);
        }) << "valid";
        QTest::newRow("120 Chinese") << ProjectChange([](AmbrelProject& p) { p.title = repeated("项", 120); })
                                     << "valid";
        QTest::newRow("empty title") << ProjectChange([](AmbrelProject& p) { p.title.clear(); })
                                     << "invalidProjectTitle";
        QTest::newRow("blank title") << ProjectChange([](AmbrelProject& p) { p.title = " "; }) << "valid";
        QTest::newRow("outcome 1000")
            << ProjectChange([](AmbrelProject& p) { p.outcome = repeated("o", 1000); }) << "valid";
        QTest::newRow("outcome 1001")
            << ProjectChange([](AmbrelProject& p) { p.outcome = repeated("o", 1001); }) << "invalidOutcome";
        QTest::newRow("empty outcome")
            << ProjectChange([](AmbrelProject& p) { p.outcome.clear(); }) << "invalidOutcome";
        // Two rules are broken at once and the title's error is expected, which fixes its place
        // ahead of the outcome.
        QTest::newRow("empty title and outcome") << ProjectChange([](AmbrelProject& p) {
            p.title.clear();
            p.outcome.clear();
        }) << "invalidProjectTitle";
        QTest::newRow("version 0") << ProjectChange([](AmbrelProject& p) { p.version = 0; })
                                   << "invalidVersion";
        QTest::newRow("version negative")
            << ProjectChange([](AmbrelProject& p) { p.version = -2; }) << "invalidVersion";
        QTest::newRow("completed, on track, next action")
            << ProjectChange([](AmbrelProject& p) { p = full(); }) << "valid";
    }
    void validationFollowsRuleOrder() {
        QFETCH(ProjectChange, change);
        QFETCH(QString, expected);
        AmbrelProject project = valid();
        change(project);
        QCOMPARE(outcome(project), expected);
    }

    void roundTrip_data() {
        QTest::addColumn<AmbrelProject>("project");
        QTest::addColumn<int>("keys");
        QTest::newRow("every optional present") << full() << 14;
        QTest::newRow("every optional absent") << valid() << 11;
        AmbrelProject empty = valid();
        // Empty required texts fail validation, yet they still keep their keys in the JSON, hence
        // 11 again.
        empty.title.clear();
        empty.outcome.clear();
        QTest::newRow("empty texts") << empty << 11;
    }
    void roundTrip() {
        QFETCH(AmbrelProject, project);
        QFETCH(int, keys);
        QCOMPARE(project.toJson().size(), keys);
        QVERIFY(throughJson(project) == project);
    }

    void healthIsWrittenAsItsTextValue() {
        QCOMPARE(full().toJson().value("health").toString(), QStringLiteral("on_track"));
    }

    void decodingFails_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // cycleID is listed among the required keys, unlike goalID, which may be left out.
        for (const char* key :
             {"status", "health", "healthSource", "version", "cycleID", "title", "createdAt"})
            QTest::addRow("no %s", key) << QString::fromLatin1(key) << missing();
        // Decoding accepts the written text on_track, not the enumerator's spelling.
        QTest::newRow("health as case name") << "health" << QJsonValue("onTrack");
        QTest::newRow("next action not a UUID") << "nextActionTaskID" << QJsonValue("");
    }
    void decodingFails() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError,
                                 AmbrelProject::fromJson(with(valid().toJson(), key, value)));
    }

    void equalityComparesEveryField() {
        const AmbrelProject a = full();
        AmbrelProject b = a;
        QVERIFY(a == b);
        b.updatedAt = b.updatedAt.addSecs(1);
        QVERIFY(!(a == b));
        // Starting again from a keeps the earlier timestamp change from hiding a goalID that is
        // not compared.
        b = a;
        b.goalID = std::nullopt;
        QVERIFY(!(a == b));
    }
};

QTEST_GUILESS_MAIN(TestAmbrelProject)
#include "tst_AmbrelProject.moc"
