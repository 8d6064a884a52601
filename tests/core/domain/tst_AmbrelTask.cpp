/*
 * Checks a task, the record here with the most optional fields and a nested schedule, through
 * defaults, validation, JSON and equality. The builder minimal() leaves the optionals out, and
 * full() sets them along with non-default enum values. Validation rows apply a callable to a fresh
 * minimal task; decoding rows replace or remove one key of its JSON. The tests keep decoding and
 * validation apart: fromJson refuses wrong types and unknown values but lets a task through that
 * breaks the rules, so a caller that needs a valid task has to validate after decoding.
 */
#include "DomainTestSupport.h"
#include "domain/AmbrelTask.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace DomainTest;
using TaskChange = std::function<void(AmbrelTask&)>;
// Allows the callable to be a column of the table. It is a std::function and not a function
// pointer because one row's lambda captures a value.
Q_DECLARE_METATYPE(TaskChange)

class TestAmbrelTask : public QObject {
    Q_OBJECT

    static AmbrelTask minimal() {
        const QDateTime created = at("2026-05-01T08:00:00Z");
        return AmbrelTask(uuid(2), uuid(3), std::nullopt, std::nullopt, std::nullopt,
                          QStringLiteral("写周报"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, QStringLiteral("明天写周报"), std::nullopt, std::nullopt, created,
                          created);
    }

    // Ten optionals are set on top of minimal(): three linked ids, the note, four recurrence
    // fields, completedAt and deletedAt. That accounts for the step from 16 to 26 keys in
    // roundTrip_data, so a new optional belongs here and in that count.
    static AmbrelTask full() {
        AmbrelTask t = minimal();
        t.goalID = uuid(4);
        t.projectID = uuid(5);
        t.waitingRecordID = uuid(6);
        t.note = QStringLiteral("带上数据");
        t.domain = TaskDomain::work;
        t.status = TaskStatus::completed;
        t.priority = TaskPriority::high;
        // All six parts of the schedule are given, which is what the key count of 6 in
        // jsonHoldsTextValuesAndNestedSchedule depends on.
        t.schedule =
            TaskSchedule(TimePrecision::exact, TimeRelation::at, at("2026-05-02T09:00:00Z"),
                         at("2026-05-01T16:00:00Z"), QStringLiteral("上午9点"), at("2026-05-02T08:45:00Z"));
        t.recurrenceRule = QStringLiteral("daily");
        t.recurrenceTime = QStringLiteral("09:00:00");
        t.recurrenceSeriesID = uuid(7);
        t.recurrenceOccurrenceOn = at("2026-05-01T16:00:00Z");
        t.timezone = QStringLiteral("Europe/Berlin");
        t.source = TaskSource::glassesVoice;
        t.parseConfidence = 0.75;
        t.confirmationState = ConfirmationState::needsReview;
        t.version = 4;
        t.completedAt = at("2026-05-02T10:00:00Z");
        t.deletedAt = at("2026-05-03T10:00:00Z");
        t.updatedAt = at("2026-05-03T10:00:00Z");
        return t;
    }

private slots:
    void constructorDefaults() {
        const AmbrelTask t = minimal();
        QCOMPARE(t.domain, TaskDomain::unclassified);
        QCOMPARE(t.status, TaskStatus::pending);
        QCOMPARE(t.priority, TaskPriority::normal);
        // A task built without a schedule holds a default one with precision none; the field
        // itself is not optional, and its JSON key is required.
        QVERIFY(t.schedule == TaskSchedule());
        QCOMPARE(t.schedule.precision, TimePrecision::none);
        QCOMPARE(t.timezone, QStringLiteral("Asia/Shanghai"));
        QCOMPARE(t.source, TaskSource::macText);
        QCOMPARE(t.parseConfidence, 1.0);
        QCOMPARE(t.confirmationState, ConfirmationState::confirmed);
        QCOMPARE(t.version, 1);
        QVERIFY(!t.id.isNull());
        // A new id per construction means that tests have to keep one task and compare copies of
        // it.
        QVERIFY(t.id != minimal().id);
    }

    void validationFollowsRuleOrder_data() {
        QTest::addColumn<TaskChange>("change");
        QTest::addColumn<QString>("expected");
        // The smallest double above 1, about 1.0000000000000002, tests the upper bound with no
        // gap. The bound itself is allowed, since the default confidence of 1.0 passes in the
        // first row.
        const double aboveOne = std::nextafter(1.0, 2.0);
        QTest::newRow("as built") << TaskChange([](AmbrelTask&) {}) << "valid";
        QTest::newRow("title of 120")
            << TaskChange([](AmbrelTask& t) { t.title = repeated("x", 120); }) << "valid";
        QTest::newRow("title of 121")
            << TaskChange([](AmbrelTask& t) { t.title = repeated("x", 121); }) << "invalidTaskTitle";
        // Each of these characters takes three bytes in UTF-8, 360 in all, so the limit of 120 is
        // not one of bytes.
        QTest::newRow("120 Chinese") << TaskChange([](AmbrelTask& t) { t.title = repeated("写", 120); })
                                     << "valid";
        QTest::newRow("120 emoji") << TaskChange([](AmbrelTask& t) { t.title = repeated(family(), 120); })
                                   << "valid";
        QTest::newRow("121 emoji") << TaskChange([](AmbrelTask& t) { t.title = repeated(family(), 121); })
                                   << "invalidTaskTitle";
        QTest::newRow("empty title") << TaskChange([](AmbrelTask& t) { t.title.clear(); })
                                     << "invalidTaskTitle";
        QTest::newRow("one space") << TaskChange([](AmbrelTask& t) { t.title = " "; }) << "valid";
        QTest::newRow("confidence 0")
            << TaskChange([](AmbrelTask& t) { t.parseConfidence = 0.0; }) << "valid";
        // Captured by value because the callable runs later, in the test slot, when this function
        // and its local variable are gone.
        QTest::newRow("confidence above 1")
            << TaskChange([aboveOne](AmbrelTask& t) { t.parseConfidence = aboveOne; }) << "invalidConfidence";
        QTest::newRow("confidence -0.1")
            << TaskChange([](AmbrelTask& t) { t.parseConfidence = -0.1; }) << "invalidConfidence";
        // Comparisons with NaN are false, so a check for below 0 or above 1 would let it pass. The
        // rule has to require that the value lies within the range.
        QTest::newRow("confidence NaN")
            << TaskChange([](AmbrelTask& t) { t.parseConfidence = std::numeric_limits<double>::quiet_NaN(); })
            << "invalidConfidence";
        QTest::newRow("version 0") << TaskChange([](AmbrelTask& t) { t.version = 0; }) << "invalidVersion";
        QTest::newRow("version negative")
            << TaskChange([](AmbrelTask& t) { t.version = -1; }) << "invalidVersion";
        // With the title and the version both wrong, the title is reported.
        QTest::newRow("empty title, version 0") << TaskChange([](AmbrelTask& t) {
            t.title.clear();
            t.version = 0;
        }) << "invalidTaskTitle";
        // Exact precision needs a due time. The error comes from the schedule's rule but is
        // reported for the task as a whole.
        QTest::newRow("exact schedule without due") << TaskChange([](AmbrelTask& t) {
            t.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at);
        }) << "dueAtRequired";
        // The schedule from the row above would give dueAtRequired; the version is checked earlier
        // and hides it.
        QTest::newRow("version before schedule") << TaskChange([](AmbrelTask& t) {
            t.version = 0;
            t.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at);
        }) << "invalidVersion";
        // Validation does not tie the status to the timestamps, so a completed task without
        // completedAt passes, as does a pending one with deletedAt.
        QTest::newRow("completed without completedAt")
            << TaskChange([](AmbrelTask& t) { t.status = TaskStatus::completed; }) << "valid";
        QTest::newRow("pending but deleted")
            << TaskChange([](AmbrelTask& t) { t.deletedAt = at("2026-05-02T00:00:00Z"); }) << "valid";
        QTest::newRow("every optional set") << TaskChange([](AmbrelTask& t) { t = full(); }) << "valid";
    }
    void validationFollowsRuleOrder() {
        QFETCH(TaskChange, change);
        QFETCH(QString, expected);
        AmbrelTask task = minimal();
        change(task);
        QCOMPARE(outcome(task), expected);
    }

    void roundTrip_data() {
        QTest::addColumn<AmbrelTask>("task");
        QTest::addColumn<int>("keys");
        QTest::newRow("every optional present") << full() << 26;
        QTest::newRow("every optional absent") << minimal() << 16;
        AmbrelTask empty = minimal();
        empty.title.clear();
        // Set but empty is different from absent. Note, rule and time add three keys to the 16,
        // giving 19, while title, originalInput and timezone are required and already counted.
        empty.note = QString();
        empty.recurrenceRule = QString();
        empty.recurrenceTime = QString();
        empty.originalInput.clear();
        empty.timezone.clear();
        QTest::newRow("empty texts stay present") << empty << 19;
    }
    void roundTrip() {
        QFETCH(AmbrelTask, task);
        QFETCH(int, keys);
        const QJsonObject json = task.toJson();
        QCOMPARE(json.size(), keys);
        const AmbrelTask back = throughJson(task);
        QVERIFY(back == task);
        // Guards the difference between an empty note and no note, which the row with empty texts
        // would lose if the decoder turned "" into nullopt.
        QCOMPARE(back.note.has_value(), task.note.has_value());
        // Stricter than the check by ==, which accepts canonically equivalent titles; here the
        // text has to come back unchanged.
        QCOMPARE(back.toJson(), json);
    }

    void jsonHoldsTextValuesAndNestedSchedule() {
        const QJsonObject json = full().toJson();
        QCOMPARE(json.value("source").toString(), QStringLiteral("glasses_voice"));
        QCOMPARE(json.value("confirmationState").toString(), QStringLiteral("needs_review"));
        QCOMPARE(json.value("schedule").toObject().size(), 6);
        QCOMPARE(json.value("parseConfidence").toDouble(), 0.75);
        QCOMPARE(json.value("goalID").toString(), QStringLiteral("00000000-0000-4000-8000-000000000004"));
    }

    void nullOptionalsReadAsAbsent() {
        const AmbrelTask base = minimal();
        QJsonObject json = base.toJson();
        // Null is accepted for optional keys and reads as absence, so the decoded task equals the
        // base and encodes to 16 keys again.
        for (const char* key : {"note", "goalID", "recurrenceOccurrenceOn", "completedAt", "deletedAt"})
            json.insert(QLatin1String(key), QJsonValue::Null);
        json.insert("unknownKey", 1);
        const AmbrelTask t = AmbrelTask::fromJson(json);
        QVERIFY(t == base);
        QCOMPARE(t.toJson().size(), 16);
    }

    void decodingDoesNotValidate() {
        AmbrelTask t = minimal();
        t.title.clear();
        t.version = 0;
        // Third broken rule next to the empty title and version 0: exact precision without a due
        // time. The task still has to survive the trip unchanged.
        t.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::on);
        const AmbrelTask back = AmbrelTask::fromJson(t.toJson());
        QVERIFY(back == t);
    }

    void decodingFails_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Fields with a default in the constructor, such as timezone and version, are required in
        // JSON; decoding does not fill them in.
        for (const char* key :
             {"timezone", "version", "source", "parseConfidence", "confirmationState", "domain", "status",
              "priority", "schedule", "title", "originalInput", "createdAt"})
            QTest::addRow("no %s", key) << QString::fromLatin1(key) << missing();
        QTest::newRow("null title") << "title" << QJsonValue(QJsonValue::Null);
        QTest::newRow("unknown status") << "status" << QJsonValue("done");
        QTest::newRow("case name as source") << "source" << QJsonValue("macText");
        QTest::newRow("confidence a string") << "parseConfidence" << QJsonValue("0.5");
        QTest::newRow("note a number") << "note" << QJsonValue(1);
        QTest::newRow("goal not a UUID") << "goalID" << QJsonValue("not-a-uuid");
        // An error inside the nested schedule has to surface as the same exception type as one in
        // the task itself.
        QTest::newRow("schedule without precision")
            << "schedule" << QJsonValue(QJsonObject{{"relation", "none"}});
        QTest::newRow("schedule a string") << "schedule" << QJsonValue("none");
        QTest::newRow("bad completion instant") << "completedAt" << QJsonValue("yesterday");
    }
    void decodingFails() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, AmbrelTask::fromJson(with(minimal().toJson(), key, value)));
    }

    void nonFiniteConfidenceIsNotWritten() {
        AmbrelTask t = minimal();
        // JSON has no form for infinity, so encoding throws instead of writing some substitute.
        t.parseConfidence = std::numeric_limits<double>::infinity();
        QVERIFY_THROWS_EXCEPTION(JsonEncodeError, t.toJson());
    }

    void equalityComparesEveryField() {
        const AmbrelTask a = full();
        AmbrelTask b = a;
        QVERIFY(a == b);
        b.updatedAt = b.updatedAt.addSecs(1);
        QVERIFY(!(a == b));
        b = a;
        // A difference of 0.0000001 is enough to make tasks unequal.
        b.parseConfidence = 0.7500001;
        QVERIFY(!(a == b));
        b = a;
        b.note = std::nullopt;
        QVERIFY(!(a == b));
        b = a;
        b.note = QString();
        QVERIFY(!(a == b));
        b = a;
        // Reaches into the nested schedule: a change to one of its optional parts has to make the
        // tasks differ.
        b.schedule.timeLabel = std::nullopt;
        QVERIFY(!(a == b));
        b = a;
        // The two spellings of the accented letter are compared with each other and not with a,
        // whose title is a different text.
        b.title = QStringLiteral("Cafe\u0301");
        AmbrelTask c = a;
        c.title = QStringLiteral("Caf\u00E9");
        QVERIFY(b == c);
    }
};

// Runs the tests under a QCoreApplication, with no display needed. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAmbrelTask)
#include "tst_AmbrelTask.moc"
