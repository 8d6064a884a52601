/*
 * Builds the project picker's choices in two passes over one list, with a hash from identifier to
 * list position that lets the second pass overwrite an entry in place. With existing A and B and
 * project candidates B and C, the result is A, the candidate's B, then C.
 */
#include "capture/CaptureProjectOptionResolver.h"

#include <QHash>

namespace CaptureProjectOptionResolver {

QList<CaptureProjectOption> merged(const QList<AmbrelProject>& existing,
                                   const QList<CaptureRouteCandidate>& candidates) {
    QList<CaptureProjectOption> options;
    options.reserve(existing.size());
    QHash<QUuid, qsizetype> positions;
    positions.reserve(existing.size() + candidates.size());
    for (const AmbrelProject& project : existing) {
        // Duplicate identifiers never come from the repository; keep the first.
        if (positions.contains(project.id))
            continue;
        // Taken before the append, the size is the index the new option will have.
        positions.insert(project.id, options.size());
        options.append(CaptureProjectOption(project.id, project.title, false));
    }
    for (const CaptureRouteCandidate& candidate : candidates) {
        if (candidate.type != CaptureCandidateType::project)
            continue;
        CaptureProjectOption option(candidate.id, candidate.title, true);
        if (const auto it = positions.constFind(candidate.id); it != positions.constEnd()) {
            // The stored position still holds because options are never removed or reordered; a
            // repeated candidate also lands here, so the last one wins.
            options[*it] = std::move(option);
        } else {
            positions.insert(candidate.id, options.size());
            options.append(std::move(option));
        }
    }
    return options;
}

} // namespace CaptureProjectOptionResolver
