/*
 * Turns the selected project, task, record or capture into titles, fallback texts and rows of
 * caption and value, leaving the widgets to others. summaryKind alone maps a selection to a
 * summary; inspectorTitle and showsBlocks go through it, so title and blocks agree on what is
 * selected. The row builders append in display order, and an absent optional field either drops
 * its row or gets a placeholder. Nothing is kept between calls, and the current time comes in as
 * an argument.
 */
#include "views/inspector/InspectorPresenter.h"

#include "language/Localization.h"
#include "views/capture/CaptureRoutingLabel.h"
#include "views/components/ComponentPresenters.h"
#include "views/detail/DetailPresenters.h"

namespace InspectorPresenter {

QString inspectorTitle(const std::optional<AmbrelEntitySelection>& selection) {
    switch (summaryKind(selection)) {
    case Summary::project: return L(QStringLiteral("项目详情"));
    case Summary::task: return L(QStringLiteral("待办详情"));
    case Summary::record: return L(QStringLiteral("记录详情"));
    case Summary::capture: return L(QStringLiteral("原始记录"));
    }
    // Reached only by a value outside the four enumerators. With no default case, a compiler that
    // checks enum switches can point out a new Summary that has no title yet.
    return {};
}

Summary summaryKind(const std::optional<AmbrelEntitySelection>& selection) {
    // Has to come before the switch, which dereferences the selection.
    if (!selection)
        return Summary::project;
    switch (selection->kind()) {
    case AmbrelEntitySelection::Kind::project: return Summary::project;
    case AmbrelEntitySelection::Kind::task: return Summary::task;
    case AmbrelEntitySelection::Kind::contextRecord: return Summary::record;
    case AmbrelEntitySelection::Kind::capture: return Summary::capture;
    }
    return Summary::project;
}

bool showsBlocks(const std::optional<AmbrelEntitySelection>& selection) {
    return summaryKind(selection) == Summary::project;
}

QString nextStepText(const std::optional<ProjectPresentation>& presentation) {
    // A missing presentation and a presentation without a next action end in the same placeholder.
    if (presentation && presentation->nextAction)
        return presentation->nextAction->title;
    return L(QStringLiteral("还没有写下一步"));
}

QString latestUpdateText(const std::optional<ProjectPresentation>& presentation) {
    if (presentation && presentation->latestUpdate)
        return presentation->latestUpdate->title;
    return L(QStringLiteral("还没有进展记录"));
}

QString taskStatusText(TaskStatus status) {
    switch (status) {
    case TaskStatus::completed: return L(QStringLiteral("已完成"));
    case TaskStatus::cancelled: return L(QStringLiteral("已取消"));
    // Pending leaves the switch for the shared return, so a status outside the enum would also
    // read as pending.
    case TaskStatus::pending: break;
    }
    return Lc(u"status", QStringLiteral("待办"));
}

std::optional<QString> repeatLine(const AmbrelTask& task) {
    // Every other rule yields no line, and taskDetails then leaves out the whole repeat row.
    if (task.recurrenceRule != QStringLiteral("daily"))
        return std::nullopt;
    // A daily task without a time still gets its line, with the generic wording filling the place
    // of the time.
    const QString time = task.recurrenceTime.value_or(L(QStringLiteral("同一时间")));
    return L(QStringLiteral("每天 %@；完成后自动生成下一天"), {time});
}

QList<Detail> taskDetails(const AmbrelTask& task, const QDateTime& now) {
    QList<Detail> rows{
        {L(QStringLiteral("标题")), task.title},
        // A note that is present but empty shows empty: the placeholder is for no note at all.
        {L(QStringLiteral("备注")), task.note.value_or(L(QStringLiteral("没有备注")))},
        {L(QStringLiteral("原始输入")), task.originalInput},
        {L(QStringLiteral("状态")), taskStatusText(task.status)},
    };
    // Time and repeat are optional and come after the four fixed rows, so those keep their
    // positions whatever the task holds.
    if (const auto time = TaskTimeText::rowText(task, now))
        rows.append({L(QStringLiteral("时间")), *time});
    if (const auto repeat = repeatLine(task))
        rows.append({L(QStringLiteral("重复")), *repeat});
    return rows;
}

QList<Detail> agentProgressDetails(const std::optional<AgentProgressRecord>& latest) {
    if (!latest)
        return {};
    QString state = AgentProgressPresenter::statusLabel(latest->status);
    // Tests that a progress value is present, not that it is above zero: agent "A" with status
    // label "S" and progress 40 reads "A · S · 40%", and progress 0 still adds "0%".
    if (latest->progress)
        state += QStringLiteral(" · ") + QString::number(*latest->progress) + u'%';
    QList<Detail> rows{{L(QStringLiteral("Agent 进度")), latest->agent + QStringLiteral(" · ") + state}};
    // A task list's entry carries the agent's task title and detail, not a
    // report's summary and evidence: each is named for what it is.
    const bool fromTaskList = latest->reportKey.startsWith(u"agentlink:");
    // An empty summary is dropped like an absent one, unlike the task note, whose row stays. The
    // evidence below follows the same rule.
    if (latest->summary && !latest->summary->isEmpty())
        rows.append({fromTaskList ? L(QStringLiteral("Agent 任务标题")) : L(QStringLiteral("Agent 摘要")),
                     *latest->summary});
    if (latest->evidence && !latest->evidence->isEmpty())
        rows.append({fromTaskList ? L(QStringLiteral("Agent 任务详情")) : L(QStringLiteral("Agent 依据")),
                     *latest->evidence});
    return rows;
}

// When this is false, TaskSummary empties its edit slot.
bool showsTaskEditButton(const AmbrelTask& task) { return !task.deletedAt.has_value(); }

QList<Detail> recordDetails(const AmbrelContextRecord& record) {
    QList<Detail> rows{{L(QStringLiteral("标题")), record.title}};
    // Only presence counts here: a body that is set but empty still gets a row. The type row
    // always closes the list.
    if (record.body)
        rows.append({L(QStringLiteral("正文")), *record.body});
    if (record.reason)
        rows.append({L(QStringLiteral("原因")), *record.reason});
    if (record.waitingFor)
        rows.append({L(QStringLiteral("正在等待")), *record.waitingFor});
    rows.append({L(QStringLiteral("类型")), ContextRecordPresenter::label(record.type)});
    return rows;
}

QList<Detail> captureDetails(const AmbrelCapture& capture) {
    QList<Detail> rows{
        {L(QStringLiteral("完整原文")), capture.rawText},
        {L(QStringLiteral("整理方式")), CaptureRoutingLabel::routingLabel(capture)},
    };
    // The questions drive the rows: an answer whose id matches no question is not shown, and a
    // question without an answer gets the placeholder. An answer stored as empty text shows empty.
    for (const CaptureClarificationQuestion& question : capture.clarificationQuestions) {
        const auto answer = capture.clarificationAnswers.constFind(question.id);
        rows.append({question.question, answer != capture.clarificationAnswers.constEnd()
                                            ? *answer
                                            : L(QStringLiteral("待回答"))});
    }
    return rows;
}

QList<QList<Detail>> candidateBlocks(const AmbrelCapture& capture) {
    QList<QList<Detail>> blocks;
    // Blocks keep the candidates' order, one each, and CaptureSummary pairs them with its columns
    // by index.
    for (const CaptureRouteCandidate& candidate : capture.routeCandidates) {
        QList<Detail> block{
            {L(QStringLiteral("候选内容")), candidate.title},
            {L(QStringLiteral("依据")), candidate.evidence},
        };
        if (candidate.body)
            block.append({L(QStringLiteral("正文")), *candidate.body});
        if (candidate.reason)
            block.append({L(QStringLiteral("原因")), *candidate.reason});
        if (candidate.waitingFields)
            block.append({L(QStringLiteral("正在等待")), candidate.waitingFields->waitingFor});
        blocks.append(block);
    }
    return blocks;
}

// mid() copes with short lists: no items give none, one gives one, five give the first two.
QList<WaitingPresentation> visibleBlocks(const QList<WaitingPresentation>& items) { return items.mid(0, 2); }

} // namespace InspectorPresenter
