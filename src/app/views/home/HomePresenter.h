#pragma once

#include "domain/AmbrelTask.h"
#include "models/SaveState.h"
#include "models/WaitingPresentation.h"

#include <QList>
#include <QString>
#include <optional>

// What the overview page shows, as plain values.
namespace HomePresenter {

// Turns the page's vertical scroll offset into "scrolled" reports: true once
// past 52 points, false once back within 12, each only on a change, so the
// window's toolbar changes once per crossing and not on every offset.
class ScrollStateMachine {
public:
    static constexpr double scrolledAbove = 52;
    static constexpr double topBelow = 12;

    // The state to report for the new offset, or none when nothing changes.
    std::optional<bool> offsetChanged(double offset);
    bool reportedScrolled() const { return m_reportedScrolled; }

private:
    bool m_reportedScrolled = false;
};

QString subtitle(bool hasProjects);
QString inboxButtonTitle(int unresolvedCaptureCount);
QString focusEyebrow(bool isActive);

// Today's tasks shown: the first ten unless expanded.
inline constexpr int todayRowLimit = 10;
QList<AmbrelTask> visibleTodayTasks(const QList<AmbrelTask>& todayTasks, bool expanded);
// The expand/collapse button's title; none while ten or fewer tasks are due.
std::optional<QString> todayToggleTitle(int todayTaskCount, bool expanded);

// The waiting rows: the first three items; the icon tells blocked from waiting.
inline constexpr int waitingRowLimit = 3;
QList<WaitingPresentation> visibleWaitingItems(const QList<WaitingPresentation>& items);
struct WaitingIcon {
    QString symbol;
    // Red for blocked, else the secondary colour.
    bool isAlert = false;
    friend bool operator==(const WaitingIcon&, const WaitingIcon&) = default;
};
WaitingIcon waitingIcon(bool isBlocked);
// The detail, with the follow-up day when there is one.
QString waitingDetail(const WaitingPresentation& item);

QString inboxLineTitle(int unresolvedCaptureCount);
// In memory mode the waiting captures are not said to be saved.
QString inboxLineDetail(int unresolvedCaptureCount, bool runsInMemory = false, SaveState saved = SaveState::saved);

} // namespace HomePresenter
