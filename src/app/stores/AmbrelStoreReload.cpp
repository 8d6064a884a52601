#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "support/FrontRoom.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <functional>

namespace {

// More edits than this and the list is built afresh: each insertion or
// removal in place moves the rest of the list.
constexpr int maxEditsInPlace = 16;

// Brings `target` to the records of `source` that `keep` selects, in order,
// and says whether it changed. Records that are equal are left alone, so a
// large list that gained or changed a few records is not copied whole. A
// list that keeps every record shares the repository's instead of copying
// it: the repository's next write to it copies it then (copy on write), and
// the list shared here keeps the records as they were until it is followed.
//
// `touched`, when given, gains the ids of the records that changed, came or
// went; it is reset (unknown) when a list that held records was built afresh.
template <typename T, typename Keep = bool (*)(const T&)>
bool follow(QList<T>& target, const QList<T>& source, Keep keep = [](const T&) { return true; },
            std::optional<QSet<QUuid>>* touched = nullptr) {
    const auto touch = [&](const T& record) {
        if (touched && *touched)
            (*touched)->insert(record.id);
    };
    // Still the repository's own list: a write there would have replaced it.
    if (target.isSharedWith(source))
        return false;
    bool changed = false;
    // The first read (and a list rebuilt whole) shares the repository's list
    // when it keeps every record; else it takes its room at once: growing a
    // long list record by record moves it again and again.
    const auto fresh = [&] {
        if (std::all_of(source.cbegin(), source.cend(), keep)) {
            target = source;
            return;
        }
        QList<T> made;
        made.reserve(source.size());
        for (const T& record : source)
            if (keep(record))
                made.append(record);
        target = std::move(made);
    };
    if (target.isEmpty()) {
        // Every record kept came in; past a few thousand, which is not told.
        constexpr qsizetype toldAtMost = 4096;
        for (auto record = source.cbegin(); touched && *touched && record != source.cend(); ++record) {
            if (!keep(*record))
                continue;
            if ((*touched)->size() == toldAtMost)
                touched->reset();
            else
                touch(*record);
        }
        fresh();
        return !target.isEmpty();
    }
    int edits = 0;
    qsizetype pos = 0;
    for (const T& record : source) {
        if (!keep(record))
            continue;
        if (pos < target.size() && std::as_const(target).at(pos).id != record.id) {
            // A record gone from here, or one that came in.
            if (++edits > maxEditsInPlace)
                break;
            changed = true;
            if (pos + 1 < target.size() && std::as_const(target).at(pos + 1).id == record.id) {
                touch(std::as_const(target).at(pos));
                target.removeAt(pos);
            } else {
                touch(record);
                target.insert(pos, record);
            }
        }
        if (pos == target.size()) {
            touch(record);
            target.append(record);
            changed = true;
        } else if (!(std::as_const(target).at(pos) == record)) {
            touch(record);
            target[pos] = record;
            changed = true;
        }
        ++pos;
    }
    if (edits > maxEditsInPlace) {
        if (touched)
            touched->reset();
        fresh();
        return true;
    }
    if (pos < target.size()) {
        for (qsizetype gone = pos; gone < target.size(); ++gone)
            touch(std::as_const(target).at(gone));
        target.remove(pos, target.size() - pos);
        changed = true;
    }
    return changed;
}

// As follow(), for a list followed through `read`, the repository's list as
// last followed. Without a deleted record the target shares the
// repository's list; with one, the target is a copy that every reload
// would compare record by record. A list the repository has not written
// since is still shared with `read` (a write there would have copied it).
template <typename T, typename Keep>
bool followRead(QList<T>& target, QList<T>& read, const QList<T>& source, Keep keep) {
    if (read.isSharedWith(source))
        return false;
    const bool changed = follow(target, source, keep);
    read = source;
    return changed;
}

template <typename T> bool live(const T& record) {
    return !record.deletedAt;
}

template <typename T> bool deleted(const T& record) {
    return bool(record.deletedAt);
}

} // namespace

