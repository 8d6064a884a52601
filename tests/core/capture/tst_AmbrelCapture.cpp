/*
 * Checks how a capture record is read from JSON, written back and compared. Small builders supply
 * the inputs: a JSON object with just the required keys, a draft, and a fresh capture from
 * received(). The tests then change one thing at a time and look at the result of fromJson() or
 * toJson(). Rows made by a _data() function are fed one by one to the test of the same name. The
 * rules covered are the defaults for absent or null keys, identifiers derived from the capture id,
 * lossless round trips, and JsonDecodeError for malformed input.
 */
#include "capture/AmbrelCapture.h"
#include "capture/CaptureOperationIDFactory.h"
#include "support/Ids.h"
#include "support/IsoDate.h"
#include "support/Json.h"

#include <QtTest>

namespace {

// Must stay fixed: the operation identifiers expected in the legacy test are derived from this
// value, so a new id here would need five new literals there.
const QString exampleID = QStringLiteral("7D2E9F40-1C6B-4A85-B3E7-5F0A9D8C2B16");

// The parse result is dereferenced without a check, so pass only well-formed date-time literals.
QDateTime instant(const char16_t* text) {
    return *IsoDate::parse(text);
}

// What an older file holds: only the required keys.
QJsonObject legacyCapture(const QString& status = "received") {
    return {{"id", exampleID},  {"rawText", "明天下午3点交报告"},      {"source", "mac_text"},
            {"status", status}, {"createdAt", "2026-05-01T08:00:00Z"}, {"updatedAt", "2026-05-01T08:05:00Z"}};
}

// Built with the draft's own toJson(), so the object is complete and a test can remove a single
// key knowing that nothing else is wrong with it.
QJsonObject draftJson() {
    return TaskDraft("交报告", TaskDomain::work, TaskPriority::normal, TaskSchedule(), 0.8,
                     "明天下午3点交报告")
        .toJson();
}

// Each call draws a new id, so two results are never equal; tests that need a matching pair copy
// one capture instead.
AmbrelCapture newCapture() {
    return AmbrelCapture::received(Ids::newId(), "明天下午3点交报告", TaskSource::macText,
                                   instant(u"2026-05-01T08:00:00Z"), instant(u"2026-05-01T08:00:00Z"));
}

// Going through bytes also covers the conversion of numbers and Chinese text, which handing the
// QJsonObject straight back to fromJson() would skip.
AmbrelCapture roundTrip(const AmbrelCapture& c) {
    // Through text, as the data file stores it.
    return AmbrelCapture::fromJson(Json::parseObject(QJsonDocument(c.toJson()).toJson()));
}

} // namespace

class TestAmbrelCapture : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds private slots through the meta-object and runs them in declaration order; a
    // slot ending in _data supplies rows and is not run as a test itself.
    void legacyCaptureReadsWithDefaultsAndDerivedIdentifiers();
    void legacyRoutingStatus_data();
    void legacyRoutingStatus();
    void storedRoutingStatusAndIdentifiersAreKept();
    void newCaptureDrawsIndependentIdentifiers();
    void roundTripInEveryState_data();
    void roundTripInEveryState();
    void pendingCommitCandidatesAbsentDiffersFromEmpty();
    void nullOptionalsReadAsAbsent();
    void refusedCaptures_data();
    void refusedCaptures();
    void emptyOptionalsAreLeftOut();
};

void TestAmbrelCapture::legacyCaptureReadsWithDefaultsAndDerivedIdentifiers() {
    const AmbrelCapture c = AmbrelCapture::fromJson(legacyCapture());
    QCOMPARE(Ids::text(c.id), exampleID);
    QCOMPARE(c.status, CaptureStatus::received);
    QCOMPARE(c.routingStatus, CaptureRoutingStatus::unclassified);
    QVERIFY(c.drafts.isEmpty() && c.routeCandidates.isEmpty() && c.committedObjectRefs.isEmpty() &&
            c.clarificationQuestions.isEmpty() && c.clarificationAnswers.isEmpty());
    // Non-optional members get plain defaults (empty lists, zero, false), while optional ones stay
    // disengaged, so "never set" can still be told apart from "set to an empty value".
    QCOMPARE(c.clarificationRound, 0);
    QVERIFY(!c.hasLocalCandidateEdits);
    QVERIFY(!c.stageID && !c.parseRequestID && !c.errorCode && !c.routerVersion && !c.routerMode &&
            !c.modelStatus && !c.remoteVersion && !c.pendingCommitCandidates);

    // Literal values pin the derivation itself. Comparing with stableID() alone would still pass
    // if the algorithm changed, and captures without stored identifiers would then get different
    // ones on the next read.
    QCOMPARE(Ids::text(c.remoteCreateOperationID), "4C6CCC24-69ED-5D2D-8A2D-84E660823426");
    QCOMPARE(Ids::text(c.remoteRouteOperationID), "2F4DEBC5-8ACC-524C-A90C-A30783A36B47");
    QCOMPARE(Ids::text(c.remoteCommitOperationID), "0EAA0AE6-ABA3-536F-88EB-4224A2DC4A64");
    QCOMPARE(Ids::text(c.remoteClientRouteOperationID), "E98B2987-C482-508E-AFCA-6145FDFDA985");
    QCOMPARE(Ids::text(c.remoteCommitPlanOperationID), "C8E848A8-E561-51A9-8EA9-007A1C1E88A2");

    // Reading again agrees; writing completes the record and it reads back unchanged.
    QCOMPARE(AmbrelCapture::fromJson(legacyCapture()), c);
    // The derived values are written out like stored ones, so after one save the record no longer
    // depends on the derivation.
    const QJsonObject written = c.toJson();
    QCOMPARE(written.value("routingStatus").toString(), "unclassified");
    QCOMPARE(written.value("remoteCommitOperationID").toString(), "0EAA0AE6-ABA3-536F-88EB-4224A2DC4A64");
    QCOMPARE(roundTrip(c), c);
}

