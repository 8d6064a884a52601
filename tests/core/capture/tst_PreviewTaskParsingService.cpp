/*
 * Tests the parser that makes one draft from a capture's text by matching words. cleanTitle,
 * domain and priority are checked on their own, row by row, and then parse, which combines them
 * with the schedule from NaturalLanguageTimeParser. parse waits for pauseDuration before it
 * answers, and a cancelled token ends it with ParseCancelledError instead. Several tests measure
 * real time on the steady clock, so they depend on how promptly threads get to run.
 */
#include "capture/ParseCancelledError.h"
#include "capture/PreviewParserError.h"
#include "capture/PreviewTaskParsingService.h"
#include "language/Localization.h"
#include "language/NaturalLanguageTimeParser.h"
#include "support/IsoDate.h"
#include "support/Text.h"

#include <QtTest>
#include <chrono>
#include <future>

using namespace std::chrono_literals;

namespace {

const QTimeZone shanghai("Asia/Shanghai");

// The fixed creation time keeps day words independent of the day the tests run: 明天 means 2 May
// 2026 in Shanghai.
AmbrelCapture capture(const QString& text) {
    const QDateTime at = *IsoDate::parse(u"2026-05-01T00:30:00Z"); // 08:30 in Shanghai
    return AmbrelCapture::received(std::nullopt, text, TaskSource::macText, at, at);
}

} // namespace

class TestPreviewTaskParsingService : public QObject {
    Q_OBJECT

private slots:
    void titles_data();
    void titles();
    void domains_data();
    void domains();
    void priorities_data();
    void priorities();
    void parseGivesOneDraft_data();
    void parseGivesOneDraft();
    void blankTextIsRefused();
    void cancelledBeforeStart();
    void cancelledDuringPause();
    void labelIsTheLocalDataText();
};

