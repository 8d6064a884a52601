#pragma once

#include "support/KeyedRowList.h"
#include "views/detail/DetailPresenters.h"

#include <QWidget>

class EmptyStateView;
class QScrollArea;
class QStackedLayout;

// A short list of widget rows kept by key, in a scroll area, or its empty
// state filling the space when there are no rows. Used by the lists whose
// records number in the tens, not thousands.
class KeyedListPage final : public QWidget {
    Q_OBJECT
public:
    KeyedListPage(const ListEmptyState& empty, KeyedRowList::Factory factory, KeyedRowList::Updater updater,
                  QWidget* parent = nullptr);

    void setKeys(const QStringList& keys);
    // Texts follow the language at the next call.
    void setEmptyState(const ListEmptyState& empty);
    bool showsEmptyState() const;
    KeyedRowList* rows() const { return m_rows; }
    EmptyStateView* emptyState() const { return m_empty; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    QStackedLayout* m_stack;
    EmptyStateView* m_empty;
    QScrollArea* m_scroll;
    KeyedRowList* m_rows;
};
