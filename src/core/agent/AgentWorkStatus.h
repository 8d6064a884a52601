#pragma once

#include "support/EnumText.h"

// How an agent's work on a task stands; shared by reports, manifests,
// candidates and links.
enum class AgentWorkStatus { inProgress, done, blocked, failed };

template <> struct EnumTable<AgentWorkStatus> {
    static constexpr std::array<std::pair<AgentWorkStatus, const char16_t*>, 4> cases{{
        {AgentWorkStatus::inProgress, u"in_progress"},
        {AgentWorkStatus::done, u"done"},
        {AgentWorkStatus::blocked, u"blocked"},
        {AgentWorkStatus::failed, u"failed"},
    }};
};

// Only finished work completes the task a report names.
constexpr bool completesTask(AgentWorkStatus status) {
    return status == AgentWorkStatus::done;
}
