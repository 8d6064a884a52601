// Whether a model endpoint configuration is stored, as the keychain says now.
// The settings form asks after a clear, whose own failure goes unreported, so
// that it shows what is stored rather than what was meant to happen.
#include "engines/ModelAPICredentialStore.h"
#include "stores/AmbrelStore.h"

#include <QPromise>
#include <QThreadPool>

QFuture<std::optional<bool>> AmbrelStore::customAPIConfigurationStored() const {
    std::shared_ptr<SecretStore> secrets = m_secrets;
    auto promise = std::make_shared<QPromise<std::optional<bool>>>();
    QFuture<std::optional<bool>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([secrets, promise] {
        std::optional<bool> stored;
        try {
            const ModelAPICredentialStore keychain =
                secrets ? ModelAPICredentialStore(secrets) : ModelAPICredentialStore();
            stored = keychain.load().has_value();
        } catch (...) {
            // Unreadable: the caller cannot tell either way.
        }
        promise->addResult(stored);
        promise->finish();
    });
    return future;
}
