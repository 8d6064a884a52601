/*
 * Runs the rule-based provider on short Chinese and English texts and checks the single task
 * candidate it makes from each: title, domain, priority and schedule. Nearly all tests go through
 * split(), which builds a capture at a chosen moment, calls the provider and returns its one
 * candidate. That moment matters, because words such as 明天 or a bare weekday are resolved against
 * it on Shanghai's calendar. Blank text, which yields no candidate, and the route through the
 * coordinator are tested without split().
 */
#include "planning/CaptureCandidateCoordinator.h"
#include "planning/LocalRuleCaptureProvider.h"
#include "support/IsoDate.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A Friday, which matters for rows that name a weekday.
const QDateTime anchor = *IsoDate::parse(u"2026-05-01T00:30:00Z"); // 08:30 in Shanghai

// Gives the provider's only candidate for a text. The moment serves as both capture times and as
// the context's anchor, so relative dates have a single reference point.
CaptureRouteCandidate split(const QString& text, const QMap<QString, QString>& answers = {}, qint64 round = 0,
                            const QDateTime& at = anchor) {
    LocalRuleCaptureProvider provider;
    const AmbrelCapture capture = AmbrelCapture::received(std::nullopt, text, TaskSource::macText, at, at);
    // The context's zone is not read: times are Shanghai's.
    const CaptureCandidateProviderContext context({}, {}, {}, at, QStringLiteral("America/New_York"));
    const auto result = provider.provideCandidates(capture, context, answers, round, {});
    // Aborts instead of using QCOMPARE, whose bare return on failure does not compile in a
    // function that returns a value. Callers can therefore use the candidate without checking for
    // an empty list.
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
    void titlesLoseEveryScheduleForm_data();
    void titlesLoseEveryScheduleForm();
    void domainsAndPriorities_data();
    void domainsAndPriorities();
    void candidateFields();
    void schedulesFollowTheWording_data();
    void schedulesFollowTheWording();
    void timesLeftOpenAreNeverPast_data();
    void timesLeftOpenAreNeverPast();
    void blankTextGivesNothing();
    void alwaysAvailable();
};

void TestLocalRuleCaptureProvider::titles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    // Both the leading time, 明天下午3点, and the reminder wording, 提醒我, are taken off, leaving only
    // the task itself.
    QTest::newRow("time and reminder wording go") << "明天下午3点提醒我给客户发报价" << "给客户发报价";
    // Taking the time off would leave an empty title, so the full text is used instead.
    QTest::newRow("nothing left: the whole text") << "明天下午三点半" << "明天下午三点半";
    // Only a time at the very start is removed. Once 提醒我 is gone the time leads the title, but it
    // is not cut in a second pass.
    QTest::newRow("time after the reminder stays") << "提醒我明天下午3点开会" << "明天下午3点开会";
    QTest::newRow("English reminder") << "Please remind me to water the plants" << "to water the plants";
    QTest::newRow("English clock time") << "9am standup" << "standup";
    QTest::newRow("English day word goes too") << "tomorrow call mom" << "call mom";
    QTest::newRow("trimmed") << "\n  买牛奶 \t" << "买牛奶";
    // The limit counts characters as a reader sees them. In the next row each family emoji is
    // three code points and two joiners, 8 UTF-16 units, so 120 of them take 960 units; a cut at
    // 120 units would keep only 15.
    QTest::newRow("cut to 120 characters") << QString(200, u'字') << QString(120, u'字');
    QTest::newRow("cut between whole characters")
        << QStringLiteral("👨\u200D👩\u200D👧").repeated(130) << QStringLiteral("👨\u200D👩\u200D👧").repeated(120);
}

void TestLocalRuleCaptureProvider::titles() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    QCOMPARE(split(text).title, title);
}

