#pragma once

#include <QtGlobal>
#include <exception>
#include <optional>

// Why the local Codex engine gave no answer. No message texts.
class LocalCodexExecProviderError : public std::exception {
public:
    enum Code {
        processFailed,
        executableMissing,
        loggedOut,
        resultMissing,
        resultTooLarge,
        invalidResult,
        temporaryDirectory,
    };

    explicit LocalCodexExecProviderError(Code code) noexcept : m_code(code) {}
    static LocalCodexExecProviderError failed(qint32 terminationStatus) noexcept {
        LocalCodexExecProviderError e(processFailed);
        e.m_status = terminationStatus;
        return e;
    }

    Code code() const noexcept { return m_code; }
    // processFailed only: the exec run's termination status.
    std::optional<qint32> terminationStatus() const noexcept { return m_status; }
    const char* what() const noexcept override;

    friend bool operator==(const LocalCodexExecProviderError& a, const LocalCodexExecProviderError& b) noexcept {
        return a.m_code == b.m_code && a.m_status == b.m_status;
    }

private:
    Code m_code;
    std::optional<qint32> m_status;
};
