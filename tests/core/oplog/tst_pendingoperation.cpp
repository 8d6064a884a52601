/*
 * Pins the JSON form and the equality of a queued operation and of the two bodies it can carry, a
 * task patch or a project payload. Most tests build a value, write it with toJson(), check which
 * keys appear and read it back with fromJson(), expecting an equal value. Others feed hand-written
 * JSON to the reader, to separate what may be absent from what must raise JsonDecodeError. The
 * enumeration texts are checked on their own, since the JSON stores those and not the C++ case
 * names.
 */
#include "oplog/PendingOperation.h"
#include "support/IsoDate.h"
#include "support/Json.h"

#include <QJsonDocument>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Three different values, so that identifiers swapped between fields on writing or reading would
// show up as inequality.
const QUuid opID = Ids::parse(u"11111111-1111-1111-1111-111111111111").value();
const QUuid entity = Ids::parse(u"22222222-2222-2222-2222-222222222222").value();
const QUuid other = Ids::parse(u"33333333-3333-3333-3333-333333333333").value();

QDateTime at(const char* text) {
    return IsoDate::parse(QString::fromLatin1(text)).value();
}

QJsonObject parse(const QByteArray& text) {
    return Json::parseObject(text);
}

QStringList keys(const QJsonObject& o) {
    QStringList k = o.keys();
    k.sort();
    return k;
}

// Fills every optional field, with the note present but empty. The times agree at UTC+8: 01:00Z is
// 09:00 on 15 September, matching the recurrence time, and 16:00Z on the 14th is midnight at the
// start of the 15th.
TaskUpdatePatch dailyPatch() {
    return TaskUpdatePatch(u"Water plants"_s, u""_s, TaskDomain::life, TaskPriority::high,
                           TaskSchedule(TimePrecision::exact, TimeRelation::at, at("2026-09-15T01:00:00Z")),
                           other, u"daily"_s, u"09:00:00"_s, entity, at("2026-09-14T16:00:00Z"));
}

} // namespace

class PendingOperationTest : public QObject {
    Q_OBJECT

private slots:
    void enumerationTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isAction");
        QTest::newRow("undo_complete") << u"undo_complete"_s << true;
        QTest::newRow("undo_cancel") << u"undo_cancel"_s << true;
        QTest::newRow("delete") << u"delete"_s << true;
        // Matching is exact: the C++ case name, a capital letter or a leading space gives no
        // action.
        QTest::newRow("case name undoComplete") << u"undoComplete"_s << false;
        QTest::newRow("upper case") << u"Create"_s << false;
        QTest::newRow("padded") << u" create"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void enumerationTexts() {
        QFETCH(QString, text);
        QFETCH(bool, isAction);
        // A failed QCOMPARE leaves the function, so the dereference below is reached only when the
        // optional holds a value.
        QCOMPARE(enumFromText<OperationAction>(text).has_value(), isAction);
        if (isAction)
            QCOMPARE(textValue(*enumFromText<OperationAction>(text)), text);
    }

    void enumerationOrder() {
        QCOMPARE(allCases<OperationAction>().size(), 9u);
        // Index 7 of 0 to 8, which fixes the declaration order as well as the count.
        QCOMPARE(textValue(allCases<OperationAction>()[7]), u"delete"_s);
        QCOMPARE(textValue(OperationState::inFlight), u"in_flight"_s);
        QCOMPARE(textValue(allCases<OperationState>().back()), u"rejected"_s);
        QCOMPARE(textValue(allCases<OperationEntityType>().back()), u"project"_s);
        // The hash is that of the text with the same seed, not of the underlying number.
        QCOMPARE(qHash(OperationState::conflict, 7), qHash(QStringView(u"conflict"), 7));
    }

