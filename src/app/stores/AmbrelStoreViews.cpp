// The derived views: section lists and counts, project presentations, the
// focus card and the waiting list. Only the sections' counts and orders are
// kept between reads (see followTaskPlaces()), the orders made ahead of the
// first read; everything else recomputes.
#include "language/Localization.h"
#include "language/TaskQuery.h"
#include "stores/AgentBlockedTasks.h"
#include "stores/AmbrelStore.h"
#include "support/ZonedCalendar.h"

#include <QSet>
#include <QTimer>
#include <algorithm>

namespace {

// Sections that hold no task list map to nothing; callers turn that into an empty list, a zero
// count or false.
std::optional<TaskView> taskView(AmbrelSection section) {
    switch (section.value()) {
    case AmbrelSection::today:
        return TaskView::today;
    case AmbrelSection::nextSevenDays:
        return TaskView::nextSevenDays;
    case AmbrelSection::allTasks:
        return TaskView::activeStage;
    case AmbrelSection::unscheduled:
        return TaskView::unscheduled;
    case AmbrelSection::completed:
        return TaskView::completed;
    case AmbrelSection::cancelled:
        return TaskView::cancelled;
    case AmbrelSection::trash:
        return TaskView::trash;
    default:
        return std::nullopt;
    }
}

// A project's newest update wins; on a tie the earlier in the list.
bool isNewerUpdate(const AmbrelContextRecord& record, const AmbrelContextRecord* than) {
    // A null `than` stands for no update found yet, so the first record wins outright; the strict
    // comparison leaves the earlier one in place when the times are equal.
    return !than || record.occurredAt > than->occurredAt;
}

// Scans in list order and returns the first match, or null for an unset id or one not found. The
// pointer leads into `records`, so that list must outlive it and stay unchanged while it is used.
template <typename Record> const Record* findByID(const QList<Record>& records, const std::optional<QUuid>& id) {
    if (!id)
        return nullptr;
    for (const Record& record : records)
        if (record.id == *id)
            return &record;
    return nullptr;
}

} // namespace

QDateTime AmbrelStore::now() const { return m_clock->now(); }

// Live tasks never carry a deletion time and the trash keeps only tasks
// that do, so each section reads one of the two lists: the same tasks in the
// same order as the query over both, without joining them.
QList<AmbrelTask> AmbrelStore::tasks(AmbrelSection section, qsizetype limit) const {
    const std::optional<TaskView> view = taskView(section);
    if (!view)
        return {};
    // The places below index the list that viewOrder() was built over, so sectionSource() has to
    // pick the same one: m_deletedTasks for the trash, m_tasks for the other views.
    const QList<AmbrelTask>& source = sectionSource(section);
    const std::vector<qsizetype> places = viewOrder(*view).places(limit);
    QList<AmbrelTask> selected;
    selected.reserve(qsizetype(places.size()));
    for (const qsizetype place : places)
        selected.append(source[place]);
    return selected;
}

// Reads the keys from the same kept order that tasks() takes its places from, so rows and keys
// agree as long as nothing changes between the two calls.
QList<TaskQuery::SortKey> AmbrelStore::taskOrder(AmbrelSection section) const {
    const std::optional<TaskView> view = taskView(section);
    if (!view)
        return {};
    return viewOrder(*view).keys();
}

// Keeps one order per view, in the slot numbered by the enum value, and builds it when the slot is
// empty or no longer holds for the stage and time. The reference leads into the slot: a later call
// for the same view may replace what it points to.
const TaskQuery::ViewOrder& AmbrelStore::viewOrder(TaskView view) const {
    std::optional<TaskQuery::ViewOrder>& order = m_taskOrders[std::size_t(view)];
    // One clock reading serves both the check and the build, so a new order is made for the very
    // moment that was tested.
    const QDateTime now = m_clock->now();
    // Task days are Shanghai days whatever zone the machine runs in.
    if (!order || !order->holdsFor(m_stage.id, now))
        order.emplace(view == TaskView::trash ? m_deletedTasks : m_tasks, view, m_stage.id, now,
                      ZonedCalendar::shanghai());
    return *order;
}

