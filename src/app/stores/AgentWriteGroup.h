#pragma once

#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <vector>

// Changes that come from the sync folder wait for one write per interval:
// a steady trickle of reports then costs a write of the data file every few
// seconds, not one per report. Nothing waits that is not an agent's: a
// change of the user's is written at once, and carries the agents' changes
// with it. An agent's change that never reaches the file is not lost: its
// report file is still in the folder, and the next start applies it again.
class AgentWriteGroup {
public:
    // The data file's writes come at most this often from the sync folder.
    // The longest the issue allows: the reports show at once all the same,
    // and a longer wait loses nothing (see above); it only delays another
    // machine's copy, by less than a sync tool's own delay.
    static constexpr std::chrono::milliseconds defaultInterval{10000};

    // `write` is called when the interval is over (on the owner's thread).
    explicit AgentWriteGroup(std::function<void()> write);

    // Zero: nothing is held (every write happens as it comes).
    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return m_interval; }
    bool enabled() const { return m_interval.count() > 0; }

    // The changes numbered (before, after] were an agent's. Opens the
    // interval unless one is open already (its end stays where it was).
    void agentChanged(quint64 before, quint64 after);
    // Whether a write asked for now waits for the interval's end: one is
    // open, and every change the file lacks (from `saved` up to `count`)
    // is an agent's.
    bool holds(quint64 saved, quint64 count);
    // Whether an interval is open (a write of agents' changes is due).
    bool open() const { return m_timer.isActive(); }
    // Held over the store's own batch of an agent's changes: a write asked
    // for within it waits for the interval (see holds) even where writes
    // are otherwise made at once.
    class Within {
    public:
        explicit Within(AgentWriteGroup& group) : m_group(group) { m_group.m_within = m_group.enabled(); }
        ~Within() { m_group.m_within = false; }
        Within(const Within&) = delete;
        Within& operator=(const Within&) = delete;

    private:
        AgentWriteGroup& m_group;
    };
    bool within() const { return m_within; }

private:
    std::function<void()> m_write;
    std::chrono::milliseconds m_interval{0};
    QTimer m_timer;
    bool m_within = false;
    // Agents' changes not yet known to be written, in order.
    std::vector<std::pair<quint64, quint64>> m_agentRanges;
};