// The rows fix what is removed and, just as much, what has to stay. A Chinese time phrase goes
// only from the front, while an English one goes from anywhere in the text.
void TestPreviewTaskParsingService::titles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title"); // empty: cleaning leaves nothing
    QTest::newRow("day, period, hour") << "明天下午3点开会"
                                       << "开会";
    QTest::newRow("half past") << "下午3点半开会"
                               << "开会";
    QTest::newRow("Chinese numerals") << "三点半开会"
                                      << "开会";
    QTest::newRow("day word only") << "后天交房租"
                                   << "交房租";
    // The day does not lead the text here, so it stays even after the reminder wording before it
    // has gone.
    QTest::newRow("reminder wording after the day") << "提醒我明天交报告"
                                                    << "明天交报告";
    // Here the day leads and is removed, and then the reminder wording goes as often as it is
    // repeated.
    QTest::newRow("reminder wording in the middle") << "周五提醒我提醒我交报告"
                                                    << "交报告";
    QTest::newRow("only a time") << "明天下午3点"
                                 << "";
    // A number, 点 or 半 on its own is part of the title.
    QTest::newRow("点 without a number") << "点外卖"
                                         << "点外卖";
    QTest::newRow("半 without a number") << "半年总结"
                                         << "半年总结";
    QTest::newRow("number without 点") << "3个方案要改"
                                       << "3个方案要改";
    // 下午 goes by itself, but 3 has no 点 after it and so is a count, not an hour.
    QTest::newRow("period then a count") << "下午3个会"
                                         << "3个会";
    QTest::newRow("time phrase later stays") << "交报告明天下午3点"
                                             << "交报告明天下午3点";
    QTest::newRow("English day and clock") << "tomorrow at 9am send the report"
                                           << "send the report";
    QTest::newRow("English clock with minutes") << "Today 10:30 PM standup"
                                                << "standup";
    QTest::newRow("English day without clock") << "tomorrow send the report"
                                               << "send the report";
    QTest::newRow("English clock later, with its at") << "remind me to call mom at 5pm"
                                                      << "call mom";
    // Without a time in the text the joining "to" stays; in the rows before and after, which name
    // one, it goes.
    QTest::newRow("please remind me") << "please remind me to water the plants"
                                      << "to water the plants";
    QTest::newRow("remind me, then a day") << "remind me tomorrow at 9am to call"
                                           << "call";
    // "remind meeting" begins with the letters of "remind me", so the wording must match as whole
    // words.
    QTest::newRow("remind as part of a word") << "reminder: remind meeting"
                                              << "reminder: remind meeting";
    // Case is ignored, and the comma left in front of the wording goes with it.
    QTest::newRow("remind me at the end") << "call mom, REMIND ME"
                                          << "call mom";
    // An English time phrase goes wherever it stands, with the word that
    // joins it; what the parser does not read stays.
    QTest::newRow("English day and clock at the end") << "Call the dentist tomorrow 9am"
                                                      << "Call the dentist";
    QTest::newRow("by a weekday and a clock") << "Send the report by Friday 5pm"
                                              << "Send the report";
    QTest::newRow("tonight") << "buy milk tonight"
                             << "buy milk";
    QTest::newRow("24-hour clock with at") << "Turn off the oven at 00:02 remind me"
                                           << "Turn off the oven";
    QTest::newRow("on a date") << "Renew passport on May 3rd, 2028"
                               << "Renew passport";
    // Only the word that joins the time is dropped: "at" goes with 6pm, while the earlier "on"
    // belongs to the verb. In the row above, "on" leads into the date and is removed.
    QTest::newRow("on that joins no time stays") << "Turn on the heating at 6pm"
                                                 << "Turn on the heating";
    QTest::newRow("a weekday the parser leaves stays") << "Gym every Monday at 7pm"
                                                       << "Gym every Monday";
    // "Sat" could be short for Saturday, but without a clock time beside it, it is kept as an
    // ordinary word.
    QTest::newRow("weekday abbreviation alone stays") << "Sat down with the team at 3pm"
                                                      << "Sat down with the team";
    // Chinese: a weekday leads too, and the punctuation and deadline word
    // the time leaves behind go with it.
    QTest::newRow("weekday, clock, trailing comma") << "下周五下午3点交房租，"
                                                    << "交房租";
    QTest::newRow("deadline word after the time") << "周三下午两点前把首页设计稿发给李经理"
                                                  << "把首页设计稿发给李经理";
    // 前 follows a removed time here too, as in the row above, but it begins the word 前台 and must
    // not be taken for a deadline.
    QTest::newRow("前 of a word stays") << "明天前台取快递"
                                        << "前台取快递";
    // An am/pm time written against Chinese goes whole, as the time it is read as.
    QTest::newRow("am/pm time before Chinese") << "tomorrow 9am开会"
                                               << "开会";
    QTest::newRow("am/pm time after Chinese") << "明天3pm交报告"
                                              << "交报告";
    QTest::newRow("am/pm time at the end") << "开会 at 3:30pm"
                                           << "开会";
    // 9am followed by more Latin letters is no time, whereas in 9am开会 the Chinese that follows
    // ends it.
    QTest::newRow("am inside a word stays") << "买9amber色的笔"
                                            << "买9amber色的笔";
    QTest::newRow("上周 is no time") << "上周三的会议纪要"
                                     << "上周三的会议纪要";
    // Trailing punctuation is dropped only when a time or reminder was taken out; nothing was
    // here.
    QTest::newRow("punctuation of the text itself stays") << "想一想..."
                                                          << "想一想...";
}

// cleanTitle, like domain and priority below, is called on the class without an object, so these
// rows do not go through the pause in parse.
void TestPreviewTaskParsingService::titles() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    QCOMPARE(PreviewTaskParsingService::cleanTitle(text), title);
}

