#include "agent/AgentSyncFolderMonitor.h"

#include "agent/AgentProgressReportParser.h"
#include "agent/AgentTaskManifestParser.h"
#include "support/Clock.h"
#include "support/PrivateFiles.h"
#include "support/SafeFileReader.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QLoggingCategory& syncLog() {
    static const QLoggingCategory category("com.kavrin.ambrel.local");
    return category;
}

// Created, deleted and renamed entries, plus files closed after writing, so a
// report written in place is seen without waiting for another change.
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;

// Names the scan reads as reports: visible ".json" files that are no manifests.
bool mayBeReport(const QString& name) {
    return !name.startsWith(u'.') && QFileInfo(name).suffix().toLower() == u"json" &&
           !name.startsWith(QStringView(AgentTaskManifestParser::fileNamePrefix));
}

// Threads of monitors destroyed from inside their own callbacks. Such a
// thread cannot wait for itself; it ends on its own once the callback has
// returned, and is joined and freed here later: when the next monitor is
// made, or at exit.
class OrphanedThreads {
public:
    static OrphanedThreads& instance() {
        static OrphanedThreads threads;
        return threads;
    }

    void adopt(QThread* thread, QObject* state) {
        const std::lock_guard lock(m_mutex);
        m_orphans.push_back({std::unique_ptr<QThread>(thread), std::unique_ptr<QObject>(state)});
    }

    void reapFinished() {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_orphans, [](Orphan& orphan) {
            if (!orphan.thread->isFinished())
                return false;
            orphan.thread->wait();
            return true;
        });
    }

    ~OrphanedThreads() {
        for (Orphan& orphan : m_orphans)
            orphan.thread->wait();
    }

private:
    struct Orphan {
        std::unique_ptr<QThread> thread;
        std::unique_ptr<QObject> state; // freed first: it lived on that thread
    };
    std::mutex m_mutex;
    std::vector<Orphan> m_orphans;
};