// The tasks are the store's own copy of the repository's list: while they
// share it, the next change on either side copies it whole. The places the
// repository wrote since the last reload are followed one by one, a task
// sent to or back from the trash too; anything else (the rollback of an
// added task, a log that no longer reaches back, a burst of moves) reads the
// list whole.
bool AmbrelStore::followTasks() {
    const quint64 revision = m_repository->taskRevision();
    bool changed = false;
    m_tasksTouchedByReload.reset();
    if (m_taskRevision) {
        if (*m_taskRevision == revision)
            return false;
        if (const auto written = m_repository->taskPlacesWrittenSince(*m_taskRevision)) {
            if (followTaskPlaces(*written, changed)) {
                m_taskRevision = revision;
                return changed;
            }
        }
    }
    const QList<AmbrelTask> all = m_repository->fetchTasks(true);
    m_taskCounts.reset();
    for (auto& order : m_taskOrders)
        order.reset();
    // Which todos changed, for their reminders: known unless a list was
    // built afresh.
    m_tasksTouchedByReload.emplace();
    changed = follow(m_tasks, all, live<AmbrelTask>, &m_tasksTouchedByReload) || changed;
    changed = follow(m_deletedTasks, all, deleted<AmbrelTask>, &m_tasksTouchedByReload) || changed;
    // Read whole, the list is shared at first, so that a start on years of
    // tasks copies nothing before the window is up; the store's own copy is
    // made on a pool thread. (Shared, the repository's next todo would copy
    // them all.)
    if (m_tasks.isSharedWith(all) || m_deletedTasks.isSharedWith(all))
        ownTaskListsOffThread(all);
    // Every place may have changed: no edit before this one is named.
    ++m_taskEdits;
    m_editedTaskPlaces.clear();
    m_taskPlaces.clear();
    // With room for the todos to come: the first one added would move them.
    m_taskPlaces.reserve(std::size_t(all.size() + all.size() / 8 + 64));
    qsizetype liveCount = 0;
    qsizetype deletedCount = 0;
    for (const AmbrelTask& task : all)
        m_taskPlaces.push_back(task.deletedAt ? ~deletedCount++ : liveCount++);
    m_taskRevision = revision;
    orderTasksAhead();
    return changed;
}

namespace {

// A list's own copy, with room for the records to come: the first one added
// would otherwise move them all.
QList<AmbrelTask> ownCopy(const QList<AmbrelTask>& list) {
    QList<AmbrelTask> copy;
    copy.reserve(list.size() + list.size() / 8 + 64);
    for (const AmbrelTask& task : list)
        copy.append(task);
    return copy;
}

// Copying years of records holds one turn for a quarter of a second; on a
// pool thread it holds none. The store's list `member`, shared with the
// repository's, is made its own there by `make` and the copy taken in one
// turn if the list is still the one copied (a list changed meanwhile made its
// own copy then). What is let go is freed on the pool too.
template <typename T, typename Make>
void makeOwnOffThread(AmbrelStore* store, QList<T> AmbrelStore::*member, Make make) {
    QPointer<AmbrelStore> weak(store);
    QThreadPool::globalInstance()->start([weak, member, shared = store->*member, make]() mutable {
        QList<T> own = make(shared);
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [weak, member, shared = std::move(shared), own = std::move(own)]() mutable {
                if (weak && (weak.data()->*member).isSharedWith(shared))
                    std::swap(weak.data()->*member, own);
                QThreadPool::globalInstance()->start([shared = std::move(shared), own = std::move(own)] {});
            },
            Qt::QueuedConnection);
    });
}

} // namespace

void AmbrelStore::ownTaskListsOffThread(const QList<AmbrelTask>& read) {
    if (m_tasks.isSharedWith(read))
        makeOwnOffThread(this, &AmbrelStore::m_tasks, ownCopy);
    if (m_deletedTasks.isSharedWith(read))
        makeOwnOffThread(this, &AmbrelStore::m_deletedTasks, ownCopy);
}

