/*
 * Pins the fixed texts, bytes and identifiers that stand for capture values, and the JSON form of
 * a clarification question. Expected results are written out as literals, so a changed text, byte
 * or derivation shows up here as a failure. A slot with a _data partner runs once per row and
 * fetches the columns by name, so names and types must agree in both. The tests share no state and
 * can run in any order.
 */
#include "capture/CaptureClarificationQuestion.h"
#include "capture/CaptureEnumerations.h"
#include "capture/CaptureOperationIDFactory.h"
#include "support/Ids.h"
#include "support/Json.h"

#include <QtTest>

class TestCaptureVocabulary : public QObject {
    Q_OBJECT

private slots:
    void statusTexts_data();
    void statusTexts();
    void candidateTypesInEditorOrder();
    void phasesFromBytes();
    void stableIDMatchesWorkedExample_data();
    void stableIDMatchesWorkedExample();
    void stableIDCarriesVersionAndVariantMarks();
    void clarificationQuestionJson();
};

// One text is looked up in two enumerations, since status and routing status share some words but
// not all of them. The refused rows fix that matching is exact: no case folding, no trimming and
// no other separator than the underscore.
void TestCaptureVocabulary::statusTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");  // -1: no value
    QTest::addColumn<int>("routing"); // -1: no value
    QTest::newRow("needs_review") << "needs_review" << int(CaptureStatus::needsReview)
                                  << int(CaptureRoutingStatus::needsReview);
    QTest::newRow("needs_clarification") << "needs_clarification" << int(CaptureStatus::needsClarification)
                                         << int(CaptureRoutingStatus::needsClarification);
    QTest::newRow("classified is routing only")
        << "classified" << -1 << int(CaptureRoutingStatus::classified);
    QTest::newRow("parsing is status only") << "parsing" << int(CaptureStatus::parsing) << -1;
    QTest::newRow("upper case") << "NEEDS_REVIEW" << -1 << -1;
    QTest::newRow("camel case") << "needsReview" << -1 << -1;
    QTest::newRow("hyphen") << "needs-review" << -1 << -1;
    QTest::newRow("trailing blank") << "needs_review " << -1 << -1;
    QTest::newRow("empty") << "" << -1 << -1;
}

void TestCaptureVocabulary::statusTexts() {
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(int, routing);
    const auto s = enumFromText<CaptureStatus>(text);
    const auto r = enumFromText<CaptureRoutingStatus>(text);
    QCOMPARE(s ? int(*s) : -1, status);
    QCOMPARE(r ? int(*r) : -1, routing);
    // The way back is checked only where a value was found, as an empty optional must not be
    // dereferenced.
    if (s)
        QCOMPARE(textValue(*s), text);
    if (r)
        QCOMPARE(textValue(*r), text);
}

// The texts are joined in the order allCases gives, so moving an enumerator fails this test as
// surely as renaming one.
void TestCaptureVocabulary::candidateTypesInEditorOrder() {
    QStringList texts;
    for (CaptureCandidateType t : allCases<CaptureCandidateType>())
        texts << textValue(t);
    QCOMPARE(texts, QStringList({"project", "task", "note", "idea", "reference", "decision", "project_update",
                                 "waiting", "unknown"}));
    QCOMPARE(enumFromText<CaptureCandidateType>(u"project_update"), CaptureCandidateType::projectUpdate);
    QVERIFY(!enumFromText<CaptureCandidateType>(u"projectUpdate"));
}

void TestCaptureVocabulary::phasesFromBytes() {
    using P = CaptureRemoteOperationPhase;
    // Bytes and phases pair up by index. A new phase needs an entry in both arrays and a higher
    // loop bound, or it goes unchecked.
    const std::uint8_t bytes[] = {0x31, 0x52, 0x73, 0x94, 0xB5};
    const P phases[] = {P::create, P::route, P::commit, P::routeClient, P::commitPlan};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(capturePhaseFromRawValue(bytes[i]), phases[i]);
        QCOMPARE(rawValue(phases[i]), bytes[i]);
    }
    // 0x30 lies just below the first valid byte, 0x31. Unknown bytes must give no value rather
    // than the nearest phase.
    for (std::uint8_t b : {std::uint8_t(0x30), std::uint8_t(0x00), std::uint8_t(0xFF)})
        QVERIFY(!capturePhaseFromRawValue(b));
}

