#pragma once

#include "support/EnumText.h"

#include <QString>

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

    // `field`: the plan's field at fault as the schema names it
    // ("objects.task.title", "task_fields.time_evidence"), empty when the
    // code says all; `limit`: the length it went past, 0 for none.
    explicit CodexCapturePlanValidationError(Code code, QString field = {}, int limit = 0)
        : m_code(code), m_field(std::move(field)), m_limit(limit) {}
    Code code() const { return m_code; }
    const QString& field() const { return m_field; }
    int limit() const { return m_limit; }
    const char* what() const noexcept override;

    friend bool operator==(const CodexCapturePlanValidationError& a, const CodexCapturePlanValidationError& b) {
        return a.m_code == b.m_code;
    }

private:
    Code m_code;
    QString m_field;
    int m_limit = 0;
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
