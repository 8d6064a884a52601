#pragma once

#include "support/EnumText.h"

// How an installed agent tool is reached: a command-line program or a desktop
// application (its desktop entry).
enum class AgentToolKind { cli, app };

template <> struct EnumTable<AgentToolKind> {
    static constexpr std::array<std::pair<AgentToolKind, const char16_t*>, 2> cases{{
        {AgentToolKind::cli, u"cli"},
        {AgentToolKind::app, u"app"},
    }};
};