// Fills the empty order slots one per turn of the event loop, queueing itself again after each, so
// that other events are handled between two builds. The flag keeps a second timer from being
// queued while one is pending.
void AmbrelStore::orderTasksAhead() {
    if (m_orderingAhead)
        return;
    m_orderingAhead = true;
    // With the store as context object, the timer's call is dropped if the store is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the loop, since orderTasksAhead() below would otherwise return at once
        // and the chain would stop after one view.
        m_orderingAhead = false;
        // All todos first: the longest list a user is likely to open.
        for (const TaskView view :
             {TaskView::activeStage, TaskView::today, TaskView::nextSevenDays, TaskView::unscheduled,
              TaskView::completed, TaskView::cancelled, TaskView::trash})
            if (!m_taskOrders[std::size_t(view)]) {
                // Called for its side effect of filling the slot. A slot that is filled but out of
                // date is passed over here and renewed by viewOrder() when it is next read.
                viewOrder(view);
                orderTasksAhead();
                return;
            }
    });
}

// Judges a single task by the view's rule without building an order, so the task need not be in
// the store's lists.
bool AmbrelStore::inSection(const AmbrelTask& task, AmbrelSection section) const {
    const std::optional<TaskView> view = taskView(section);
    return view && TaskQuery::belongs(task, *view, m_stage.id, m_clock->now(), ZonedCalendar::shanghai());
}

// Counts every view in one pass over both lists and keeps the result, so asking for each section
// in turn costs one scan, not one per section.
int AmbrelStore::taskCount(AmbrelSection section) const {
    const std::optional<TaskView> view = taskView(section);
    if (!view)
        return 0;
    const ZonedCalendar calendar = ZonedCalendar::shanghai();
    const QDateTime now = m_clock->now();
    // holdsFor() is given the stage, time and calendar but not the tasks, so code that changes
    // either list must adjust or drop the kept counts itself.
    if (!m_taskCounts || !m_taskCounts->holdsFor(m_stage.id, now, calendar)) {
        m_taskCounts.emplace(m_stage.id, now, calendar);
        for (const AmbrelTask& task : m_tasks)
            m_taskCounts->add(task);
        for (const AmbrelTask& task : m_deletedTasks)
            m_taskCounts->add(task);
    }
    return int((*m_taskCounts)[*view]);
}

QList<AmbrelTask> AmbrelStore::todayTasks(qsizetype limit) const {
    return tasks(AmbrelSection::today, limit);
}

QList<AmbrelTask> AmbrelStore::todayCommitments() const {
    return todayTasks(3);
}

int AmbrelStore::todayTaskCount() const {
    return taskCount(AmbrelSection::today);
}

// The captures change only as the store follows the repository, which
// gives each state of the list a revision of its own.
QList<AmbrelCapture> AmbrelStore::reviewCaptures() const {
    // Without a revision the kept list is not used, and the captures are filtered anew on each
    // call.
    if (m_captureRevision && m_reviewCapturesAt == m_captureRevision)
        return m_reviewCaptures;
    QList<AmbrelCapture> result;
    for (const AmbrelCapture& capture : m_captures)
        if (capture.status != CaptureStatus::committed)
            result.append(capture);
    // QList shares its data on copy, so the kept list and the returned one use the same buffer
    // until one of them is written to.
    m_reviewCaptures = result;
    m_reviewCapturesAt = m_captureRevision;
    return result;
}

int AmbrelStore::unresolvedCaptureCount() const { return int(reviewCaptures().size()); }

// If several sessions are active, the first in list order is the one reported.
std::optional<AmbrelFocusSession> AmbrelStore::activeFocusSession() const {
    for (const AmbrelFocusSession& session : m_focusSessions)
        if (session.status == FocusSessionStatus::active)
            return session;
    return std::nullopt;
}

std::optional<AmbrelTask> AmbrelStore::liveTask(const QUuid& id) const {
    const QHash<QUuid, qsizetype>& places = taskIndex().firstPlace;
    const auto found = places.constFind(id);
    // The place is checked against the list before use: one that is out of range or holds another
    // identifier yields nothing, not the wrong task.
    if (found == places.cend() || *found >= m_tasks.size() || m_tasks.at(*found).id != id)
        return std::nullopt;
    return std::as_const(m_tasks).at(*found);
}

