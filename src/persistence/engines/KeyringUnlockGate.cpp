/*
 * Passes reads, writes and removals on to the wrapped store and remembers when one failed because
 * the keyring was locked. From then on reads fail at once without reaching the store, until a
 * write or removal succeeds and clears the mark.
 */
#include "engines/KeyringUnlockGate.h"

KeyringUnlockGate::KeyringUnlockGate(std::shared_ptr<SecretStore> keyring) : m_keyring(std::move(keyring)) {}

void KeyringUnlockGate::note(const SecretStoreError& error) {
    if (error.cause() == SecretStoreError::Cause::locked)
        m_locked.store(true);
}

std::optional<QByteArray> KeyringUnlockGate::read(const QString& service, const QString& account) {
    // Held through the store call, so reads go one at a time and a waiting one sees the lock that
    // the read before it noted.
    const std::lock_guard turn(m_reading);
    if (m_locked.load())
        throw SecretStoreError(SecretStoreError::accessDeniedByUser, SecretStoreError::Cause::locked, QString());
    try {
        return m_keyring->read(service, account);
    } catch (const SecretStoreError& error) {
        note(error);
        throw;
    }
}

void KeyringUnlockGate::write(const QString& service, const QString& account, const QByteArray& secret) {
    try {
        m_keyring->write(service, account, secret);
    } catch (const SecretStoreError& error) {
        note(error);
        throw;
    }
    m_locked.store(false);
}

void KeyringUnlockGate::remove(const QString& service, const QString& account) {
    try {
        m_keyring->remove(service, account);
    } catch (const SecretStoreError& error) {
        note(error);
        throw;
    }
    m_locked.store(false);
}
