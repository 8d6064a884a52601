#pragma once

#include "language/AmbrelSearch.h"

// The search field's answer worked through a part at a time, for a caller
// that must give other work its turn between parts (a view answering every
// key within a frame). Keeps each record's folded text between searches, as
// AmbrelSearchIndex::Cache does, and gives the same hits in the same order.
// Not shared between threads.
namespace AmbrelSearchIndex {

class SlicedSearch {
public:
    SlicedSearch();
    ~SlicedSearch();
    SlicedSearch(const SlicedSearch&) = delete;
    SlicedSearch& operator=(const SlicedSearch&) = delete;

    // Takes the query and the lists, held (shared) until the search ends, so
    // that a change to the caller's lists meanwhile moves nothing it reads.
    // Drops the search in flight.
    void begin(const QString& query, const QList<AmbrelTask>& tasks, const QList<AmbrelProject>& projects,
               const QList<AmbrelContextRecord>& contextRecords, const QLocale& locale);
    // Reads up to `records` more records and gives the hits among them.
    QList<AmbrelSearchResult> next(qsizetype records);
    // True once every record has been read: at once for a blank query.
    bool finished() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace AmbrelSearchIndex