// Returns the index matching m_taskEdits by the cheapest way that works: as it stands, by
// replaying the edited places, or by a full rebuild. It holds each place's project (null for
// none), each project's places in ascending order, the first place of each task identifier and,
// filled by nextAction() on demand, each project's newest pending place. Places are positions in
// m_tasks, so they must not be kept across a change to the list.
const AmbrelStore::TaskIndex& AmbrelStore::taskIndex() const {
    if (m_taskIndex && m_taskIndex->edits == m_taskEdits)
        return *m_taskIndex;
    // Binary search, which is why every project's places have to stay in ascending order.
    const auto place = [](std::vector<qsizetype>& places, qsizetype at) {
        return std::lower_bound(places.begin(), places.end(), at);
    };
    // Edited places are replaced or added at the end; a task that leaves or
    // joins the list shifts the index as it goes (unindexTask()).
    const auto follow = [&](TaskIndex& index, const std::vector<qsizetype>& edited) {
        // A project's kept newest pending place that was edited is looked for
        // afresh; any other kept one is still the newest of the places not
        // edited, and an edited place that comes newer takes over below.
        for (const qsizetype at : edited)
            if (at < qsizetype(index.placeProject.size())) {
                const auto kept = index.newestPending.find(index.placeProject[std::size_t(at)]);
                if (kept != index.newestPending.end() && *kept == at)
                    index.newestPending.erase(kept);
            }
        for (const qsizetype at : edited) {
            // New places must follow on without a gap: with five places indexed, 5 is taken as an
            // addition, while 6 arriving before 5 forces a rebuild.
            if (at >= m_tasks.size() || at > qsizetype(index.placeProject.size()))
                return false;
            const AmbrelTask& task = m_tasks.at(at);
            if (at == qsizetype(index.placeProject.size())) {
                index.placeProject.emplace_back();
                // Identifiers may repeat in the list; the earliest place is the one kept. An edit
                // of an existing place leaves firstPlace alone, as it is taken to keep its
                // identifier.
                if (!index.firstPlace.contains(task.id))
                    index.firstPlace.insert(task.id, at);
            }
            const QUuid before = index.placeProject[std::size_t(at)];
            const QUuid after = task.projectID.value_or(QUuid());
            index.touch(task.id, before);
            index.touch(task.id, after);
            const auto kept = index.newestPending.find(after);
            if (kept != index.newestPending.end() && task.status == TaskStatus::pending &&
                (*kept < 0 || isNewerPending(task, at, *kept)))
                *kept = at;
            if (before == after)
                continue;
            if (!before.isNull()) {
                std::vector<qsizetype>& places = index.projectPlaces[before];
                const auto found = place(places, at);
                // The place is not filed under the project the index recorded for it, so the two
                // parts disagree and a rebuild is needed.
                if (found == places.end() || *found != at)
                    return false;
                places.erase(found);
            }
            if (!after.isNull()) {
                std::vector<qsizetype>& places = index.projectPlaces[after];
                places.insert(place(places, at), at);
            }
            index.placeProject[std::size_t(at)] = after;
        }
        return true;
    };
    if (m_taskIndex) {
        // If the edited places cannot be told, or cannot be replayed, control falls through to the
        // full rebuild.
        const std::optional<std::vector<qsizetype>> edited = taskPlacesEditedSince(m_taskIndex->edits, m_tasks);
        if (edited && follow(*m_taskIndex, *edited)) {
            m_taskIndex->edits = m_taskEdits;
            return *m_taskIndex;
        }
    }
    TaskIndex& index = m_taskIndex.emplace();
    index.edits = m_taskEdits;
    index.placeProject.reserve(std::size_t(m_tasks.size()));
    index.firstPlace.reserve(m_tasks.size());
    // Going through the list from the front leaves each project's places in ascending order
    // without a sort, and makes the first place met for an identifier the one kept.
    for (qsizetype at = 0; at < m_tasks.size(); ++at) {
        const AmbrelTask& task = m_tasks.at(at);
        if (!index.firstPlace.contains(task.id))
            index.firstPlace.insert(task.id, at);
        index.placeProject.push_back(task.projectID.value_or(QUuid()));
        if (task.projectID)
            index.projectPlaces[*task.projectID].push_back(at);
    }
    return index;
}

