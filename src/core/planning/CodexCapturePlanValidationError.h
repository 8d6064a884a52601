#pragma once

#include "support/EnumText.h"

#include <exception>

// Why a model's plan was rejected. The first failing check wins; the plan is
// never repaired.
class CodexCapturePlanValidationError : public std::exception {
public:
    enum Code {
        schemaVersion,
        invalidClarification,
        invalidCount,
        invalidReference,
        duplicateReference,
        invalidEvidence,
        invalidLength,
        invalidConfidence,
        invalidAssociation,
        invalidType,
        invalidTaskFields,
        invalidWaitingFields,
    };

    explicit CodexCapturePlanValidationError(Code code) : m_code(code) {}
    Code code() const { return m_code; }
    const char* what() const noexcept override;

    friend bool operator==(const CodexCapturePlanValidationError& a, const CodexCapturePlanValidationError& b) {
        return a.m_code == b.m_code;
    }

private:
    Code m_code;
};

template <> struct EnumTable<CodexCapturePlanValidationError::Code> {
    using E = CodexCapturePlanValidationError;
    static constexpr std::array<std::pair<E::Code, const char16_t*>, 12> cases{{
        {E::schemaVersion, u"schemaVersion"},
        {E::invalidClarification, u"invalidClarification"},
        {E::invalidCount, u"invalidCount"},
        {E::invalidReference, u"invalidReference"},
        {E::duplicateReference, u"duplicateReference"},
        {E::invalidEvidence, u"invalidEvidence"},
        {E::invalidLength, u"invalidLength"},
        {E::invalidConfidence, u"invalidConfidence"},
        {E::invalidAssociation, u"invalidAssociation"},
        {E::invalidType, u"invalidType"},
        {E::invalidTaskFields, u"invalidTaskFields"},
        {E::invalidWaitingFields, u"invalidWaitingFields"},
    }};
};
