#pragma once

#include <QDateTime>
#include <memory>
#include <mutex>

// The one source of "now". Production code takes a Clock; tests pass a
// FixedClock so nothing depends on the machine's time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The process-wide system clock.
    static std::shared_ptr<const Clock> system();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime instant) : m_now(std::move(instant)) {}
    QDateTime now() const override {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void set(QDateTime instant) {
        std::lock_guard lock(m_mutex);
        m_now = std::move(instant);
    }
    void advance(qint64 milliseconds) {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addMSecs(milliseconds);
    }

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
};
