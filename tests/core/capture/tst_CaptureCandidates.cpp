/*
 * Checks route candidates and the list of project options built from them. The candidate tests
 * start from a JSON object with the five required keys or from a built candidate, then vary single
 * fields to cover reading, writing, refusal and equality. The last test passes existing projects
 * and candidates to CaptureProjectOptionResolver::merged() and compares the whole list, so order,
 * titles and the flag all count. Refusal rows come from refusedCandidates_data() and must each end
 * in a JsonDecodeError.
 */
#include "capture/CaptureProjectOptionResolver.h"
#include "capture/CaptureRouteCandidate.h"
#include "support/Ids.h"
#include "support/IsoDate.h"
#include "support/Json.h"

#include <QtTest>

namespace {

const QString candidateID = QStringLiteral("0B1C2D3E-4F50-4162-8374-95A6B7C8D9EA");

// Serves both as valid input and as expected output: minimalCandidateReadsAndWritesFiveKeys()
// compares toJson() with it, so adding an optional key here would change what that test proves.
QJsonObject minimalCandidate() {
    return {{"id", candidateID},
            {"type", "task"},
            {"title", "交报告"},
            {"confidence", 0.6},
            {"evidence", "明天交报告"}};
}

// The default id is evaluated on each call, so candidates differ unless a test passes an id to
// force a clash. The title doubles as evidence.
CaptureRouteCandidate candidate(CaptureCandidateType type, const QString& title, QUuid id = Ids::newId()) {
    return CaptureRouteCandidate(id, type, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.6,
                                 title);
}

AmbrelProject project(const QString& title, QUuid id = Ids::newId()) {
    AmbrelProject p;
    p.id = id;
    p.title = title;
    return p;
}

} // namespace

class TestCaptureCandidates : public QObject {
    Q_OBJECT

private slots:
    void minimalCandidateReadsAndWritesFiveKeys();
    void fullCandidateRoundTrips();
    void refusedCandidates_data();
    void refusedCandidates();
    void typeSpecificFields();
    void equalityIsFieldByField();
    void projectOptions();
};

void TestCaptureCandidates::minimalCandidateReadsAndWritesFiveKeys() {
    QJsonObject json = minimalCandidate();
    // Neither a null optional nor an unknown key may survive: the output compared at the end holds
    // the five required keys again.
    json.insert("body", QJsonValue::Null);
    json.insert("unrelated", "x");
    const auto c = CaptureRouteCandidate::fromJson(json);
    QCOMPARE(Ids::text(c.id), candidateID);
    QCOMPARE(c.type, CaptureCandidateType::task);
    QCOMPARE(c.confidence, 0.6);
    QVERIFY(!c.body && !c.reason && !c.goalID && !c.projectID && !c.projectFields && !c.taskFields &&
            !c.waitingFields);
    QCOMPARE(c.toJson(), minimalCandidate());
}

void TestCaptureCandidates::fullCandidateRoundTrips() {
    const TaskSchedule schedule(TimePrecision::date, TimeRelation::on, std::nullopt,
                                IsoDate::parse(u"2026-05-01T16:00:00Z"));
    // A waiting candidate that also carries project and task fields: reading and writing keep each
    // group that is set, whether or not it fits the type.
    const CaptureRouteCandidate c(Ids::newId(), CaptureCandidateType::waiting, "", QString(""),
                                  QString("因为"), Ids::newId(), Ids::newId(), 1.5, "",
                                  CaptureProjectFields("上线"),
                                  CaptureTaskFields(TaskDomain::work, TaskPriority::high, schedule),
                                  CaptureWaitingFields("王经理", IsoDate::parse(u"2026-05-02T01:00:00Z")));
    const QJsonObject json = c.toJson();
    // Five required keys, four optional ones (body, reason, goalID, projectID) and three field
    // groups make 12. The count matters because toString() on a missing key also gives an empty
    // string, so the two checks below cannot show that the keys exist.
    QCOMPARE(json.size(), 12);
    // Held as given: an empty title and an out-of-range confidence are the store's business.
    QCOMPARE(json.value("title").toString(), QString());
    QCOMPARE(json.value("body").toString(), QString());
    QCOMPARE(CaptureRouteCandidate::fromJson(json), c);
}

void TestCaptureCandidates::refusedCandidates_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // undefined: remove the key
    QTest::newRow("no confidence") << "confidence" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("no evidence") << "evidence" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("no title") << "title" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("null id") << "id" << QJsonValue(QJsonValue::Null);
    QTest::newRow("camel-case type") << "type" << QJsonValue("projectUpdate");
    // QUuid's own parser accepts braces, so this row holds the reader to the stricter bare form.
    QTest::newRow("id with braces") << "id" << QJsonValue("{" + candidateID + "}");
    QTest::newRow("confidence as text") << "confidence" << QJsonValue("0.6");
    QTest::newRow("body as number") << "body" << QJsonValue(1);
    QTest::newRow("task fields as list") << "taskFields" << QJsonValue(QJsonArray());
    // A field group may be absent, but once present it must be complete; its error refuses the
    // whole candidate.
    QTest::newRow("task fields without schedule")
        << "taskFields" << QJsonValue(QJsonObject{{"domain", "work"}, {"priority", "normal"}});
    QTest::newRow("waiting fields without waitingFor") << "waitingFields" << QJsonValue(QJsonObject());
}