// Work is tried before life, so a text with words of both is work. Matching ignores case and also
// finds a word inside a longer one, as in "reporter".
void TestPreviewTaskParsingService::domains_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TaskDomain>("domain");
    QTest::newRow("Chinese work") << "提醒我明天交报告" << TaskDomain::work;
    QTest::newRow("work before life") << "客户送来猫粮" << TaskDomain::work;
    QTest::newRow("English work before life") << "buy milk for the client meeting" << TaskDomain::work;
    QTest::newRow("no word boundaries") << "call the reporter" << TaskDomain::work;
    QTest::newRow("English work, any case") << "Send EMAIL" << TaskDomain::work;
    QTest::newRow("Chinese life") << "取快递" << TaskDomain::life;
    QTest::newRow("English life") << "please remind me to water the plants" << TaskDomain::life;
    QTest::newRow("English life, any case") << "Close The Window" << TaskDomain::life;
    QTest::newRow("nothing") << "想一想" << TaskDomain::unclassified;
}

void TestPreviewTaskParsingService::domains() {
    QFETCH(QString, text);
    QFETCH(TaskDomain, domain);
    QCOMPARE(PreviewTaskParsingService::domain(text), domain);
}

// High is tried before low and wins when a text has wording for both. Unlike the domain words,
// English priority words must stand whole: "urgently" does not count, nor does "high-priority"
// with its hyphen.
void TestPreviewTaskParsingService::priorities_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TaskPriority>("priority");
    QTest::newRow("high before low") << "不重要的事，有空再看" << TaskPriority::high;
    QTest::newRow("ASAP") << "ASAP: send invoice" << TaskPriority::high;
    QTest::newRow("top priority") << "Top Priority fix" << TaskPriority::high;
    QTest::newRow("urgently is no word") << "needed urgently" << TaskPriority::normal;
    QTest::newRow("hyphenated") << "high-priority bug" << TaskPriority::normal;
    QTest::newRow("Chinese low") << "不着急，周末弄" << TaskPriority::low;
    QTest::newRow("English low") << "someday learn piano" << TaskPriority::low;
    QTest::newRow("nothing") << "交报告" << TaskPriority::normal;
}

void TestPreviewTaskParsingService::priorities() {
    QFETCH(QString, text);
    QFETCH(TaskPriority, priority);
    QCOMPARE(PreviewTaskParsingService::priority(text), priority);
}

void TestPreviewTaskParsingService::parseGivesOneDraft_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");
    QTest::addColumn<TaskDomain>("domain");
    QTest::addColumn<TaskPriority>("priority");
    QTest::addColumn<TimePrecision>("precision");
    // Blanks, line breaks and the ideographic space go from both ends. 紧急 raises the priority but
    // remains in the title, as does the comma inside it.
    QTest::newRow("timed work, trimmed")
        << " \n 明天下午3点交报告，紧急\u3000\n"
        << "交报告，紧急" << TaskDomain::work << TaskPriority::high << TimePrecision::exact;
    // Cleaning leaves nothing of this text, so parse falls back to the whole text rather than give
    // an empty title.
    QTest::newRow("title from the whole text")
        << "明天下午3点"
        << "明天下午3点" << TaskDomain::unclassified << TaskPriority::normal << TimePrecision::exact;
    QTest::newRow("no rule matches") << "想一想"
                                     << "想一想" << TaskDomain::unclassified << TaskPriority::normal
                                     << TimePrecision::none;
}

