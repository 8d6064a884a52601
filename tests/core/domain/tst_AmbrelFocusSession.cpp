/*
 * Checks the rules for a focus session's target, length, version and end state, and its JSON form.
 * Unlike a table of finished records, the validation table stores functions: the test slot builds
 * a new running() session, applies the row's change and compares outcome() with the expected name.
 * finished() extends running() and serves the rows that need the optionals filled. The JSON tests
 * count keys, read explicit nulls and expect JsonDecodeError for missing or unsuitable values.
 */
#include "DomainTestSupport.h"
#include "domain/AmbrelFocusSession.h"

#include <functional>

using namespace DomainTest;
using SessionChange = std::function<void(AmbrelFocusSession&)>;
// Makes the function type known to Qt's meta-type system, through which addColumn and QFETCH store
// and check a column.
Q_DECLARE_METATYPE(SessionChange)

class TestAmbrelFocusSession : public QObject {
    Q_OBJECT

    using S = AmbrelFocusSession;

    // A running session on a project.
    static S running() {
        const QDateTime t = at("2026-05-01T08:00:00Z");
        return S(uuid(1), std::nullopt, uuid(2), std::nullopt, t, std::nullopt, std::nullopt, t, t);
    }

    // A completed status needs endedAt, so the two are set together. The session lasts 30 minutes
    // against 25 planned, which is allowed. With the project from running(), all five optionals
    // are present.
    static S finished() {
        S s = running();
        s.goalID = uuid(3);
        s.taskID = uuid(4);
        s.status = FocusSessionStatus::completed;
        s.plannedMinutes = 25;
        s.endedAt = at("2026-05-01T08:30:00Z");
        s.summaryRecordID = uuid(5);
        s.version = 2;
        return s;
    }

private slots:
    void constructorDefaults() {
        const S a = running();
        QCOMPARE(a.status, FocusSessionStatus::active);
        QCOMPARE(a.plannedMinutes, 50);
        QCOMPARE(a.version, 1);
        // Both sessions come from the same arguments, so differing ids show that the constructor
        // makes a new one each time.
        QVERIFY(a.id != running().id);
    }

