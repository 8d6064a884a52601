// What the inspector column shows for each kind of selection, without a display.
#include "language/Localization.h"
#include "views/inspector/InspectorPresenter.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace InspectorPresenter;
using Selection = std::optional<AmbrelEntitySelection>;
using OptionalText = std::optional<QString>;
// Lets the table columns carry an optional selection, in which the empty value stands for nothing
// selected.
Q_DECLARE_METATYPE(Selection)
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Builds the expected rows in the order given, so a comparison with them checks the number and
// order of details as well as their texts. Captions arrive as narrow literals and are decoded as
// UTF-8, which the Chinese ones depend on.
QList<Detail> rows(std::initializer_list<std::pair<const char*, QString>> pairs) {
    QList<Detail> result;
    for (const auto& [caption, value] : pairs)
        result.append({QString::fromUtf8(caption), value});
    return result;
}

// Tuesday 10 March 2026, 10:00 in Shanghai.
const QDateTime now(QDate(2026, 3, 10), QTime(2, 0), Qt::UTC);

// Sets no status, note or schedule; the tests rely on the defaults, under which a task reads as to
// do, has no note and gets no time row.
AmbrelTask task(const QString& title, std::optional<QUuid> projectID = std::nullopt) {
    AmbrelTask t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.projectID = projectID;
    return t;
}

} // namespace

