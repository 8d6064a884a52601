#pragma once

#include <QtGlobal>

#include <exception>
#include <optional>
#include <string>

// A failure of the model endpoint engine. No message text: the store words
// its own, and tells httpStatus and notConfigured apart from the rest.
class CustomAPICaptureProviderError : public std::exception {
public:
    enum Code : int {
        // status() holds the HTTP status outside 200–299.
        httpStatus = 0,
        notConfigured,
        inputTooLong,
        networkFailed,
        emptyContent,
        responseTooLarge,
        invalidJSON,
        // Declared for callers that switch over every case; never raised (a
        // plan that fails validation raises the validator's own error).
        invalidResult,
        // No complete reply within the request's deadline.
        timedOut,
        // The reply stopped at the model's output limit before a plan was whole.
        outputLimitReached,
        // The reply's body is no JSON object that can be read (cut off,
        // nested past the reader's limit, not JSON at all).
        unreadableReply,
    };

    explicit CustomAPICaptureProviderError(Code code, int status = 0,
                                           std::optional<qint64> retryAfterSeconds = std::nullopt)
        : m_code(code), m_status(status), m_retryAfterSeconds(retryAfterSeconds),
          m_what("CustomAPICaptureProviderError " + std::to_string(int(code)) +
                 (code == httpStatus ? " (HTTP " + std::to_string(status) + ")" : std::string())) {}

    Code code() const noexcept { return m_code; }
    int status() const noexcept { return m_status; }
    // When a server limiting requests (HTTP 429, 503) said to try again.
    std::optional<qint64> retryAfterSeconds() const noexcept { return m_retryAfterSeconds; }
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const CustomAPICaptureProviderError& a,
                           const CustomAPICaptureProviderError& b) noexcept {
        return a.m_code == b.m_code && a.m_status == b.m_status;
    }

private:
    Code m_code;
    int m_status;
    std::optional<qint64> m_retryAfterSeconds;
    std::string m_what;
};
