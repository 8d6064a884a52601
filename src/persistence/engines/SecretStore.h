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

    // What the keyring's own state says about a failure, so the user can be
    // told what happened and what to do.
    enum class Cause {
        // The keyring is there and usable: the backend's message says why.
        other,
        // No secret service answers on the session bus (or there is no bus).
        noService,
        // The service runs but has no default keyring to store in: none was
        // ever made, or the prompt to make one was dismissed.
        noDefaultKeyring,
        // The default keyring is locked and was not unlocked.
        locked,
    };

    SecretStoreError(int status, Cause cause, QString backendMessage)
        : m_status(status), m_cause(cause), m_backendMessage(std::move(backendMessage)),
          m_what(m_backendMessage.toStdString()) {}

    int status() const noexcept { return m_status; }
    Cause cause() const noexcept { return m_cause; }
    QString backendMessage() const { return m_backendMessage; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int m_status;
    Cause m_cause;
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
