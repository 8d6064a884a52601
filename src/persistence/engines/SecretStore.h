#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>
#include <string>

// A failure of the secret service. `status` is the backend's own code; the
// message is the backend's, which never holds the secret itself.
class SecretStoreError : public std::exception {
public:
    // Status values (QtKeychain's error numbers, which the fake reuses).
    enum Status : int {
        entryNotFound = 1,
        couldNotDeleteEntry = 2,
        accessDeniedByUser = 3,
        accessDenied = 4,
        noBackendAvailable = 5,
        notImplemented = 6,
        otherError = 7,
    };

    SecretStoreError(int status, bool serviceUnavailable, QString backendMessage)
        : m_status(status), m_serviceUnavailable(serviceUnavailable),
          m_backendMessage(std::move(backendMessage)), m_what(m_backendMessage.toStdString()) {}

    int status() const noexcept { return m_status; }
    // No secret service answers on the session bus (or there is no bus).
    bool serviceUnavailable() const noexcept { return m_serviceUnavailable; }
    QString backendMessage() const { return m_backendMessage; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int m_status;
    bool m_serviceUnavailable;
    QString m_backendMessage;
    std::string m_what;
};

// One secret (UTF-8 text) per service and account. Every call blocks until the backend has
// answered; implementations may be used from any thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored bytes, or none when there is no such item. Throws SecretStoreError.
    virtual std::optional<QByteArray> read(const QString& service, const QString& account) = 0;
    // Adds the item or replaces its value. Throws SecretStoreError.
    virtual void write(const QString& service, const QString& account, const QByteArray& secret) = 0;
    // Removes the item; a missing item is no failure. Throws SecretStoreError.
    virtual void remove(const QString& service, const QString& account) = 0;
};