// Without a stored routing status, the capture status decides it: received and parsing both become
// unclassified, and the other four map to the routing status of the same name.
void TestAmbrelCapture::legacyRoutingStatus_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("routing");
    QTest::newRow("received") << "received"
                              << "unclassified";
    QTest::newRow("parsing") << "parsing"
                             << "unclassified";
    QTest::newRow("needs_clarification") << "needs_clarification"
                                         << "needs_clarification";
    QTest::newRow("needs_review") << "needs_review"
                                  << "needs_review";
    QTest::newRow("committed") << "committed"
                               << "committed";
    QTest::newRow("failed") << "failed"
                            << "failed";
}

void TestAmbrelCapture::legacyRoutingStatus() {
    QFETCH(QString, status);
    QFETCH(QString, routing);
    QCOMPARE(textValue(AmbrelCapture::fromJson(legacyCapture(status)).routingStatus), routing);
    // An explicit null must take the same path as a missing key, so each row is checked both ways.
    QJsonObject withNull = legacyCapture(status);
    withNull.insert("routingStatus", QJsonValue::Null);
    QCOMPARE(textValue(AmbrelCapture::fromJson(withNull).routingStatus), routing);
}

void TestAmbrelCapture::storedRoutingStatusAndIdentifiersAreKept() {
    // The status "failed" would derive the routing status "failed"; storing "classified" proves
    // that the stored value wins over the derived one.
    QJsonObject json = legacyCapture("failed");
    json.insert("routingStatus", "classified");
    const QUuid create = Ids::newId(), route = Ids::newId(), client = Ids::newId(), plan = Ids::newId();
    json.insert("remoteCreateOperationID", Ids::text(create));
    json.insert("remoteRouteOperationID", Ids::text(route));
    // Written in lower case on purpose: reading accepts either letter case and yields the same
    // QUuid.
    json.insert("remoteClientRouteOperationID", Ids::lowerText(client));
    json.insert("remoteCommitPlanOperationID", Ids::text(plan));
    const AmbrelCapture c = AmbrelCapture::fromJson(json);
    QCOMPARE(c.routingStatus, CaptureRoutingStatus::classified);
    QCOMPARE(c.remoteCreateOperationID, create);
    QCOMPARE(c.remoteRouteOperationID, route);
    QCOMPARE(c.remoteClientRouteOperationID, client);
    QCOMPARE(c.remoteCommitPlanOperationID, plan);
    // The commit identifier was left out of the JSON, so it alone is derived. Missing identifiers
    // are filled one by one, not as a group.
    QCOMPARE(c.remoteCommitOperationID,
             CaptureOperationIDFactory::stableID(c.id, CaptureRemoteOperationPhase::commit));
}

void TestAmbrelCapture::newCaptureDrawsIndependentIdentifiers() {
    const AmbrelCapture c = newCapture();
    // A set drops duplicates, so a size of 6 means that the capture id and the five operation
    // identifiers all differ.
    const QSet<QUuid> ids{c.id,
                          c.remoteCreateOperationID,
                          c.remoteRouteOperationID,
                          c.remoteCommitOperationID,
                          c.remoteClientRouteOperationID,
                          c.remoteCommitPlanOperationID};
    QCOMPARE(ids.size(), 6);
    // A new capture does not use the derivation meant for older records: its create identifier
    // differs from the one stableID() gives for the same id.
    QVERIFY(c.remoteCreateOperationID !=
            CaptureOperationIDFactory::stableID(c.id, CaptureRemoteOperationPhase::create));
    QCOMPARE(c.status, CaptureStatus::received);
    QCOMPARE(c.routingStatus, CaptureRoutingStatus::unclassified);
    QCOMPARE(roundTrip(c), c);
}

