/*
 * Maps each error code to a fixed text for logs and debuggers; the literals have static storage,
 * so the returned pointer stays valid after the exception is gone.
 */
#include "engines/CodexProcessRunnerError.h"

const char* CodexProcessRunnerError::what() const noexcept {
    switch (m_code) {
    case busy:
        return "CodexProcessRunnerError.busy";
    case timedOut:
        return "CodexProcessRunnerError.timedOut";
    case cancelled:
        return "CodexProcessRunnerError.cancelled";
    case outputLimitExceeded:
        return "CodexProcessRunnerError.outputLimitExceeded";
    case launchFailed:
        return "CodexProcessRunnerError.launchFailed";
    }
    return "CodexProcessRunnerError";
}
