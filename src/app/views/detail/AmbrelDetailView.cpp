#include "views/detail/AmbrelDetailView.h"

#include "language/Localization.h"
#include "support/AccessibleRole.h"
#include "stores/AmbrelStore.h"
#include "views/home/AmbrelHomeView.h"
#include "views/capture/CaptureReviewList.h"
#include "views/detail/CollectionDestination.h"
#include "views/detail/ContextRecordList.h"
#include "views/detail/DetailPresenters.h"
#include "views/detail/GoalList.h"
#include "views/detail/ProjectList.h"
#include "views/detail/ReviewList.h"
#include "views/detail/TaskList.h"

#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

AmbrelDetailView::AmbrelDetailView(AmbrelStore& store, AmbrelSection section,
                                   std::function<void(bool)> onHomeScrollStateChange,
                                   CaptureReviewStateCache* captureReviewCache, QWidget* parent)
    : QWidget(parent), m_store(&store), m_section(section),
      m_onHomeScrollStateChange(onHomeScrollStateChange ? std::move(onHomeScrollStateChange) : [](bool) {}) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    AccessibleRole::set(m_pages, QAccessible::Pane);
    layout->addWidget(m_pages);

    m_home = new AmbrelHomeView(store, m_onHomeScrollStateChange, m_pages);
    m_pages->addWidget(m_home);

    // The inbox list follows the store by itself.
    m_inboxList = new CaptureReviewList(store, captureReviewCache);
    m_inboxFrame = new CollectionDestination(QString(), 0, QString(), m_inboxList, m_pages);
    m_pages->addWidget(m_inboxFrame);

    m_taskList = new TaskList(store);
    m_taskFrame = new CollectionDestination(QString(), 0, QString(), m_taskList, m_pages);
    m_pages->addWidget(m_taskFrame);
    m_projectList = new ProjectList(store);
    m_projectFrame = new CollectionDestination(QString(), 0, QString(), m_projectList, m_pages);
    m_pages->addWidget(m_projectFrame);
    m_goalList = new GoalList;
    m_goalFrame = new CollectionDestination(QString(), 0, QString(), m_goalList, m_pages);
    m_pages->addWidget(m_goalFrame);
    m_recordList = new ContextRecordList(store);
    m_recordFrame = new CollectionDestination(QString(), 0, QString(), m_recordList, m_pages);
    m_pages->addWidget(m_recordFrame);
    m_reviewList = new ReviewList;
    m_reviewFrame = new CollectionDestination(QString(), 0, QString(), m_reviewList, m_pages);
    m_pages->addWidget(m_reviewFrame);

    // Several signals often come from one command; they make one redraw.
    for (const auto signal : {&AmbrelStore::recordsChanged, &AmbrelStore::discoveredAgentToolsChanged,
                              &AmbrelStore::preferredAgentNameChanged, &AmbrelStore::agentProgressRecordsChanged,
                              &AmbrelStore::dayChanged, &AmbrelStore::captureSaveStateChanged})
        connect(&store, signal, this, &AmbrelDetailView::scheduleRefresh);
    refresh();
}

void AmbrelDetailView::setSection(AmbrelSection section) {
    if (section == m_section && m_pages->currentWidget() == shownPage())
        return;
    m_section = section;
    refresh();
}

CollectionDestination* AmbrelDetailView::frameFor(AmbrelSection section) const {
    if (DetailPresenter::isTaskSection(section))
        return m_taskFrame;
    switch (section) {
    case AmbrelSection::inbox: return m_inboxFrame;
    case AmbrelSection::projects: return m_projectFrame;
    case AmbrelSection::goals: return m_goalFrame;
    case AmbrelSection::records: return m_recordFrame;
    case AmbrelSection::review: return m_reviewFrame;
    default: return nullptr;
    }
}

CollectionDestination* AmbrelDetailView::shownFrame() const { return frameFor(m_section); }

QWidget* AmbrelDetailView::shownPage() const {
    if (CollectionDestination* frame = frameFor(m_section))
        return frame;
    return m_home;
}

void AmbrelDetailView::focusSelection() {
    if (!m_store)
        return;
    if (m_refreshQueued)
        refresh();
    const auto entity = m_store->selectedEntity();
    if (!entity)
        return;
    if (entity->kind() == AmbrelEntitySelection::Kind::task && shownFrame() == m_taskFrame) {
        if (m_taskList->focusTask(entity->id()))
            keepCurrentInView(m_taskList->listView(), 0);
    }
    else if (entity->kind() == AmbrelEntitySelection::Kind::project && shownFrame() == m_projectFrame)
        m_projectList->focusProject(entity->id());
    else if (entity->kind() == AmbrelEntitySelection::Kind::contextRecord && shownFrame() == m_recordFrame)
        m_recordList->focusRecord(entity->id());
}

// A list shown for the first time lays its rows out in batches, a turn at a
// time, and cannot scroll to a row that has no place yet: scroll again each
// turn until the current row is in view (or the list is done with it).
void AmbrelDetailView::keepCurrentInView(QListView* view, int turn) {
    QTimer::singleShot(0, view, [view = QPointer<QListView>(view), turn] {
        if (!view || !view->isVisible())
            return;
        const QModelIndex current = view->currentIndex();
        if (!current.isValid())
            return;
        const QRect place = view->visualRect(current);
        if (place.isValid() && view->viewport()->rect().intersects(place))
            return;
        view->scrollTo(current);
        if (turn < 1000)
            keepCurrentInView(view, turn + 1);
    });
}

void AmbrelDetailView::scheduleRefresh() {
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

void AmbrelDetailView::refresh() {
    if (!m_store)
        return;
    AmbrelStore& store = *m_store;
    const AmbrelSection section = m_section;
    // Count and content are taken in one pass, so they always agree.
    if (DetailPresenter::isTaskSection(section)) {
        // Places in the store's own list: no task is copied.
        const QList<TaskQuery::SortKey> order = store.taskOrder(section);
        m_taskList->setOrder(store.sectionSource(section), order, section);
        m_taskFrame->setHeading(section.title(), qsizetype(order.size()), DetailPresenter::taskSubtitle(section));
        // One list serves every todo section: it is heard by the page's name.
        // A long list offers a screen reader only the rows near the focus,
        // which it counts as the list's length: the whole count is in the
        // name, which is what is read first as the keyboard enters the list.
        AccessibleRole::setName(m_taskList->listView(),
                                order.size() > AccessibleRole::rowWindow
                                    ? L(QStringLiteral("%@，共 %@ 个待办"),
                                        {section.title(), QString::number(order.size())})
                                    : section.title());
    } else if (const auto frame = DetailPresenter::frame(store, section)) {
        switch (section) {
        case AmbrelSection::projects: m_projectList->refresh(); break;
        case AmbrelSection::goals: m_goalList->setGoals(store.goals()); break;
        case AmbrelSection::records: m_recordList->setRecords(store.contextRecords()); break;
        case AmbrelSection::review: m_reviewList->setReviews(store.reviews()); break;
        default: break;
        }
        frameFor(section)->setHeading(frame->title, frame->count, frame->subtitle);
    }
    m_pages->setCurrentWidget(shownPage());
}
