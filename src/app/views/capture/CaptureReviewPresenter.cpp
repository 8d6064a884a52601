/*
 * Turns captures and the candidates they were split into into the text and yes/no answers an inbox
 * row displays. The functions keep no state: results follow from the arguments, the current
 * language and, for times, the calendar of TaskClock. Project names go through one lookup that
 * tries the candidates being edited before the stored projects, and both the project label and the
 * detail line build on it. The notes on a task's time are worked out separately and handed to the
 * detail line as an argument, so a caller computes them first.
 */
#include "views/capture/CaptureReviewPresenter.h"
#include "support/OutsideText.h"

#include "views/capture/CaptureRoutingLabel.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/TaskClock.h"

#include "capture/CaptureTimeReading.h"
#include "language/Localization.h"
#include "planning/CaptureProjectAssociationPolicy.h"
#include "support/Ids.h"
#include "support/Text.h"
#include "support/ZonedCalendar.h"

#include <algorithm>

namespace CaptureReviewPresenter {

bool waitsForSplit(CaptureStatus status) {
    return status == CaptureStatus::received || status == CaptureStatus::parsing;
}

QString rowKey(const AmbrelCapture& capture) {
    // One key while the capture waits for its split, so its row (and the
    // focus in it) stays.
    const CaptureStatus shown = waitsForSplit(capture.status) ? CaptureStatus::received : capture.status;
    // CaptureReviewList looks up rows, captures and remembered states by this text, so whatever is
    // added to it starts a fresh row when it changes. A missing remote version and version 0 both
    // write 0 here.
    return Ids::text(capture.id) + QLatin1Char('-') + QString::number(capture.remoteVersion.value_or(0)) +
           QLatin1Char('-') + textValue(shown);
}

QString spokenRow(const QString& rawText, const QStringList& titles) {
    if (titles.isEmpty())
        return rawText;
    const QString separator = AmbrelLocalization::isEnglish() ? QStringLiteral(", ") : QStringLiteral("、");
    // Only the names are cut to three; the number below counts every title. Three titles are all
    // named without «等», while five give the number 5, three names and «等».
    const QString named = titles.mid(0, spokenTitles).join(separator);
    const QString number = QString::number(titles.size());
    const QString split = titles.size() > spokenTitles ? L(QStringLiteral("拆成 %@ 条：%@等"), {number, named})
                                                       : L(QStringLiteral("拆成 %@ 条：%@"), {number, named});
    return spokenParts({rawText, split});
}

QString statusLabel(CaptureStatus status, bool runsInMemory, SaveState saved) {
    // Only a received capture depends on runsInMemory and saved; the other statuses read the same
    // whatever was written. Without a default case, a compiler that checks switches can point out
    // a status added later.
    switch (status) {
    case CaptureStatus::received:
        return L(bySaveState(runsInMemory, saved, QStringLiteral("已记录"), QStringLiteral("正在保存…"),
                             QStringLiteral("未能保存"), QStringLiteral("已保存")));
    case CaptureStatus::parsing:
        return L(QStringLiteral("整理中…"));
    case CaptureStatus::needsClarification:
        return L(QStringLiteral("待补充"));
    case CaptureStatus::needsReview:
        return L(QStringLiteral("待确认"));
    case CaptureStatus::committed:
        return L(QStringLiteral("已加入"));
    case CaptureStatus::failed:
        return L(QStringLiteral("整理失败"));
    }
    return {};
}

std::optional<QString> routingLabel(const std::optional<QString>& routerMode,
                                    const std::optional<QString>& routerVersion) {
    // One table with the inspector, so the modes this application writes read the same in both.
    const QString label = CaptureRoutingLabel::routingLabel(routerMode, routerVersion);
    // Both sides are translated, so the comparison holds in either language, but this literal has
    // to match the fallback in CaptureRoutingLabel. With a version present the fallback text
    // itself is returned and shown.
    if (label != L(QStringLiteral("整理方式待确认")) || routerVersion)
        return label;
    // Neither a known mode nor a version: the row shows no routing line.
    return std::nullopt;
}

// Exactly 120 graphemes still show no toggle; 121 do.
bool showsExpandToggle(const QString& rawText) { return Text::graphemeCount(rawText) > collapsedRawTextLimit; }

QString deleteMessage(const std::optional<qint64>& remoteVersion) {
    // Only the presence of a version counts: version 0 still means the server has a copy, although
    // rowKey writes it like a missing one.
    return remoteVersion ? L(QStringLiteral("这条记录只会从本机删除；服务端副本仍会保留。"))
                         : L(QStringLiteral("这条记录会从数据文件中删除；同步这个数据文件夹的每台电脑上都会删除。"));
}

QString candidateTypeLabel(CaptureCandidateType type) {
    switch (type) {
    case CaptureCandidateType::project:
        return Lc(u"kind", QStringLiteral("项目"));
    case CaptureCandidateType::task:
        return Lc(u"kind", QStringLiteral("待办"));
    case CaptureCandidateType::note:
        return L(QStringLiteral("笔记"));
    case CaptureCandidateType::idea:
        return L(QStringLiteral("想法"));
    case CaptureCandidateType::reference:
        return L(QStringLiteral("资料"));
    case CaptureCandidateType::decision:
        return L(QStringLiteral("决定"));
    case CaptureCandidateType::projectUpdate:
        return L(QStringLiteral("项目进展"));
    case CaptureCandidateType::waiting:
        return L(QStringLiteral("等待"));
    case CaptureCandidateType::unknown:
        return L(QStringLiteral("待确认"));
    }
    return {};
}

namespace {

// The title of the project an identifier resolves to, if any.
std::optional<QString> resolvedProject(const QUuid& projectID, const QList<CaptureRouteCandidate>& editedCandidates,
                                       const QList<AmbrelProject>& projects) {
    // Candidates of one capture can point at a project that is itself still a candidate, by its
    // id. Looking here first finds it before it is stored and shows its title as edited.
    for (const CaptureRouteCandidate& c : editedCandidates)
        if (c.type == CaptureCandidateType::project && c.id == projectID)
            return c.title;
    // A deleted project can still be in the list, so it is skipped and the identifier counts as
    // unresolved.
    for (const AmbrelProject& p : projects)
        if (p.id == projectID && !p.deletedAt)
            return p.title;
    return std::nullopt;
}

QString joined(const QStringList& parts) { return parts.join(QStringLiteral(" · ")); }

// A filed row leaves today's day out; before confirming, «今天» tells a time
// of today from a candidate without a day.
std::optional<QString> dayAndTime(const TaskSchedule& schedule, const QDateTime& now) {
    const std::optional<QString> time = TaskTimeText::text(schedule, now);
    // An exact schedule keeps its moment in dueAt, the other precisions their day in dueOn.
    const std::optional<QDateTime> day = schedule.precision == TimePrecision::exact ? schedule.dueAt : schedule.dueOn;
    if (schedule.precision == TimePrecision::none || !day)
        return time;
    const ZonedCalendar calendar = TaskClock::calendar();
    // Local dates are compared, not the distance in time: 23:30 today and 00:30 tomorrow are an
    // hour apart yet differ, so no «今天» is added.
    if (calendar.localDate(*day) != calendar.localDate(now))
        return time;
    return time ? L(QStringLiteral("今天")) + u' ' + *time : L(QStringLiteral("今天"));
}

} // namespace

std::optional<QString> candidateProjectLabel(const CaptureRouteCandidate& candidate,
                                             const QList<CaptureRouteCandidate>& editedCandidates,
                                             const QList<AmbrelProject>& projects) {
    if (!candidate.projectID)
        return std::nullopt;
    if (auto title = resolvedProject(*candidate.projectID, editedCandidates, projects))
        return title;
    // Unlike candidateDetail, which says the project no longer exists, the label only states that
    // some project is linked.
    return L(QStringLiteral("已关联项目"));
}

std::optional<QString> candidateDetail(const CaptureRouteCandidate& candidate,
                                       const QList<CaptureRouteCandidate>& editedCandidates,
                                       const QList<AmbrelProject>& projects, const QString& rawText,
                                       const QDateTime& now, const QStringList& timeNotes) {
    const std::optional<QString> project =
        candidate.projectID ? resolvedProject(*candidate.projectID, editedCandidates, projects) : std::nullopt;
    const std::optional<QString> filing =
        project ? std::optional<QString>(L(QStringLiteral("归入：%@"), {OutsideText::line(*project)})) : std::nullopt;
    // A project deleted since the capture was split is dropped when the item
    // is confirmed: it is filed as one without a project, and says so.
    const std::optional<QString> gone = !project && candidate.projectID
                                            ? std::optional<QString>(L(QStringLiteral("所选项目已不存在，将不归入项目")))
                                            : std::nullopt;
    const auto hint = [&]() -> std::optional<QString> {
        // Tests the resolved project, not the identifier, so a candidate pointing at a deleted
        // project is asked for one too.
        if (project || !CaptureProjectAssociationPolicy::requiresProjectContext(rawText))
            return std::nullopt;
        return L(QStringLiteral("需要归入项目后确认"));
    };
    switch (candidate.type) {
    case CaptureCandidateType::project:
        if (!candidate.projectFields)
            return std::nullopt;
        return candidate.projectFields->outcome;
    case CaptureCandidateType::task: {
        // The order is project, day and time, «已过», then notes. A task whose project was deleted,
        // in a text that needs no project, due earlier today, reads: project gone · «今天» and its
        // time · «已过». When a project is required, the hint replaces the gone message.
        QStringList parts;
        if (filing)
            parts << *filing;
        if (const auto h = hint())
            parts << *h;
        else if (gone)
            parts << *gone;
        if (candidate.taskFields) {
            const TaskSchedule& schedule = candidate.taskFields->schedule;
            if (const auto time = dayAndTime(schedule, now))
                parts << *time;
            if (CaptureTimeReading::isPast(schedule, now, TaskClock::calendar().zone()))
                parts << L(QStringLiteral("已过"));
        }
        parts << timeNotes;
        return parts.isEmpty() ? std::nullopt : std::optional<QString>(joined(parts));
    }
    case CaptureCandidateType::waiting: {
        // A waiting item never shows the project hint, only what it waits for and where it is
        // filed.
        QStringList parts;
        if (candidate.waitingFields)
            parts << candidate.waitingFields->waitingFor;
        if (filing)
            parts << *filing;
        else if (gone)
            parts << *gone;
        return parts.isEmpty() ? std::nullopt : std::optional<QString>(joined(parts));
    }
    case CaptureCandidateType::note:
    case CaptureCandidateType::idea:
    case CaptureCandidateType::reference:
    case CaptureCandidateType::decision:
    case CaptureCandidateType::projectUpdate:
    case CaptureCandidateType::unknown:
        break;
    }
    // The remaining types show at most one line. filing and gone exclude each other, and both are
    // empty without an identifier, so the last return may yield no line.
    if (filing)
        return filing;
    if (const auto h = hint())
        return h;
    return gone;
}

QStringList timeNotes(const CaptureRouteCandidate& candidate, const AmbrelCapture& capture) {
    if (candidate.type != CaptureCandidateType::task || !candidate.taskFields)
        return {};
    const auto stored = std::find_if(capture.routeCandidates.cbegin(), capture.routeCandidates.cend(),
                                     [&](const CaptureRouteCandidate& c) { return c.id == candidate.id; });
    // The whole candidate is compared, so editing just the title also drops the notes. A candidate
    // with no stored counterpart gets none.
    if (stored == capture.routeCandidates.cend() || *stored != candidate)
        return {};
    // The candidate's own wording: the whole capture for the rules, the quoted part for a model.
    const QString wording = Text::trimmed(candidate.evidence);
    // Read against the moment of capture, not the present, so relative words keep the meaning they
    // had when written.
    return CaptureTimeReading::notes(wording, capture.createdAt, TaskClock::calendar().zone());
}

bool hasUnsavedEdits(const QList<CaptureRouteCandidate>& edited, const AmbrelCapture& capture) {
    // Lists compare by length, order and content, so removing or reordering candidates counts as
    // an edit, and undoing a change by hand clears it.
    return edited != capture.routeCandidates;
}

QString counterText(const QString& text, int limit) {
    return QString::number(Text::graphemeCount(text)) + QStringLiteral(" / ") + QString::number(limit);
}

// Uses the same grapheme count as counterText, so the two agree: with a limit of 500, 500 is
// allowed and 501 is over.
bool isOverLimit(const QString& text, int limit) { return Text::graphemeCount(text) > limit; }

} // namespace CaptureReviewPresenter
