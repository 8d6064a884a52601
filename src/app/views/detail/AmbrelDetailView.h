#pragma once

#include "models/AmbrelSection.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class AmbrelStore;
class CaptureReviewList;
class CaptureReviewStateCache;
class CollectionDestination;
class ContextRecordList;
class GoalList;
class ProjectList;
class QListView;
class QStackedWidget;
class ReviewList;
class TaskList;

// The main window's content column: the home page for the overview, and for
// every other section its list inside the titled frame. The seven task
// sections share one frame and one task list, so the list's own state
// outlives a switch between them. Only the shown section follows store
// changes; a section brought forward is filled afresh.
class AmbrelDetailView final : public QWidget {
    Q_OBJECT
public:
    // The cache keeps the inbox rows' unsaved edits across the window's life.
    AmbrelDetailView(AmbrelStore& store, AmbrelSection section, std::function<void(bool)> onHomeScrollStateChange = {},
                     CaptureReviewStateCache* captureReviewCache = nullptr, QWidget* parent = nullptr);

    void setSection(AmbrelSection section);
    AmbrelSection section() const { return m_section; }
    // Takes the store's lists again for the shown section.
    void refresh();
    // Puts the focus on the store's selected item in the shown list (a todo
    // or a project), scrolled into view.
    void focusSelection();

    // The frame of the shown section; null for the overview.
    CollectionDestination* shownFrame() const;
    QWidget* shownPage() const;
    QWidget* homePage() const { return m_home; }
    TaskList* taskList() const { return m_taskList; }
    ProjectList* projectList() const { return m_projectList; }
    GoalList* goalList() const { return m_goalList; }
    ContextRecordList* recordList() const { return m_recordList; }
    ReviewList* reviewList() const { return m_reviewList; }
    CaptureReviewList* inboxList() const { return m_inboxList; }

private:
    CollectionDestination* frameFor(AmbrelSection section) const;
    void scheduleRefresh();
    static void keepCurrentInView(QListView* view, int turn);

    QPointer<AmbrelStore> m_store;
    AmbrelSection m_section;
    std::function<void(bool)> m_onHomeScrollStateChange;
    QStackedWidget* m_pages;
    QWidget* m_home;
    CaptureReviewList* m_inboxList;
    TaskList* m_taskList;
    ProjectList* m_projectList;
    GoalList* m_goalList;
    ContextRecordList* m_recordList;
    ReviewList* m_reviewList;
    CollectionDestination* m_inboxFrame;
    CollectionDestination* m_taskFrame;
    CollectionDestination* m_projectFrame;
    CollectionDestination* m_goalFrame;
    CollectionDestination* m_recordFrame;
    CollectionDestination* m_reviewFrame;
    bool m_refreshQueued = false;
};
