#pragma once

#include "support/LazyRowColumn.h"
#include "views/detail/DetailPresenters.h"

#include <QWidget>

class EmptyStateView;
class QScrollArea;
class QStackedLayout;

// A list of widget rows kept by key, in a scroll area, or its empty state
// filling the space when there are no rows. Rows are built only near the
// screen: records, goals and reviews grow with the years.
class KeyedListPage final : public QWidget {
    Q_OBJECT
public:
    KeyedListPage(const ListEmptyState& empty, LazyRowColumn::Factory factory, LazyRowColumn::Updater updater,
                  QWidget* parent = nullptr);

    // Rows of `changed` keys and of keys that moved are updated; other built rows stay as they are.
    void setKeys(const QStringList& keys, const QSet<QString>& changed);
    // Texts follow the language at the next call.
    void setEmptyState(const ListEmptyState& empty);
    bool showsEmptyState() const;
    LazyRowColumn* rows() const { return m_rows; }
    EmptyStateView* emptyState() const { return m_empty; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    // The row a page below `from`'s row (`down`) or above it, else the last or first.
    QWidget* rowAPageFrom(QWidget* from, bool down);

    QStackedLayout* m_stack;
    EmptyStateView* m_empty;
    QScrollArea* m_scroll;
    LazyRowColumn* m_rows;
};