// These tests build tasks, records and captures by hand and compare the presenter's rows with
// them, with no store or widget involved. The current time is passed in where a text depends on
// it, so results do not change with the day of the run. The language preference is the state the
// tests share.
class InspectorPresenterTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and data row, so a test that ends in English leaves Chinese for the
    // next one.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    void titleAndBlocksPerSelection_data() {
        QTest::addColumn<Selection>("selection");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("blocks");
        // The same identifier serves all kinds of selection and belongs to nothing that exists:
        // the title and the blocks depend on the kind alone, not on whether the item can be found.
        const QUuid id = QUuid::createUuid();
        QTest::newRow("nothing") << Selection() << QStringLiteral("项目详情") << true;
        QTest::newRow("project") << Selection(AmbrelEntitySelection::project(id)) << QStringLiteral("项目详情") << true;
        QTest::newRow("task") << Selection(AmbrelEntitySelection::task(id)) << QStringLiteral("待办详情") << false;
        QTest::newRow("record") << Selection(AmbrelEntitySelection::contextRecord(id)) << QStringLiteral("记录详情")
                                << false;
        QTest::newRow("capture") << Selection(AmbrelEntitySelection::capture(id)) << QStringLiteral("原始记录")
                                 << false;
    }
    void titleAndBlocksPerSelection() {
        QFETCH(Selection, selection);
        QFETCH(QString, title);
        QFETCH(bool, blocks);
        QCOMPARE(inspectorTitle(selection), title);
        QCOMPARE(showsBlocks(selection), blocks);
    }

    // A line appears for the exact rule daily and for nothing else in the table: a different rule,
    // a capital letter or a missing rule gives none, even when a time is set. The time is inserted
    // as stored, seconds included, and a missing one is replaced by words for the same time.
    void repeatLine_data() {
        QTest::addColumn<OptionalText>("rule");
        QTest::addColumn<OptionalText>("time");
        QTest::addColumn<OptionalText>("line");
        QTest::newRow("daily at a time") << OptionalText(u"daily"_s) << OptionalText(u"08:30:00"_s)
                                         << OptionalText(u"每天 08:30:00；完成后自动生成下一天"_s);
        QTest::newRow("daily without time") << OptionalText(u"daily"_s) << OptionalText()
                                            << OptionalText(u"每天 同一时间；完成后自动生成下一天"_s);
        QTest::newRow("other rule") << OptionalText(u"weekly"_s) << OptionalText(u"08:30:00"_s) << OptionalText();
        QTest::newRow("rule in capitals") << OptionalText(u"Daily"_s) << OptionalText() << OptionalText();
        QTest::newRow("no rule") << OptionalText() << OptionalText(u"08:30:00"_s) << OptionalText();
    }
    void repeatLine() {
        QFETCH(OptionalText, rule);
        QFETCH(OptionalText, time);
        QFETCH(OptionalText, line);
        AmbrelTask t = task(QStringLiteral("跑步"));
        t.recurrenceRule = rule;
        t.recurrenceTime = time;
        QCOMPARE(InspectorPresenter::repeatLine(t), line);
        // Four rows are there for a plain task: title, note, original input and status. The repeat
        // line adds a fifth, and without it no empty row is left behind.
        QCOMPARE(taskDetails(t, now).size(), line ? 5 : 4);
    }

    // A todo's latest agent report shows in its details, summary and
    // evidence included, as rows a keyboard and a screen reader reach.
    void agentProgressDetailRows() {
        QVERIFY(agentProgressDetails(std::nullopt).isEmpty());
        const QDateTime at = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        // The three parts of the first row come from the agent name, the work status and the
        // percentage; summary and evidence follow as rows of their own.
        AgentProgressRecord record(AgentProgressReport(u"k"_s, u"codex"_s, QUuid::createUuid(),
                                                       AgentWorkStatus::inProgress, 40, u"Drafted"_s,
                                                       u"docs/notes.md"_s, at),
                                   at);
        QCOMPARE(agentProgressDetails(record), rows({{"Agent 进度", u"codex · 进行中 · 40%"_s},
                                                     {"Agent 摘要", u"Drafted"_s},
                                                     {"Agent 依据", u"docs/notes.md"_s}}));
        // From an agent's task list: its task's title and detail, named so.
        AgentProgressRecord listed = record;
        // The key's form decides the captions: with this one the same two texts are named as the
        // task's title and detail. The values do not change. The key is set on a copy, so the
        // original record keeps its plain key for the step below.
        listed.reportKey = u"agentlink:import:codex:7"_s;
        QCOMPARE(agentProgressDetails(listed), rows({{"Agent 进度", u"codex · 进行中 · 40%"_s},
                                                     {"Agent 任务标题", u"Drafted"_s},
                                                     {"Agent 任务详情", u"docs/notes.md"_s}}));
        // One text is absent and the other present but empty; both lose their row and the progress
        // row alone remains. This differs from task notes and record bodies, where an empty text
        // keeps its row.
        record.summary.reset();
        record.evidence = QString();
        QCOMPARE(agentProgressDetails(record).size(), 1);
    }

    void taskDetailsAndStatus() {
        AmbrelTask t = task(QStringLiteral("写周报"));
        t.originalInput = QStringLiteral("明天写周报");
        // The note was not set, which gives the placeholder text. An existing but empty note,
        // tried next, gives an empty value instead, so the two cases must stay distinct in the
        // model.
        QCOMPARE(taskDetails(t, now), rows({{"标题", u"写周报"_s},
                                            {"备注", u"没有备注"_s},
                                            {"原始输入", u"明天写周报"_s},
                                            {"状态", u"待办"_s}}));
        // A note that exists but is empty is shown as it is.
        t.note = QString();
        QCOMPARE(taskDetails(t, now).at(1).value, QString());
        // A timed task says when, with its day when that is not today.
        t.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, now.addDays(1));
        QCOMPARE(taskDetails(t, now).last(), (Detail{u"时间"_s, u"周三 上午10点"_s}));
        QCOMPARE(taskStatusText(TaskStatus::completed), u"已完成"_s);
        QCOMPARE(taskStatusText(TaskStatus::cancelled), u"已取消"_s);

        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(taskStatusText(TaskStatus::pending), u"To do"_s);
        t.recurrenceRule = u"daily"_s;
        QCOMPARE(InspectorPresenter::repeatLine(t), OptionalText(u"Daily at the same time; the next day is created on completion"_s));
        // The task now has both a schedule and a repeat rule. The time keeps index 4, directly
        // after the basic rows, so the repeat line comes later.
        QCOMPARE(taskDetails(t, now).at(4), (Detail{u"Time"_s, u"Wed 10am"_s}));
    }

    void trashedTaskHasNoEditButton() {
        AmbrelTask t = task(QStringLiteral("旧待办"));
        QVERIFY(showsTaskEditButton(t));
        // The deletion time is the one thing that changes between the two checks, so it alone
        // takes the button away.
        t.deletedAt = QDateTime::currentDateTimeUtc();
        QVERIFY(!showsTaskEditButton(t));
    }

    void recordDetails() {
        AmbrelContextRecord record;
        record.title = QStringLiteral("发布进展");
        record.type = ContextRecordType::projectUpdate;
        // The body, reason and person waited for are unset here and produce no rows. Once set they
        // appear between the title and the type, which stays last.
        QCOMPARE(InspectorPresenter::recordDetails(record), rows({{"标题", u"发布进展"_s}, {"类型", u"项目进展"_s}}));
        // Present but empty texts keep their rows; the type shows by its name, never its stored key.
        record.body = QString();
        record.reason = QStringLiteral("评审通过");
        record.waitingFor = QStringLiteral("王经理");
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(InspectorPresenter::recordDetails(record),
                 rows({{"Title", u"发布进展"_s}, {"Body", QString()}, {"Reason", u"评审通过"_s},
                       {"Waiting", u"王经理"_s}, {"Type", u"Project update"_s}}));
    }

    void captureDetailsAndCandidates() {
        AmbrelCapture capture = AmbrelCapture::received(std::nullopt, u"周五前把合同发给法务，等张律师回复"_s, TaskSource::macText,
                                                        QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc());
        capture.routerMode = QStringLiteral("custom_api");
        // Each question becomes a row captioned with its own text, in the order of the questions.
        // Answers are looked up by identifier: q2 has one, while q1 has none and shows as waiting
        // for an answer.
        capture.clarificationQuestions = {{QStringLiteral("q1"), QStringLiteral("哪个合同？"), QStringLiteral("不清楚")},
                                          {QStringLiteral("q2"), QStringLiteral("周五几点？"), QStringLiteral("要提醒")}};
        capture.clarificationAnswers.insert(QStringLiteral("q2"), QStringLiteral("下午三点"));
        // An answer under an identifier no question has is not shown.
        capture.clarificationAnswers.insert(QStringLiteral("q9"), QStringLiteral("多余"));
        QCOMPARE(captureDetails(capture), rows({{"完整原文", capture.rawText},
                                               {"整理方式", u"自定义 API 整理"_s},
                                               {"哪个合同？", u"待回答"_s},
                                               {"周五几点？", u"下午三点"_s}}));

        CaptureRouteCandidate plain;
        plain.title = QStringLiteral("发合同");
        plain.evidence = QStringLiteral("把合同发给法务");
        // Copying keeps the evidence the same in both candidates, so the blocks differ by the
        // fields set below and by the title.
        CaptureRouteCandidate waiting = plain;
        waiting.title = QStringLiteral("等回复");
        // An empty body is still a body: it keeps its row with an empty value, while the first
        // candidate, whose body was not set, has no such row.
        waiting.body = QString();
        waiting.reason = QStringLiteral("对方在审");
        waiting.waitingFields = CaptureWaitingFields(QStringLiteral("张律师"), std::nullopt);
        capture.routeCandidates = {plain, waiting};
        const auto blocks = candidateBlocks(capture);
        // Candidates are not merged into one list; each gets its own block, in the capture's
        // order.
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks.at(0), rows({{"候选内容", u"发合同"_s}, {"依据", u"把合同发给法务"_s}}));
        QCOMPARE(blocks.at(1), rows({{"候选内容", u"等回复"_s},
                                     {"依据", u"把合同发给法务"_s},
                                     {"正文", QString()},
                                     {"原因", u"对方在审"_s},
                                     {"正在等待", u"张律师"_s}}));
        capture.routeCandidates.clear();
        QVERIFY(candidateBlocks(capture).isEmpty());
    }

    void projectSummaryValues() {
        const QUuid projectID = QUuid::createUuid();
        AmbrelTask done = task(QStringLiteral("完成的"), projectID);
        // The next step is given a completed task on purpose: its title is shown all the same, so
        // choosing a suitable task is up to whoever builds the presentation.
        done.status = TaskStatus::completed;

        // A project without a presentation (planned, completed, archived) has neither line.
        AmbrelProject project;
        project.id = projectID;
        QCOMPARE(nextStepText(std::nullopt), u"还没有写下一步"_s);
        QCOMPARE(latestUpdateText(std::nullopt), u"还没有进展记录"_s);
        AmbrelContextRecord update;
        update.title = QStringLiteral("初稿完成");
        const std::optional<ProjectPresentation> found = ProjectPresentation{project, done, update};
        QCOMPARE(nextStepText(found), u"完成的"_s);
        QCOMPARE(latestUpdateText(found), u"初稿完成"_s);
        // A presentation whose next step is empty reads the same as no presentation at all, so
        // both levels of optional have to be checked before the task is used.
        QCOMPARE(nextStepText(ProjectPresentation{project, std::nullopt, std::nullopt}), u"还没有写下一步"_s);
    }

    void blocksShowTheFirstTwo() {
        QList<WaitingPresentation> items;
        // Five items against a limit of two: a second title of 1 shows that the first two were
        // taken in order. An empty list is passed as well, since it is shorter than the limit.
        for (int i = 0; i < 5; ++i)
            items.append({QUuid::createUuid(), QString::number(i), QString(), std::nullopt, false});
        const auto shown = visibleBlocks(items);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).title, u"1"_s);
        QVERIFY(visibleBlocks({}).isEmpty());
    }
};

// Nothing here needs a window, so the main without a GUI application is enough.
QTEST_GUILESS_MAIN(InspectorPresenterTest)
#include "tst_InspectorPresenter.moc"
