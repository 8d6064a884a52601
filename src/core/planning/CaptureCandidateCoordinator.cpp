/*
 * Admits callers to one shared provider in ticket order, up to a fixed capacity at once. A call
 * queues in acquire(), runs the provider with the mutex unlocked, and gives its place back through
 * an Admission's destructor. The queue, the ticket counter and the running count change under one
 * mutex, and a change that may let a waiter in is followed by waking all of them.
 */
#include "planning/CaptureCandidateCoordinator.h"

#include "capture/ParseCancelledError.h"

#include <algorithm>

// Holds the gate for one provider call and gives it back on every way out.
class CaptureCandidateCoordinator::Admission {
public:
    explicit Admission(CaptureCandidateCoordinator& owner) : m_owner(owner) {}
    ~Admission() { m_owner.release(); }
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

private:
    CaptureCandidateCoordinator& m_owner;
};

// A capacity of 0 or less is raised to 1, since otherwise no ticket could be admitted and callers
// would block until cancelled.
CaptureCandidateCoordinator::CaptureCandidateCoordinator(std::unique_ptr<CaptureCandidateProvider> provider,
                                                         int concurrentCalls)
    : m_provider(std::move(provider)), m_capacity(std::max(1, concurrentCalls)) {}

bool CaptureCandidateCoordinator::acquire(const ParseCancellationToken& cancellation) {
    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = m_nextTicket++;
    m_waiting.push_back(ticket);
    // Being at the head matters as much as a free slot: with capacity 2 and one call running, the
    // second waiter stays asleep until the first has gone in.
    const auto admissible = [&] { return m_running < m_capacity && m_waiting.front() == ticket; };
    // Wakes on a release or on cancellation of this caller's token.
    m_changed.wait(lock, cancellation.stopToken(), admissible);
    // Cancellation wins even when a slot came free at the same moment. The ticket may be anywhere
    // in the queue, hence the search.
    if (cancellation.isCancelled()) {
        m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), ticket));
        // The head may have changed: let the next waiter look.
        lock.unlock();
        m_changed.notify_all();
        return false;
    }
    m_waiting.pop_front();
    ++m_running;
    // The next in line may fit beside this one.
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void CaptureCandidateCoordinator::release() {
    {
        std::lock_guard lock(m_mutex);
        --m_running;
    }
    m_changed.notify_all();
}

CaptureCandidateProviderAvailability CaptureCandidateCoordinator::availability(const ParseCancellationToken& cancellation) {
    if (!acquire(cancellation))
        return CaptureCandidateProviderAvailability::unavailable;
    // Made after acquire() has succeeded, so release() matches one increment; it lives until the
    // provider has returned or thrown.
    Admission admission(*this);
    return m_provider->availability(cancellation);
}

CaptureCandidateProviderResult CaptureCandidateCoordinator::resolve(const AmbrelCapture& capture,
                                                                    const CaptureCandidateProviderContext& context,
                                                                    const QMap<QString, QString>& answers,
                                                                    qint64 round,
                                                                    const ParseCancellationToken& cancellation) {
    if (!acquire(cancellation))
        throw ParseCancelledError();
    Admission admission(*this);
    return m_provider->provideCandidates(capture, context, answers, round, cancellation);
}

int CaptureCandidateCoordinator::waitingCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}
