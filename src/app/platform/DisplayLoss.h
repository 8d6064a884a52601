#pragma once

#include <functional>

// Qt's X11 plugin ends the process with exit(1) when its connection breaks
// (the X server ended, the session logged out). That skips the quit path:
// nothing in flight is stopped, the last change is not written, and the
// static thread pools' destructors wait for work that may run for a minute.
// While armed, an exit() runs the act first, on the thread that called it;
// the act must end the process (_exit), so nothing after it runs.
class DisplayLoss final {
public:
    // Once the event loop runs, so that whatever a start-up made lazily is
    // torn down after the act, not before it.
    static void arm(std::function<void()> act);
    // Before main returns: its own exit is not a lost display.
    static void disarm();
};