// Each state starts as a copy of an earlier one and changes only what differs, so the order
// matters: a field added to parsing also reaches clarification, review, committed and failed.
void TestAmbrelCapture::roundTripInEveryState_data() {
    QTest::addColumn<AmbrelCapture>("capture");
    const QDateTime at = instant(u"2026-05-01T08:10:00Z");

    AmbrelCapture received = newCapture();
    QTest::newRow("received") << received;

    AmbrelCapture parsing = received;
    parsing.status = CaptureStatus::parsing;
    parsing.parseRequestID = Ids::newId();
    parsing.routerMode = "codex";
    QTest::newRow("parsing") << parsing;

    AmbrelCapture clarification = parsing;
    clarification.status = CaptureStatus::needsClarification;
    clarification.routingStatus = CaptureRoutingStatus::needsClarification;
    // The second question and its answer hold empty texts, which must come back as entries and not
    // be dropped. Answers are keyed by question id.
    clarification.clarificationQuestions = {{"q1", "哪个客户？", "有两个客户"}, {"q2", "", ""}};
    clarification.clarificationAnswers = {{"q1", "华东"}, {"q2", ""}};
    clarification.clarificationRound = 2;
    QTest::newRow("needs clarification") << clarification;

    AmbrelCapture review = parsing;
    review.status = CaptureStatus::needsReview;
    review.routingStatus = CaptureRoutingStatus::needsReview;
    review.drafts = {TaskDraft::fromJson(draftJson())};
    review.routerVersion = "rules-1";
    review.modelStatus = "ok";
    review.routeCandidates = {
        CaptureRouteCandidate(CaptureCandidateType::task, "交报告", std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, 0.6, review.rawText, std::nullopt,
                              CaptureTaskFields(TaskDomain::work, TaskPriority::high,
                                                TaskSchedule(TimePrecision::exact, TimeRelation::at, at,
                                                             std::nullopt, std::nullopt, at)))};
    // Engages the optional list, so this row covers pending candidates that are present and
    // filled; the committed row resets it to cover the absent case.
    review.pendingCommitCandidates = review.routeCandidates;
    review.hasLocalCandidateEdits = true;
    review.remoteVersion = 7;
    QTest::newRow("needs review") << review;

    AmbrelCapture committed = review;
    committed.status = CaptureStatus::committed;
    committed.routingStatus = CaptureRoutingStatus::committed;
    committed.committedObjectRefs = {AmbrelObjectReference(AmbrelObjectType::project, Ids::newId()),
                                     AmbrelObjectReference(AmbrelObjectType::task, Ids::newId())};
    committed.pendingCommitCandidates.reset();
    QTest::newRow("committed") << committed;

    // Copied from parsing rather than review, so it keeps the request id and router mode but has
    // no drafts or candidates.
    AmbrelCapture failed = parsing;
    failed.status = CaptureStatus::failed;
    failed.routingStatus = CaptureRoutingStatus::failed;
    failed.errorCode = "PARSER_FAILED";
    failed.stageID.reset();
    QTest::newRow("failed") << failed;
}

void TestAmbrelCapture::roundTripInEveryState() {
    QFETCH(AmbrelCapture, capture);
    const AmbrelCapture back = roundTrip(capture);
    QCOMPARE(back, capture);
    // Comparing the JSON as well catches a field that toJson() writes but operator== ignores.
    QCOMPARE(back.toJson(), capture.toJson());
}

// Absent means there is no pending list, empty means there is one with no entries. The two must
// stay unequal and be written differently: no key in the first case, an empty array in the second.
void TestAmbrelCapture::pendingCommitCandidatesAbsentDiffersFromEmpty() {
    QJsonObject json = legacyCapture("needs_review");
    const AmbrelCapture absent = AmbrelCapture::fromJson(json);
    json.insert("pendingCommitCandidates", QJsonArray());
    const AmbrelCapture empty = AmbrelCapture::fromJson(json);
    QVERIFY(!absent.pendingCommitCandidates);
    QVERIFY(empty.pendingCommitCandidates && empty.pendingCommitCandidates->isEmpty());
    QVERIFY(absent != empty);
    QVERIFY(!absent.toJson().contains("pendingCommitCandidates"));
    QCOMPARE(empty.toJson().value("pendingCommitCandidates"), QJsonValue(QJsonArray()));
    QCOMPARE(roundTrip(empty), empty);
}

