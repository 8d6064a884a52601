#include "planning/CaptureCandidateCoordinator.h"
#include "planning/LocalRuleCaptureProvider.h"
#include "support/IsoDate.h"

#include <QtTest>

namespace {

const QDateTime anchor = *IsoDate::parse(u"2026-05-01T00:30:00Z"); // 08:30 in Shanghai

CaptureRouteCandidate split(const QString& text, const QMap<QString, QString>& answers = {}, qint64 round = 0) {
    LocalRuleCaptureProvider provider;
    const AmbrelCapture capture = AmbrelCapture::received(std::nullopt, text, TaskSource::macText, anchor, anchor);
    // The context's zone is not read: times are Shanghai's.
    const CaptureCandidateProviderContext context({}, {}, {}, anchor, QStringLiteral("America/New_York"));
    const auto result = provider.provideCandidates(capture, context, answers, round, {});
    if (result.candidateList().size() != 1)
        qFatal("expected one candidate");
    return result.candidateList().front();
}

} // namespace

class TestLocalRuleCaptureProvider : public QObject {
    Q_OBJECT

private slots:
    void titles_data();
    void titles();
    void domainsAndPriorities_data();
    void domainsAndPriorities();
    void candidateFields();
    void schedulesFollowTheWording_data();
    void schedulesFollowTheWording();
    void blankTextGivesNothing();
    void alwaysAvailable();
};

void TestLocalRuleCaptureProvider::titles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("time and reminder wording go") << "明天下午3点提醒我给客户发报价" << "给客户发报价";
    QTest::newRow("nothing left: the whole text") << "明天下午三点半" << "明天下午三点半";
    QTest::newRow("time after the reminder stays") << "提醒我明天下午3点开会" << "明天下午3点开会";
    QTest::newRow("English reminder") << "Please remind me to water the plants" << "to water the plants";
    QTest::newRow("English clock time") << "9am standup" << "standup";
    QTest::newRow("day word without a time stays") << "tomorrow call mom" << "tomorrow call mom";
    QTest::newRow("trimmed") << "\n  买牛奶 \t" << "买牛奶";
    QTest::newRow("cut to 120 characters") << QString(200, u'字') << QString(120, u'字');
    QTest::newRow("cut between whole characters")
        << QStringLiteral("👨\u200D👩\u200D👧").repeated(130) << QStringLiteral("👨\u200D👩\u200D👧").repeated(120);
}

void TestLocalRuleCaptureProvider::titles() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    QCOMPARE(split(text).title, title);
}

void TestLocalRuleCaptureProvider::domainsAndPriorities_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TaskDomain>("domain");
    QTest::addColumn<TaskPriority>("priority");
    QTest::newRow("plain") << "散步" << TaskDomain::unclassified << TaskPriority::normal;
    QTest::newRow("Chinese work") << "给客户发报价" << TaskDomain::work << TaskPriority::normal;
    QTest::newRow("work beats life") << "把合同快递给客户" << TaskDomain::work << TaskPriority::normal;
    QTest::newRow("Chinese life") << "买猫粮" << TaskDomain::life << TaskPriority::normal;
    QTest::newRow("English life, any case") << "Buy MILK" << TaskDomain::life << TaskPriority::normal;
    QTest::newRow("substring hit") << "The reporter called" << TaskDomain::work << TaskPriority::normal;
    QTest::newRow("重要 inside 不重要") << "不重要的报告" << TaskDomain::work << TaskPriority::high;
    QTest::newRow("high beats low") << "紧急但不着急" << TaskDomain::unclassified << TaskPriority::high;
    QTest::newRow("ASAP") << "ASAP" << TaskDomain::unclassified << TaskPriority::high;
    QTest::newRow("urgently is no word match") << "urgently" << TaskDomain::unclassified << TaskPriority::normal;
    QTest::newRow("low") << "有空再整理照片" << TaskDomain::life << TaskPriority::low;
}

void TestLocalRuleCaptureProvider::domainsAndPriorities() {
    QFETCH(QString, text);
    QFETCH(TaskDomain, domain);
    QFETCH(TaskPriority, priority);
    const CaptureRouteCandidate candidate = split(text);
    QCOMPARE(candidate.taskFields->domain, domain);
    QCOMPARE(candidate.taskFields->priority, priority);
}

void TestLocalRuleCaptureProvider::candidateFields() {
    const QString raw = QStringLiteral("  明天下午3点提醒我给客户发报价\n");
    const CaptureRouteCandidate candidate = split(raw);
    QCOMPARE(candidate.type, CaptureCandidateType::task);
    QCOMPARE(candidate.confidence, 0.6);
    QCOMPARE(candidate.evidence, raw); // untrimmed
    QVERIFY(!candidate.body && !candidate.reason && !candidate.goalID && !candidate.projectID);
    QVERIFY(!candidate.projectFields && !candidate.waitingFields);
    QVERIFY(!candidate.id.isNull());

    // Answers and round change nothing but the random identifier.
    CaptureRouteCandidate again = split(raw, {{QStringLiteral("q1"), QStringLiteral("后天上午9点")}}, 2);
    QVERIFY(again.id != candidate.id);
    again.id = candidate.id;
    QCOMPARE(again, candidate);
}

void TestLocalRuleCaptureProvider::schedulesFollowTheWording_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("dueAt");
    QTest::addColumn<QString>("remindAt"); // empty: no reminder
    QTest::newRow("reminder asked") << "明天下午3点提醒我开会" << "2026-05-02T07:00:00Z" << "2026-05-02T07:00:00Z";
    QTest::newRow("reminder declined") << "明天下午3点开会，不要提醒" << "2026-05-02T07:00:00Z" << "";
    QTest::newRow("declined without the comma") << "明天下午3点开会不用提醒" << "2026-05-02T07:00:00Z" << "";
    QTest::newRow("no reminder wording") << "明天下午3点开会" << "2026-05-02T07:00:00Z" << "";
}

void TestLocalRuleCaptureProvider::schedulesFollowTheWording() {
    QFETCH(QString, text);
    QFETCH(QString, dueAt);
    QFETCH(QString, remindAt);
    const TaskSchedule schedule = split(text).taskFields->schedule;
    QCOMPARE(schedule.precision, TimePrecision::exact);
    QCOMPARE(schedule.dueAt, IsoDate::parse(dueAt));
    QCOMPARE(schedule.remindAt, remindAt.isEmpty() ? std::nullopt : IsoDate::parse(remindAt));
}

void TestLocalRuleCaptureProvider::blankTextGivesNothing() {
    LocalRuleCaptureProvider provider;
    const auto capture = AmbrelCapture::received(std::nullopt, QStringLiteral(" \n\u3000\t"), TaskSource::macText,
                                                 anchor, anchor);
    const auto result = provider.provideCandidates(capture, {{}, {}, anchor}, {}, 0, {});
    QCOMPARE(result, CaptureCandidateProviderResult::candidates({}));
}

void TestLocalRuleCaptureProvider::alwaysAvailable() {
    CaptureCandidateCoordinator coordinator(std::make_unique<LocalRuleCaptureProvider>());
    QCOMPARE(coordinator.availability(), CaptureCandidateProviderAvailability::available);
    const auto capture =
        AmbrelCapture::received(std::nullopt, QStringLiteral("买牛奶"), TaskSource::macText, anchor, anchor);
    QCOMPARE(coordinator.resolve(capture, {{}, {}, anchor}, {}, 0).candidateList().size(), 1);
}

QTEST_APPLESS_MAIN(TestLocalRuleCaptureProvider)
#include "tst_LocalRuleCaptureProvider.moc"