// One pass over the index's places; the task's own are left out.
void AmbrelStore::unindexTask(qsizetype place, const AmbrelTask& removed) {
    // The task must already be gone from m_tasks: the search for a later task of the same
    // identifier starts at `place`, where the next task lies by now. With no index there is
    // nothing to adjust, and taskIndex() builds one when asked.
    if (!m_taskIndex)
        return;
    TaskIndex& index = *m_taskIndex;
    const auto shift = [place](qsizetype& at) {
        if (at > place)
            --at;
    };
    // Taken from the index rather than from `removed`, since this is the project the place is
    // filed under.
    const QUuid project = index.placeProject[std::size_t(place)];
    index.touch(removed.id, project);
    index.placeProject.erase(index.placeProject.begin() + place);
    if (!project.isNull()) {
        std::vector<qsizetype>& places = index.projectPlaces[project];
        const auto found = std::lower_bound(places.begin(), places.end(), place);
        if (found == places.end() || *found != place) {
            // The index contradicts itself, so it is dropped and the next taskIndex() builds it
            // from the list.
            m_taskIndex.reset();
            return;
        }
        places.erase(found);
    }
    // Lowers the places behind the gap. Removing 5 from a project's {2, 5, 9} leaves {2, 9} after
    // the erase and {2, 8} after this loop, still ascending.
    for (std::vector<qsizetype>& places : index.projectPlaces)
        for (auto at = std::upper_bound(places.begin(), places.end(), place); at != places.end(); ++at)
            --*at;
    for (qsizetype& at : index.firstPlace)
        shift(at);
    // The shift above moved places beyond `place` but not `place` itself, so an entry equal to it
    // still marks the removed task. If 4 is removed and its duplicate was at 9, the search finds
    // that one at 8.
    const auto first = index.firstPlace.find(removed.id);
    if (first != index.firstPlace.end() && *first == place) {
        // Another task of the identifier, further on, comes first now.
        const auto next = std::find_if(m_tasks.cbegin() + place, m_tasks.cend(),
                                       [&](const AmbrelTask& task) { return task.id == removed.id; });
        if (next == m_tasks.cend())
            index.firstPlace.erase(first);
        else
            *first = next - m_tasks.cbegin();
    }
    // A project whose newest pending todo left looks for it again.
    for (auto kept = index.newestPending.begin(); kept != index.newestPending.end();) {
        if (*kept == place) {
            // erase() returns the following entry, so the loop must not step forward again here.
            kept = index.newestPending.erase(kept);
            continue;
        }
        shift(*kept);
        ++kept;
    }
}

// The counterpart of unindexTask(): the list must already hold the new task at `place`, since it
// is read from there.
void AmbrelStore::indexInsertedTask(qsizetype place) {
    if (!m_taskIndex)
        return;
    TaskIndex& index = *m_taskIndex;
    const AmbrelTask& task = m_tasks.at(place);
    // The task that stood at `place` has moved back too, hence >= here where unindexTask() uses >.
    const auto shift = [place](qsizetype& at) {
        if (at >= place)
            ++at;
    };
    // Opens a gap before the new place is filed. Inserting at 5 turns {2, 5, 9} into {2, 6, 10},
    // and if the task belongs to that project the list ends as {2, 5, 6, 10}.
    for (std::vector<qsizetype>& places : index.projectPlaces)
        for (auto at = std::lower_bound(places.begin(), places.end(), place); at != places.end(); ++at)
            ++*at;
    for (qsizetype& at : index.firstPlace)
        shift(at);
    for (qsizetype& at : index.newestPending)
        shift(at);
    const QUuid project = task.projectID.value_or(QUuid());
    index.touch(task.id, project);
    index.placeProject.insert(index.placeProject.begin() + place, project);
    if (!project.isNull()) {
        std::vector<qsizetype>& places = index.projectPlaces[project];
        places.insert(std::lower_bound(places.begin(), places.end(), place), place);
    }
    // Of several tasks with this identifier the earliest place must be kept, so the new one
    // replaces the entry only if it comes before it.
    const auto first = index.firstPlace.find(task.id);
    if (first == index.firstPlace.end())
        index.firstPlace.insert(task.id, place);
    else if (*first > place)
        *first = place;
    // The kept places were shifted above, as they have to be: isNewerPending() looks up the rival
    // in the list that already contains the new task.
    const auto kept = index.newestPending.find(project);
    if (kept != index.newestPending.end() && task.status == TaskStatus::pending &&
        (*kept < 0 || isNewerPending(task, place, *kept)))
        *kept = place;
}

