/*
 * Buffers a child's two output streams under separate byte limits, then turns the run into a
 * result or an exception. Chunks and stop reasons come in while the child runs; the outcome is
 * read from them afterwards.
 */
#include "engines/CodexProcessExecutionState.h"

CodexProcessExecutionState::CodexProcessExecutionState(qint64 maximumStandardOutputBytes,
                                                       qint64 maximumStandardErrorBytes)
    : m_maximumStandardOutputBytes(maximumStandardOutputBytes), m_maximumStandardErrorBytes(maximumStandardErrorBytes) {}

bool CodexProcessExecutionState::append(const QByteArray& chunk, bool isStandardOutput) {
    if (chunk.isEmpty())
        return true;
    QByteArray& stream = isStandardOutput ? m_standardOutput : m_standardError;
    const qint64 limit = isStandardOutput ? m_maximumStandardOutputBytes : m_maximumStandardErrorBytes;
    // With a limit of 10 and 8 bytes held, 3 more would make 11 and are refused, while 2 still
    // fit.
    if (qint64(stream.size()) + qint64(chunk.size()) > limit) {
        m_exceededLimit = true;
        return false;
    }
    stream.append(chunk);
    return true;
}

void CodexProcessExecutionState::recordReason(CodexProcessRunnerError::Code reason) {
    if (!m_forcedError)
        m_forcedError = reason;
}

CodexProcessResult CodexProcessExecutionState::outcome(qint32 terminationStatus) const {
    // Thrown whatever the status, so a child killed on timeout reports the timeout, not its signal
    // number.
    if (m_forcedError)
        throw CodexProcessRunnerError(*m_forcedError);
    if (m_exceededLimit)
        throw CodexProcessRunnerError(CodexProcessRunnerError::outputLimitExceeded);
    return CodexProcessResult{terminationStatus, m_standardOutput, m_standardError};
}
