/*
 * Maps each refusal code to a fixed string literal, so what() allocates nothing and its pointer
 * outlives the exception.
 */
#include "capture/CaptureTransitionError.h"

const char* CaptureTransitionError::what() const noexcept {
    switch (m_code) {
    case invalidTransition:
        return "CaptureTransitionError.invalidTransition";
    case emptyInput:
        return "CaptureTransitionError.emptyInput";
    case inputTooLong:
        return "CaptureTransitionError.inputTooLong";
    case emptyDrafts:
        return "CaptureTransitionError.emptyDrafts";
    case emptyRouteCandidates:
        return "CaptureTransitionError.emptyRouteCandidates";
    case invalidClarification:
        return "CaptureTransitionError.invalidClarification";
    }
    // Reached only when m_code holds a value outside the enumeration.
    return "CaptureTransitionError";
}
