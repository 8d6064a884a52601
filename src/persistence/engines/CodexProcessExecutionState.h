#pragma once

#include "engines/CodexProcessResult.h"
#include "engines/CodexProcessRunnerError.h"

#include <optional>

// The bookkeeping of one child: the output collected within its limits, the
// first reason the run was stopped for, and how the run ends.
class CodexProcessExecutionState {
public:
    CodexProcessExecutionState(qint64 maximumStandardOutputBytes, qint64 maximumStandardErrorBytes);

    // Keeps the chunk, or refuses it whole when it would take its stream past
    // the limit (exactly reaching the limit is fine). A refusal is remembered
    // for the whole run, though a later chunk that fits is still kept.
    // Returns false when refused.
    bool append(const QByteArray& chunk, bool isStandardOutput);

    // The first reason wins; later ones are ignored.
    void recordReason(CodexProcessRunnerError::Code reason);
    std::optional<CodexProcessRunnerError::Code> forcedError() const { return m_forcedError; }
    bool exceededLimit() const { return m_exceededLimit; }
    const QByteArray& standardOutput() const { return m_standardOutput; }
    const QByteArray& standardError() const { return m_standardError; }

    // The result of a child that ended with `terminationStatus`, or the
    // error that takes precedence: a recorded reason, then the output limit.
    CodexProcessResult outcome(qint32 terminationStatus) const;

private:
    qint64 m_maximumStandardOutputBytes;
    qint64 m_maximumStandardErrorBytes;
    QByteArray m_standardOutput;
    QByteArray m_standardError;
    bool m_exceededLimit = false;
    std::optional<CodexProcessRunnerError::Code> m_forcedError;
};
