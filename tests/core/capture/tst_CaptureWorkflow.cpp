/*
 * Drives CaptureWorkflow through the steps listed in Step, from every capture status, and checks
 * which moves are allowed, which fields change and which arguments and texts are refused.
 * captureIn builds a capture with its fields already filled, run performs a step with valid
 * arguments, and targetOf names the status that step aims for. errorOf turns a thrown
 * CaptureTransitionError into a value that can be compared. Throughout, a refused step must leave
 * the capture as it was.
 */
#include "capture/CaptureWorkflow.h"
#include "support/Ids.h"
#include "support/IsoDate.h"

#include <QtTest>

namespace {

// The order matters: transitionTable_data uses the numeric value as an index into its array of
// names, so both lists must change together.
enum class Step { beginParsing, requestClarification, receiveDrafts, receiveRouteCandidates, fail, commit };

// Two different times let a test tell an updatedAt that was set from one left alone.
const QDateTime created = *IsoDate::parse(u"2026-05-01T08:00:00Z");
const QDateTime later = *IsoDate::parse(u"2026-05-01T08:30:00Z");

// Only the ID varies, which is enough to tell questions apart when lists are compared.
CaptureClarificationQuestion question(const QString& id) {
    return {id, "哪个项目？", "有两个同名项目"};
}

TaskDraft draft() {
    return TaskDraft("交报告", TaskDomain::work, TaskPriority::normal, {}, 0.8, "交报告");
}

CaptureRouteCandidate candidate() {
    return CaptureRouteCandidate(CaptureCandidateType::task, "交报告", std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, 0.6, "交报告", std::nullopt,
                                 CaptureTaskFields());
}

// A capture in `status` carrying something in every field a step may set or empty.
AmbrelCapture captureIn(CaptureStatus status, const QString& text = "交报告") {
    // The old values make both outcomes visible: a field that should be emptied has something to
    // lose, and one that should be kept has something to keep. Only status is overwritten, so
    // routingStatus stays as received() set it, whatever status is asked for. Tests that compare
    // whole captures therefore set the expected routing status themselves.
    AmbrelCapture c = AmbrelCapture::received(Ids::newId(), text, TaskSource::macText, created, created);
    c.status = status;
    c.errorCode = "OLD";
    c.drafts = {draft()};
    c.routeCandidates = {candidate()};
    c.routerVersion = "old";
    c.parseRequestID = Ids::newId();
    c.clarificationQuestions = {question("q0")};
    c.clarificationAnswers = {{"q0", "A"}};
    c.clarificationRound = 1;
    return c;
}

// receiveDrafts and receiveRouteCandidates aim for the same status, so a refusal of either carries
// the same transition error.
CaptureStatus targetOf(Step step) {
    switch (step) {
    case Step::beginParsing:
        return CaptureStatus::parsing;
    case Step::requestClarification:
        return CaptureStatus::needsClarification;
    case Step::receiveDrafts:
    case Step::receiveRouteCandidates:
        return CaptureStatus::needsReview;
    case Step::fail:
        return CaptureStatus::failed;
    case Step::commit:
        return CaptureStatus::committed;
    }
    // Reached only by a value outside the enumeration; it gives the function a result on every
    // path.
    return CaptureStatus::received;
}

// All arguments here are acceptable, for example two questions in round 2, so a refusal can only
// be due to the status. requestID matters to beginParsing alone, and its default makes a new ID on
// each call.
void run(CaptureWorkflow& w, Step step, const QUuid& requestID = Ids::newId()) {
    switch (step) {
    case Step::beginParsing:
        return w.beginParsing(requestID, later);
    case Step::requestClarification:
        return w.requestClarification({question("q1"), question("q2")}, 2, later);
    case Step::receiveDrafts:
        return w.receiveDrafts({draft()}, later);
    case Step::receiveRouteCandidates:
        return w.receiveRouteCandidates({candidate(), candidate()}, "rules-2", later);
    case Step::fail:
        return w.fail("PARSER_FAILED", later);
    case Step::commit:
        return w.commit(later);
    }
}

// Returns a copy of the error, so it can be used after the handler has ended, or no value if f
// returned normally. Other exception types are not caught and reach the test framework.
template <typename F> std::optional<CaptureTransitionError> errorOf(F&& f) {
    try {
        f();
    } catch (const CaptureTransitionError& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

// Needed to use Step as a column type and in QFETCH. The macro has to stand at global scope, hence
// after the unnamed namespace closes.
Q_DECLARE_METATYPE(Step)

class TestCaptureWorkflow : public QObject {
    Q_OBJECT

private slots:
    void transitionTable_data();
    void transitionTable();
    void fieldsEachStepSetsAndKeeps();
    void argumentChecks_data();
    void argumentChecks();
    void statusIsTestedBeforeArguments();
    void inputLimits_data();
    void inputLimits();
};

void TestCaptureWorkflow::transitionTable_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("allowed");
    // Lists the statuses from which each step may start. Whatever is not listed is expected to be
    // refused, so a newly allowed move must be entered here.
    const std::map<Step, QList<CaptureStatus>> allowed{
        {Step::beginParsing,
         {CaptureStatus::received, CaptureStatus::failed, CaptureStatus::needsClarification}},
        {Step::requestClarification, {CaptureStatus::parsing}},
        {Step::receiveDrafts, {CaptureStatus::parsing}},
        {Step::receiveRouteCandidates, {CaptureStatus::parsing}},
        {Step::fail, {CaptureStatus::parsing}},
        {Step::commit, {CaptureStatus::needsReview}},
    };
    const char* names[] = {
        "beginParsing", "requestClarification", "receiveDrafts", "receiveRouteCandidates", "fail", "commit"};
    // Crosses every status with every step. The row "commit from needs_review" gets true because
    // the list for commit holds needsReview, while "commit from parsing" gets false.
    for (CaptureStatus from : allCases<CaptureStatus>())
        for (const auto& [step, from_] : allowed)
            QTest::addRow("%s from %s", names[int(step)], qPrintable(textValue(from)))
                << int(from) << step << from_.contains(from);
}

void TestCaptureWorkflow::transitionTable() {
    QFETCH(int, from);
    QFETCH(Step, step);
    QFETCH(bool, allowed);
    const auto status = static_cast<CaptureStatus>(from);
    CaptureWorkflow w(captureIn(status));
    // A copy taken before the step, to compare with after a refusal.
    const AmbrelCapture before = w.capture();
    const auto error = errorOf([&] { run(w, step); });
    if (!allowed) {
        // Must come before the dereference below: QVERIFY leaves the function if there is no
        // error, and an empty optional must not be read.
        QVERIFY(error);
        // The error names both ends of the refused move, the present status and the one the step
        // aimed for.
        QCOMPARE(*error, CaptureTransitionError::transition(status, targetOf(step)));
        QCOMPARE(w.capture(), before);
        return;
    }
    QVERIFY2(!error, error ? error->what() : "");
    QCOMPARE(w.capture().status, targetOf(step));
    // The routing state follows the step: unclassified while parsing, else the same name.
    QCOMPARE(textValue(w.capture().routingStatus),
             step == Step::beginParsing ? QStringLiteral("unclassified") : textValue(targetOf(step)));
    // updatedAt takes the time handed to the step, not the clock's, while createdAt stays.
    QCOMPARE(w.capture().updatedAt, later);
    QCOMPARE(w.capture().createdAt, created);
}

// Each block copies the capture before the step, edits in the copy just the fields the step should
// change, and compares the whole. A field that changes unexpectedly therefore fails the test as
// well, even though it is not named here.
void TestCaptureWorkflow::fieldsEachStepSetsAndKeeps() {
    const QUuid request = Ids::newId();

    // beginParsing from failed: clears the results, keeps the clarification state.
    CaptureWorkflow w(captureIn(CaptureStatus::failed));
    // Has to be copied before beginParsing runs, or the old values it should keep would be lost to
    // the comparison.
    AmbrelCapture expected = w.capture();
    w.beginParsing(request, later);
    expected.status = CaptureStatus::parsing;
    expected.routingStatus = CaptureRoutingStatus::unclassified;
    expected.parseRequestID = request;
    expected.errorCode.reset();
    expected.drafts.clear();
    expected.routeCandidates.clear();
    expected.updatedAt = later;
    QCOMPARE(w.capture(), expected);

    // requestClarification keeps results, router version, request and answers.
    CaptureWorkflow c(captureIn(CaptureStatus::parsing));
    expected = c.capture();
    const QList<CaptureClarificationQuestion> three{question("a"), question("a"), question(" b ")};
    c.requestClarification(three, 2, later);
    expected.status = CaptureStatus::needsClarification;
    expected.routingStatus = CaptureRoutingStatus::needsClarification;
    expected.clarificationQuestions = three; // stored as given, duplicates and blanks included
    expected.clarificationRound = 2;
    expected.errorCode.reset();
    expected.updatedAt = later;
    QCOMPARE(c.capture(), expected);

    // receiveDrafts keeps candidates and router version.
    CaptureWorkflow d(captureIn(CaptureStatus::parsing));
    expected = d.capture();
    // Held in a list so that the very same drafts are passed in and expected back.
    const QList<TaskDraft> drafts{draft(), draft()};
    d.receiveDrafts(drafts, later);
    expected.status = CaptureStatus::needsReview;
    expected.routingStatus = CaptureRoutingStatus::needsReview;
    expected.drafts = drafts;
    expected.errorCode.reset();
    expected.updatedAt = later;
    QCOMPARE(d.capture(), expected);
    // Drafts end the parse: candidates can no longer arrive.
    QCOMPARE(*errorOf([&] { d.receiveRouteCandidates({candidate()}, "x", later); }),
             CaptureTransitionError::transition(CaptureStatus::needsReview, CaptureStatus::needsReview));

    // receiveRouteCandidates empties drafts, keeps clarification state and request.
    CaptureWorkflow r(captureIn(CaptureStatus::parsing));
    expected = r.capture();
    const QList<CaptureRouteCandidate> candidates{candidate()};
    r.receiveRouteCandidates(candidates, "codex-1", later);
    expected.status = CaptureStatus::needsReview;
    expected.routingStatus = CaptureRoutingStatus::needsReview;
    expected.routeCandidates = candidates;
    expected.routerVersion = "codex-1";
    expected.errorCode.reset();
    // The two kinds of result are not treated alike: receiveDrafts leaves earlier candidates in
    // place, but arriving candidates remove earlier drafts.
    expected.drafts.clear();
    expected.updatedAt = later;
    QCOMPARE(r.capture(), expected);

    // commit keeps the error code and the candidates.
    expected.status = CaptureStatus::committed;
    expected.routingStatus = CaptureRoutingStatus::committed;
    AmbrelCapture reviewed = r.capture();
    // receiveRouteCandidates has just cleared the code, and with none present keeping and clearing
    // would look the same. A value is put in so that commit has something to keep. The other
    // expected fields carry over from the block above.
    reviewed.errorCode = "KEPT";
    expected.errorCode = "KEPT";
    CaptureWorkflow m(reviewed);
    m.commit(later);
    QCOMPARE(m.capture(), expected);

    // fail keeps everything else; an empty code is stored as such.
    CaptureWorkflow f(captureIn(CaptureStatus::parsing));
    expected = f.capture();
    f.fail("", later);
    expected.status = CaptureStatus::failed;
    expected.routingStatus = CaptureRoutingStatus::failed;
    expected.errorCode = QString();
    expected.updatedAt = later;
    QCOMPARE(f.capture(), expected);
    // An optional that holds an empty string is not the same as one without a value; after fail
    // the capture has a code, though an empty one.
    QCOMPARE(f.capture().errorCode, std::optional<QString>(QString()));
}

// The rows sit on both sides of the limits: one to three questions, and round 1 or 2. Each refused
// row breaks only one of the two rules, so neither check can hide behind the other. The qint64
// casts are needed to match the column type.
void TestCaptureWorkflow::argumentChecks_data() {
    QTest::addColumn<int>("questions");
    QTest::addColumn<qint64>("round");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("no questions") << 0 << qint64(1) << false;
    QTest::newRow("four questions") << 4 << qint64(1) << false;
    QTest::newRow("round 0") << 1 << qint64(0) << false;
    QTest::newRow("round 3") << 1 << qint64(3) << false;
    QTest::newRow("negative round") << 2 << qint64(-1) << false;
    QTest::newRow("one question, round 1") << 1 << qint64(1) << true;
    QTest::newRow("three questions, round 2") << 3 << qint64(2) << true;
}

void TestCaptureWorkflow::argumentChecks() {
    QFETCH(int, questions);
    QFETCH(qint64, round);
    QFETCH(bool, accepted);
    QList<CaptureClarificationQuestion> list;
    for (int i = 0; i < questions; ++i)
        list << question(QString::number(i));
    // requestClarification may start only from parsing, so the status check passes and the
    // arguments decide.
    CaptureWorkflow w(captureIn(CaptureStatus::parsing));
    const AmbrelCapture before = w.capture();
    const auto error = errorOf([&] { w.requestClarification(list, round, later); });
    if (accepted) {
        QVERIFY(!error);
        QCOMPARE(w.capture().clarificationQuestions, list);
        // The capture starts in round 1, so the row that asks for round 1 shows the argument is
        // stored as given; adding one to the old round would give 2.
        QCOMPARE(w.capture().clarificationRound, round);
    } else {
        // A wrong number of questions and a wrong round share one error code.
        QCOMPARE(error, CaptureTransitionError(CaptureTransitionError::invalidClarification));
        QCOMPARE(w.capture(), before);
    }
}

// First the status is right and the empty lists are reported; then the status is wrong and the
// same kind of empty list gives a transition error instead. A caller thus learns about bad
// arguments only when the step itself is allowed.
void TestCaptureWorkflow::statusIsTestedBeforeArguments() {
    CaptureWorkflow parsing(captureIn(CaptureStatus::parsing));
    const AmbrelCapture before = parsing.capture();
    QCOMPARE(errorOf([&] { parsing.receiveDrafts({}, later); }),
             CaptureTransitionError(CaptureTransitionError::emptyDrafts));
    QCOMPARE(errorOf([&] { parsing.receiveRouteCandidates({}, "v", later); }),
             CaptureTransitionError(CaptureTransitionError::emptyRouteCandidates));
    QCOMPARE(parsing.capture(), before);

    CaptureWorkflow received(captureIn(CaptureStatus::received));
    QCOMPARE(errorOf([&] { received.receiveRouteCandidates({}, "v", later); }),
             CaptureTransitionError::transition(CaptureStatus::received, CaptureStatus::needsReview));
    // No questions and round 9 are both unacceptable, yet the status is what gets reported.
    QCOMPARE(errorOf([&] { received.requestClarification({}, 9, later); }),
             CaptureTransitionError::transition(CaptureStatus::received, CaptureStatus::needsClarification));

    // A resumed parse must test the status itself: a second begin is refused.
    received.beginParsing(Ids::newId(), later);
    QCOMPARE(errorOf([&] { received.beginParsing(Ids::newId(), later); }),
             CaptureTransitionError::transition(CaptureStatus::parsing, CaptureStatus::parsing));
}

void TestCaptureWorkflow::inputLimits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("error"); // -1: accepted
    const int none = -1;
    QTest::newRow("empty") << "" << int(CaptureTransitionError::emptyInput);
    // The ideographic space U+3000 counts as blank along with the ASCII ones, so this text is
    // empty input.
    QTest::newRow("blanks and line breaks") << " \t\r\n\u3000 " << int(CaptureTransitionError::emptyInput);
    QTest::newRow("4000 letters") << QString(4000, u'a') << none;
    QTest::newRow("4001 letters") << QString(4001, u'a') << int(CaptureTransitionError::inputTooLong);
    // The length is taken before any trimming: 3999 letters and two spaces make 4001, one over the
    // limit.
    QTest::newRow("3999 letters and two trailing spaces")
        << QString(3999, u'a') + "  " << int(CaptureTransitionError::inputTooLong);
    QTest::newRow("4000 Chinese characters") << QString(4000, u'字') << none;
    QTest::newRow("4001 Chinese characters")
        << QString(4001, u'字') << int(CaptureTransitionError::inputTooLong);
    // A flag (two code points, four code units) and a CR LF pair count as one each.
    QTest::newRow("3999 letters and a flag") << QString(3999, u'a') + "\U0001F1E8\U0001F1F3" << none;
    // 3998 letters, one for the CR LF pair and one for b make exactly 4000.
    QTest::newRow("3998 letters and CR LF and a letter") << QString(3998, u'a') + "\r\nb" << none;
    // Each family is three emoji held together by two joiners, eight UTF-16 code units in all. The
    // text is 16000 units long but counts as 2000 characters, so QString::size() would not do as
    // the measure.
    QTest::newRow("2000 family emoji") << QString("👨‍👩‍👧").repeated(2000) << none;
    QTest::newRow("4001 family emoji")
        << QString("👨‍👩‍👧").repeated(4001) << int(CaptureTransitionError::inputTooLong);
}

void TestCaptureWorkflow::inputLimits() {
    QFETCH(QString, text);
    QFETCH(int, error);
    // Any status may be wrapped.
    const AmbrelCapture capture = captureIn(CaptureStatus::committed, text);
    // The constructor does the checking, so a text that is refused never yields a workflow.
    const auto thrown = errorOf([&] { CaptureWorkflow w(capture); });
    if (error < 0) {
        QVERIFY(!thrown);
        // Wrapping alone changes nothing: the capture comes back equal, status and updatedAt
        // included.
        QCOMPARE(CaptureWorkflow(capture).capture(), capture);
    } else {
        QCOMPARE(thrown, CaptureTransitionError(static_cast<CaptureTransitionError::Code>(error)));
    }
}

QTEST_APPLESS_MAIN(TestCaptureWorkflow)
#include "tst_CaptureWorkflow.moc"