// Notes what changed since allProjectPresentations() last caught up, so that it can refresh just
// those projects. A task is noted even without a project, because some project may name it as its
// next action.
void AmbrelStore::TaskIndex::touch(const QUuid& task, const QUuid& project) {
    // Beyond this many, every project looks again at less cost.
    constexpr qsizetype kept = 4096;
    if (touchedAll)
        return;
    // The size is tested before the insert: once 4096 tasks are held, the next call gives up the
    // sets, even for a task already among them.
    if (touchedTasks.size() >= kept) {
        touchedAll = true;
        touchedTasks.clear();
        touchedProjects.clear();
        return;
    }
    touchedTasks.insert(task);
    if (!project.isNull())
        touchedProjects.insert(project);
}

std::optional<AmbrelTask> AmbrelStore::nextAction(const AmbrelProject& project) const {
    const TaskIndex& index = taskIndex();
    if (project.nextActionTaskID) {
        const auto named = index.firstPlace.constFind(*project.nextActionTaskID);
        if (named != index.firstPlace.cend() && m_tasks.at(*named).status == TaskStatus::pending)
            return m_tasks.at(*named);
    }
    // The most recently changed pending task; on a tie the earlier in the list.
    const auto kept = index.newestPending.constFind(project.id);
    qsizetype newest = kept == index.newestPending.cend() ? -1 : *kept;
    if (kept == index.newestPending.cend()) {
        const auto places = index.projectPlaces.constFind(project.id);
        if (places != index.projectPlaces.cend())
            for (const qsizetype at : *places) {
                const AmbrelTask& task = m_tasks.at(at);
                if (task.status == TaskStatus::pending && (newest < 0 || isNewerPending(task, at, newest)))
                    newest = at;
            }
        index.newestPending.insert(project.id, newest);
    }
    return newest < 0 ? std::nullopt : std::optional(m_tasks.at(newest));
}

// Whether `task`, at `at`, comes before the task at `than` as a project's
// next action: the newer update, or on a tie the earlier place.
bool AmbrelStore::isNewerPending(const AmbrelTask& task, qsizetype at, qsizetype than) const {
    const QDateTime& other = m_tasks.at(than).updatedAt;
    return task.updatedAt > other || (task.updatedAt == other && at < than);
}

QList<AmbrelTask> AmbrelStore::projectTasks(const QUuid& projectID) const {
    // From the index: the inspector asks on every change, and a scan of
    // every task would grow with the years kept.
    QList<AmbrelTask> result;
    const TaskIndex& index = taskIndex();
    const auto places = index.projectPlaces.constFind(projectID);
    if (places == index.projectPlaces.cend())
        return result;
    result.reserve(qsizetype(places->size()));
    // The places ascend, so the result is in the order of the task list.
    for (const qsizetype at : *places)
        if (!m_tasks.at(at).deletedAt)
            result.append(m_tasks.at(at));
    return result;
}

// Works in three steps of rising cost: the kept list as it is, the kept list with the touched
// projects' next actions renewed, or a full build when projects or records changed or too much was
// touched.
QList<ProjectPresentation> AmbrelStore::allProjectPresentations() const {
    // Called to bring the index up to date; afterwards m_taskIndex is set and can be reached for
    // writing, which clearing the touched sets needs.
    taskIndex();
    TaskIndex& index = *m_taskIndex;
    // isSharedWith() compares buffers, not elements. The copies kept with the presentations hold
    // on to the old buffers, so a list that is replaced or written to no longer shares its own
    // with them.
    if (m_presentations && m_presentations->projectsRead.isSharedWith(m_projectsRead) &&
        m_presentations->recordsRead.isSharedWith(m_contextRecordsRead)) {
        if (m_presentations->taskEdits == index.edits)
            return m_presentations->all;
        // Only todos changed: the projects they touched, not every one, look
        // for their next action again.
        if (!index.touchedAll) {
            // Writing through this reference detaches the data if a caller still holds a list
            // returned earlier, so that list does not change under it.
            QList<ProjectPresentation>& all = m_presentations->all;
            // One index serves both lists, because the presentations were built one per project in
            // project order and the projects have not changed since.
            for (qsizetype i = 0; i < m_projects.size(); ++i) {
                const AmbrelProject& project = m_projects.at(i);
                // The second test catches a named next action that lies in another project or in
                // none.
                if (index.touchedProjects.contains(project.id) ||
                    (project.nextActionTaskID && index.touchedTasks.contains(*project.nextActionTaskID)))
                    all[i].nextAction = nextAction(project);
            }
            // Emptied once the touched projects are renewed; together with the new edit count this
            // is where the next read starts from.
            index.touchedProjects.clear();
            index.touchedTasks.clear();
            m_presentations->taskEdits = index.edits;
            return all;
        }
    }
    // One pass over the records for all projects: the newest update of each.
    QHash<QUuid, const AmbrelContextRecord*> latest;
    for (const AmbrelContextRecord& record : m_contextRecords) {
        if (record.type != ContextRecordType::projectUpdate || !record.projectID)
            continue;
        // A project's first record creates its slot with a null pointer, which isNewerUpdate()
        // takes as no update yet. The pointers lead into m_contextRecords, which must not change
        // before the results are built.
        const AmbrelContextRecord*& slot = latest[*record.projectID];
        if (isNewerUpdate(record, slot))
            slot = &record;
    }
    QList<ProjectPresentation> result;
    result.reserve(m_projects.size());
    for (const AmbrelProject& project : m_projects) {
        const AmbrelContextRecord* update = latest.value(project.id);
        result.append(ProjectPresentation{project, nextAction(project),
                                          update ? std::optional(*update) : std::nullopt});
    }
    m_presentations = Presentations{index.edits, m_projectsRead, m_contextRecordsRead, result};
    // Every project has just been read afresh, so whatever was noted before is covered.
    index.touchedAll = false;
    index.touchedProjects.clear();
    index.touchedTasks.clear();
    return result;
}

