/*
 * Builds the time parser's result by moving the caller's parts in, and compares two results by
 * value.
 */
#include "language/ParsedTemporal.h"

#include "domain/RecordEquality.h"

ParsedTemporal::ParsedTemporal(TaskSchedule schedule, bool reminderRequested, QStringList ambiguities)
    : schedule(std::move(schedule)), reminderRequested(reminderRequested),
      ambiguities(std::move(ambiguities)) {}

// Differing schedules or reminder wishes settle the answer before the lists are compared.
bool operator==(const ParsedTemporal& a, const ParsedTemporal& b) {
    return a.schedule == b.schedule && a.reminderRequested == b.reminderRequested &&
           RecordEquality::sameTexts(a.ambiguities, b.ambiguities);
}
