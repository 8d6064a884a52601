/*
 * Gives each import origin its text form; a new enumerator needs a row in the table and a larger
 * array size.
 */
#pragma once

#include "support/EnumText.h"

// Where an import candidate came from.
enum class AgentTaskCandidateOrigin { codexSession, manifest };

template <> struct EnumTable<AgentTaskCandidateOrigin> {
    static constexpr std::array<std::pair<AgentTaskCandidateOrigin, const char16_t*>, 2> cases{{
        {AgentTaskCandidateOrigin::codexSession, u"codex_session"},
        {AgentTaskCandidateOrigin::manifest, u"manifest"},
    }};
};