namespace {

// Projects in another status stay in allProjectPresentations() but are left out of
// projectPresentations() and projectPresentation().
bool isListed(const AmbrelProject& project) {
    return project.status == ProjectStatus::active || project.status == ProjectStatus::blocked ||
           project.status == ProjectStatus::waiting;
}

} // namespace

QList<ProjectPresentation> AmbrelStore::projectPresentations() const {
    const QList<ProjectPresentation> all = allProjectPresentations();
    // Most often every project is listed: the same list, not a copy.
    if (std::all_of(m_projects.cbegin(), m_projects.cend(), isListed))
        return all;
    QList<ProjectPresentation> result;
    for (const ProjectPresentation& presentation : all)
        if (isListed(presentation.project))
            result.append(presentation);
    return result;
}

std::optional<ProjectPresentation> AmbrelStore::projectPresentation(const QUuid& projectID) const {
    const AmbrelProject* project = findByID(m_projects, std::optional(projectID));
    if (!project || !isListed(*project))
        return std::nullopt;
    // The same rules as allProjectPresentations(), for one project.
    const AmbrelContextRecord* update = nullptr;
    // A record without a project does not match: an empty optional is unequal to any identifier.
    for (const AmbrelContextRecord& record : m_contextRecords)
        if (record.type == ContextRecordType::projectUpdate && record.projectID == projectID &&
            isNewerUpdate(record, update))
            update = &record;
    return ProjectPresentation{*project, nextAction(*project), update ? std::optional(*update) : std::nullopt};
}

std::optional<FocusPresentation> AmbrelStore::currentFocus() const {
    const std::optional<AmbrelFocusSession> session = activeFocusSession();
    if (!session)
        return std::nullopt;
    // The session's links may be unset or lead to something no longer in the lists; either way the
    // pointer is null and the texts below fall back.
    const AmbrelTask* task = findByID(m_tasks, session->taskID);
    const AmbrelProject* project = findByID(m_projects, session->projectID);
    const AmbrelGoal* goal = findByID(m_goals, session->goalID);

    FocusPresentation focus;
    focus.id = session->id;
    // The most specific thing found gives the title: task, then project, then goal, then a general
    // phrase.
    focus.title = task      ? task->title
                  : project ? project->title
                  : goal    ? goal->title
                            : L(QStringLiteral("正在做的事"));
    focus.projectTitle = project ? std::optional(project->title) : std::nullopt;
    focus.reason = project ? project->outcome : goal ? goal->outcome : L(QStringLiteral("让最重要的进展保持可见。"));
    // Looked up just when the session has no task to show, since a task's own title serves as the
    // next action.
    std::optional<AmbrelTask> projectNext = (!task && project) ? nextAction(*project) : std::nullopt;
    focus.nextAction = task          ? task->title
                       : projectNext ? projectNext->title
                                     : L(QStringLiteral("为当前焦点补充下一步"));
    focus.plannedMinutes = int(session->plannedMinutes);
    focus.isActive = true;
    return focus;
}