void TestAmbrelCapture::nullOptionalsReadAsAbsent() {
    QJsonObject json = legacyCapture();
    for (const char* key :
         {"stageID", "parseRequestID", "errorCode", "drafts", "routerVersion", "routerMode", "modelStatus",
          "routeCandidates", "committedObjectRefs", "remoteCreateOperationID", "remoteVersion",
          "pendingCommitCandidates", "hasLocalCandidateEdits", "clarificationQuestions",
          "clarificationAnswers", "clarificationRound"})
        json.insert(QString::fromLatin1(key), QJsonValue::Null);
    // The null create identifier does not break equality, because both reads derive the same value
    // from the same capture id.
    QCOMPARE(AmbrelCapture::fromJson(json), AmbrelCapture::fromJson(legacyCapture()));
}

void TestAmbrelCapture::refusedCaptures_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // undefined: remove the key
    // Two rows for each of the six required keys: unlike the optional ones, these may be neither
    // missing nor null.
    for (const char* key : {"id", "rawText", "source", "status", "createdAt", "updatedAt"}) {
        QTest::addRow("%s missing", key) << key << QJsonValue(QJsonValue::Undefined);
        QTest::addRow("%s null", key) << key << QJsonValue(QJsonValue::Null);
    }
    // Enum texts must match exactly. The stored form is "needs_review", so the camel-case spelling
    // is refused, as is a capital letter in the next row.
    QTest::newRow("unknown status") << "status" << QJsonValue("needsReview");
    QTest::newRow("unknown routing") << "routingStatus" << QJsonValue("Committed");
    QTest::newRow("unknown source") << "source" << QJsonValue("keyboard");
    QTest::newRow("round as text") << "clarificationRound" << QJsonValue("1");
    // A JSON number is not enough: 1.5 is refused rather than rounded or cut to a whole round.
    QTest::newRow("round with fraction") << "clarificationRound" << QJsonValue(1.5);
    QTest::newRow("edits as number") << "hasLocalCandidateEdits" << QJsonValue(1);
    QTest::newRow("answers as list") << "clarificationAnswers" << QJsonValue(QJsonArray());
    QTest::newRow("answer not text") << "clarificationAnswers" << QJsonValue(QJsonObject{{"q1", 3}});
    QTest::newRow("stage id not a uuid") << "stageID" << QJsonValue("stage-1");
    QTest::newRow("operation id not a uuid") << "remoteRouteOperationID" << QJsonValue("");
    QTest::newRow("created at not a date") << "createdAt" << QJsonValue("2026-05-01");
    // The remaining rows reach into nested values: one bad draft, question or reference makes the
    // whole capture fail instead of being skipped.
    QJsonObject noEvidence = draftJson();
    noEvidence.remove("evidence");
    QTest::newRow("draft without evidence") << "drafts" << QJsonValue(QJsonArray{noEvidence});
    QTest::newRow("draft not an object") << "drafts" << QJsonValue(QJsonArray{1});
    QTest::newRow("question without whyNeeded")
        << "clarificationQuestions" << QJsonValue(QJsonArray{QJsonObject{{"id", "q"}, {"question", "?"}}});
    QTest::newRow("reference of unknown type")
        << "committedObjectRefs" << QJsonValue(QJsonArray{QJsonObject{{"type", "stage"}, {"id", exampleID}}});
    QTest::newRow("pending candidates as object") << "pendingCommitCandidates" << QJsonValue(QJsonObject());
}

void TestAmbrelCapture::refusedCaptures() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject json = legacyCapture();
    if (value.isUndefined())
        json.remove(key);
    else
        json.insert(key, value);
    // The exception type is part of the check: errors from nested readers must also arrive as
    // JsonDecodeError, and any unrelated exception fails the row.
    QVERIFY_THROWS_EXCEPTION(JsonDecodeError, AmbrelCapture::fromJson(json));
}

void TestAmbrelCapture::emptyOptionalsAreLeftOut() {
    AmbrelCapture c = newCapture();
    // Cleared by hand so that all eight optionals tested below are empty, whatever received() puts
    // in this one.
    c.stageID.reset();
    const QJsonObject json = c.toJson();
    // The 19 keys are the 6 required ones, the routing status, 5 operation identifiers, 5
    // collections, the round and the edits flag. A new field that is always written changes this
    // count.
    QCOMPARE(json.size(), 19);
    for (const char* key : {"stageID", "parseRequestID", "errorCode", "routerVersion", "routerMode",
                            "modelStatus", "remoteVersion", "pendingCommitCandidates"})
        QVERIFY2(!json.contains(QLatin1String(key)), key);
    QCOMPARE(json.value("drafts"), QJsonValue(QJsonArray()));
    QCOMPARE(json.value("clarificationAnswers"), QJsonValue(QJsonObject()));
    QCOMPARE(json.value("hasLocalCandidateEdits"), QJsonValue(false));
    QCOMPARE(json.value("clarificationRound"), QJsonValue(0));
}

// Runs without an application object, so tests added here cannot rely on an event loop. The moc
// include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestAmbrelCapture)
#include "tst_AmbrelCapture.moc"
