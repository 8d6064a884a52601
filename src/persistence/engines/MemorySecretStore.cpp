/*
 * Keeps secrets in a map keyed by the pair of service and account, with one mutex guarding both
 * the map and the armed failure. Reading, writing and removing test the failure under that lock
 * before touching the map, so a failing call leaves the items as they were.
 */
#include "engines/MemorySecretStore.h"

std::optional<QByteArray> MemorySecretStore::read(const QString& service, const QString& account) {
    QMutexLocker lock(&m_mutex);
    throwIfFailing();
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::write(const QString& service, const QString& account, const QByteArray& secret) {
    QMutexLocker lock(&m_mutex);
    throwIfFailing();
    m_items.insert({service, account}, secret);
}

void MemorySecretStore::remove(const QString& service, const QString& account) {
    QMutexLocker lock(&m_mutex);
    throwIfFailing();
    m_items.remove({service, account});
}

void MemorySecretStore::setFailure(std::optional<SecretStoreError> failure) {
    QMutexLocker lock(&m_mutex);
    m_failure = std::move(failure);
}

// Ignores an armed failure, so the count can be checked while one is set.
int MemorySecretStore::itemCount() const {
    QMutexLocker lock(&m_mutex);
    return int(m_items.size());
}

// Expects the caller to hold m_mutex; locking here again would deadlock, since QMutex is not
// recursive. The failure stays armed after the throw.
void MemorySecretStore::throwIfFailing() const {
    if (m_failure)
        throw *m_failure;
}
