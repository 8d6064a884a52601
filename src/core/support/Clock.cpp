/*
 * Builds the shared SystemClock on the first call; initialising a function-local static is
 * thread-safe.
 */
#include "Clock.h"

std::shared_ptr<const Clock> Clock::system() {
    static const std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
