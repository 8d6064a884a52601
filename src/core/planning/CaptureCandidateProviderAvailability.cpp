/*
 * Turns an availability state into a localized label through one switch.
 */
#include "planning/CaptureCandidateProviderAvailability.h"

#include "language/Localization.h"

QString label(CaptureCandidateProviderAvailability availability) {
    switch (availability) {
    case CaptureCandidateProviderAvailability::available:
        return L(QStringLiteral("可用"));
    case CaptureCandidateProviderAvailability::executableMissing:
        return L(QStringLiteral("未找到 Codex"));
    case CaptureCandidateProviderAvailability::loggedOut:
        // What to do about it, not only what is wrong.
        return L(QStringLiteral("Codex 未登录 ChatGPT（请在终端运行 codex login）"));
    case CaptureCandidateProviderAvailability::notConfigured:
        return L(QStringLiteral("未配置"));
    // Shares the return below the switch, which also answers for a value outside the enumerators;
    // with no default, a compiler can point out a newly added state left unhandled.
    case CaptureCandidateProviderAvailability::unavailable:
        break;
    }
    return L(QStringLiteral("当前不可用"));
}