// Every form the time parser reads at the start of the text leaves the
// title; what it does not read as a time stays.
void TestLocalRuleCaptureProvider::titlesLoseEveryScheduleForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    // Whether the schedule got a time at all. It is separate from the title, because a time found
    // later in the text is read but stays in the title.
    QTest::addColumn<bool>("read");
    QTest::newRow("tonight") << "今晚8点提醒我买牛奶" << "买牛奶" << true;
    QTest::newRow("tomorrow night") << "明晚九点半给妈妈打电话" << "给妈妈打电话" << true;
    QTest::newRow("this morning") << "今早7点跑步" << "跑步" << true;
    QTest::newRow("tomorrow morning alone") << "明早交报告" << "交报告" << true;
    QTest::newRow("colon after a part of the day") << "下午3:30开会" << "开会" << true;
    QTest::newRow("colon after tonight") << "今晚 20:00 看球赛" << "看球赛" << true;
    QTest::newRow("零 minutes") << "四点零八吃药" << "吃药" << true;
    QTest::newRow("过 minutes") << "九点过十分出门" << "出门" << true;
    QTest::newRow("钟") << "7点钟开会" << "开会" << true;
    QTest::newRow("small hours") << "凌晨两点起床" << "起床" << true;
    QTest::newRow("Chinese-numeral date") << "九月二十七号交房租" << "交房租" << true;
    QTest::newRow("written year") << "2028年4月9日续签合同" << "续签合同" << true;
    QTest::newRow("this year's month end") << "今年12月底交年报" << "交年报" << true;
    QTest::newRow("date, then a clock") << "4月9日下午3点提醒我交房租" << "交房租" << true;
    QTest::newRow("weekday against its clock time") << "周五9点开会" << "开会" << true;
    // 三十 must not be taken as thirty: the text splits into 星期三 and 十点.
    QTest::newRow("weekday, then 十点") << "星期三十点开会" << "开会" << true;
    QTest::newRow("English ordinal") << "April 9th at 3pm call the bank" << "call the bank" << true;
    QTest::newRow("English ordinal and year") << "May 3rd, 2028 at 10:30 renew passport" << "renew passport"
                                              << true;
    // Not read as a time, so not taken off.
    QTest::newRow("a little") << "一点儿小事明天做" << "一点儿小事明天做" << true;
    QTest::newRow("a little earlier") << "早一点出门" << "早一点出门" << false;
    QTest::newRow("once a month") << "一月一次体检" << "一月一次体检" << false;
    // The leading 3 counts proposals and is not an hour. 明天 is read for the schedule but stands
    // mid-text, so nothing is removed.
    QTest::newRow("a count after the date") << "3个方案明天交" << "3个方案明天交" << true;
}

void TestLocalRuleCaptureProvider::titlesLoseEveryScheduleForm() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(bool, read);
    const CaptureRouteCandidate candidate = split(text);
    QCOMPARE(candidate.title, title);
    // The precision is none exactly when no time was read, so this checks both directions.
    QCOMPARE(candidate.taskFields->schedule.precision != TimePrecision::none, read);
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
    // English domain words match inside longer words: "reporter" counts as work because it
    // contains "report". Priority words differ, as the "urgently" row shows.
    QTest::newRow("substring hit") << "The reporter called" << TaskDomain::work << TaskPriority::normal;
    // A negation in front is not taken into account, so 不重要 still gives high priority.
    QTest::newRow("重要 inside 不重要") << "不重要的报告" << TaskDomain::work << TaskPriority::high;
    // The text holds wording for both levels, and high wins.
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

// Pins the fields that do not depend on the wording, and shows that evidence keeps the raw text
// with its blanks and line feed although the title is trimmed.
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
    // With the identifier copied over, the whole-value comparison covers every other field that
    // operator== looks at. The answer names 后天上午9点, so a provider that read answers would give a
    // different time here.
    again.id = candidate.id;
    QCOMPARE(again, candidate);
}

