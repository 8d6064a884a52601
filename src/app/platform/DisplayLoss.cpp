#include "platform/DisplayLoss.h"

#include <QThreadPool>
#include <cstdlib>
#include <utility>

namespace {
// Made before main, so torn down only after every exit handler.
std::function<void()> armedAct;

void onExit() {
    if (std::function<void()> act = std::exchange(armedAct, nullptr))
        act();
}
} // namespace

void DisplayLoss::arm(std::function<void()> act) {
    static const bool registered = [] {
        // Exit handlers run last first: the global pool, made before this
        // one, is torn down (waiting for its tasks) only after the act.
        QThreadPool::globalInstance();
        return std::atexit(onExit) == 0;
    }();
    if (registered)
        armedAct = std::move(act);
}

void DisplayLoss::disarm() { armedAct = nullptr; }
