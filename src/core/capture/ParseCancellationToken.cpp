#include "capture/ParseCancellationToken.h"

#include "capture/ParseCancelledError.h"

#include <condition_variable>
#include <mutex>

struct ParseCancellationToken::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    std::stop_source source;
};

ParseCancellationToken::ParseCancellationToken() : m_state(std::make_shared<State>()) {}

void ParseCancellationToken::cancel() const {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
    }
    m_state->changed.notify_all();
    // Outside the lock: stop callbacks run here and may take their own locks.
    m_state->source.request_stop();
}

bool ParseCancellationToken::isCancelled() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

void ParseCancellationToken::throwIfCancelled() const {
    if (isCancelled())
        throw ParseCancelledError();
}

void ParseCancellationToken::pause(std::chrono::steady_clock::duration duration) const {
    // A deadline, not a duration, so spurious wake-ups do not lengthen the pause.
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::unique_lock lock(m_state->mutex);
    if (m_state->changed.wait_until(lock, deadline, [this] { return m_state->cancelled; }))
        throw ParseCancelledError();
}

std::stop_token ParseCancellationToken::stopToken() const {
    return m_state->source.get_token();
}
