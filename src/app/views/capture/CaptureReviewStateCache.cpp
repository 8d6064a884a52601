/*
 * Keeps row states in a hash and hands out copies, so an edit lasts only once the caller passes it
 * back through remember(). prune() runs on each recordsChanged signal of the store.
 */
#include "views/capture/CaptureReviewStateCache.h"

#include "stores/AmbrelStore.h"
#include "views/capture/CaptureReviewPresenter.h"

#include <QSet>

CaptureReviewStateCache::CaptureReviewStateCache(AmbrelStore* store, QObject* parent)
    : QObject(parent), m_store(store) {
    if (store)
        connect(store, &AmbrelStore::recordsChanged, this, &CaptureReviewStateCache::prune);
}

std::optional<CaptureReviewRowState> CaptureReviewStateCache::state(const QString& key) const {
    const auto found = m_states.constFind(key);
    if (found == m_states.constEnd())
        return std::nullopt;
    return *found;
}

void CaptureReviewStateCache::remember(const QString& key, const CaptureReviewRowState& state) {
    m_states.insert(key, state);
}

void CaptureReviewStateCache::forget(const QString& key) { m_states.remove(key); }

void CaptureReviewStateCache::prune() {
    // The QPointer is null when no store was given or once it is destroyed; the entries then stay.
    if (!m_store)
        return;
    QSet<QString> live;
    for (const AmbrelCapture& capture : m_store->reviewCaptures())
        live.insert(CaptureReviewPresenter::rowKey(capture));
    // erase() returns the entry after the removed one, so both branches advance.
    for (auto it = m_states.begin(); it != m_states.end();)
        it = live.contains(it.key()) ? std::next(it) : m_states.erase(it);
}
