/*
 * Hands work from posting threads to one worker thread through a locked deque. Closing only sets a
 * flag, and the worker leaves once the flag is set and the deque is empty.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs posted work one item at a time, in order, on its own thread. The
// destructor runs what is still queued, then joins.
class SerialTaskQueue {
public:
    SerialTaskQueue() : m_thread([this] { run(); }) {}
    ~SerialTaskQueue() {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    SerialTaskQueue(const SerialTaskQueue&) = delete;
    SerialTaskQueue& operator=(const SerialTaskQueue&) = delete;

    void post(std::function<void()> work) {
        {
            const std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
        }
        m_wake.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closing || !m_work.empty(); });
                // The wait ended with nothing queued, so the queue is closing.
                if (m_work.empty())
                    return;
                work = std::move(m_work.front());
                m_work.pop_front();
            }
            // Runs without the lock, so work may post more. An exception escaping it would end the
            // process.
            work();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_closing = false;
    // Declared last so that the mutex, condition and deque exist before the thread starts using
    // them.
    std::thread m_thread;
};