void TestLocalRuleCaptureProvider::schedulesFollowTheWording_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("dueAt");
    QTest::addColumn<QString>("remindAt"); // empty: no reminder
    // 明天 is counted from 1 May in Shanghai, so 下午3点 is 2 May 15:00 at +08:00, which is 07:00Z. The
    // reminder falls at the due time itself.
    QTest::newRow("reminder asked") << "明天下午3点提醒我开会" << "2026-05-02T07:00:00Z" << "2026-05-02T07:00:00Z";
    // Declined forms contain 提醒 too, so finding that word alone must not set a reminder. The due
    // time is unaffected.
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

// What the wording leaves open is read from the capture's moment on; what it
// fixes keeps the parser's reading, even when that is past.
void TestLocalRuleCaptureProvider::timesLeftOpenAreNeverPast_data() {
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("due"); // Shanghai's day, and clock time when exact; empty: no time
    // Builds a moment in December 2026 on Shanghai's clock; only day, hour and minute vary.
    const auto shanghai = [](int day, int hour, int minute) {
        return QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone("Asia/Shanghai"));
    };
    // Sunday 13 December 2026.
    const QDateTime afternoon = shanghai(13, 16, 0);
    const QDateTime lateEvening = shanghai(13, 23, 40);
    // Wednesday of the week that began on Monday the 7th was the 9th, already past, so the bare
    // weekday means the 16th.
    QTest::newRow("bare weekday passed: the coming one")
        << afternoon << u"周三下午两点前把首页设计稿发给李经理"_s << u"2026-12-16 14:00"_s;
    // No clock time is given, so the result is a day without an hour.
    QTest::newRow("English bare weekday passed") << afternoon << u"QA sign-off by Friday"_s << u"2026-12-18"_s;
    QTest::newRow("today's weekday is today, even past") << afternoon << u"周日下午三点复盘"_s << u"2026-12-13 15:00"_s;
    QTest::newRow("English today's weekday") << afternoon << u"Sunday call mom"_s << u"2026-12-13"_s;
    // With 本周 the week is fixed, so the 9th stands even though it lies before the capture. Sunday
    // the 13th belongs to the week that began on the 7th.
    QTest::newRow("本周 keeps this week") << afternoon << u"本周三交周报"_s << u"2026-12-09"_s;
    QTest::newRow("这周 keeps this week") << afternoon << u"这周三交周报"_s << u"2026-12-09"_s;
    QTest::newRow("this Friday keeps this week") << afternoon << u"this Friday ship it"_s << u"2026-12-11"_s;
    QTest::newRow("上周 is not read as a coming day") << afternoon << u"上周三的会议纪要"_s << QString();
    QTest::newRow("last Friday is not read as a coming day") << afternoon << u"notes from last Friday"_s << QString();
    // 15:00 is an hour before the capture at 16:00, so the time moves on one day. With 今天 in the
    // next row the day is fixed and nothing moves.
    QTest::newRow("clock time passed today: tomorrow") << afternoon << u"下午三点开会"_s << u"2026-12-14 15:00"_s;
    QTest::newRow("今天 keeps today") << afternoon << u"今天下午三点开会"_s << u"2026-12-13 15:00"_s;
    QTest::newRow("clock time still ahead today") << afternoon << u"晚上8点跑步"_s << u"2026-12-13 20:00"_s;
    QTest::newRow("just after midnight, read late in the evening")
        << lateEvening << u"Turn off the oven at 00:02 remind me"_s << u"2026-12-14 00:02"_s;
    QTest::newRow("today keeps today") << lateEvening << u"today at 00:02 turn off the oven"_s
                                       << u"2026-12-13 00:02"_s;
    // Twelve in the evening is the midnight that closes the 13th, written as 00:00 on the 14th.
    QTest::newRow("midnight that ends the evening") << lateEvening << u"晚上12点关灯"_s << u"2026-12-14 00:00"_s;
    QTest::newRow("month and day passed: next year's") << afternoon << u"3月5日交报告"_s << u"2027-03-05"_s;
    QTest::newRow("English month and day passed") << afternoon << u"March 5 file taxes"_s << u"2027-03-05"_s;
    QTest::newRow("numeric month and day passed") << afternoon << u"3/5 file taxes"_s << u"2027-03-05"_s;
    QTest::newRow("month end passed") << afternoon << u"3月底交年报"_s << u"2027-03-31"_s;
    QTest::newRow("month and day ahead") << afternoon << u"12月20日交报告"_s << u"2026-12-20"_s;
    QTest::newRow("am/pm time written against Chinese") << afternoon << u"明天3pm交报告"_s << u"2026-12-14 15:00"_s;
    // A bare 三点 is read as 15:00. It becomes tomorrow's 15:00, not tomorrow's 03:00, although that
    // would come sooner.
    QTest::newRow("bare hour passed: tomorrow afternoon") << afternoon << u"三点开会，提醒我 remind me"_s
                                                          << u"2026-12-14 15:00"_s;
    QTest::newRow("written year keeps its year") << afternoon << u"2026年3月5日的报告"_s << u"2026-03-05"_s;
}

