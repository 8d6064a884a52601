#pragma once

#include "language/AmbrelSearch.h"
#include "language/AmbrelSlicedSearch.h"

#include <QPointer>
#include <QHash>
#include <QStackedWidget>
#include <memory>
#include <optional>

class AmbrelStore;
class EmptyStateView;
class QListView;
class QTimer;
class SearchResultsModel;

// The hits of the current search, grouped by kind; clicking one opens it
// through the store, which also ends the search. A search can match every
// record, so the hits are a model painted row by row, never a widget each.
class AmbrelSearchResultsView final : public QStackedWidget {
    Q_OBJECT
public:
    enum Role { kindRole = Qt::UserRole + 1, isHeaderRole, detailRole };

    explicit AmbrelSearchResultsView(AmbrelStore& store, QWidget* parent = nullptr);
    void refresh();
    bool showsEmptyState() const;
    // A search still reads records in later turns; its hits so far are listed.
    bool searching() const;
    // A search's share of a turn of the event loop; at 0 it reads one part
    // of the records (256) per turn.
    void setSliceMilliseconds(qint64 ms) { m_sliceMs = ms; }
    QListView* list() const { return m_list; }
    // The row of a hit, or an invalid index.
    QModelIndex indexOf(AmbrelSearchResultKind kind, const QUuid& id) const;
    // Makes the first hit current and focuses the list; false without hits.
    bool focusFirstHit();

signals:
    // A hit was opened; the store shows it where it lives.
    void opened();

private:
    void open(const QModelIndex& index);
    void speakCount();
    // Reads records for a share of this turn, lists what it found and
    // leaves the rest to a later turn.
    void searchSlice();
    std::optional<ContextRecordType> recordType(const AmbrelSearchResult& hit);

    QPointer<AmbrelStore> m_store;
    EmptyStateView* m_empty;
    QListView* m_list;
    SearchResultsModel* m_model;
    // A key of a long search answers at once with what is found first; the
    // rest comes a slice per turn.
    std::unique_ptr<AmbrelSearchIndex::SlicedSearch> m_search;
    QTimer* m_nextSlice;
    qint64 m_sliceMs = 4;
    // Hits of the search in flight compared so far with those listed, while
    // all of them matched (m_kept).
    qsizetype m_compared = 0;
    bool m_kept = true;
    // The most hits the search in flight can give: one per record it reads.
    qsizetype m_mostHits = 0;
    // The context records' types, while a search runs.
    std::optional<QHash<QUuid, ContextRecordType>> m_recordTypes;
    // The search text whose count fell due while its search still ran.
    std::optional<QString> m_countWaitsFor;
    // Typing settles before the number of hits is spoken, once per search.
    QTimer* m_countPause;
    QString m_spokenSearch;
};
