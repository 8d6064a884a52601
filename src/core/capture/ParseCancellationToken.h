#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

// Cancellation of one background parse. Copies share one state: the caller
// keeps a copy to cancel, the worker checks its copy between steps and waits
// on it instead of sleeping, so a cancel ends a pause at once.
class ParseCancellationToken {
public:
    ParseCancellationToken();

    void cancel() const;
    bool isCancelled() const;
    // Throws ParseCancelledError once cancelled.
    void throwIfCancelled() const;
    // Waits `duration` on the steady clock; throws ParseCancelledError if the
    // token is cancelled before or during the wait.
    void pause(std::chrono::steady_clock::duration duration) const;
    // Requested once the token is cancelled: for std::stop_callback (to stop
    // a child process or a reply) and condition_variable_any waits.
    std::stop_token stopToken() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
