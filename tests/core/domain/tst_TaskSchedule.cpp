/*
 * Checks which combinations of time fields a schedule allows and how a schedule is written to and
 * read from JSON. The validation table fixes the rule that wins when several are broken, and the
 * same rows run a second time through a task that holds the schedule. Decoding and validation are
 * separate steps: fromJson refuses missing or mistyped fields, while contradictory but well-formed
 * fields are left to validation.
 */
#include "DomainTestSupport.h"
#include "domain/AmbrelTask.h"
#include "domain/TaskSchedule.h"

using namespace DomainTest;

class TestTaskSchedule : public QObject {
    Q_OBJECT

    using P = TimePrecision;
    using R = TimeRelation;
    using Instant = std::optional<QDateTime>;
    using Label = std::optional<QString>;

private slots:
    // Constructor arguments run precision, relation, due time, day, label, reminder. The expected
    // text is "valid" or the name of the error code.
    void validationFollowsRuleOrder_data() {
        QTest::addColumn<TaskSchedule>("schedule");
        QTest::addColumn<QString>("expected");
        const Instant due = at("2026-05-02T09:00:00Z");
        const Instant day = at("2026-05-01T16:00:00Z");
        const Instant hourBefore = at("2026-05-02T08:00:00Z");
        const Instant hourAfter = at("2026-05-02T10:00:00Z");
        // Typed empties let a row skip an argument in the middle and still set a later one.
        const Instant none;
        const Label noLabel;

        QTest::newRow("no time") << TaskSchedule() << "valid";
        QTest::newRow("exact, reminder before")
            << TaskSchedule(P::exact, R::at, due, none, noLabel, hourBefore) << "valid";
        // A reminder later than the due time is accepted: its presence is restricted, its order is
        // not.
        QTest::newRow("exact, reminder after")
            << TaskSchedule(P::exact, R::at, due, none, noLabel, hourAfter) << "valid";
        QTest::newRow("exact with day and label")
            << TaskSchedule(P::exact, R::at, due, day, QStringLiteral("9点"), hourBefore) << "valid";
        // Both the relation and the missing due time are wrong here, and the relation is reported.
        // The next row repairs the relation, and only then does dueAtRequired appear.
        QTest::newRow("exact/on without due") << TaskSchedule(P::exact, R::on) << "timeRelationMismatch";
        QTest::newRow("exact/at without due") << TaskSchedule(P::exact, R::at) << "dueAtRequired";

        QTest::newRow("date/by with label")
            << TaskSchedule(P::date, R::by, none, day, QStringLiteral("晚上")) << "valid";
        QTest::newRow("date/on") << TaskSchedule(P::date, R::on, none, day) << "valid";
        QTest::newRow("date/at") << TaskSchedule(P::date, R::at, none, day) << "timeRelationMismatch";
        QTest::newRow("date/on with due") << TaskSchedule(P::date, R::on, due, day) << "forbiddenTimeField";
        // A missing day is reported before the surplus due time. With the day present, as in the
        // row above, the due time becomes the failure.
        QTest::newRow("date/on, due but no day") << TaskSchedule(P::date, R::on, due) << "dueOnRequired";
        QTest::newRow("date/on with reminder")
            << TaskSchedule(P::date, R::on, none, day, noLabel, hourBefore) << "impreciseReminder";

        QTest::newRow("period with label")
            << TaskSchedule(P::period, R::within, none, day, QStringLiteral("下午")) << "valid";
        QTest::newRow("period/on") << TaskSchedule(P::period, R::on, none, day, QStringLiteral("下午"))
                                   << "timeRelationMismatch";
        // An empty label counts as missing for a period, but a single blank, two rows further
        // down, counts as a label: the text is not trimmed.
        QTest::newRow("period, empty label")
            << TaskSchedule(P::period, R::within, none, day, QString()) << "timeLabelRequired";
        QTest::newRow("period, no label")
            << TaskSchedule(P::period, R::within, none, day) << "timeLabelRequired";
        QTest::newRow("period, blank label")
            << TaskSchedule(P::period, R::within, none, day, QStringLiteral(" ")) << "valid";
        // With day and label both missing, the day comes first.
        QTest::newRow("period, no day, no label") << TaskSchedule(P::period, R::within) << "dueOnRequired";
        QTest::newRow("period with reminder")
            << TaskSchedule(P::period, R::within, none, day, QStringLiteral("下午"), hourBefore)
            << "impreciseReminder";
        QTest::newRow("period with due")
            << TaskSchedule(P::period, R::within, due, day, QStringLiteral("下午")) << "forbiddenTimeField";
        // A forbidden due time outranks the reminder, which on its own would give
        // impreciseReminder.
        QTest::newRow("period with due and reminder")
            << TaskSchedule(P::period, R::within, due, day, QStringLiteral("下午"), hourBefore)
            << "forbiddenTimeField";

        // Without a time, presence alone is the offence: an empty label is refused just like a
        // filled one.
        QTest::newRow("none, empty label")
            << TaskSchedule(P::none, R::none, none, none, QString()) << "forbiddenTimeField";
        // The reminder is reported as a forbidden field here, not as impreciseReminder as it is
        // for date and period.
        QTest::newRow("none, only reminder")
            << TaskSchedule(P::none, R::none, none, none, noLabel, hourBefore) << "forbiddenTimeField";
        QTest::newRow("none, only day") << TaskSchedule(P::none, R::none, none, day) << "forbiddenTimeField";
        QTest::newRow("none/at") << TaskSchedule(P::none, R::at) << "timeRelationMismatch";
    }
    void validationFollowsRuleOrder() {
        QFETCH(TaskSchedule, schedule);
        QFETCH(QString, expected);
        QCOMPARE(outcome(schedule), expected);
        // A task passes its schedule's failure on unchanged.
        AmbrelTask task;
        // A title is set so that the title rule cannot fail in place of the schedule.
        task.title = QStringLiteral("t");
        task.schedule = schedule;
        QCOMPARE(outcome(task), expected);
    }

