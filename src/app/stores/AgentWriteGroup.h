#pragma once

#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <vector>

// Changes that come from the sync folder wait for one write per interval:
// a steady trickle of reports then costs one write of the data file per
// interval, not one per report. Each write is of the whole file, so the
// interval grows with the file: what a trickle writes per second stays about
// the same however large the file is. Nothing waits that is not an agent's:
// a change of the user's is written at once, and carries the agents' changes
// with it. An agent's change that never reaches the file is not lost: its
// report file is still in the folder, and the next start applies it again.
class AgentWriteGroup {
public:
    // The shortest interval, for a small file: the reports show at once all
    // the same, and a longer wait loses nothing (see above); it only delays
    // another machine's copy, by about a sync tool's own delay.
    static constexpr std::chrono::milliseconds defaultInterval{10000};
    // What a trickle may write on average: 64 KiB a second, about 5 GB a day
    // for an agent that never stops (a 36 MB file about every ten minutes).
    static constexpr qint64 defaultBytesPerSecond = 64 * 1024;
    // The longest a report waits for the file while the run goes on, however
    // large the file: a bound the docs' removal rule can name.
    static constexpr std::chrono::milliseconds defaultLongestInterval{15 * 60 * 1000};

    // `write` is called when the interval is over (on the owner's thread).
    explicit AgentWriteGroup(std::function<void()> write);

    // Zero: nothing is held (every write happens as it comes).
    void setInterval(std::chrono::milliseconds interval);
    // The interval then grows to the time `fileBytes()` takes at
    // `bytesPerSecond`, up to `longest` (zero: no bound). Zero bytes a
    // second: it stays fixed.
    void setGrowth(qint64 bytesPerSecond, std::chrono::milliseconds longest, std::function<qint64()> fileBytes);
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
    // Ends an open interval now, with its write.
    void endNow();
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
    // The interval an opening one gets for a file of `bytes`.
    std::chrono::milliseconds intervalFor(qint64 bytes) const;

    std::function<void()> m_write;
    std::chrono::milliseconds m_interval{0};
    qint64 m_bytesPerSecond = 0;
    std::chrono::milliseconds m_longest{0};
    std::function<qint64()> m_fileBytes;
    QTimer m_timer;
    bool m_within = false;
    // Agents' changes not yet known to be written, in order.
    std::vector<std::pair<quint64, quint64>> m_agentRanges;
};
