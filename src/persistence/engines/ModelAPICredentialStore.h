#pragma once

#include "engines/ModelAPIConfiguration.h"
#include "engines/ModelAPICredentialStoreError.h"
#include "engines/SecretStore.h"

#include <memory>
#include <optional>

// Keeps the one model endpoint configuration, key included, as one keychain
// item (service "com.kavrin.ambrel.model-api", account "model-provider")
// whose value is the configuration's JSON. Nothing is cached: every load
// reads the keychain again. Without a secret service, save fails and load
// fails too (its callers count that as no configuration); nothing falls back
// to a file.
//
// The calls block on the secret service: the store calls them from worker
// threads, never from the main thread.
class ModelAPICredentialStore {
public:
    static inline const QString service = QStringLiteral("com.kavrin.ambrel.model-api");
    static inline const QString account = QStringLiteral("model-provider");

    // Over the desktop's Secret Service.
    ModelAPICredentialStore();
    explicit ModelAPICredentialStore(std::shared_ptr<SecretStore> secrets);

    // Adds the item or replaces its value. Refuses a key holding a control
    // character (invalidAPIKey) before touching the keychain; does not check
    // the rest of isValid. Throws ModelAPICredentialStoreError.
    void save(const ModelAPIConfiguration& configuration) const;
    // None when there is no item. Throws ModelAPICredentialStoreError.
    std::optional<ModelAPIConfiguration> load() const;
    // Removes the item; a missing item is no failure. Throws ModelAPICredentialStoreError.
    void remove() const;

private:
    std::shared_ptr<SecretStore> m_secrets;
};