    void roundTrip_data() {
        QTest::addColumn<TaskSchedule>("schedule");
        // QJsonObject::keys returns sorted names, so these lists have to be alphabetical, not in
        // field order.
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("every field present")
            << TaskSchedule(P::exact, R::at, at("2026-05-02T09:00:00Z"), at("2026-05-01T16:00:00Z"),
                            QStringLiteral("上午9点"), at("2026-05-02T08:45:00Z"))
            << QStringList{"dueAt", "dueOn", "precision", "relation", "remindAt", "timeLabel"};
        // Absent optional fields leave no key behind; they are not written as null.
        QTest::newRow("no time") << TaskSchedule() << QStringList{"precision", "relation"};
        QTest::newRow("empty label stays present")
            << TaskSchedule(P::period, R::within, std::nullopt, at("2026-05-01T16:00:00Z"), QString())
            << QStringList{"dueOn", "precision", "relation", "timeLabel"};
    }
    void roundTrip() {
        QFETCH(TaskSchedule, schedule);
        QFETCH(QStringList, keys);
        const QJsonObject json = schedule.toJson();
        QCOMPARE(json.keys(), keys);
        const TaskSchedule back = throughJson(schedule);
        QVERIFY(back == schedule);
        // An empty label and an absent one mean different things to validation, so presence is
        // compared explicitly as well.
        QCOMPARE(back.timeLabel.has_value(), schedule.timeLabel.has_value());
    }

    void noTimeIsWrittenAsTwoNones() {
        QCOMPARE(TaskSchedule().toJson(), (QJsonObject{{"precision", "none"}, {"relation", "none"}}));
    }

    void decodingFails_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::newRow("no precision") << QJsonObject{{"relation", "none"}};
        QTest::newRow("no relation") << QJsonObject{{"precision", "none"}};
        // Null is no substitute for a required field, unlike for an optional one such as
        // timeLabel.
        QTest::newRow("null precision") << QJsonObject{{"precision", QJsonValue::Null}, {"relation", "none"}};
        QTest::newRow("unknown precision") << QJsonObject{{"precision", "Exact"}, {"relation", "at"}};
        // An optional field of the wrong type fails the decoding; it is not quietly treated as
        // absent.
        QTest::newRow("label a number")
            << QJsonObject{{"precision", "none"}, {"relation", "none"}, {"timeLabel", 3}};
        QTest::newRow("due not a date")
            << QJsonObject{{"precision", "exact"}, {"relation", "at"}, {"dueAt", "9:00"}};
    }
    void decodingFails() {
        QFETCH(QJsonObject, json);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, TaskSchedule::fromJson(json));
    }

    void nullOptionalReadsAsAbsent() {
        const QJsonObject json{{"precision", "none"}, {"relation", "none"}, {"timeLabel", QJsonValue::Null}};
        const TaskSchedule s = TaskSchedule::fromJson(json);
        QVERIFY(!s.timeLabel);
        // If null were read as an empty label, validation would answer forbiddenTimeField, as in
        // the row "none, empty label".
        QCOMPARE(outcome(s), QStringLiteral("valid"));
    }
};

QTEST_GUILESS_MAIN(TestTaskSchedule)
#include "tst_TaskSchedule.moc"
