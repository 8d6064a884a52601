#pragma once

#include "engines/SecretStore.h"

#include <memory>

// Secrets in the desktop's Secret Service through QtKeychain, with no
// plain-text fallback.
//
// QtKeychain's jobs are asynchronous, and its job queue is bound to the
// thread that first used it: a job finished on any other thread reaches the
// queue late or never. So every job of every instance runs on one keychain
// thread for the whole process, and each call waits for its answer. Nothing
// else in the process may use QtKeychain.
//
// The calls block: use them from worker threads only, never from the main
// (GUI) thread.
class QtKeychainSecretStore final : public SecretStore {
public:
    static std::shared_ptr<QtKeychainSecretStore> shared();

    // What a failure (QtKeychain's status) says about the keyring. May ask
    // the session bus; blocks like the calls do.
    static SecretStoreError::Cause causeOf(int status);

    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    void write(const QString& service, const QString& account, const QByteArray& secret) override;
    void remove(const QString& service, const QString& account) override;
};
