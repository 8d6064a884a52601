/*
 * Builds the context handed to an engine and compares two of them. Titles and the timezone go
 * through RecordEquality::sameText, while excerpts and the anchor use their own equality.
 */
#include "planning/CaptureCandidateProviderContext.h"

#include "domain/RecordEquality.h"

CaptureCandidateProviderContext::CaptureCandidateProviderContext(QMap<QUuid, QString> projects,
                                                                 QMap<QUuid, QString> goals,
                                                                 QList<CodexMemoryExcerpt> memoryExcerpts,
                                                                 QDateTime anchorDate, QString timezone)
    : projects(std::move(projects)), goals(std::move(goals)), memoryExcerpts(std::move(memoryExcerpts)),
      anchorDate(std::move(anchorDate)), timezone(std::move(timezone)) {}

// Leaves the excerpts empty and takes the default timezone of the longer constructor.
CaptureCandidateProviderContext::CaptureCandidateProviderContext(QMap<QUuid, QString> projects,
                                                                 QMap<QUuid, QString> goals, QDateTime anchorDate)
    : CaptureCandidateProviderContext(std::move(projects), std::move(goals), {}, std::move(anchorDate)) {}

namespace {

bool sameTitles(const QMap<QUuid, QString>& a, const QMap<QUuid, QString>& b) {
    if (a.size() != b.size())
        return false;
    // QMap iterates in key order, so equal maps line up pair by pair; the size check above keeps j
    // from running past its end.
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j)
        if (i.key() != j.key() || !RecordEquality::sameText(i.value(), j.value()))
            return false;
    return true;
}

} // namespace

bool operator==(const CaptureCandidateProviderContext& a, const CaptureCandidateProviderContext& b) {
    // QDateTime compares instants, so anchors written in different offsets are equal when they
    // name the same moment.
    return sameTitles(a.projects, b.projects) && sameTitles(a.goals, b.goals) &&
           a.memoryExcerpts == b.memoryExcerpts && a.anchorDate == b.anchorDate &&
           RecordEquality::sameText(a.timezone, b.timezone);
}
