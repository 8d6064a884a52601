/*
 * Checks the built-in demo data record by record. A table lists every expected record in Chinese
 * and English, the repository's contents are flattened into rows of the same shape, and the two
 * are compared index by index, so order counts as much as content. Further tests follow the links
 * between records, check which identifiers are fixed and which change from build to build, and
 * confirm that the other launch modes yield just a stage. The display language is shared by the
 * whole process, so it is set before a build and put back after each test.
 */
#include "language/Localization.h"
#include "models/SyntheticAmbrelFixtures.h"

#include <QtTest>

namespace {

// The trailing Z in the text makes the result UTC. Text that does not parse gives an invalid
// QDateTime rather than an error, so a typo in the table shows up as a failed comparison.
QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Malformed text gives a null QUuid, not an error.
QUuid id(const char* text) {
    return QUuid::fromString(QString::fromLatin1(text));
}

// The demo set as a user sees it, in both languages.
struct Row {
    const char* kind;
    const char* id; // empty: drawn anew on every build
    const char16_t* chinese;
    const char16_t* english;
    const char* time; // the record's main instant, UTC
    // Parts joined by '/', and what they are depends on the kind: status for stage and goal,
    // status/health for a project, status/priority/domain/time label for a task, the project tag
    // for update and waiting, candidate type/project tag for a capture.
    const char* state;
};

// Rows must stand in the order flatten() produces: stage, goal, projects, tasks, context records,
// captures. Other checks rely on these positions too, so inserting a row means revisiting the
// fixed indexes below. A task's time label is local time eight hours ahead of UTC: 02:00Z goes
// with 10:00, 12:00Z with 20:00.
const Row expected[] = {
    {"stage", "20000000-0000-0000-0000-000000000001", u"9 月安排", u"September plan", "2026-09-14T16:00:00Z", "active"},
    {"goal", "30000000-0000-0000-0000-000000000001", u"完成Ambrel V0.2", u"Ship Ambrel v0.2", "2026-09-15T01:00:00Z", "active"},
    {"project", "40000000-0000-0000-0000-000000000001", u"Ambrel", u"Ambrel", "2026-09-15T01:00:00Z", "active/on_track"},
    {"project", "40000000-0000-0000-0000-000000000002", u"AI 助手", u"AI assistant", "2026-09-15T01:00:00Z", "active/attention"},
    {"project", "40000000-0000-0000-0000-000000000003", u"健康生活", u"Healthy living", "2026-09-15T01:00:00Z", "waiting/unknown"},
    {"task", "50000000-0000-0000-0000-000000000001", u"评审三个原生首页方向", u"Review three native home page directions", "2026-09-15T02:00:00Z", "pending/high/work/10:00"},
    {"task", "50000000-0000-0000-0000-000000000002", u"整理 AI 助手评审意见", u"Sort out the AI assistant review feedback", "2026-09-15T06:00:00Z", "pending/normal/work/14:00"},
    {"task", "50000000-0000-0000-0000-000000000003", u"预约下周体检", u"Book next week's health checkup", "2026-09-15T12:00:00Z", "pending/normal/life/20:00"},
    {"update", "", u"完成三个原生首页方向的初稿设计", u"Finish first drafts of three native home page directions", "2026-09-14T01:00:00Z", "P1"},
    {"update", "", u"完成意图识别模块的方案评审", u"Finish the design review of the intent recognition module", "2026-09-13T01:00:00Z", "P2"},
    {"update", "", u"本周已完成两次跑步", u"Two runs done this week", "2026-09-10T01:00:00Z", "P3"},
    {"waiting", "", u"用户调研结果未返回", u"User research results not back yet", "2026-09-17T01:00:00Z", "P2"},
    {"waiting", "", u"设计资源待确认", u"Design assets to be confirmed", "2026-09-16T01:00:00Z", "P1"},
    {"capture", "", u"客户决定暂不上直播", u"The client decided to hold off on live streaming", "2026-09-15T01:00:00Z", "decision/P1"},
    {"capture", "", u"想法：把每周回顾压缩到十分钟", u"Idea: cut the weekly review to ten minutes", "2026-09-15T00:59:00Z", "idea/P2"},
    {"capture", "", u"记录产品资料链接", u"Save the product reference links", "2026-09-15T00:58:00Z", "reference/P3"},
    {"capture", "", u"等待供应商确认交付时间", u"Waiting for the supplier to confirm the delivery date", "2026-09-15T00:57:00Z", "waiting/P3"},
};

// Turns a fixed project id into the short tag used in the state column. An empty optional equals
// none of the three ids, so a record without a project ends up as "-", as does one with an unknown
// project.
QString projectTag(const std::optional<QUuid>& projectID) {
    if (projectID == id("40000000-0000-0000-0000-000000000001"))
        return QStringLiteral("P1");
    if (projectID == id("40000000-0000-0000-0000-000000000002"))
        return QStringLiteral("P2");
    if (projectID == id("40000000-0000-0000-0000-000000000003"))
        return QStringLiteral("P3");
    return QStringLiteral("-");
}

// One repository record reduced to the columns of Row. The id stays null for context records and
// captures, whose real ids cannot be known beforehand.
struct Seen {
    QString kind;
    QUuid id;
    QString title;
    QDateTime time;
    QString state;
};

// Everything the repository holds, flattened in the table's order.
QList<Seen> flatten(const FileAmbrelRepository& repository) {
    QList<Seen> out;
    for (const AmbrelStage& s : repository.fetchStages())
        out.append({"stage", s.id, s.name, s.startsOn, textValue(s.status)});
    for (const AmbrelGoal& g : repository.fetchGoals(true))
        out.append({"goal", g.id, g.title, g.createdAt, textValue(g.status)});
    for (const AmbrelProject& p : repository.fetchProjects(true))
        out.append({"project", p.id, p.title, p.createdAt, textValue(p.status) + '/' + textValue(p.health)});
    // Reads dueAt without checking it, so every demo task must have a due time. A missing time
    // label becomes an empty last part, which leaves a trailing '/' and fails the comparison.
    for (const AmbrelTask& t : repository.fetchTasks(true))
        out.append({"task", t.id, t.title, *t.schedule.dueAt,
                    QStringList{textValue(t.status), textValue(t.priority), textValue(t.domain),
                                t.schedule.timeLabel.value_or(QString())}
                        .join('/')});
    for (const AmbrelContextRecord& r : repository.fetchContextRecords(true)) {
        // Both kinds come from one list and differ only by type. A waiting record is timed by its
        // follow-up, which must be set, and any other record by when it occurred.
        const bool waiting = r.type == ContextRecordType::waiting;
        out.append({waiting ? "waiting" : "update", QUuid(), r.title, waiting ? *r.followUpAt : r.occurredAt,
                    projectTag(r.projectID)});
    }
    // value(0) returns a default candidate when the list is empty, so a capture without candidates
    // fails on its state text instead of indexing out of range.
    for (const AmbrelCapture& c : repository.fetchCaptures())
        out.append({"capture", QUuid(), c.rawText, c.createdAt,
                    textValue(c.routeCandidates.value(0).type) + '/' + projectTag(c.routeCandidates.value(0).projectID)});
    return out;
}

} // namespace

