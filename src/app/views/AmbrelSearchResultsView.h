#pragma once

#include "language/AmbrelSearch.h"

#include <QPointer>
#include <QStackedWidget>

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

    QPointer<AmbrelStore> m_store;
    EmptyStateView* m_empty;
    QListView* m_list;
    SearchResultsModel* m_model;
    // Typing settles before the number of hits is spoken, once per search.
    QTimer* m_countPause;
    QString m_spokenSearch;
};
