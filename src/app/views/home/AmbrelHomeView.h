#pragma once

#include "views/home/HomePresenter.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class AmbrelStore;
class FirstFitPair;
class QScrollArea;

namespace HomeParts {
class Header;
class FocusCard;
class ProjectsSection;
class TodaySection;
class WaitingSection;
class InboxSection;
} // namespace HomeParts

// The overview page: header, focus card, projects, today beside (or above)
// the waiting items, and the inbox line, in one scrolling column. Store
// changes update every part in place, so the scroll offset, the reported
// scroll state, today's expansion and any open editor survive them.
class AmbrelHomeView final : public QWidget {
    Q_OBJECT
public:
    using ScrollStateCallback = std::function<void(bool scrolled)>;

    static constexpr int sectionSpacing = 16;

    explicit AmbrelHomeView(AmbrelStore& store, ScrollStateCallback onScrollStateChange = {},
                            QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return m_scroll; }
    bool reportedScrolled() const { return m_scrollState.reportedScrolled(); }
    bool isTodayExpanded() const { return m_isTodayExpanded; }
    FirstFitPair* todayAndWaiting() const { return m_pair; }

public slots:
    // While the overview is not the page shown, the work waits until it is.
    void refresh();

protected:
    bool event(QEvent* event) override;

private:
    bool hiddenOnPurpose() const;
    void scrollOffsetChanged(int offset);
    void toggleToday();

    QPointer<AmbrelStore> m_store;
    ScrollStateCallback m_onScrollStateChange;
    HomePresenter::ScrollStateMachine m_scrollState;
    bool m_isTodayExpanded = false;
    bool m_stale = false;
    QScrollArea* m_scroll;
    HomeParts::Header* m_header;
    HomeParts::FocusCard* m_focus;
    HomeParts::ProjectsSection* m_projects;
    HomeParts::TodaySection* m_today;
    HomeParts::WaitingSection* m_waiting;
    HomeParts::InboxSection* m_inbox;
    FirstFitPair* m_pair;
};
