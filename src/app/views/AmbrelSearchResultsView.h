#pragma once

#include "language/AmbrelSearch.h"

#include <QHash>
#include <QPointer>
#include <QStackedWidget>

class AmbrelStore;
class EmptyStateView;
class KeyedRowList;

// The hits of the current search, grouped by kind; clicking one opens it
// through the store, which also ends the search.
class AmbrelSearchResultsView final : public QStackedWidget {
    Q_OBJECT
public:
    explicit AmbrelSearchResultsView(AmbrelStore& store, QWidget* parent = nullptr);
    void refresh();
    bool showsEmptyState() const;
    KeyedRowList* rows() const { return m_rows; }

private:
    QWidget* makeRow(const QString& key);
    void updateRow(QWidget* row, const QString& key);

    QPointer<AmbrelStore> m_store;
    EmptyStateView* m_empty;
    KeyedRowList* m_rows;
    QHash<QString, AmbrelSearchResult> m_hits;
};
