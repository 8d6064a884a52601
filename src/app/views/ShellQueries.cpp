/*
 * Derives what the shell displays from the store's record lists, and turns a chosen search hit
 * back into a selection in the store. The read functions take the store as const and keep nothing
 * between calls. A section is first mapped to a task view, and one without a view yields an empty
 * list before any task is read.
 */
#include "views/ShellQueries.h"

#include "language/TaskQuery.h"
#include "models/SyntheticAmbrelFixtures.h"
#include "stores/AmbrelStore.h"
#include "support/Clock.h"
#include "support/ZonedCalendar.h"

#include <QHash>

namespace {

std::optional<TaskView> viewFor(AmbrelSection section) {
    switch (section.value()) {
    case AmbrelSection::today: return TaskView::today;
    case AmbrelSection::nextSevenDays: return TaskView::nextSevenDays;
    case AmbrelSection::allTasks: return TaskView::activeStage;
    case AmbrelSection::unscheduled: return TaskView::unscheduled;
    case AmbrelSection::completed: return TaskView::completed;
    case AmbrelSection::cancelled: return TaskView::cancelled;
    case AmbrelSection::trash: return TaskView::trash;
    // Sections such as projects and records have no task view, so tasks() returns an empty list
    // for them.
    default: return std::nullopt;
    }
}

// The stage the tasks are filed under: the demo's fixed one, else the one
// most tasks carry.
QUuid activeStage(const AmbrelStore& store) {
    if (store.launchMode().isSynthetic())
        return SyntheticAmbrelFixtures::stageID();
    QHash<QUuid, int> counts;
    QUuid best;
    // A stage replaces best only with a strictly higher count, so on a tie the one that got there
    // first stays: A, B, B, A gives B. With no tasks the result is a null id.
    for (const AmbrelTask& task : store.tasks())
        if (++counts[task.stageID] > counts.value(best))
            best = task.stageID;
    return best;
}

} // namespace

namespace ShellQueries {

QList<AmbrelTask> tasks(const AmbrelStore& store, AmbrelSection section) {
    const auto view = viewFor(section);
    if (!view)
        return {};
    QList<AmbrelTask> all = store.tasks();
    // Deleted tasks join the list for the trash view alone; activeStage() counts store.tasks() and
    // ignores them.
    if (*view == TaskView::trash)
        all += store.deletedTasks();
    return TaskQuery::select(all, *view, activeStage(store), Clock::system()->now(), ZonedCalendar::shanghai());
}

int reviewCaptureCount(const AmbrelStore& store) {
    int count = 0;
    for (const AmbrelCapture& capture : store.captures())
        count += capture.status != CaptureStatus::committed;
    return count;
}

int unresolvedCaptureCount(const AmbrelStore& store) {
    int count = 0;
    // With one committed, one failed and one other capture this gives 1, while
    // reviewCaptureCount() gives 2.
    for (const AmbrelCapture& capture : store.captures())
        count += capture.status != CaptureStatus::committed && capture.status != CaptureStatus::failed;
    return count;
}

QList<AmbrelSearchResult> searchResults(const AmbrelStore& store) {
    return AmbrelSearchIndex::search(store.searchText(), store.tasks(), store.projects(), store.contextRecords());
}

void openSearchResult(AmbrelStore& store, const AmbrelSearchResult& result) {
    switch (result.kind) {
    case AmbrelSearchResultKind::task:
        store.setSelectedSection(AmbrelSection::allTasks);
        store.setSelectedEntity(AmbrelEntitySelection::task(result.id));
        break;
    case AmbrelSearchResultKind::project:
        store.setSelectedSection(AmbrelSection::projects);
        store.setSelectedProjectID(result.id);
        store.setSelectedEntity(AmbrelEntitySelection::project(result.id));
        break;
    case AmbrelSearchResultKind::contextRecord:
        store.setSelectedSection(AmbrelSection::records);
        store.setSelectedEntity(AmbrelEntitySelection::contextRecord(result.id));
        break;
    }
    // Cleared last, after result has been read: result is a reference, and a caller may hold it in
    // a list that follows the search text.
    store.setSearchText(QString());
}

void selectTask(AmbrelStore& store, const QUuid& taskID) { store.setSelectedEntity(AmbrelEntitySelection::task(taskID)); }

} // namespace ShellQueries
