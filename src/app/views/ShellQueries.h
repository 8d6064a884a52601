#pragma once

#include "domain/AmbrelTask.h"
#include "language/AmbrelSearch.h"
#include "models/AmbrelSection.h"

#include <QList>
#include <optional>

class AmbrelStore;

// The derived values the shell reads from the store: the task list of a
// section, the captures waiting for review, search hits, and opening a hit.
// They are computed from the store's public record lists on every read.
namespace ShellQueries {

// Exactly the tasks the section's list shows; empty for sections without a task list.
QList<AmbrelTask> tasks(const AmbrelStore& store, AmbrelSection section);
// Every capture that is not committed.
int reviewCaptureCount(const AmbrelStore& store);
// Captures still to settle: not committed and not failed.
int unresolvedCaptureCount(const AmbrelStore& store);
QList<AmbrelSearchResult> searchResults(const AmbrelStore& store);
// Selects the hit and its section and ends the search.
void openSearchResult(AmbrelStore& store, const AmbrelSearchResult& result);
void selectTask(AmbrelStore& store, const QUuid& taskID);

} // namespace ShellQueries