// False when the places cannot be followed one by one; nothing has changed
// then. Every written place is looked at first and each kept order takes
// them all in one pass, before any list changes (the orders read the tasks
// as they were): a burst of changes moves each order once, not once a task.
// A task that went to or from the trash follows last, one at a time: each
// shifts the places after it.
bool AmbrelStore::followTaskPlaces(std::vector<qsizetype> written, bool& changed) {
    // Each move passes over the places once; beyond this many, reading the
    // list whole costs less.
    constexpr std::size_t maxMovesInPlace = 16;
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    const QList<AmbrelTask> all = m_repository->fetchTasks(true);
    const qsizetype known = qsizetype(m_taskPlaces.size());
    if (all.size() < known)
        return false;
    // A place in the repository's list, and the task's among the live (at)
    // or the deleted (~at); one past the known places is added at the end.
    struct Step {
        qsizetype place;
        qsizetype at;
    };
    std::vector<Step> steps;
    std::vector<qsizetype> moved;
    qsizetype addedLive = 0;
    qsizetype addedDeleted = 0;
    for (const qsizetype place : written) {
        if (place >= all.size())
            return false;
        const AmbrelTask& record = all.at(place);
        if (place >= known) {
            // Added at the end: also last among the live or the deleted.
            if (place != known + addedLive + addedDeleted)
                return false;
            steps.push_back({place, record.deletedAt ? ~(m_deletedTasks.size() + addedDeleted++)
                                                     : m_tasks.size() + addedLive++});
            continue;
        }
        const qsizetype at = m_taskPlaces[std::size_t(place)];
        if (bool(record.deletedAt) != (at < 0)) {
            if (moved.size() == maxMovesInPlace)
                return false;
            moved.push_back(place);
            continue;
        }
        const QList<AmbrelTask>& list = at < 0 ? m_deletedTasks : m_tasks;
        if (!(list.at(at < 0 ? ~at : at) == record))
            steps.push_back({place, at});
    }
    if (known + addedLive + addedDeleted != all.size())
        return false;
    if (steps.empty() && moved.empty())
        return true;
    std::vector<TaskQuery::ViewOrder::Change> live;
    std::vector<TaskQuery::ViewOrder::Change> deleted;
    for (const Step& step : steps) {
        const bool ofTrash = step.at < 0;
        const QList<AmbrelTask>& list = ofTrash ? m_deletedTasks : m_tasks;
        const qsizetype index = ofTrash ? ~step.at : step.at;
        (ofTrash ? deleted : live)
            .push_back({index, index < list.size() ? &list.at(index) : nullptr, &all.at(step.place)});
    }
    followTaskOrders(live, deleted);
    for (const Step& step : steps) {
        const AmbrelTask& record = all.at(step.place);
        QList<AmbrelTask>& list = step.at < 0 ? m_deletedTasks : m_tasks;
        const qsizetype index = step.at < 0 ? ~step.at : step.at;
        if (step.place >= known) {
            m_taskPlaces.push_back(step.at);
            list.append(record);
            if (m_taskCounts)
                m_taskCounts->add(record);
        } else {
            if (m_taskCounts) {
                m_taskCounts->remove(std::as_const(list).at(index));
                m_taskCounts->add(record);
            }
            list[index] = record;
        }
        noteTaskEdit(step.at);
    }
    // In the repository's order: each move shifts the places of those after.
    for (const qsizetype place : moved)
        moveTaskAcross(place, all.at(place));
    changed = true;
    return true;
}

