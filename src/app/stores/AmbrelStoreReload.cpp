#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"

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
template <typename T, typename Keep = bool (*)(const T&)>
bool follow(QList<T>& target, const QList<T>& source, Keep keep = [](const T&) { return true; }) {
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
            if (pos + 1 < target.size() && std::as_const(target).at(pos + 1).id == record.id)
                target.removeAt(pos);
            else
                target.insert(pos, record);
        }
        if (pos == target.size()) {
            target.append(record);
            changed = true;
        } else if (!(std::as_const(target).at(pos) == record)) {
            target[pos] = record;
            changed = true;
        }
        ++pos;
    }
    if (edits > maxEditsInPlace) {
        fresh();
        return true;
    }
    if (pos < target.size()) {
        target.remove(pos, target.size() - pos);
        changed = true;
    }
    return changed;
}

template <typename T> bool live(const T& record) {
    return !record.deletedAt;
}

template <typename T> bool deleted(const T& record) {
    return bool(record.deletedAt);
}

} // namespace

void AmbrelStore::reload() {
    // Every list is read whole (the repository's lists are shared, not
    // copied) and followed in place; a list still shared is unchanged.
    const QList<AmbrelTask> tasks = m_repository->fetchTasks(true);
    bool changed = follow(m_tasks, tasks, live<AmbrelTask>);
    changed = follow(m_deletedTasks, tasks, deleted<AmbrelTask>) || changed;
    changed = follow(m_captures, m_repository->fetchCaptures()) || changed;
    changed = follow(m_goals, m_repository->fetchGoals(true), live<AmbrelGoal>) || changed;
    changed = follow(m_projects, m_repository->fetchProjects(true), live<AmbrelProject>) || changed;
    changed = follow(m_contextRecords, m_repository->fetchContextRecords(true), live<AmbrelContextRecord>) ||
              changed;
    changed = follow(m_focusSessions, m_repository->fetchFocusSessions()) || changed;
    changed = follow(m_reviews, m_repository->fetchReviews()) || changed;
    const bool progressChanged = follow(m_agentProgressRecords, m_repository->fetchAgentProgressRecords());
    if (changed || progressChanged)
        emit recordsChanged();
    if (progressChanged)
        emit agentProgressRecordsChanged();
}
