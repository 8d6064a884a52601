#pragma once

#include "engines/SecretStore.h"

#include <atomic>
#include <memory>
#include <mutex>

// Stands before the keyring so that a locked one asks to be unlocked once a
// run: after a read the user did not unlock (the prompt dismissed, or no
// prompt could be shown), later reads fail at once as locked without asking
// again, until the user asks for the keyring again (askAgain) or a write —
// always a user's own act — gets through.
class KeyringUnlockGate final : public SecretStore {
public:
    explicit KeyringUnlockGate(std::shared_ptr<SecretStore> keyring);

    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    void write(const QString& service, const QString& account, const QByteArray& secret) override;
    void remove(const QString& service, const QString& account) override;

    // A read found the keyring locked and it has not been asked since.
    bool isLocked() const noexcept { return m_locked.load(); }
    // The next read asks the keyring again (and so may prompt once more).
    void askAgain() noexcept { m_locked.store(false); }

private:
    void note(const SecretStoreError& error);

    std::shared_ptr<SecretStore> m_keyring;
    std::atomic<bool> m_locked{false};
    // Reads take turns, so two started together do not both prompt.
    std::mutex m_reading;
};