void TestPreviewTaskParsingService::parseGivesOneDraft() {
    QFETCH(QString, raw);
    QFETCH(QString, title);
    QFETCH(TaskDomain, domain);
    QFETCH(TaskPriority, priority);
    QFETCH(TimePrecision, precision);
    const AmbrelCapture c = capture(raw);
    const auto started = std::chrono::steady_clock::now();
    const QList<TaskDraft> drafts = PreviewTaskParsingService().parse(c, shanghai, ParseCancellationToken());
    // Only a lower limit, since a busy machine may take longer but parse must not answer sooner.
    QVERIFY(std::chrono::steady_clock::now() - started >= PreviewTaskParsingService::pauseDuration);
    QCOMPARE(drafts.size(), 1);
    const TaskDraft& d = drafts.front();
    // Evidence and schedule are compared with the trimmed text, as parse keeps none of the blanks
    // around it.
    const QString text = Text::trimmed(raw);
    QCOMPARE(d.title, title);
    QCOMPARE(d.domain, domain);
    QCOMPARE(d.priority, priority);
    // The confidence is the same for every row, whether or not a rule matched.
    QCOMPARE(d.confidence, 0.8);
    QCOMPARE(d.evidence, text);
    QVERIFY(!d.id.isNull());
    // The schedule is the time parser's, read from the trimmed text at the capture's creation.
    QCOMPARE(d.schedule.precision, precision);
    QCOMPARE(d.schedule, NaturalLanguageTimeParser().parse(text, c.createdAt, shanghai).schedule);
}

// Uses try and catch rather than the exception macro so that the error's code can be compared too.
// QFAIL returns from the test, it does not throw, so it cannot end up in the handler below.
void TestPreviewTaskParsingService::blankTextIsRefused() {
    try {
        PreviewTaskParsingService().parse(capture(" \t\r\n "), shanghai, ParseCancellationToken());
        QFAIL("a blank text gave drafts");
    } catch (const PreviewParserError& e) {
        QCOMPARE(e, PreviewParserError(PreviewParserError::emptyInput));
    }
}

void TestPreviewTaskParsingService::cancelledBeforeStart() {
    ParseCancellationToken token;
    token.cancel();
    const auto started = std::chrono::steady_clock::now();
    // Cancellation wins over the empty-text check, which comes after the pause.
    QVERIFY_THROWS_EXCEPTION(ParseCancelledError,
                             PreviewTaskParsingService().parse(capture(" "), shanghai, token));
    // This shows that the pause was skipped only as long as the limit stays below pauseDuration.
    QVERIFY(std::chrono::steady_clock::now() - started < 300ms);
}

void TestPreviewTaskParsingService::cancelledDuringPause() {
    const PreviewTaskParsingService parser;
    ParseCancellationToken token;
    const AmbrelCapture c = capture("明天下午3点交报告");
    const auto started = std::chrono::steady_clock::now();
    // The async policy is needed: a deferred call would not start until get(), after the cancel.
    // The lambda holds references to parser, c and token. They are declared before job and so
    // outlive it, and the future's destructor waits for the thread, even if a check leaves the
    // test early.
    auto job = std::async(std::launch::async, [&] { return parser.parse(c, shanghai, token); });
    // Gives the other thread time to enter the pause. It has to stay well under pauseDuration, or
    // there would be no wait left to cancel.
    std::this_thread::sleep_for(50ms);
    token.cancel();
    // get() rethrows here what parse threw on its own thread.
    QVERIFY_THROWS_EXCEPTION(ParseCancelledError, job.get());
    // The pause ends at the cancel, not after the full wait.
    QVERIFY(std::chrono::steady_clock::now() - started < PreviewTaskParsingService::pauseDuration - 200ms);
    // Another token is not affected.
    QCOMPARE(parser.parse(c, shanghai, ParseCancellationToken()).size(), 1);
}

void TestPreviewTaskParsingService::labelIsTheLocalDataText() {
    // Whatever language is in effect in the test run.
    QCOMPARE(PreviewTaskParsingService().connectionLabel(), L(QStringLiteral("本机数据 · 仅保存在这台电脑")));
    // The comparison above would also hold if both sides were empty, so the label is checked for
    // content as well.
    QVERIFY(!PreviewTaskParsingService().connectionLabel().isEmpty());
}

// Unlike the APPLESS variant, this main creates a QCoreApplication, though no GUI.
QTEST_GUILESS_MAIN(TestPreviewTaskParsingService)
#include "tst_PreviewTaskParsingService.moc"