void AmbrelStore::moveTaskAcross(qsizetype place, const AmbrelTask& record) {
    // The index follows the lists edit by edit: it must know every edit
    // before this one when it takes the shift.
    if (m_taskIndex)
        taskIndex();
    const qsizetype was = m_taskPlaces[std::size_t(place)];
    const bool toTrash = was >= 0;
    QList<AmbrelTask>& leaving = toTrash ? m_tasks : m_deletedTasks;
    QList<AmbrelTask>& joining = toTrash ? m_deletedTasks : m_tasks;
    const qsizetype from = toTrash ? was : ~was;
    // In one pass over the places after it: the task joins its list before
    // the first of them in that list (else at the end), and each of them
    // moves up one in the list it leaves or down one in the list it joins.
    // Either way live places step by -1 when it goes to the trash and +1
    // when it comes back, and deleted ones (kept as ~place) by the same.
    const qsizetype step = toTrash ? -1 : 1;
    qsizetype to = joining.size();
    bool found = false;
    for (std::size_t after = std::size_t(place) + 1; after < m_taskPlaces.size(); ++after) {
        qsizetype& at = m_taskPlaces[after];
        if (!found && (at < 0) == toTrash) {
            to = toTrash ? ~at : at;
            found = true;
        }
        at += step;
    }
    // Kept: the orders, counts and index read the task after it has gone.
    const AmbrelTask before = std::as_const(leaving).at(from);
    for (std::size_t view = 0; view < m_taskOrders.size(); ++view) {
        std::optional<TaskQuery::ViewOrder>& order = m_taskOrders[view];
        if (!order)
            continue;
        if ((TaskView(view) == TaskView::trash) != toTrash) {
            if (!order->remove(from, before))
                order.reset();
        } else {
            order->insert(to, record);
        }
    }
    if (m_taskCounts) {
        m_taskCounts->remove(before);
        m_taskCounts->add(record);
    }
    leaving.removeAt(from);
    joining.insert(to, record);
    m_taskPlaces[std::size_t(place)] = toTrash ? ~to : to;
    // The edits named so far keep naming their tasks at their new places;
    // the task's own are of a list it left.
    for (qsizetype& edited : m_editedTaskPlaces) {
        if (edited == noTaskPlace)
            continue;
        if (edited == was) {
            edited = noTaskPlace;
            continue;
        }
        const bool ofLeaving = (edited >= 0) == toTrash;
        const qsizetype index = edited >= 0 ? edited : ~edited;
        if (ofLeaving ? index > from : index >= to)
            edited += step;
    }
    if (toTrash)
        unindexTask(from, before);
    else
        indexInsertedTask(to);
    noteTaskEdit(toTrash ? ~to : to);
    if (m_taskIndex)
        m_taskIndex->edits = m_taskEdits;
}

// Only the latest edits are kept: a list told of fewer reads every task.
void AmbrelStore::noteTaskEdit(qsizetype place) {
    constexpr std::size_t kept = 4096;
    ++m_taskEdits;
    m_editedTaskPlaces.push_back(place);
    if (m_editedTaskPlaces.size() > kept)
        m_editedTaskPlaces.pop_front();
}

std::optional<std::vector<qsizetype>>
AmbrelStore::taskPlacesEditedSince(quint64 since, const QList<AmbrelTask>& list) const {
    const bool deleted = &list == &m_deletedTasks;
    if ((!deleted && &list != &m_tasks) || since > m_taskEdits ||
        m_taskEdits - since > m_editedTaskPlaces.size())
        return std::nullopt;
    std::vector<qsizetype> places;
    for (auto place = m_editedTaskPlaces.cend() - qsizetype(m_taskEdits - since);
         place != m_editedTaskPlaces.cend(); ++place)
        if (*place != noTaskPlace && (*place < 0) == deleted)
            places.push_back(deleted ? ~*place : *place);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}

// The sections' kept orders take the changes of tasks, each order those of
// its own list in one pass; an order that cannot is made afresh when read.
void AmbrelStore::followTaskOrders(std::span<const TaskQuery::ViewOrder::Change> live,
                                   std::span<const TaskQuery::ViewOrder::Change> deleted) {
    for (std::size_t view = 0; view < m_taskOrders.size(); ++view) {
        std::optional<TaskQuery::ViewOrder>& order = m_taskOrders[view];
        const std::span<const TaskQuery::ViewOrder::Change> changes =
            TaskView(view) == TaskView::trash ? deleted : live;
        if (order && !changes.empty() && !order->replace(changes))
            order.reset();
    }
}