void TestCaptureCandidates::refusedCandidates() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject json = minimalCandidate();
    if (value.isUndefined())
        json.remove(key);
    else
        json.insert(key, value);
    QVERIFY_THROWS_EXCEPTION(JsonDecodeError, CaptureRouteCandidate::fromJson(json));
}

void TestCaptureCandidates::typeSpecificFields() {
    const CaptureTaskFields defaults;
    QCOMPARE(defaults.domain, TaskDomain::unclassified);
    QCOMPARE(defaults.priority, TaskPriority::normal);
    // A default schedule still counts as a value, so it is written out and the round trip below
    // can require it.
    QCOMPARE(defaults.schedule, TaskSchedule(TimePrecision::none, TimeRelation::none));
    QCOMPARE(CaptureTaskFields::fromJson(defaults.toJson()), defaults);

    const CaptureWaitingFields open("王经理", std::nullopt);
    QVERIFY(!open.toJson().contains("followUpAt"));
    QCOMPARE(CaptureWaitingFields::fromJson(QJsonObject{{"waitingFor", "王经理"}}), open);
    const auto dated = CaptureWaitingFields::fromJson(
        QJsonObject{{"waitingFor", "王经理"}, {"followUpAt", "2026-05-02T09:00:00+08:00"}});
    // 09:00 at +08:00 is 01:00 UTC. Both sides name the same instant, so the offset in the text
    // must be applied, not dropped.
    QCOMPARE(dated.followUpAt, IsoDate::parse(u"2026-05-02T01:00:00Z"));
    QVERIFY(dated != open);
}

void TestCaptureCandidates::equalityIsFieldByField() {
    const CaptureRouteCandidate base = candidate(CaptureCandidateType::decision, "换供应商");
    // Every variant is reset to base before its change, so each inequality is caused by one field
    // alone.
    CaptureRouteCandidate other = base;
    QCOMPARE(other, base);
    other.confidence = 0.61;
    QVERIFY(other != base);
    other = base;
    // An engaged optional holding a null string still differs from the disengaged one in base.
    other.reason = QString();
    QVERIFY(other != base);
    other = base;
    other.taskFields = CaptureTaskFields();
    QVERIFY(other != base);
    other = base;
    other.taskFields = CaptureTaskFields();
    // Both sides now have task fields, differing only in priority (normal against high), so the
    // comparison must look inside the group and not just at its presence.
    CaptureRouteCandidate again = base;
    again.taskFields = CaptureTaskFields(TaskDomain::unclassified, TaskPriority::high);
    QVERIFY(other != again);
}

void TestCaptureCandidates::projectOptions() {
    QVERIFY(CaptureProjectOptionResolver::merged({}, {}).isEmpty());

    const AmbrelProject a = project("A"), b = project("B");
    const auto note = candidate(CaptureCandidateType::note, "记一下");
    const auto task = candidate(CaptureCandidateType::task, "做事");
    // Existing projects come first, in the order given and with the flag false; note and task
    // candidates add nothing.
    QCOMPARE(CaptureProjectOptionResolver::merged({a, b}, {note, task}),
             QList<CaptureProjectOption>({{a.id, "A", false}, {b.id, "B", false}}));

    // A project candidate without project fields is offered all the same; an empty title stays empty.
    const auto p = candidate(CaptureCandidateType::project, "");
    QCOMPARE(CaptureProjectOptionResolver::merged({a, b}, {task, p}),
             QList<CaptureProjectOption>({{a.id, "A", false}, {b.id, "B", false}, {p.id, "", true}}));

    // Same identifier as an existing project: takes its place.
    const auto overB = candidate(CaptureCandidateType::project, "新 B", b.id);
    // The replacement keeps the second position but takes the candidate's title, and the flag
    // turns true.
    QCOMPARE(CaptureProjectOptionResolver::merged({a, b}, {overB}),
             QList<CaptureProjectOption>({{a.id, "A", false}, {b.id, "新 B", true}}));

    // Two candidates with one identifier: the first one's position, the second one's title.
    const QUuid shared = Ids::newId();
    const auto first = candidate(CaptureCandidateType::project, "一", shared);
    const auto other = candidate(CaptureCandidateType::project, "其他");
    const auto second = candidate(CaptureCandidateType::project, "二", shared);
    // After A, the first candidate takes position 1 and the other one position 2. The second finds
    // its id already at position 1 and rewrites that entry, so the list has three options, not
    // four.
    QCOMPARE(
        CaptureProjectOptionResolver::merged({a}, {first, other, second}),
        QList<CaptureProjectOption>({{a.id, "A", false}, {shared, "二", true}, {other.id, "其他", true}}));
}

QTEST_APPLESS_MAIN(TestCaptureCandidates)
#include "tst_CaptureCandidates.moc"
