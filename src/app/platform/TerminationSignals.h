#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT, SIGHUP (a terminal that closes, a session that
// hangs up) and SIGQUIT (the terminal's quit key) into a signal on the event
// loop, so the application quits through its normal path and exits 0. A
// signal that the event loop cannot take in time (it has not started yet, or
// a long piece of work holds it) ends the process at once: every save
// replaces the data file in one step, so the file is then either untouched
// or whole. SIGINT, SIGHUP and SIGQUIT that the parent had ignored (nohup,
// a background job) stay ignored. SIGPIPE ends nothing: a write to a pipe
// whose reader is gone fails with EPIPE instead.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Call once the event loop runs (from a zero timer set before exec()):
    // until then a signal ends the process at once.
    static void eventLoopStarted();
    // How long the normal path may take before the process is ended.
    static constexpr unsigned gracePeriodSeconds = 3;
    // Run just before a signal ends the process at once: only
    // async-signal-safe work (stopping child processes, say).
    static void setLastAct(void (*act)());
    // Ends the process at once (after the last act) unless it has ended
    // within the grace period: for a quit that no signal started.
    static void startGracePeriod();

signals:
    void terminationRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};
