/*
 * Builds the demo's data set in memory. makeRepository fills a FileAmbrelRepository through
 * upserts and hands it to the caller together with the stage and the advice. Order matters: each
 * record takes its ids from the ones built before it, and the small tables are joined by row
 * index, so a task, an update or a capture finds its project by position. Planning dates are
 * offsets from anchor, while the focus session follows the clock passed in. recountInbox later
 * rewrites the advice in place and relies on the order in which its evidence was listed here.
 */
#include "models/SyntheticAmbrelFixtures.h"
#include "capture/AmbrelCapture.h"
#include "domain/AmbrelContextRecord.h"
#include "domain/AmbrelFocusSession.h"
#include "domain/AmbrelGoal.h"
#include "domain/AmbrelProject.h"
#include "domain/AmbrelTask.h"
#include "language/Localization.h"
#include "support/ZonedCalendar.h"

#include <array>

namespace SyntheticAmbrelFixtures {

namespace {

// The parse result is dereferenced unchecked, so the argument must be a literal that Ids::parse
// accepts.
QUuid fixed(const char* text) {
    return *Ids::parse(QString::fromLatin1(text));
}

struct TaskRow {
    const char* id;
    // Source text that goes through L when the record is built, which lets the table stay
    // constexpr and still follow the language of each call.
    const char16_t* title;
    // Hour on the anchor's day in Shanghai, 0 to 23.
    int hour;
    TaskDomain domain;
    TaskPriority priority;
};

struct CaptureRow {
    const char16_t* text;
    CaptureCandidateType type;
};

} // namespace

QUuid ownerID() {
    static const QUuid id = fixed("10000000-0000-0000-0000-000000000001");
    return id;
}

QUuid stageID() {
    static const QUuid id = fixed("20000000-0000-0000-0000-000000000001");
    return id;
}

QDateTime anchor() {
    return ZonedCalendar::shanghai().at(QDate(2026, 9, 15), 9, 0);
}

DemoSet makeRepository(AmbrelLaunchMode mode, const Clock& clock) {
    const ZonedCalendar shanghai = ZonedCalendar::shanghai();
    auto repository = std::make_unique<FileAmbrelRepository>();
    const QDateTime at = anchor();
    const QUuid owner = ownerID();

    // The stage begins at the start of the anchor's day, not at 09:00 like the stamps of the goal,
    // projects and tasks below.
    const AmbrelStage stage(stageID(), L(QStringLiteral("9 月安排")), shanghai.startOfDay(at));
    repository->upsert(stage);
    if (mode != AmbrelLaunchMode::syntheticHome)
        return {std::move(repository), stage, {}};

    AmbrelGoal goal(fixed("30000000-0000-0000-0000-000000000001"), owner, stage.id,
                    L(QStringLiteral("完成Ambrel V0.2")), L(QStringLiteral("形成能持续回答方向、进展和下一步的Ambrel")),
                    L(QStringLiteral("完整与紧凑两种形态均可用")), GoalStatus::active, TaskPriority::high, 1,
                    std::nullopt, at, at);
    repository->upsert(goal);

    // Holds texts that have already been through L, so the array is built anew on each call; as a
    // static it would keep the language of the first call.
    struct ProjectRow {
        const char* id;
        QString title;
        QString outcome;
        // Empty for a project outside the goal; its task and its records then carry no goal
        // either, since they copy it from the project.
        std::optional<QUuid> goal;
        ProjectStatus status;
        ProjectHealth health;
    };
    // P1's title is the product's name and stays as it is in every language.
    const std::array<ProjectRow, 3> projectRows{{
        {"40000000-0000-0000-0000-000000000001", QStringLiteral("Ambrel"),
         L(QStringLiteral("打造高效、安心的Ambrel，让工作与生活的推进都看得见。")), goal.id, ProjectStatus::active,
         ProjectHealth::onTrack},
        {"40000000-0000-0000-0000-000000000002", L(QStringLiteral("AI 助手")),
         L(QStringLiteral("建立可靠的个人 AI 助手，减少日常整理和总结时间。")), goal.id, ProjectStatus::active,
         ProjectHealth::attention},
        {"40000000-0000-0000-0000-000000000003", L(QStringLiteral("健康生活")),
         L(QStringLiteral("保持规律作息与运动，维持长期精力。")), std::nullopt, ProjectStatus::waiting,
         ProjectHealth::unknown},
    }};
    // Kept beside the repository because later steps read project ids and goals from it by index,
    // and because setting the next action needs the whole record again.
    QList<AmbrelProject> projects;
    for (const ProjectRow& row : projectRows) {
        AmbrelProject project(fixed(row.id), owner, stage.id, row.goal, row.title, row.outcome, row.status,
                              row.health, ProjectHealthSource::user, std::nullopt, 1, std::nullopt, at, at);
        repository->upsert(project);
        projects.append(project);
    }

    static constexpr std::array<TaskRow, 3> taskRows{{
        {"50000000-0000-0000-0000-000000000001", u"评审三个原生首页方向", 10, TaskDomain::work, TaskPriority::high},
        {"50000000-0000-0000-0000-000000000002", u"整理 AI 助手评审意见", 14, TaskDomain::work, TaskPriority::normal},
        {"50000000-0000-0000-0000-000000000003", u"预约下周体检", 20, TaskDomain::life, TaskPriority::normal},
    }};
    QList<AmbrelTask> tasks;
    // Task row i belongs to project i, so this table must not have more rows than projectRows.
    for (std::size_t i = 0; i < taskRows.size(); ++i) {
        const TaskRow& row = taskRows[i];
        const AmbrelProject& project = projects.at(qsizetype(i));
        const QString title = L(QString::fromUtf16(row.title));
        // The time and its text come from the same hour: 14 gives 2026-09-15 14:00 and "14:00".
        // The hour is padded to two digits, so 9 would read "09:00".
        const TaskSchedule schedule(TimePrecision::exact, TimeRelation::at, shanghai.setTime(at, row.hour, 0),
                                    std::nullopt, QStringLiteral("%1:00").arg(row.hour, 2, 10, QLatin1Char('0')));
        AmbrelTask task(fixed(row.id), owner, stage.id, project.goalID, project.id, std::nullopt, title,
                        std::nullopt, row.domain, TaskStatus::pending, row.priority, schedule, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Asia/Shanghai"),
                        TaskSource::macText, title, 1.0, ConfirmationState::confirmed, 1, std::nullopt,
                        std::nullopt, at, at);
        repository->upsert(task);
        tasks.append(task);
    }

    // The next actions can only be set once their tasks exist.
    for (qsizetype i = 0; i < projects.size(); ++i) {
        // Needs at least one task for each project. The changed copy is upserted again under the
        // same project id; without that second upsert the repository would not get the link.
        projects[i].nextActionTaskID = tasks.at(i).id;
        repository->upsert(projects.at(i));
    }

    // The number is a day offset from the anchor, so the rows fall on 14, 13 and 10 September, all
    // at 09:00.
    const std::array<std::pair<const char16_t*, int>, 3> updates{{
        {u"完成三个原生首页方向的初稿设计", -1},
        {u"完成意图识别模块的方案评审", -2},
        {u"本周已完成两次跑步", -5},
    }};
    for (std::size_t i = 0; i < updates.size(); ++i) {
        const AmbrelProject& project = projects.at(qsizetype(i));
        const QDateTime when = shanghai.addDays(at, updates[i].second);
        repository->upsert(AmbrelContextRecord(owner, project.id, project.goalID, std::nullopt,
                                               ContextRecordType::projectUpdate, ContextRecordSource::manual,
                                               L(QString::fromUtf16(updates[i].first)), std::nullopt,
                                               std::nullopt, when, std::nullopt, std::nullopt, std::nullopt,
                                               std::nullopt, when, when));
    }

    struct WaitingRow {
        const char16_t* title;
        const char16_t* waitingFor;
        // Does two jobs: it is the project's position counted from one, and the number of days
        // from the anchor to the date passed below. With 2 the row lands on projects.at(1) and on
        // 17 September. It must stay between 1 and the number of projects.
        int n;
    };
    const std::array<WaitingRow, 2> waiting{{
        {u"用户调研结果未返回", u"等待市场团队反馈", 2},
        {u"设计资源待确认", u"等待设计同学提供最终素材", 1},
    }};
    for (const WaitingRow& row : waiting) {
        const AmbrelProject& project = projects.at(row.n - 1);
        const QString detail = L(QString::fromUtf16(row.waitingFor));
        repository->upsert(AmbrelContextRecord(owner, project.id, project.goalID, std::nullopt,
                                               ContextRecordType::waiting, ContextRecordSource::manual,
                                               L(QString::fromUtf16(row.title)), detail, std::nullopt, at,
                                               detail, shanghai.addDays(at, row.n), std::nullopt,
                                               std::nullopt, at, at));
    }

    // Taken from the clock and not from the anchor, because a running session is measured against
    // the present; from a fixed date its elapsed time would depend on the day of the launch.
    const QDateTime focusStart = clock.now().addSecs(-1200);
    repository->upsert(AmbrelFocusSession(fixed("60000000-0000-0000-0000-000000000001"), owner, goal.id,
                                          projects.at(0).id, tasks.at(0).id, FocusSessionStatus::active, 50,
                                          focusStart, std::nullopt, std::nullopt, 1, focusStart, focusStart));

    static constexpr std::array<CaptureRow, 4> captureRows{{
        {u"客户决定暂不上直播", CaptureCandidateType::decision},
        {u"想法：把每周回顾压缩到十分钟", CaptureCandidateType::idea},
        {u"记录产品资料链接", CaptureCandidateType::reference},
        {u"等待供应商确认交付时间", CaptureCandidateType::waiting},
    }};
    for (std::size_t i = 0; i < captureRows.size(); ++i) {
        const QString text = L(QString::fromUtf16(captureRows[i].text));
        // There are four captures but three projects, so the index is capped: row 3 gives min(3,
        // 2) = 2 and shares the last project with row 2.
        const AmbrelProject& project = projects.at(std::min<qsizetype>(qsizetype(i), projects.size() - 1));
        const TaskDraft draft(text, TaskDomain::unclassified, TaskPriority::normal, TaskSchedule(), 0.82, text);
        const CaptureRouteCandidate candidate(captureRows[i].type, text, std::nullopt, std::nullopt, std::nullopt,
                                              project.id, 0.82, text);
        // Captures get fresh ids on each call, unlike the goal, projects and tasks, so nothing can
        // refer to one by a fixed id. Each row is dated a minute before the one above it: row 0 at
        // 09:00, row 3 at 08:57.
        repository->upsert(AmbrelCapture(
            Ids::newId(), std::nullopt, text, TaskSource::macText, CaptureStatus::needsReview, std::nullopt,
            std::nullopt, {draft}, QStringLiteral("synthetic-r2"), std::nullopt, std::nullopt, {candidate}, {},
            CaptureRoutingStatus::needsReview, Ids::newId(), Ids::newId(), Ids::newId(), Ids::newId(),
            Ids::newId(), std::nullopt, std::nullopt, false, {}, {}, 0, at.addSecs(-60 * qint64(i)), at));
    }

    // The 4 in these texts is written out and has to agree with the rows of captureRows and with
    // adviceInboxCount. The inbox entry must stay third, where recountInbox looks for it.
    QList<AmbrelAdvice> advice{AmbrelAdvice(
        L(QStringLiteral("先完成原生首页方向评审，再预留一小时整理本周计划。")),
        L(QStringLiteral("当前方向仍在评审阶段，且有 4 项内容待整理。")),
        {AdviceEvidence(L(QStringLiteral("现在先做")), tasks.at(0).title),
         AdviceEvidence(L(QStringLiteral("项目结果")), projects.at(0).outcome),
         AdviceEvidence(L(QStringLiteral("待整理")), L(QStringLiteral("4 条演示记录等待确认")))})};
    return {std::move(repository), stage, std::move(advice)};
}

void recountInbox(AmbrelAdvice& advice, int inboxCount) {
    const QString count = QString::number(inboxCount);
    // The whole sentence is looked up again instead of having its number swapped, so it also
    // follows a change of language.
    advice.reason = L(QStringLiteral("当前方向仍在评审阶段，且有 %@ 项内容待整理。"), {count});
    // Advice with another number of entries keeps its evidence untouched, since the place of the
    // inbox entry is known only for the set of three built above.
    if (advice.evidence.size() == 3)
        advice.evidence[2].detail = L(QStringLiteral("%@ 条记录等待确认"), {count});
}

} // namespace SyntheticAmbrelFixtures