// The phase travels as an int and is cast back in the test. The expected identifiers are compared
// as text, so their upper case counts too.
void TestCaptureVocabulary::stableIDMatchesWorkedExample_data() {
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("expected");
    using P = CaptureRemoteOperationPhase;
    QTest::newRow("create") << int(P::create) << "4C6CCC24-69ED-5D2D-8A2D-84E660823426";
    QTest::newRow("route") << int(P::route) << "2F4DEBC5-8ACC-524C-A90C-A30783A36B47";
    QTest::newRow("commit") << int(P::commit) << "0EAA0AE6-ABA3-536F-88EB-4224A2DC4A64";
    QTest::newRow("routeClient") << int(P::routeClient) << "E98B2987-C482-508E-AFCA-6145FDFDA985";
    QTest::newRow("commitPlan") << int(P::commitPlan) << "C8E848A8-E561-51A9-8EA9-007A1C1E88A2";
}

void TestCaptureVocabulary::stableIDMatchesWorkedExample() {
    QFETCH(int, phase);
    QFETCH(QString, expected);
    const QUuid capture = *Ids::parse(u"7D2E9F40-1C6B-4A85-B3E7-5F0A9D8C2B16");
    const auto p = static_cast<CaptureRemoteOperationPhase>(phase);
    QCOMPARE(Ids::text(CaptureOperationIDFactory::stableID(capture, p)), expected);
    // A second call must give the same identifier, so nothing random and no clock may enter the
    // derivation.
    QCOMPARE(CaptureOperationIDFactory::stableID(capture, p),
             CaptureOperationIDFactory::stableID(capture, p));
}

void TestCaptureVocabulary::stableIDCarriesVersionAndVariantMarks() {
    // All-zero and all-one identifiers exercise both ends of the masks.
    const QList<QUuid> captures = {QUuid(), *Ids::parse(u"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"),
                                   Ids::newId(), Ids::newId()};
    for (const QUuid& capture : captures) {
        QSet<QUuid> seen;
        for (auto phase : {CaptureRemoteOperationPhase::create, CaptureRemoteOperationPhase::route,
                           CaptureRemoteOperationPhase::commit, CaptureRemoteOperationPhase::routeClient,
                           CaptureRemoteOperationPhase::commitPlan}) {
            // In the 8-4-4-4-12 layout, index 14 opens the third group and holds the version, and
            // index 19 opens the fourth and holds the variant. In
            // 4C6CCC24-69ED-5D2D-8A2D-84E660823426 these are 5 and 8. The variant's top bits are
            // 10, which leaves only 8, 9, A or B.
            const QString text = Ids::text(CaptureOperationIDFactory::stableID(capture, phase));
            QCOMPARE(text[14], QChar(u'5'));
            QVERIFY2(QStringLiteral("89AB").contains(text[19]), qPrintable(text));
            seen.insert(CaptureOperationIDFactory::stableID(capture, phase));
        }
        // The set starts empty for each capture, so this shows that the five phases of one capture
        // never share an identifier.
        QCOMPARE(seen.size(), 5);
    }
}

void TestCaptureVocabulary::clarificationQuestionJson() {
    const QJsonObject withExtra{
        {"id", "q1"}, {"question", "哪个项目？"}, {"whyNeeded", "两个项目同名"}, {"x", 1}};
    // The unknown key x is ignored on reading and does not come back on writing.
    const auto q = CaptureClarificationQuestion::fromJson(withExtra);
    QCOMPARE(q, CaptureClarificationQuestion("q1", "哪个项目？", "两个项目同名"));
    QCOMPARE(q.toJson().keys(), QStringList({"id", "question", "whyNeeded"}));
    QCOMPARE(CaptureClarificationQuestion::fromJson(q.toJson()), q);

    // Each round breaks a single key of a fresh copy, once by removing it and once by giving it a
    // number, so the error can only come from that key.
    for (const QString key : {"id", "question", "whyNeeded"}) {
        QJsonObject missing = withExtra;
        missing.remove(key);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, CaptureClarificationQuestion::fromJson(missing));
        QJsonObject wrongType = withExtra;
        wrongType.insert(key, 3);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, CaptureClarificationQuestion::fromJson(wrongType));
    }
}

QTEST_APPLESS_MAIN(TestCaptureVocabulary)
#include "tst_CaptureVocabulary.moc"