bool existsWithoutFollowing(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

class AgentSyncFolderMonitor::Queue : public QObject {
public:
    Queue(QString folder, ReportsCallback onReports, ErrorCallback onError, FolderStateCallback onFolderState,
          BadReportCallback onBadReport)
        : m_folder(std::move(folder)), m_onReports(std::move(onReports)), m_onError(std::move(onError)),
          m_onFolderState(std::move(onFolderState)), m_onBadReport(std::move(onBadReport)),
          m_debounce(new QTimer(this)) {
        m_debounce->setSingleShot(true);
        m_debounce->setInterval(debounceMilliseconds);
        m_debounce->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_debounce, &QTimer::timeout, this, [this] { scan(); });
    }

    // Runs `work` on this thread and returns once it is done. The hand-over
    // goes through standard locks and an eventfd of its own rather than Qt's
    // queued calls, so that ThreadSanitizer, which cannot see inside Qt, sees
    // the order too.
    void runAndWait(const std::function<void(Queue&)>& work) {
        Call call{&work};
        {
            const std::lock_guard lock(m_callsMutex);
            m_calls.push_back(&call);
        }
        ::eventfd_write(m_wakeDescriptor, 1);
        std::unique_lock lock(m_callsMutex);
        m_callDone.wait(lock, [&call] { return call.done; });
    }

    // On this thread, when it starts: from then on a hand-over wakes it.
    void listenForCalls() {
        m_wake = new QSocketNotifier(m_wakeDescriptor, QSocketNotifier::Read, this);
        QObject::connect(m_wake, &QSocketNotifier::activated, this, [this] {
            eventfd_t count = 0;
            ::eventfd_read(m_wakeDescriptor, &count);
            runCalls();
        });
    }

    ~Queue() override { ::close(m_wakeDescriptor); }

    void preload(const QSet<QString>& keys) { m_knownKeys.unite(keys); }

    void start() {
        if (!existsWithoutFollowing(m_folder)) {
            if (const auto failure = PrivateFiles::makeFolder(m_folder)) {
                // The user knows the folder they chose; a parent that failed is only the reason.
                const bool parentFailed =
                    failure->path != QDir::cleanPath(QFileInfo(m_folder).absoluteFilePath());
                reportError(QStringLiteral("cannot create sync folder ") + m_folder + QStringLiteral(": ") +
                            (parentFailed ? failure->path + QStringLiteral(": ") : QString()) + failure->reason);
                reportFolderState(false);
                return;
            }
        }
        warnWhenShared();
        scan();
        watch();
        // A file in place of the folder can be watched, but no report arrives there.
        reportFolderState(m_watchDescriptor >= 0 && QFileInfo(m_folder).isDir());
    }

    void cancelWatch() {
        delete m_notifier;
        m_notifier = nullptr;
        if (m_watchDescriptor >= 0)
            ::close(m_watchDescriptor);
        m_watchDescriptor = -1;
    }

    // Ends the watch; a change seen before, even if not handled yet, still
    // gets its scan.
    void stop() {
        if (m_watchDescriptor >= 0 && drainEvents())
            schedule();
        cancelWatch();
    }

    // Runs a scheduled scan now rather than dropping it, then lets go of
    // everything that belongs to this thread.
    void shutDown() {
        const bool changed = m_watchDescriptor >= 0 && drainEvents();
        cancelWatch();
        if (changed || m_debounce->isActive()) {
            m_debounce->stop();
            scan();
        }
        delete m_debounce;
        m_debounce = nullptr;
        delete m_wake;
        m_wake = nullptr;
    }

    // The owner let go of the monitor from inside a callback: no more
    // callbacks, and nothing left on this thread that would need it.
    void abandon() {
        m_abandoned = true;
        cancelWatch();
        delete m_debounce;
        m_debounce = nullptr;
        // Gone once the call that let go has returned.
        m_wake->deleteLater();
        m_wake = nullptr;
    }

    void scan() {
        const QString folder = QFileInfo(m_folder).canonicalFilePath();
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return;
        QList<AgentProgressReport> batch;
        // Hidden entries are left out; the order is the folder's own.
        QDirIterator entries(folder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        while (entries.hasNext()) {
            entries.next();
            const QString name = entries.fileName();
            if (!mayBeReport(name))
                continue;
            if (m_handedFileNames.contains(name))
                continue;
            const auto path = readablePath(folder, name);
            if (!path)
                continue;
            // Checked again on the file actually read: the path may have been swapped since.
            const auto contents = SafeFileReader::readAll(*path, AgentProgressReportParser::maxFileBytes,
                                                          SafeFileReader::Rule::ownRegularFileOnly);
            if (!contents)
                continue;
            const QDateTime modifiedAt =
                contents->modifiedAt ? *contents->modifiedAt : Clock::system()->now();
            const auto result = AgentProgressReportParser::parse(contents->bytes, name, modifiedAt);
            if (!result.isSuccess()) {
                if (m_onBadReport && !m_abandoned)
                    m_onBadReport(name, result.error());
                else
                    reportError(QStringLiteral("report ") + name + QStringLiteral(": ") +
                                result.error().description());
                continue;
            }
            const AgentProgressReport& report = result.value();
            if (m_knownKeys.contains(report.reportKey))
                continue;
            m_knownKeys.insert(report.reportKey);
            m_handedFileNames.insert(name);
            batch.append(report);
        }
        if (!batch.isEmpty() && m_onReports && !m_abandoned)
            m_onReports(batch);
    }

private:
    // The path to read for an entry, or nothing when the entry is a symlink
    // that leads out of the folder or a file that another user owns.
    std::optional<QString> readablePath(const QString& folder, const QString& name) const {
        QString path = folder + u'/' + name;
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        if (S_ISLNK(info.st_mode)) {
            const QString target = QFileInfo(path).canonicalFilePath();
            if (target.isEmpty() || !target.startsWith(folder + u'/'))
                return std::nullopt;
            path = target;
            if (::stat(QFile::encodeName(path).constData(), &info) != 0)
                return std::nullopt;
        }
        if (info.st_uid != ::geteuid())
            return std::nullopt;
        return path;
    }

    void watch() {
        cancelWatch();
        const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor < 0 ||
            ::inotify_add_watch(descriptor, QFile::encodeName(m_folder).constData(), watchedEvents) < 0) {
            if (descriptor >= 0)
                ::close(descriptor);
            reportError(QStringLiteral("cannot open sync folder for watching: ") + m_folder);
            return;
        }
        m_watchDescriptor = descriptor;
        m_notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            if (drainEvents())
                schedule();
        });
    }

    // Each change postpones the scan, so that a burst becomes one scan, but
    // never past the longest wait after the first change not yet scanned: a
    // folder that never falls quiet must not hold reports back for ever.
    void schedule() {
        if (!m_debounce->isActive())
            m_firstUnscanned.start();
        const qint64 left = longestWaitMilliseconds - m_firstUnscanned.elapsed();
        m_debounce->start(int(std::clamp<qint64>(left, 0, debounceMilliseconds)));
    }

    // Reads every queued event; true when one may concern a report. Other
    // files (a log an agent keeps writing, say) do not postpone the scan.
    bool drainEvents() {
        alignas(struct inotify_event) char buffer[4096];
        bool relevant = false;
        for (;;) {
            const ssize_t length = ::read(m_watchDescriptor, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                return relevant;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                // An overflow lost events, which may have been reports.
                if ((event->mask & IN_Q_OVERFLOW) ||
                    (event->len > 0 && mayBeReport(QFile::decodeName(event->name))))
                    relevant = true;
            }
        }
    }

    // Anyone who may write into the folder can hand over reports.
    void warnWhenShared() {
        if (m_warnedShared)
            return;
        struct stat info {};
        if (::stat(QFile::encodeName(m_folder).constData(), &info) == 0 && (info.st_mode & S_IWOTH)) {
            m_warnedShared = true;
            qCWarning(syncLog) << "agent sync folder" << m_folder
                               << "is writable by other users; any of them can hand over progress reports";
        }
    }

    void reportError(const QString& text) {
        if (m_onError && !m_abandoned)
            m_onError(text);
    }

    void reportFolderState(bool watching) {
        if (m_onFolderState && !m_abandoned)
            m_onFolderState(watching);
    }

    void runCalls() {
        if (m_runningCalls)
            return;
        m_runningCalls = true;
        std::unique_lock lock(m_callsMutex);
        while (!m_calls.empty()) {
            Call* call = m_calls.front();
            m_calls.pop_front();
            lock.unlock();
            (*call->work)(*this);
            lock.lock();
            call->done = true;
            m_callDone.notify_all();
        }
        m_runningCalls = false;
    }

    struct Call {
        const std::function<void(Queue&)>* work;
        bool done = false;
    };
    const int m_wakeDescriptor = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    QSocketNotifier* m_wake = nullptr;
    bool m_runningCalls = false;
    std::mutex m_callsMutex;
    std::condition_variable m_callDone;
    std::deque<Call*> m_calls;

    const QString m_folder;
    const ReportsCallback m_onReports;
    const ErrorCallback m_onError;
    const FolderStateCallback m_onFolderState;
    const BadReportCallback m_onBadReport;
    // Checked before a file is read: names of files already handed over.
    QSet<QString> m_handedFileNames;
    // Checked after parsing: preloaded keys and keys already handed over.
    QSet<QString> m_knownKeys;
    QTimer* m_debounce = nullptr;
    QElapsedTimer m_firstUnscanned;
    QSocketNotifier* m_notifier = nullptr;
    int m_watchDescriptor = -1;
    bool m_warnedShared = false;
    bool m_abandoned = false;
};

