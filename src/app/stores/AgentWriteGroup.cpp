/*
 * Collects the ranges of change numbers that came from agents, so that their writes can share one
 * timer. agentChanged() records a range and starts the timer if idle; holds() then tells whether a
 * requested write may wait. The callback runs on timeout, or early through endNow() or a zero
 * interval.
 */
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

void AgentWriteGroup::endNow() {
    if (!m_timer.isActive())
        return;
    // Stopped before the callback, so a holds() asked during the write finds no open interval and
    // cannot defer it again.
    m_timer.stop();
    m_write();
}

void AgentWriteGroup::setGrowth(qint64 bytesPerSecond, std::chrono::milliseconds longest,
                                std::function<qint64()> fileBytes) {
    m_bytesPerSecond = bytesPerSecond;
    m_longest = longest;
    m_fileBytes = std::move(fileBytes);
}

std::chrono::milliseconds AgentWriteGroup::intervalFor(qint64 bytes) const {
    if (m_bytesPerSecond <= 0 || bytes <= 0)
        return m_interval;
    // Milliseconds: 6,553,600 bytes at 65,536 a second give 100,000, which m_interval may raise
    // and m_longest cap.
    const std::chrono::milliseconds grown{bytes * 1000 / m_bytesPerSecond};
    return std::max(m_interval, m_longest.count() > 0 ? std::min(grown, m_longest) : grown);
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
    // The file's size as the interval opens: one look per interval.
    if (!m_timer.isActive())
        m_timer.start(intervalFor(m_bytesPerSecond > 0 && m_fileBytes ? m_fileBytes() : 0));
}

bool AgentWriteGroup::holds(quint64 saved, quint64 count) {
    std::erase_if(m_agentRanges, [saved](const auto& range) { return range.second <= saved; });
    if (!m_timer.isActive())
        return false;
    // Every change after `saved` must lie in an agent's range.
    quint64 covered = saved;
    // With saved 5 and count 9, ranges (5, 7] and (8, 9] stop at 7: change 8 is not an agent's, so
    // the answer is false.
    for (const auto& [before, after] : m_agentRanges) {
        if (before > covered)
            break;
        covered = std::max(covered, after);
    }
    return covered >= count;
}