    // Every optional field is written only when present; a full operation
    // reads back equal.
    void roundTrip() {
        // Carries a version and a patch but no project payload, hence seven keys and no
        // "projectPayload" among them.
        const PendingOperation update(opID, entity, OperationEntityType::task, OperationAction::update, 3,
                                      dailyPatch(), std::nullopt, OperationState::conflict);
        const QJsonObject json = update.toJson();
        QCOMPARE(keys(json), QStringList({u"action"_s, u"baseVersion"_s, u"entityID"_s, u"entityType"_s,
                                          u"operationID"_s, u"state"_s, u"taskUpdatePatch"_s}));
        QCOMPARE(json.value(u"operationID").toString(), u"11111111-1111-1111-1111-111111111111"_s);
        QCOMPARE(PendingOperation::fromJson(json), update);

        // The opposite case: no version and no patch, and a payload whose two empty optionals
        // leave four of its six fields in the JSON.
        const PendingOperation create(
            opID, entity, OperationEntityType::project, OperationAction::create, std::nullopt, std::nullopt,
            ProjectMutationPayload(u"Move"_s, u"Moved in"_s, std::nullopt, ProjectStatus::active,
                                   ProjectHealth::onTrack, std::nullopt));
        const QJsonObject created = create.toJson();
        QVERIFY(!created.contains(u"baseVersion"));
        QVERIFY(!created.contains(u"taskUpdatePatch"));
        QCOMPARE(keys(created.value(u"projectPayload").toObject()),
                 QStringList({u"health"_s, u"outcome"_s, u"status"_s, u"title"_s}));
        QCOMPARE(created.value(u"projectPayload").toObject().value(u"health").toString(), u"on_track"_s);
        QCOMPARE(PendingOperation::fromJson(created), create);
    }

    // Two operations built from equal arguments still differ, because the constructor without an
    // identifier generates one each time.
    void defaults() {
        const PendingOperation a(entity, OperationEntityType::task, OperationAction::complete, 1,
                                 std::nullopt, std::nullopt);
        const PendingOperation b(entity, OperationEntityType::task, OperationAction::complete, 1,
                                 std::nullopt, std::nullopt);
        QVERIFY(a.operationID != b.operationID);
        QCOMPARE(a.state, OperationState::pending);
        QCOMPARE(a.id(), a.operationID);
    }

