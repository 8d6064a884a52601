#pragma once

#include "support/EnumText.h"

// Where a Codex session stands, read from the last turn event of its tail.
enum class CodexSessionState { inProgress, completed, interrupted };

template <> struct EnumTable<CodexSessionState> {
    static constexpr std::array<std::pair<CodexSessionState, const char16_t*>, 3> cases{{
        {CodexSessionState::inProgress, u"in_progress"},
        {CodexSessionState::completed, u"completed"},
        {CodexSessionState::interrupted, u"interrupted"},
    }};
};
