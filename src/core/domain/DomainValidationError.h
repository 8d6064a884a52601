#pragma once

#include <QHashFunctions>
#include <QString>
#include <exception>
#include <string>

// The first rule a record breaks, as reported by its validate(). The cases
// carry no payload; their ordinals are stable error codes.
class DomainValidationError : public std::exception {
public:
    enum Code : int {
        invalidStageName = 0,
        invalidStageRange,
        invalidTaskTitle,
        invalidConfidence,
        invalidVersion,
        timeRelationMismatch,
        dueAtRequired,
        dueOnRequired,
        timeLabelRequired,
        forbiddenTimeField,
        impreciseReminder,
        invalidGoalTitle,
        invalidProjectTitle,
        invalidOutcome,
        invalidSuccessCriteria,
        invalidContextTitle,
        contextBodyTooLong,
        contextReasonTooLong,
        captureReferenceRequired,
        captureReferenceForbidden,
        waitingForRequired,
        waitingFieldsForbidden,
        invalidResolvedAt,
        focusTargetRequired,
        invalidFocusDuration,
        focusEndStateMismatch,
        invalidReviewPeriod,
        reviewCycleRequired,
        reviewConfirmationMismatch,
        selfRelation,
    };
    static constexpr int caseCount = 30;

    explicit DomainValidationError(Code code) noexcept;

    Code code() const noexcept { return m_code; }
    int ordinal() const noexcept { return static_cast<int>(m_code); }
    static QString errorDomain() { return QStringLiteral("AmbrelCore.DomainValidationError"); }
    // The generic description of an error with this domain and code; the
    // store shows it after "：".
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const DomainValidationError& a, const DomainValidationError& b) noexcept {
        return a.m_code == b.m_code;
    }

private:
    Code m_code;
    std::string m_what;
};

inline size_t qHash(const DomainValidationError& e, size_t seed = 0) noexcept {
    return qHash(e.ordinal(), seed);
}
