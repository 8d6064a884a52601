/*
 * Saves, loads and removes one model endpoint configuration as compact JSON under a fixed service
 * and account of a SecretStore. A SecretStoreError from any of the three is turned into a
 * ModelAPICredentialStoreError, and JSON that cannot be written or read gets codes of its own.
 */
#include "engines/ModelAPICredentialStore.h"

#include "engines/QtKeychainSecretStore.h"
#include "support/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Carries over the status, cause and backend message, from which description() chooses its text.
// Being noreturn, it ends the catch blocks that call it.
[[noreturn]] void rethrow(const SecretStoreError& error) {
    throw ModelAPICredentialStoreError(ModelAPICredentialStoreError::keychain, error.status(),
                                       error.cause(), error.backendMessage());
}

} // namespace

ModelAPICredentialStore::ModelAPICredentialStore() : m_secrets(QtKeychainSecretStore::shared()) {}

// `secrets` must not be null: the other methods dereference it without a check.
ModelAPICredentialStore::ModelAPICredentialStore(std::shared_ptr<SecretStore> secrets)
    : m_secrets(std::move(secrets)) {}

void ModelAPICredentialStore::save(const ModelAPIConfiguration& configuration) const {
    if (containsControlCharacter(configuration.apiKey))
        throw ModelAPICredentialStoreError(ModelAPICredentialStoreError::invalidAPIKey);
    const QByteArray json = QJsonDocument(configuration.toJson()).toJson(QJsonDocument::Compact);
    if (json.isEmpty())
        throw ModelAPICredentialStoreError(ModelAPICredentialStoreError::encodeFailed);
    try {
        m_secrets->write(service, account, json);
    } catch (const SecretStoreError& error) {
        rethrow(error);
    }
}

std::optional<ModelAPIConfiguration> ModelAPICredentialStore::load() const {
    std::optional<QByteArray> stored;
    try {
        stored = m_secrets->read(service, account);
    } catch (const SecretStoreError& error) {
        rethrow(error);
    }
    if (!stored)
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*stored, &parseError);
    // Well-formed JSON that is not an object, such as [], counts as undecodable too.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw ModelAPICredentialStoreError(ModelAPICredentialStoreError::decodeFailed);
    // fromJson does not apply isValid, so a stored plain http URL to a remote host still loads; a
    // caller that relies on those rules has to check them itself.
    try {
        return ModelAPIConfiguration::fromJson(document.object());
    } catch (const JsonDecodeError&) {
        throw ModelAPICredentialStoreError(ModelAPICredentialStoreError::decodeFailed);
    }
}

void ModelAPICredentialStore::remove() const {
    try {
        m_secrets->remove(service, account);
    } catch (const SecretStoreError& error) {
        rethrow(error);
    }
}
