/*
 * An exception value made of a code and, for a refused status change, the two statuses involved.
 * The constructor leaves both statuses empty; transition() builds the error through it and then
 * fills them in.
 */
#pragma once

#include "capture/CaptureEnumerations.h"

#include <exception>
#include <optional>

// Why the capture workflow refused a step. Carries no message text; the
// store decides what to show.
class CaptureTransitionError : public std::exception {
public:
    enum Code {
        invalidTransition,
        emptyInput,
        inputTooLong,
        emptyDrafts,
        emptyRouteCandidates,
        invalidClarification,
    };

    explicit CaptureTransitionError(Code code) noexcept : m_code(code) {}
    static CaptureTransitionError transition(CaptureStatus from, CaptureStatus to) noexcept {
        CaptureTransitionError e(invalidTransition);
        e.m_from = from;
        e.m_to = to;
        return e;
    }

    Code code() const noexcept { return m_code; }
    // Set for invalidTransition only.
    std::optional<CaptureStatus> from() const noexcept { return m_from; }
    std::optional<CaptureStatus> to() const noexcept { return m_to; }

    const char* what() const noexcept override;

    friend bool operator==(const CaptureTransitionError& a, const CaptureTransitionError& b) noexcept {
        // Two empty statuses compare equal, so errors built by the constructor match on the code
        // alone, while two from transition() also need the same pair of statuses.
        return a.m_code == b.m_code && a.m_from == b.m_from && a.m_to == b.m_to;
    }

private:
    Code m_code;
    std::optional<CaptureStatus> m_from;
    std::optional<CaptureStatus> m_to;
};