class tst_SyntheticAmbrelFixtures : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and every data row, also after a failure, so the
    // English row cannot leak its language into the next test.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    void filledSetInBothLanguages_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }

    void filledSetInBothLanguages() {
        QFETCH(bool, english);
        AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
        // Years away from the dates in the table, so a record time taken from the clock instead of
        // the fixed dates would fail the comparison.
        const FixedClock clock(utc("2030-01-02T03:04:05Z"));
        const auto set = SyntheticAmbrelFixtures::makeRepository(AmbrelLaunchMode::syntheticHome, clock);
        const QList<Seen> seen = flatten(*set.repository);

        // QCOMPARE leaves the function on failure, so the loop below never indexes past the end of
        // the table.
        QCOMPARE(seen.size(), qsizetype(std::size(expected)));
        for (qsizetype i = 0; i < seen.size(); ++i) {
            const Row& row = expected[i];
            const Seen& s = seen[i];
            const QString want = QString::fromUtf16(english ? row.english : row.chinese);
            QCOMPARE(s.kind, QString::fromLatin1(row.kind));
            if (*row.id)
                QCOMPARE(s.id, id(row.id));
            QCOMPARE(s.title, want);
            QCOMPARE(s.time, utc(row.time));
            QCOMPARE(s.state, QString::fromLatin1(row.state));
        }

        QCOMPARE(set.stage.id, SyntheticAmbrelFixtures::stageID());
        QCOMPARE(set.advice.size(), 1);
        const AmbrelAdvice& advice = set.advice.first();
        QCOMPARE(advice.text, english ? QStringLiteral("Finish the native home page review first, then set aside "
                                                       "an hour to plan this week.")
                                      : QStringLiteral("先完成原生首页方向评审，再预留一小时整理本周计划。"));
        QCOMPARE(advice.evidence.size(), 3);
        QCOMPARE(advice.evidence[0].label, english ? QStringLiteral("Do now") : QStringLiteral("现在先做"));
        // Index 5 is the first task: one stage, one goal and three projects come before it. The
        // advice must quote its title in the current language.
        QCOMPARE(advice.evidence[0].detail, seen[5].title);
        QCOMPARE(advice.evidence[1].detail, set.repository->fetchProjects().first().outcome);
        // The 4 matches the four capture rows of the table; adding or removing a capture changes
        // this text.
        QCOMPARE(advice.evidence[2].detail,
                 english ? QStringLiteral("4 demo records awaiting review") : QStringLiteral("4 条演示记录等待确认"));
    }

    void filledSetHangsTogether() {
        const FixedClock clock(utc("2030-01-02T03:04:05Z"));
        const auto set = SyntheticAmbrelFixtures::makeRepository(AmbrelLaunchMode::syntheticHome, clock);
        const FileAmbrelRepository& repo = *set.repository;
        const QUuid owner = SyntheticAmbrelFixtures::ownerID();
        QCOMPARE(owner, id("10000000-0000-0000-0000-000000000001"));

        const QList<AmbrelProject> projects = repo.fetchProjects();
        const QList<AmbrelTask> tasks = repo.fetchTasks();
        // Project i and task i point at each other, so both lists must come back in table order.
        for (qsizetype i = 0; i < 3; ++i) {
            QCOMPARE(projects[i].nextActionTaskID, std::optional<QUuid>(tasks[i].id));
            QCOMPARE(projects[i].version, 1);
            QCOMPARE(tasks[i].projectID, std::optional<QUuid>(projects[i].id));
            // Compares the goals as they stand, so a project without a goal needs a task without
            // one. That is the case for the third pair, as the check after the loop shows.
            QCOMPARE(tasks[i].goalID, projects[i].goalID);
            QCOMPARE(tasks[i].ownerID, owner);
            QCOMPARE(tasks[i].originalInput, tasks[i].title);
            QVERIFY(!tasks[i].schedule.remindAt && !tasks[i].recurrenceRule);
        }
        QVERIFY(!projects[2].goalID);

        const QList<AmbrelContextRecord> records = repo.fetchContextRecords();
        // The three updates come first, so index 3 is the first waiting record, the user research
        // one, which belongs to the second project.
        const AmbrelContextRecord& w1 = records[3];
        QCOMPARE(w1.body, w1.waitingFor);
        QCOMPARE(w1.goalID, projects[1].goalID);

        const QList<AmbrelFocusSession> focus = repo.fetchFocusSessions();
        QCOMPARE(focus.size(), 1);
        QCOMPARE(focus[0].id, id("60000000-0000-0000-0000-000000000001"));
        // Unlike the records in the table, the focus session follows the clock: 1200 seconds
        // before 03:04:05 is 02:44:05. The clock is fixed, so now() gives the same instant here as
        // during the build.
        QCOMPARE(focus[0].startedAt, clock.now().addSecs(-1200));
        QCOMPARE(focus[0].createdAt, focus[0].startedAt);
        QCOMPARE(focus[0].taskID, std::optional<QUuid>(tasks[0].id));

        for (const AmbrelCapture& c : repo.fetchCaptures()) {
            QCOMPARE(c.status, CaptureStatus::needsReview);
            QCOMPARE(c.routerVersion, std::optional<QString>(QStringLiteral("synthetic-r2")));
            QCOMPARE(c.drafts.size(), 1);
            // QCOMPARE compares doubles approximately, so rounding in the last digits does not
            // matter.
            QCOMPARE(c.drafts[0].confidence, 0.82);
            QCOMPARE(c.routeCandidates.size(), 1);
            QVERIFY(!c.routeCandidates[0].waitingFields && !c.routeCandidates[0].taskFields);
            // The same instant for all four captures, although their creation times lie a minute
            // apart.
            QCOMPARE(c.updatedAt, SyntheticAmbrelFixtures::anchor());
        }
        QVERIFY(repo.fetchReviews().isEmpty() && repo.fetchRelations().isEmpty());
        QVERIFY(repo.fetchOperations().isEmpty() && repo.fetchAgentProgressRecords().isEmpty());
    }

    void randomIdentifiersDifferBetweenBuilds() {
        const auto a = SyntheticAmbrelFixtures::makeRepository(AmbrelLaunchMode::syntheticHome);
        const auto b = SyntheticAmbrelFixtures::makeRepository(AmbrelLaunchMode::syntheticHome);
        // Tasks are compared whole, so nothing that counts towards their equality may be random.
        QCOMPARE(a.repository->fetchTasks(), b.repository->fetchTasks());
        QVERIFY(a.repository->fetchContextRecords()[0].id != b.repository->fetchContextRecords()[0].id);
        // Copied out of the list, so the captures stay valid after the fetched list is gone.
        const AmbrelCapture ca = a.repository->fetchCaptures()[0];
        const AmbrelCapture cb = b.repository->fetchCaptures()[0];
        QVERIFY(ca.id != cb.id && ca.drafts[0].id != cb.drafts[0].id);
        QVERIFY(ca.routeCandidates[0].id != cb.routeCandidates[0].id);
        QVERIFY(ca.remoteCreateOperationID != cb.remoteCreateOperationID);
        QVERIFY(a.advice[0].id != b.advice[0].id && a.advice[0].evidence[0].id != b.advice[0].evidence[0].id);
    }

    void emptySetHoldsOnlyTheStage_data() {
        // The mode travels as an int, a type test data can hold without registration, and is cast
        // back before the build.
        QTest::addColumn<int>("mode");
        QTest::newRow("empty demo") << int(AmbrelLaunchMode::syntheticEmpty);
        QTest::newRow("live") << int(AmbrelLaunchMode::live);
    }

    void emptySetHoldsOnlyTheStage() {
        QFETCH(int, mode);
        const auto set = SyntheticAmbrelFixtures::makeRepository(AmbrelLaunchMode::Value(mode));
        // Checks two things at once: there is exactly one stage, and it equals the one handed back
        // beside the repository.
        QCOMPARE(set.repository->fetchStages(), QList<AmbrelStage>{set.stage});
        QVERIFY(set.repository->fetchTasks(true).isEmpty() && set.repository->fetchCaptures().isEmpty());
        QVERIFY(set.repository->fetchProjects(true).isEmpty() && set.advice.isEmpty());
    }
};

// Runs the tests on a QCoreApplication, without a display. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_SyntheticAmbrelFixtures)
#include "tst_SyntheticAmbrelFixtures.moc"
