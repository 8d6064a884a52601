#pragma once

#include <exception>

// Why a run produced no result. No message texts; callers word their own.
class CodexProcessRunnerError : public std::exception {
public:
    enum Code {
        busy,
        timedOut,
        cancelled,
        outputLimitExceeded,
        launchFailed,
    };

    explicit CodexProcessRunnerError(Code code) noexcept : m_code(code) {}
    Code code() const noexcept { return m_code; }
    const char* what() const noexcept override;

    friend bool operator==(const CodexProcessRunnerError& a, const CodexProcessRunnerError& b) noexcept {
        return a.m_code == b.m_code;
    }

private:
    Code m_code;
};
