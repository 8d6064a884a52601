#pragma once

#include "planning/CaptureCandidateProvider.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// Sits in front of one engine and lets a bounded number of calls reach it at
// a time (one unless told more), splits and availability checks alike.
// Callers block on a worker thread; waiters are admitted first come, first
// served. A caller whose token is cancelled
// before it is admitted leaves the queue without reaching the engine.
// Any thread may call; the engine is owned for the coordinator's lifetime,
// which must outlast every call.
class CaptureCandidateCoordinator {
public:
    // More than one call at a time only for an engine whose calls share nothing.
    explicit CaptureCandidateCoordinator(std::unique_ptr<CaptureCandidateProvider> provider, int concurrentCalls = 1);
    CaptureCandidateCoordinator(const CaptureCandidateCoordinator&) = delete;
    CaptureCandidateCoordinator& operator=(const CaptureCandidateCoordinator&) = delete;

    // The engine's answer; unavailable when cancelled before admission.
    CaptureCandidateProviderAvailability availability(const ParseCancellationToken& cancellation = {});

    // The engine's result, or whatever the engine throws, unchanged.
    // Throws ParseCancelledError when cancelled before admission.
    CaptureCandidateProviderResult resolve(const AmbrelCapture& capture, const CaptureCandidateProviderContext& context,
                                           const QMap<QString, QString>& answers, qint64 round,
                                           const ParseCancellationToken& cancellation = {});

    // Callers waiting for admission (not those running).
    int waitingCount() const;

private:
    class Admission;

    // Returns false (and leaves the queue) when cancelled before admission.
    bool acquire(const ParseCancellationToken& cancellation);
    void release();

    std::unique_ptr<CaptureCandidateProvider> m_provider;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    int m_capacity = 1;
    int m_running = 0;
    std::uint64_t m_nextTicket = 0;
    std::deque<std::uint64_t> m_waiting;
};
