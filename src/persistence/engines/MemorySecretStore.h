#pragma once

#include "engines/SecretStore.h"

#include <QMap>
#include <QMutex>
#include <QPair>

// Secrets held in memory, for unit tests of the logic above the keychain.
// A failure can be armed to make the following calls fail.
class MemorySecretStore final : public SecretStore {
public:
    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    void write(const QString& service, const QString& account, const QByteArray& secret) override;
    void remove(const QString& service, const QString& account) override;

    // Until cleared with std::nullopt, every call throws this error.
    void setFailure(std::optional<SecretStoreError> failure);
    int itemCount() const;

private:
    void throwIfFailing() const;

    mutable QMutex m_mutex;
    QMap<QPair<QString, QString>, QByteArray> m_items;
    std::optional<SecretStoreError> m_failure;
};
