#include "engines/CodexProcessRunner.h"

#include "engines/CodexProcessExecutionState.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Code = CodexProcessRunnerError::Code;
using Clock = std::chrono::steady_clock;

namespace {

// The groups of children not yet reaped, for a process that ends without
// waiting for their runs. Plain atomics, so that a signal handler may read
// them. A group leaves before its child is reaped, so an id found here
// still names that child's group.
class LiveGroups {
public:
    static void add(pid_t group) {
        for (std::atomic<pid_t>& slot : liveGroups) {
            pid_t empty = 0;
            if (slot.compare_exchange_strong(empty, group))
                return;
        }
    }
    static void remove(pid_t group) {
        for (std::atomic<pid_t>& slot : liveGroups) {
            pid_t held = group;
            if (slot.compare_exchange_strong(held, 0))
                return;
        }
    }
    static void killAll() {
        // First, so that a child whose group is not listed yet (its run was
        // between the spawn and add) sees the request once it is.
        killRequests.fetch_add(1);
        for (const std::atomic<pid_t>& slot : liveGroups)
            if (const pid_t group = slot.load(); group > 0)
                ::kill(-group, SIGKILL);
    }
    // Read before a spawn; a different count once the group is listed means
    // a kill of every child may have missed it.
    static unsigned requestsSoFar() { return killRequests.load(); }

private:
    // One run at a time per runner, and the application has one.
    static inline std::array<std::atomic<pid_t>, 16> liveGroups{};
    static inline std::atomic<unsigned> killRequests{0};
    static_assert(std::atomic<pid_t>::is_always_lock_free);
    static_assert(std::atomic<unsigned>::is_always_lock_free);
};

// How often a waiting run looks at the caller's cancellation token.
constexpr std::chrono::milliseconds cancellationCheckInterval{50};
constexpr qsizetype readChunkBytes = 65536;
// Reads after the child has exited: enough for what its killed group left in
// the pipes, bounded in case something outside the group still writes.
constexpr int maximumDrainReads = 256;

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

int pidfdSendSignal(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    Q_UNUSED(pidfd);
    Q_UNUSED(signal);
    errno = ENOSYS;
    return -1;
#endif
}

// A write to a pipe whose reader is gone raises SIGPIPE, which would end the
// application. The signal is held back on this thread for the run and any
// that arrived is taken off before the old mask returns.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~SigpipeBlock() {
        if (!sigismember(&m_old, SIGPIPE)) {
            const timespec zero{0, 0};
            while (sigtimedwait(&m_set, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t m_set;
    sigset_t m_old;
};

class ChildRun {
public:
    ChildRun(const CodexProcessInvocation& invocation, const ParseCancellationToken& cancellation)
        : m_invocation(invocation), m_cancellation(cancellation),
          m_state(invocation.maximumStandardOutputBytes, invocation.maximumStandardErrorBytes) {}

    ~ChildRun() {
        // Only reached unreaped when something threw mid-run: leave nothing behind.
        if (m_pid > 0 && !m_reaped) {
            ::kill(-m_pid, SIGKILL);
            reap();
        }
        closeFd(m_stdin);
        closeFd(m_stdout);
        closeFd(m_stderr);
        closeFd(m_pidfd);
    }
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    CodexProcessResult execute() {
        if (m_cancellation.isCancelled())
            throw CodexProcessRunnerError(CodexProcessRunnerError::cancelled);
        SigpipeBlock sigpipeBlock;
        if (!spawn())
            throw CodexProcessRunnerError(CodexProcessRunnerError::launchFailed);
        m_deadline = Clock::now() + m_invocation.timeout;
        if (m_invocation.standardInput.isEmpty())
            closeInput();
        else
            writeInput();

        while (!m_exited) {
            waitForEvents();
            checkClocks();
            if (m_abandoned)
                return m_state.outcome(0); // throws the kept reason
        }

        // The exited child is still unreaped and holds its group's id, so the
        // group can be signalled safely: whatever it left running goes now.
        ::kill(-m_pid, SIGKILL);
        drain(m_stdout, true);
        drain(m_stderr, false);
        if (m_stdin >= 0)
            inputFailed(); // the child ended before taking all its input
        const int status = reap();
        return m_state.outcome(status);
    }

private:
    bool spawn() {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        m_stdin = in[1];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            return false;
        }
        m_stdout = out[0];
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(out[1]);
            return false;
        }
        m_stderr = err[0];

        std::vector<QByteArray> argvBytes;
        argvBytes.push_back(QFile::encodeName(m_invocation.executablePath));
        for (const QString& argument : m_invocation.arguments)
            argvBytes.push_back(QFile::encodeName(argument));
        std::vector<QByteArray> envBytes;
        for (auto it = m_invocation.environment.cbegin(); it != m_invocation.environment.cend(); ++it)
            envBytes.push_back(QFile::encodeName(it.key()) + '=' + QFile::encodeName(it.value()));
        std::vector<char*> argv, envp;
        for (QByteArray& a : argvBytes)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (QByteArray& e : envBytes)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const QByteArray directory = QFile::encodeName(m_invocation.currentDirectoryPath);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        if (!directory.isEmpty())
            posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
        // A group of its own, so a stop reaches whatever the child starts; a
        // clean signal state, since ours (SIGPIPE held back) is no business of
        // the child's.
        sigset_t noSignals, allSignals;
        sigemptyset(&noSignals);
        sigfillset(&allSignals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setsigmask(&attributes, &noSignals);
        posix_spawnattr_setsigdefault(&attributes, &allSignals);

        const unsigned killsBefore = LiveGroups::requestsSoFar();
        pid_t pid = -1;
        const int rc =
            ::posix_spawn(&pid, argvBytes.front().constData(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (rc != 0)
            return false;
        m_pid = pid;
        LiveGroups::add(pid);
        // On a busy machine the child may run for a while before this thread
        // lists its group; a kill of every child asked for meanwhile holds.
        if (LiveGroups::requestsSoFar() != killsBefore)
            ::kill(-pid, SIGKILL);
        // Nobody else reaps our children, so the id still names this child.
        m_pidfd = openPidfd(pid);
        return setNonBlocking(m_stdin) && setNonBlocking(m_stdout) && setNonBlocking(m_stderr);
    }

    void waitForEvents() {
        pollfd fds[4];
        int count = 0;
        int inIndex = -1, outIndex = -1, errIndex = -1, pidIndex = -1;
        if (m_stdin >= 0) {
            inIndex = count;
            fds[count++] = pollfd{m_stdin, POLLOUT, 0};
        }
        if (m_stdout >= 0) {
            outIndex = count;
            fds[count++] = pollfd{m_stdout, POLLIN, 0};
        }
        if (m_stderr >= 0) {
            errIndex = count;
            fds[count++] = pollfd{m_stderr, POLLIN, 0};
        }
        if (m_pidfd >= 0) {
            pidIndex = count;
            fds[count++] = pollfd{m_pidfd, POLLIN, 0};
        }

        auto wake = Clock::now() + cancellationCheckInterval;
        if (!m_timeoutFired)
            wake = std::min(wake, m_deadline);
        if (m_killAt)
            wake = std::min(wake, *m_killAt);
        // Without a pidfd the exit is found by looking now and then.
        if (m_pidfd < 0)
            wake = std::min(wake, Clock::now() + std::chrono::milliseconds(10));
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
        const int n = ::poll(fds, nfds_t(count), int(std::max<qint64>(0, wait.count())));
        if (n < 0)
            return; // EINTR: look again

        const short ready = POLLIN | POLLOUT | POLLHUP | POLLERR;
        if (inIndex >= 0 && (fds[inIndex].revents & ready))
            writeInput();
        if (outIndex >= 0 && (fds[outIndex].revents & ready))
            readOnce(m_stdout, true);
        if (errIndex >= 0 && (fds[errIndex].revents & ready))
            readOnce(m_stderr, false);
        if (pidIndex >= 0 && (fds[pidIndex].revents & ready))
            m_exited = true;
        if (m_pidfd < 0) {
            siginfo_t info{};
            if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid)
                m_exited = true;
        }
    }

    void checkClocks() {
        if (m_exited)
            return;
        const auto now = Clock::now();
        if (!m_timeoutFired && now >= m_deadline) {
            m_timeoutFired = true;
            requestTermination(CodexProcessRunnerError::timedOut);
        }
        if (!m_cancelFired && m_cancellation.isCancelled()) {
            m_cancelFired = true;
            requestTermination(CodexProcessRunnerError::cancelled);
        }
        if (m_killAt && now >= *m_killAt) {
            m_killAt.reset();
            forceKill();
        }
    }

    void writeInput() {
        const QByteArray& input = m_invocation.standardInput;
        while (m_stdin >= 0 && m_written < input.size()) {
            const ssize_t n = ::write(m_stdin, input.constData() + m_written, size_t(input.size() - m_written));
            if (n > 0) {
                m_written += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                return;
            } else {
                inputFailed();
                return;
            }
        }
        if (m_stdin >= 0)
            closeInput();
    }

    void closeInput() {
        const int fd = m_stdin;
        m_stdin = -1;
        if (::close(fd) != 0 && errno != EINTR)
            inputFailed();
    }

    void inputFailed() {
        closeFd(m_stdin);
        requestTermination(CodexProcessRunnerError::launchFailed);
    }

    void readOnce(int& fd, bool isStandardOutput) {
        QByteArray chunk(readChunkBytes, Qt::Uninitialized);
        const ssize_t n = ::read(fd, chunk.data(), size_t(chunk.size()));
        if (n > 0) {
            chunk.truncate(n);
            // A refused chunk asks the child to stop; the time limit keeps
            // running for one that does not.
            if (!m_state.append(chunk, isStandardOutput) && !m_exited)
                ::kill(-m_pid, SIGTERM);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            closeFd(fd);
        }
    }

    // Takes only what is in the pipe now: a process that escaped the group
    // and keeps the pipe open cannot hold the run.
    void drain(int& fd, bool isStandardOutput) {
        for (int i = 0; fd >= 0 && i < maximumDrainReads; ++i) {
            QByteArray chunk(readChunkBytes, Qt::Uninitialized);
            const ssize_t n = ::read(fd, chunk.data(), size_t(chunk.size()));
            if (n > 0) {
                chunk.truncate(n);
                m_state.append(chunk, isStandardOutput);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        closeFd(fd);
    }

    void requestTermination(Code reason) {
        m_state.recordReason(reason);
        if (m_exited)
            return;
        if (!m_killAt)
            m_killAt = Clock::now() + CodexProcessRunner::killGrace;
        ::kill(-m_pid, SIGTERM);
    }

    void forceKill() {
        if (::kill(-m_pid, SIGKILL) == 0 || errno == ESRCH)
            return; // the pidfd reports the exit
        if (m_pidfd >= 0 && pidfdSendSignal(m_pidfd, SIGKILL) == 0)
            return;
        // The child cannot be stopped: end with the kept reason now and let
        // a thread of its own collect the child whenever it ends.
        const pid_t pid = m_pid;
        LiveGroups::remove(pid);
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        m_reaped = true;
        m_abandoned = true;
    }

    int reap() {
        LiveGroups::remove(m_pid);
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(m_pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        m_reaped = true;
        if (r < 0)
            return -1;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return WTERMSIG(status);
        return status;
    }

    const CodexProcessInvocation& m_invocation;
    const ParseCancellationToken& m_cancellation;
    CodexProcessExecutionState m_state;
    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    qsizetype m_written = 0;
    Clock::time_point m_deadline;
    std::optional<Clock::time_point> m_killAt;
    bool m_timeoutFired = false;
    bool m_cancelFired = false;
    bool m_exited = false;
    bool m_reaped = false;
    bool m_abandoned = false;
};

} // namespace

CodexProcessRunner::CodexProcessRunner(Executor executor) : m_executor(std::move(executor)) {}

void CodexProcessRunner::killRunningChildren() {
    LiveGroups::killAll();
}

CodexProcessResult CodexProcessRunner::run(const CodexProcessInvocation& invocation,
                                           const ParseCancellationToken& cancellation) {
    bool expected = false;
    if (!m_running.compare_exchange_strong(expected, true))
        throw CodexProcessRunnerError(CodexProcessRunnerError::busy);
    struct Release {
        std::atomic<bool>& running;
        ~Release() { running = false; }
    } release{m_running};
    if (m_executor)
        return m_executor(invocation, cancellation);
    return executeChildProcess(invocation, cancellation);
}

CodexProcessResult CodexProcessRunner::executeChildProcess(const CodexProcessInvocation& invocation,
                                                           const ParseCancellationToken& cancellation) {
    ChildRun child(invocation, cancellation);
    return child.execute();
}
