#include "stores/AgentWriteGroup.h"

#include <algorithm>

AgentWriteGroup::AgentWriteGroup(std::function<void()> write) : m_write(std::move(write)) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        m_write();
    });
}

void AgentWriteGroup::setInterval(std::chrono::milliseconds interval) {
    m_interval = interval;
    if (!enabled() && m_timer.isActive()) {
        m_timer.stop();
        m_write();
    }
}

void AgentWriteGroup::agentChanged(quint64 before, quint64 after) {
    if (!enabled())
        return;
    if (after > before) {
        if (!m_agentRanges.empty() && m_agentRanges.back().second == before)
            m_agentRanges.back().second = after;
        else
            m_agentRanges.emplace_back(before, after);
    }
    if (!m_timer.isActive())
        m_timer.start(m_interval);
}

bool AgentWriteGroup::holds(quint64 saved, quint64 count) {
    std::erase_if(m_agentRanges, [saved](const auto& range) { return range.second <= saved; });
    if (!m_timer.isActive())
        return false;
    // Every change after `saved` must lie in an agent's range.
    quint64 covered = saved;
    for (const auto& [before, after] : m_agentRanges) {
        if (before > covered)
            break;
        covered = std::max(covered, after);
    }
    return covered >= count;
}