std::optional<FocusPresentation> AmbrelStore::focusCandidate() const {
    if (std::optional<FocusPresentation> current = currentFocus())
        return current;
    // Today's places are enough: a long day's tasks are not copied.
    const std::vector<qsizetype> today = viewOrder(TaskView::today).places();
    // A todo an agent reports blocked is not the next thing to do.
    const QSet<QUuid> blocked = AgentBlockedTasks::of(m_agentProgressRecords);
    // Points into m_tasks, which this method does not change.
    const AmbrelTask* pick = nullptr;
    for (const qsizetype place : today) {
        if (m_tasks[place].projectID && !blocked.contains(m_tasks[place].id)) {
            pick = &m_tasks[place];
            break;
        }
    }
    QSet<QUuid> todayIDs;
    if (!pick) {
        for (const qsizetype place : today)
            todayIDs.insert(m_tasks[place].id);
        for (const AmbrelTask& task : m_tasks) {
            if (task.status == TaskStatus::pending && !task.deletedAt && task.projectID &&
                !todayIDs.contains(task.id) && !blocked.contains(task.id)) {
                pick = &task;
                break;
            }
        }
    }
    if (!pick)
        return std::nullopt;
    const AmbrelProject* project = findByID(m_projects, pick->projectID);
    if (!project || project->deletedAt)
        return std::nullopt;
    FocusPresentation focus;
    focus.id = pick->id;
    focus.title = pick->title;
    focus.projectTitle = project->title;
    focus.reason = project->outcome;
    focus.nextAction = pick->title;
    // There is no session to take a planned length from, so each candidate gets the same figure.
    focus.plannedMinutes = 50;
    focus.isActive = false;
    return focus;
}

QList<WaitingPresentation> AmbrelStore::waitingItems() const {
    QList<WaitingPresentation> result;
    QSet<QUuid> projectsWithRecords;
    for (const AmbrelContextRecord& record : m_contextRecords) {
        if (record.type != ContextRecordType::waiting || record.resolvedAt)
            continue;
        const AmbrelProject* project = findByID(m_projects, record.projectID);
        WaitingPresentation item;
        item.id = record.id;
        item.title = record.title;
        item.detail = record.body        ? *record.body
                      : record.waitingFor ? *record.waitingFor
                                          : L(QStringLiteral("等待后续信息"));
        item.followUpAt = record.followUpAt;
        item.isBlocked = project && project->status == ProjectStatus::blocked;
        result.append(item);
        // A project with an open waiting record is already represented by it and is skipped in the
        // next loop.
        if (record.projectID)
            projectsWithRecords.insert(*record.projectID);
    }
    for (const AmbrelProject& project : m_projects) {
        const bool blocked = project.status == ProjectStatus::blocked;
        if ((!blocked && project.status != ProjectStatus::waiting) || projectsWithRecords.contains(project.id))
            continue;
        WaitingPresentation item;
        item.id = project.id;
        item.title = project.title;
        item.detail = blocked ? L(QStringLiteral("项目目前卡住了")) : L(QStringLiteral("项目正在等回复"));
        item.isBlocked = blocked;
        result.append(item);
    }
    // Pending todos an agent last reported blocked, with its summary.
    const QSet<QUuid> agentBlocked = AgentBlockedTasks::of(m_agentProgressRecords);
    // With nothing reported blocked, the pass over all tasks is saved.
    if (!agentBlocked.isEmpty())
        for (const AmbrelTask& task : m_tasks) {
            if (task.status != TaskStatus::pending || task.deletedAt || !agentBlocked.contains(task.id))
                continue;
            const std::optional<AgentProgressRecord> latest = latestAgentProgress(task.id);
            WaitingPresentation item;
            item.id = task.id;
            item.title = task.title;
            // Without a summary, or with an empty one, the shorter sentence names just the agent.
            item.detail = latest && latest->summary && !latest->summary->isEmpty()
                              ? L(QStringLiteral("%@ 报告受阻：%@"), {latest->agent, *latest->summary})
                              : L(QStringLiteral("%@ 报告受阻"), {latest ? latest->agent : QString()});
            item.isBlocked = true;
            result.append(item);
        }
    return result;
}
