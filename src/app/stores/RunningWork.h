#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Counts the jobs one owner started on pool threads, so that the owner can
// wait on its way out until none of them runs: a job that outlived it could
// otherwise still run while the process ends and its statics go.
class RunningWork : public std::enable_shared_from_this<RunningWork> {
public:
    // Held by a job while it runs (copies share it); the job is counted until
    // the last copy goes. A job lets go once it has dropped what it holds.
    using Ticket = std::shared_ptr<void>;

    Ticket enter() {
        {
            const std::lock_guard lock(m_mutex);
            ++m_running;
        }
        return Ticket(nullptr, [self = shared_from_this()](void*) { self->leave(); });
    }

    // True when none runs, or none runs any more within `bound`.
    bool waitUntilNone(std::chrono::milliseconds bound) {
        std::unique_lock lock(m_mutex);
        return m_ended.wait_for(lock, bound, [this] { return m_running == 0; });
    }

private:
    void leave() {
        {
            const std::lock_guard lock(m_mutex);
            --m_running;
        }
        m_ended.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_ended;
    int m_running = 0;
};
