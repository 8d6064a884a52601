#pragma once

#include "capture/ParseCancellationToken.h"
#include "engines/CodexProcessInvocation.h"
#include "engines/CodexProcessResult.h"
#include "engines/CodexProcessRunnerError.h"

#include <atomic>
#include <functional>

// Runs one child process at a time for the local Codex engine. `run` blocks
// the calling (worker) thread until the child has ended and returns its
// status and output whatever the status, or throws CodexProcessRunnerError.
//
// The child starts in a process group of its own. Stopping it (time limit,
// cancellation, a failed write of its input) sends SIGTERM to the group and
// SIGKILL two seconds later if the child still runs; once the child has
// exited, whatever is left of its group is killed, so nothing outlives a run.
// Signals go to the group only while the child is still unreaped, so its id
// cannot have been handed to another process.
class CodexProcessRunner {
public:
    // Stands in for the real child process, for callers' tests.
    using Executor = std::function<CodexProcessResult(const CodexProcessInvocation&, const ParseCancellationToken&)>;

    explicit CodexProcessRunner(Executor executor = {});

    // A second caller while a run is in progress gets `busy` at once.
    CodexProcessResult run(const CodexProcessInvocation& invocation,
                           const ParseCancellationToken& cancellation = ParseCancellationToken());

    // The time between SIGTERM and SIGKILL.
    static constexpr std::chrono::milliseconds killGrace{2000};

    // Kills the group of every child still running: for a process that ends
    // without waiting for its runs, whose threads may not have got to stop
    // them yet. Safe from any thread and from a signal handler.
    static void killRunningChildren();

private:
    static CodexProcessResult executeChildProcess(const CodexProcessInvocation& invocation,
                                                  const ParseCancellationToken& cancellation);

    Executor m_executor;
    std::atomic<bool> m_running{false};
};