    void withoutEntityType_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("missing") << QByteArray(R"({"operationID":"11111111-1111-1111-1111-111111111111",
            "entityID":"22222222-2222-2222-2222-222222222222","action":"complete","state":"pending"})");
        QTest::newRow("null") << QByteArray(R"({"operationID":"11111111-1111-1111-1111-111111111111",
            "entityID":"22222222-2222-2222-2222-222222222222","entityType":null,"action":"complete",
            "baseVersion":null,"taskUpdatePatch":null,"state":"pending","extra":1})");
    }
    // A missing and a null type read the same, and the unknown key "extra" is ignored. The
    // fallback to task exists only in resolvedEntityType(): the field stays empty, is not written
    // back, and so differs from an explicit task in equality.
    void withoutEntityType() {
        QFETCH(QByteArray, json);
        const PendingOperation op = PendingOperation::fromJson(parse(json));
        QVERIFY(!op.entityType.has_value());
        QCOMPARE(op.resolvedEntityType(), OperationEntityType::task);
        QVERIFY(!op.baseVersion && !op.taskUpdatePatch);
        QCOMPARE(keys(op.toJson()), QStringList({u"action"_s, u"entityID"_s, u"operationID"_s, u"state"_s}));

        PendingOperation typed = op;
        typed.entityType = OperationEntityType::task;
        QVERIFY(!(typed == op));
    }

    void unreadable_data() {
        QTest::addColumn<QByteArray>("json");
        // Shared valid start, ending in a comma. The entity type is left out of these rows because
        // it is optional, so it cannot be the cause of the error.
        const QByteArray head = R"("operationID":"11111111-1111-1111-1111-111111111111",)"
                                R"("entityID":"22222222-2222-2222-2222-222222222222",)";
        // The constructor defaults the state to pending, but the reader does not: absent and null
        // both fail.
        QTest::newRow("no state") << "{" + head + R"("action":"create"})";
        QTest::newRow("null state") << "{" + head + R"("action":"create","state":null})";
        QTest::newRow("case name as action") << "{" + head + R"("action":"undoComplete","state":"pending"})";
        QTest::newRow("unknown state") << "{" + head + R"("action":"create","state":"done"})";
        // A version of 1.5 is refused, not cut down to 1.
        QTest::newRow("fractional version")
            << "{" + head + R"("action":"create","baseVersion":1.5,"state":"pending"})";
        QTest::newRow("version as text")
            << "{" + head + R"("action":"create","baseVersion":"2","state":"pending"})";
        // QUuid itself accepts the form in braces; the reader here takes only the bare one.
        QTest::newRow("bad identifier") << QByteArray(
            R"({"operationID":"{11111111-1111-1111-1111-111111111111}",)"
            R"("entityID":"22222222-2222-2222-2222-222222222222","action":"create","state":"pending"})");
        // An error inside a nested patch or payload fails the whole operation; the body is not
        // dropped as if it were absent.
        QTest::newRow("patch without schedule")
            << "{" + head +
                   R"("action":"update","state":"pending","taskUpdatePatch":{"title":"a","domain":"work","priority":"low"}})";
        QTest::newRow("payload with case-name health")
            << "{" + head +
                   R"("action":"create","state":"pending","projectPayload":{"title":"a","outcome":"b","status":"active","health":"onTrack"}})";
    }
    void unreadable() {
        QFETCH(QByteArray, json);
        // Keep the row texts well-formed JSON: parse() runs inside the checked expression too, so
        // a JsonDecodeError from either call would satisfy it.
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, PendingOperation::fromJson(parse(json)));
    }

    // The note distinguishes absent from empty; the recurrence fields come
    // as a group of four or not at all.
    void patchJson() {
        TaskUpdatePatch plain = dailyPatch();
        // Clearing all six optionals leaves just the four required keys.
        plain.note.reset();
        plain.projectID.reset();
        plain.recurrenceRule.reset();
        plain.recurrenceTime.reset();
        plain.recurrenceSeriesID.reset();
        plain.recurrenceOccurrenceOn.reset();
        QCOMPARE(keys(plain.toJson()), QStringList({u"domain"_s, u"priority"_s, u"schedule"_s, u"title"_s}));
        QCOMPARE(TaskUpdatePatch::fromJson(plain.toJson()), plain);

        const QJsonObject daily = dailyPatch().toJson();
        // Compared as a QJsonValue, because toString() on a missing key also gives an empty string
        // and would hide a note that was not written.
        QCOMPARE(daily.value(u"note"), QJsonValue(u""_s));
        QCOMPARE(daily.value(u"recurrenceRule").toString(), u"daily"_s);
        QCOMPARE(daily.value(u"recurrenceTime").toString(), u"09:00:00"_s);
        QCOMPARE(daily.value(u"recurrenceOccurrenceOn").toString(), u"2026-09-14T16:00:00Z"_s);
        QCOMPARE(daily.value(u"schedule").toObject().value(u"dueAt").toString(), u"2026-09-15T01:00:00Z"_s);
        QCOMPARE(TaskUpdatePatch::fromJson(daily), dailyPatch());
        QVERIFY(!(plain == dailyPatch()));
    }

    void payloadEquality() {
        ProjectMutationPayload a(u"t"_s, u"o"_s, std::nullopt, ProjectStatus::planned, ProjectHealth::unknown,
                                 std::nullopt);
        ProjectMutationPayload b = a;
        QCOMPARE(a, b);
        // The optional task identifier takes part in equality, and the filled value must also
        // survive the round trip.
        b.nextActionTaskID = entity;
        QVERIFY(!(a == b));
        QCOMPARE(ProjectMutationPayload::fromJson(b.toJson()), b);
    }

    // The queue tests depend on this: comparing operations after a refused enqueue would not
    // notice a changed state if equality ignored it.
    void stateTakesPartInEquality() {
        PendingOperation a(opID, entity, OperationEntityType::task, OperationAction::cancel, 2, std::nullopt,
                           std::nullopt);
        PendingOperation b = a;
        QCOMPARE(a, b);
        b.state = OperationState::applied;
        QVERIFY(!(a == b));
    }
};

QTEST_APPLESS_MAIN(PendingOperationTest)
#include "tst_pendingoperation.moc"