QString AgentSyncFolderMonitor::defaultFolderURL() {
    return QDir::homePath() + QStringLiteral("/AmbrelSync");
}

AgentSyncFolderMonitor::AgentSyncFolderMonitor(ReportsCallback onReports)
    : AgentSyncFolderMonitor(defaultFolderURL(), std::move(onReports)) {}

AgentSyncFolderMonitor::AgentSyncFolderMonitor(QString folderURL, ReportsCallback onReports,
                                               ErrorCallback onError, FolderStateCallback onFolderState,
                                               BadReportCallback onBadReport)
    : m_folderURL(std::move(folderURL)), m_thread(new QThread),
      m_state(new Queue(m_folderURL, std::move(onReports), std::move(onError), std::move(onFolderState),
                        std::move(onBadReport))) {
    OrphanedThreads::instance().reapFinished();
    m_thread->setObjectName(QString::fromLatin1(queueLabel));
    m_state->moveToThread(m_thread);
    QObject::connect(
        m_thread, &QThread::started, m_state, [state = m_state] { state->listenForCalls(); },
        Qt::DirectConnection);
}

AgentSyncFolderMonitor::~AgentSyncFolderMonitor() {
    if (!m_thread->isRunning()) {
        delete m_state;
        delete m_thread;
        return;
    }
    if (QThread::currentThread() == m_thread) {
        // From inside a callback: the thread ends once the callback returns.
        m_state->abandon();
        m_thread->quit();
        OrphanedThreads::instance().adopt(m_thread, m_state);
        return;
    }
    onQueue([](Queue& queue) { queue.shutDown(); });
    m_thread->quit();
    m_thread->wait();
    delete m_state;
    delete m_thread;
}

void AgentSyncFolderMonitor::onQueue(const std::function<void(Queue&)>& work) {
    std::call_once(m_threadStarted, [this] { m_thread->start(QThread::LowPriority); });
    // A callback that calls in would otherwise wait for itself for ever.
    if (QThread::currentThread() == m_thread) {
        work(*m_state);
        return;
    }
    m_state->runAndWait(work);
}

void AgentSyncFolderMonitor::preloadAppliedKeys(const QSet<QString>& keys) {
    onQueue([&keys](Queue& queue) { queue.preload(keys); });
}

void AgentSyncFolderMonitor::start() {
    onQueue([](Queue& queue) { queue.start(); });
}

void AgentSyncFolderMonitor::stop() {
    onQueue([](Queue& queue) { queue.stop(); });
}

void AgentSyncFolderMonitor::scanNow() {
    onQueue([](Queue& queue) { queue.scan(); });
}
