#include "engines/LocalCodexExecProviderError.h"

const char* LocalCodexExecProviderError::what() const noexcept {
    switch (m_code) {
    case processFailed:
        return "LocalCodexExecProviderError.processFailed";
    case executableMissing:
        return "LocalCodexExecProviderError.executableMissing";
    case loggedOut:
        return "LocalCodexExecProviderError.loggedOut";
    case resultMissing:
        return "LocalCodexExecProviderError.resultMissing";
    case resultTooLarge:
        return "LocalCodexExecProviderError.resultTooLarge";
    case invalidResult:
        return "LocalCodexExecProviderError.invalidResult";
    case temporaryDirectory:
        return "LocalCodexExecProviderError.temporaryDirectory";
    }
    return "LocalCodexExecProviderError";
}
