#pragma once

#include <exception>

// Kept for callers that name it; the coordinator waits instead of refusing,
// so nothing throws it.
class CaptureCandidateCoordinatorError : public std::exception {
public:
    enum class Code { busy };

    explicit CaptureCandidateCoordinatorError(Code code = Code::busy) : m_code(code) {}
    Code code() const { return m_code; }
    const char* what() const noexcept override { return "CaptureCandidateCoordinatorError::busy"; }

private:
    Code m_code;
};