// The captures written since the last reload are taken out of the store's
// list and put back at their places in the repository's order; every other
// capture keeps its place, so nothing else is copied or compared. A removal
// (or a log that no longer reaches back) follows the list whole.
bool AmbrelStore::followCaptures() {
    const quint64 revision = m_repository->captureRevision();
    if (m_captureRevision == revision)
        return false;
    const QList<AmbrelCapture> sorted = m_repository->fetchCaptures();
    const std::optional<FileAmbrelRepository::WrittenCaptures> written =
        m_captureRevision ? m_repository->capturesWrittenSince(*m_captureRevision) : std::nullopt;
    m_captureRevision = revision;
    if (written && written->ids.size() <= maxEditsInPlace * 4 && !m_captures.isSharedWith(sorted)) {
        // Each walk ends once it has met every written capture: a new one,
        // the newest, is met first.
        const std::size_t held = std::size_t(written->heldIn(m_captures.size()));
        std::vector<std::pair<qsizetype, AmbrelCapture>> removed;
        for (qsizetype i = 0; i < m_captures.size() && removed.size() < held; ++i)
            if (written->ids.contains(std::as_const(m_captures).at(i).id))
                removed.emplace_back(i, std::as_const(m_captures).at(i));
        for (auto it = removed.crbegin(); it != removed.crend(); ++it)
            m_captures.removeAt(it->first);
        bool changed = false;
        std::size_t next = 0;
        for (qsizetype place = 0; place < sorted.size() && qsizetype(next) < written->ids.size(); ++place) {
            const AmbrelCapture& capture = sorted.at(place);
            if (!written->ids.contains(capture.id))
                continue;
            // The list is unchanged when each one comes back where it was, as it was.
            changed = changed || next >= removed.size() || removed[next].first != place ||
                      !(removed[next].second == capture);
            ++next;
            m_captures.insert(std::min(place, m_captures.size()), capture);
        }
        changed = changed || next != removed.size();
        if (m_captures.size() == sorted.size())
            return changed;
    }
    const bool changed = follow(m_captures, sorted);
    // Shared at first (as the tasks), and made the store's own off the main
    // thread, with room for the next captures at its front.
    if (m_captures.isSharedWith(sorted))
        makeOwnOffThread(this, &AmbrelStore::m_captures,
                         [](const QList<AmbrelCapture>& captures) { return FrontRoom::withRoomAtFront(captures); });
    return changed;
}

void AmbrelStore::reload() {
    const ChangeBatch batch(*this);
    // Every other list is read whole (the repository's lists are shared,
    // not copied) and followed in place; a list still shared is unchanged.
    bool changed = followTasks();
    changed = followCaptures() || changed;
    // A capture shown in the details leaves them once confirmed: the inbox
    // no longer lists it and its todos are in their lists, so the details
    // show what they show with nothing chosen. (One that went elsewhere
    // stays named as gone.)
    if (m_selectedEntity && m_selectedEntity->kind() == AmbrelEntitySelection::Kind::capture)
        if (const std::optional<AmbrelCapture> capture = selectedCapture();
            capture && capture->status == CaptureStatus::committed)
            setSelectedEntity(std::nullopt);
    changed = followRead(m_goals, m_goalsRead, m_repository->fetchGoals(true), live<AmbrelGoal>) || changed;
    changed =
        followRead(m_projects, m_projectsRead, m_repository->fetchProjects(true), live<AmbrelProject>) ||
        changed;
    changed = followRead(m_contextRecords, m_contextRecordsRead, m_repository->fetchContextRecords(true),
                         live<AmbrelContextRecord>) ||
              changed;
    changed = follow(m_focusSessions, m_repository->fetchFocusSessions()) || changed;
    changed = follow(m_reviews, m_repository->fetchReviews()) || changed;
    const bool progressChanged = follow(m_agentProgressRecords, m_repository->fetchAgentProgressRecords());
    recountAdvice();
    if (changed || progressChanged)
        emit recordsChanged();
    if (progressChanged)
        emit agentProgressRecordsChanged();
}
