/*
 * Turns quit signals into a request on the event loop. The handler writes a byte to a socket pair,
 * a notifier reads it and emits terminationRequested, and an alarm ends the process if it is still
 * running when the grace period is over. Before eventLoopStarted(), or on a second signal, the
 * handler ends the process at once.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t loopRunning = 0;
volatile std::sig_atomic_t requested = 0;
std::atomic<void (*)()> lastAct{nullptr};

// Runs inside signal handlers, so the act must be async-signal-safe too. _exit skips destructors
// and atexit handlers, which may not run there.
void end(int code) {
    if (void (*act)() = lastAct.load())
        act();
    ::_exit(code);
}

void endNow(int) {
    end(0);
}

// Only async-signal-safe work here.
void onSignal(int number) {
    // The exit code follows the shell's convention: SIGTERM, number 15, gives 143.
    if (!loopRunning || requested)
        end(128 + number);
    requested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    // The quit path runs on the event loop; should it not get there in time
    // the process ends all the same.
    TerminationSignals::startGracePeriod();
}

// A handler rather than SIG_IGN: an ignored signal stays ignored in the
// programs we start, which expect SIGPIPE to end them.
void onBrokenPipe(int) {}

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// A parent such as nohup starts programs with SIGHUP ignored, and that choice is kept.
bool ignoredByParent(int number) {
    if (number == SIGTERM)
        return false;
    struct sigaction current = {};
    return sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}
} // namespace

void TerminationSignals::startGracePeriod() {
    struct sigaction action = {};
    action.sa_handler = endNow;
    sigemptyset(&action.sa_mask);
    // Installed before the alarm is set, as SIGALRM's default action would end the process without
    // the last act.
    sigaction(SIGALRM, &action, nullptr);
    ::alarm(gracePeriodSeconds);
}

void TerminationSignals::setLastAct(void (*act)()) {
    lastAct = act;
}

void TerminationSignals::eventLoopStarted() {
    loopRunning = 1;
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        emit terminationRequested();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : quitSignals)
        if (!ignoredByParent(number))
            sigaction(number, &action, nullptr);
    struct sigaction pipe = {};
    pipe.sa_handler = onBrokenPipe;
    sigemptyset(&pipe.sa_mask);
    pipe.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &pipe, nullptr);
}

TerminationSignals::~TerminationSignals() {
    for (const int number : quitSignals) {
        struct sigaction current = {};
        // Signals left ignored, or given another handler since, stay as they are.
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == onSignal)
            signal(number, SIG_DFL);
    }
}