void TestLocalRuleCaptureProvider::timesLeftOpenAreNeverPast() {
    QFETCH(QDateTime, at);
    QFETCH(QString, text);
    QFETCH(QString, due);
    // The moment is passed in UTC, so 23:40 arrives as 15:40Z and the provider itself has to
    // convert it to Shanghai time.
    const TaskSchedule schedule = split(text, {}, 0, at.toUTC()).taskFields->schedule;
    const QTimeZone shanghai("Asia/Shanghai");
    QString read;
    // The text shows the precision as well as the value: date and clock for an exact time, date
    // alone for a day, nothing if neither is set. An exact time given where only a day is wanted
    // therefore fails.
    if (schedule.dueAt)
        read = schedule.dueAt->toTimeZone(shanghai).toString(u"yyyy-MM-dd HH:mm"_s);
    else if (schedule.dueOn)
        read = schedule.dueOn->toTimeZone(shanghai).toString(u"yyyy-MM-dd"_s);
    QCOMPARE(read, due);
    // A reminder follows the moved time.
    QCOMPARE(schedule.remindAt.has_value(), text.contains(u"remind me"_s));
    if (schedule.remindAt)
        QCOMPARE(schedule.remindAt, schedule.dueAt);
}

// The text mixes a space, a line feed, the ideographic space U+3000 and a tab. The provider is
// called directly because split() would abort on an empty list.
void TestLocalRuleCaptureProvider::blankTextGivesNothing() {
    LocalRuleCaptureProvider provider;
    const auto capture = AmbrelCapture::received(std::nullopt, QStringLiteral(" \n\u3000\t"), TaskSource::macText,
                                                 anchor, anchor);
    const auto result = provider.provideCandidates(capture, {{}, {}, anchor}, {}, 0, {});
    // No text is an ordinary result with an empty list, not a failure.
    QCOMPARE(result, CaptureCandidateProviderResult::candidates({}));
}

void TestLocalRuleCaptureProvider::alwaysAvailable() {
    // The coordinator takes ownership of the provider, so from here on it is reached only through
    // the coordinator.
    CaptureCandidateCoordinator coordinator(std::make_unique<LocalRuleCaptureProvider>());
    QCOMPARE(coordinator.availability(), CaptureCandidateProviderAvailability::available);
    const auto capture =
        AmbrelCapture::received(std::nullopt, QStringLiteral("买牛奶"), TaskSource::macText, anchor, anchor);
    QCOMPARE(coordinator.resolve(capture, {{}, {}, anchor}, {}, 0).candidateList().size(), 1);
}

QTEST_APPLESS_MAIN(TestLocalRuleCaptureProvider)
#include "tst_LocalRuleCaptureProvider.moc"
