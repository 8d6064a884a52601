/*
 * Decides the wording, row limits and icons of the overview without touching widgets or the store.
 * Most functions turn plain values into a localized text or a shortened list and keep nothing
 * between calls. ScrollStateMachine is the exception: it remembers the last state it reported.
 */
#include "views/home/HomePresenter.h"
#include "support/OutsideText.h"

#include "language/Localization.h"
#include "views/components/AmbrelDayFormat.h"

namespace HomePresenter {

// Between the two thresholds, and exactly on either, nothing is reported, so small movements
// cannot make the state flicker. With thresholds of 12 and 4, say, 13 reports true, going back to
// 8 reports nothing, and 3 reports false.
std::optional<bool> ScrollStateMachine::offsetChanged(double offset) {
    bool wanted;
    if (offset > scrolledAbove)
        wanted = true;
    else if (offset < topBelow)
        wanted = false;
    else
        return std::nullopt;
    // Repeats are dropped, so callers hear only of changes.
    if (wanted == m_reportedScrolled)
        return std::nullopt;
    m_reportedScrolled = wanted;
    return wanted;
}

QString subtitle(bool hasProjects) {
    return hasProjects ? L(QStringLiteral("把现在先做的事、项目进展和今日待办放在一个地方。"))
                       : L(QStringLiteral("先建立一个项目，这里会把进展和下一步放到一起。"));
}

QString inboxButtonTitle(int unresolvedCaptureCount) {
    return L(QStringLiteral("待整理 %@"), {QString::number(unresolvedCaptureCount)});
}

QString focusEyebrow(bool isActive) {
    return isActive ? L(QStringLiteral("正在做")) : L(QStringLiteral("建议先做"));
}

QList<AmbrelTask> visibleTodayTasks(const QList<AmbrelTask>& todayTasks, bool expanded) {
    // mid() copes with a list shorter than the limit and returns it whole.
    return expanded ? todayTasks : todayTasks.mid(0, todayRowLimit);
}

std::optional<QString> todayToggleTitle(int todayTaskCount, bool expanded) {
    // A day that fits the limit needs no button, whether expanded or not. With a limit of 3, say,
    // 3 tasks give none and 8 give a title naming the 5 left out.
    if (todayTaskCount <= todayRowLimit)
        return std::nullopt;
    if (expanded)
        return L(QStringLiteral("收起"));
    return L(QStringLiteral("还有 %@ 项，查看全部"), {QString::number(todayTaskCount - todayRowLimit)});
}

QList<WaitingPresentation> visibleWaitingItems(const QList<WaitingPresentation>& items) {
    return items.mid(0, waitingRowLimit);
}

WaitingIcon waitingIcon(bool isBlocked) {
    return isBlocked ? WaitingIcon{QStringLiteral("nosign"), true} : WaitingIcon{QStringLiteral("hourglass"), false};
}

QString waitingDetail(const WaitingPresentation& item) {
    // Without a follow-up date the detail is returned unchanged; with one, it goes through
    // OutsideText::line before being joined to the short day.
    if (!item.followUpAt)
        return item.detail;
    return L(QStringLiteral("%@ · %@ 跟进"), {OutsideText::line(item.detail), ambrelShortDay(*item.followUpAt)});
}

QString inboxLineTitle(int unresolvedCaptureCount) {
    return L(QStringLiteral("待整理 %@ 项"), {QString::number(unresolvedCaptureCount)});
}

QString inboxLineDetail(int unresolvedCaptureCount, bool runsInMemory, SaveState saved) {
    // An empty inbox is settled first, so no save state is mentioned when there is nothing to
    // sort.
    if (unresolvedCaptureCount == 0)
        return L(QStringLiteral("所有记录都已整理"));
    // The four texts are passed in the order in memory, saving, failed, saved; swapping two would
    // misreport whether the captures were written.
    return L(bySaveState(runsInMemory, saved,
                         QStringLiteral("内容仅保留在本次运行的内存中，可稍后确认它是什么、放到哪里"),
                         QStringLiteral("内容正在保存，可稍后确认它是什么、放到哪里"),
                         QStringLiteral("内容没能写入数据文件，仍保留在本次运行中"),
                         QStringLiteral("内容已保存，可稍后确认它是什么、放到哪里")));
}

} // namespace HomePresenter