    void validationFollowsRuleOrder_data() {
        QTest::addColumn<SessionChange>("change");
        QTest::addColumn<QString>("expected");
        // Clears all three targets before setting one, so the project from running() cannot
        // satisfy the rule by accident. Passing -1 matches no branch and leaves the session
        // without a target.
        auto target = [](S& s, int which) {
            s.goalID = s.projectID = s.taskID = std::nullopt;
            if (which == 0)
                s.goalID = uuid(7);
            else if (which == 1)
                s.projectID = uuid(7);
            else if (which == 2)
                s.taskID = uuid(7);
        };
        QTest::newRow("running") << SessionChange([](S&) {}) << "valid";
        QTest::newRow("finished") << SessionChange([](S& s) { s = finished(); }) << "valid";
        // The lambda runs after this slot has returned, so target must be captured by copy; a
        // reference would dangle.
        QTest::newRow("only goal") << SessionChange([=](S& s) { target(s, 0); }) << "valid";
        QTest::newRow("only task") << SessionChange([=](S& s) { target(s, 2); }) << "valid";
        // A summary record does not count as a target.
        QTest::newRow("only summary") << SessionChange([=](S& s) {
            target(s, -1);
            s.summaryRecordID = uuid(8);
        }) << "focusTargetRequired";
        // Both the target and the duration are wrong, and the target must be reported.
        QTest::newRow("no target, 0 minutes") << SessionChange([=](S& s) {
            target(s, -1);
            s.plannedMinutes = 0;
        }) << "focusTargetRequired";
        QTest::newRow("0 minutes") << SessionChange([](S& s) { s.plannedMinutes = 0; })
                                   << "invalidFocusDuration";
        QTest::newRow("negative minutes")
            << SessionChange([](S& s) { s.plannedMinutes = -30; }) << "invalidFocusDuration";
        // The accepted range is 1 to 480 minutes, both ends included, as this row and the next two
        // show.
        QTest::newRow("481 minutes") << SessionChange([](S& s) { s.plannedMinutes = 481; })
                                     << "invalidFocusDuration";
        QTest::newRow("1 minute") << SessionChange([](S& s) { s.plannedMinutes = 1; }) << "valid";
        QTest::newRow("480 minutes") << SessionChange([](S& s) { s.plannedMinutes = 480; }) << "valid";
        QTest::newRow("version 0") << SessionChange([](S& s) { s.version = 0; }) << "invalidVersion";
        QTest::newRow("version before end state") << SessionChange([](S& s) {
            s.version = 0;
            s.endedAt = s.startedAt;
        }) << "invalidVersion";
        // An active session must have no end, even one that lies after the start.
        QTest::newRow("running with end")
            << SessionChange([](S& s) { s.endedAt = s.startedAt.addSecs(60); }) << "focusEndStateMismatch";
        QTest::newRow("completed without end")
            << SessionChange([](S& s) { s.status = FocusSessionStatus::completed; })
            << "focusEndStateMismatch";
        QTest::newRow("cancelled without end")
            << SessionChange([](S& s) { s.status = FocusSessionStatus::cancelled; })
            << "focusEndStateMismatch";
        // A length of zero is fine: the end may equal the start, but the next row refuses it one
        // second earlier, under the same name as a missing end.
        QTest::newRow("cancelled ending at start") << SessionChange([](S& s) {
            s.status = FocusSessionStatus::cancelled;
            s.endedAt = s.startedAt;
        }) << "valid";
        QTest::newRow("completed ending before start") << SessionChange([](S& s) {
            s.status = FocusSessionStatus::completed;
            s.endedAt = s.startedAt.addSecs(-1);
        }) << "focusEndStateMismatch";
        // Two days are 2880 minutes against the default plan of 50, so the plan puts no cap on the
        // real length.
        QTest::newRow("completed far over plan") << SessionChange([](S& s) {
            s.status = FocusSessionStatus::completed;
            s.endedAt = s.startedAt.addDays(2);
        }) << "valid";
        // The start is not compared with the current time, so the result does not depend on when
        // the test runs.
        QTest::newRow("starts in the future")
            << SessionChange([](S& s) { s.startedAt = at("2099-01-01T00:00:00Z"); }) << "valid";
    }
    void validationFollowsRuleOrder() {
        QFETCH(SessionChange, change);
        QFETCH(QString, expected);
        S session = running();
        change(session);
        QCOMPARE(outcome(session), expected);
    }

    void roundTrip_data() {
        QTest::addColumn<S>("session");
        QTest::addColumn<QStringList>("absentKeys");
        QTest::newRow("every optional present") << finished() << QStringList();
        S bare = running();
        // Removes the last target, which validate() would refuse. The round trip still has to work
        // because writing and reading apply no rules.
        bare.projectID = std::nullopt;
        QTest::newRow("every optional absent")
            << bare << QStringList{"goalID", "projectID", "taskID", "endedAt", "summaryRecordID"};
    }
    void roundTrip() {
        QFETCH(S, session);
        QFETCH(QStringList, absentKeys);
        const QJsonObject json = session.toJson();
        // A full session has 13 keys; the bare one lacks five, which leaves 8.
        QCOMPARE(json.size(), 13 - absentKeys.size());
        for (const QString& key : absentKeys)
            QVERIFY2(!json.contains(key), qPrintable(key));
        QVERIFY(throughJson(session) == session);
    }

    void nullOptionalsReadAsAbsent() {
        const S base = running();
        QJsonObject json = base.toJson();
        // Both fields are unset in running(), so reading null as absent must give back an equal
        // session.
        json.insert("endedAt", QJsonValue::Null);
        json.insert("taskID", QJsonValue::Null);
        QVERIFY(S::fromJson(json) == base);
    }

    void decodingFails_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // The constructor has defaults for minutes, status and version, but reading must not fall
        // back on them.
        for (const char* key : {"plannedMinutes", "status", "version", "startedAt"})
            QTest::addRow("no %s", key) << QString::fromLatin1(key) << missing();
        // A number inside a string is not converted.
        QTest::newRow("minutes a string") << "plannedMinutes" << QJsonValue("50");
        QTest::newRow("unknown status") << "status" << QJsonValue("paused");
    }
    void decodingFails() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, S::fromJson(with(running().toJson(), key, value)));
    }
};

QTEST_GUILESS_MAIN(TestAmbrelFocusSession)
#include "tst_AmbrelFocusSession.moc"
