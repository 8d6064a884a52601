#pragma once

#include "stores/AmbrelStore.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>

// A view's refresh asked for by the store's signals. One command often
// emits several (the records, the advice, the selection): inside the
// store's change batch the view refreshes once, at the batch's end, before
// the command returns; between batches at once, as it always did.
class CoalescedRefresh final : public QObject {
public:
    CoalescedRefresh(AmbrelStore& store, QObject* view, std::function<void()> refresh)
        : QObject(view), m_store(&store), m_refresh(std::move(refresh)) {
        connect(&store, &AmbrelStore::changesEnded, this, &CoalescedRefresh::flush);
    }

    void request() {
        if (m_store && m_store->changing()) {
            m_requested = true;
            return;
        }
        m_requested = false;
        m_refresh();
    }

    // The refresh asked for and not made yet, now.
    void flush() {
        if (std::exchange(m_requested, false))
            m_refresh();
    }

private:
    QPointer<AmbrelStore> m_store;
    std::function<void()> m_refresh;
    bool m_requested = false;
};
