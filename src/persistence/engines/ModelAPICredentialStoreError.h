#pragma once

#include "engines/SecretStore.h"

#include <QString>
#include <exception>
#include <string>

// A failure of the model endpoint's keychain store. It never carries the key.
class ModelAPICredentialStoreError : public std::exception {
public:
    enum Code : int {
        // The secret service failed; status() holds its code.
        keychain = 0,
        encodeFailed,
        decodeFailed,
        // The key holds a control character that would break the request header.
        invalidAPIKey,
    };

    // `backendMessage`: the secret service's own words for a keychain failure.
    explicit ModelAPICredentialStoreError(Code code, int status = 0,
                                          SecretStoreError::Cause cause = SecretStoreError::Cause::other,
                                          QString backendMessage = {});

    Code code() const noexcept { return m_code; }
    int status() const noexcept { return m_status; }
    // keychain only: what the keyring's state says about the failure.
    SecretStoreError::Cause cause() const noexcept { return m_cause; }
    // keychain only: no keyring runs or can be started.
    bool serviceUnavailable() const noexcept { return m_cause == SecretStoreError::Cause::noService; }
    // A text the settings can show after "保存到系统密钥环失败："; it never
    // shows a bare status number.
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const ModelAPICredentialStoreError& a,
                           const ModelAPICredentialStoreError& b) noexcept {
        return a.m_code == b.m_code && a.m_status == b.m_status &&
               a.m_cause == b.m_cause;
    }

private:
    Code m_code;
    int m_status;
    SecretStoreError::Cause m_cause;
    QString m_backendMessage;
    std::string m_what;
};
