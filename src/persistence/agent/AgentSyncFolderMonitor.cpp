#include "agent/AgentSyncFolderMonitor.h"

#include "agent/AgentProgressReportParser.h"
#include "agent/AgentTaskManifestParser.h"
#include "support/Clock.h"
#include "support/PrivateFiles.h"
#include "support/SafeFileReader.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <climits>
#include <cstdlib>
#include <ctime>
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
// report written in place is seen without waiting for another change, and
// files given other permissions (one that could not be read may now be); and
// the folder itself going away.
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                   IN_DELETE_SELF | IN_MOVE_SELF;

// Names the scan reads as reports: visible ".json" files that are no
// manifests. Taken as bytes: a name need not be valid UTF-8.
bool mayBeReport(const QByteArray& name) {
    static const QByteArray manifestPrefix = QStringView(AgentTaskManifestParser::fileNamePrefix).toUtf8();
    return !name.startsWith('.') && name.size() > 5 && name.right(5).toLower() == ".json" &&
           !name.startsWith(manifestPrefix);
}

// A name that would be a manifest's but for the letter case of its prefix:
// read as a report it could only fail, with a reason that misleads.
bool misnamedManifest(const QByteArray& name) {
    static const QByteArray manifestPrefix = QStringView(AgentTaskManifestParser::fileNamePrefix).toUtf8();
    return name.size() > manifestPrefix.size() && name.left(manifestPrefix.size()).toLower() == manifestPrefix;
}

// A sync tool's copy of a file that two machines changed at once:
// Syncthing's "name.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.json", and the
// "(conflicted copy …)" of Dropbox and Nextcloud.
bool isConflictCopy(const QByteArray& name) {
    return name.contains(".sync-conflict-") || name.toLower().contains(" (conflicted copy");
}

// What tells a file apart from its next version: a file that is written,
// replaced, given other permissions or another owner changes one of these.
struct FileSignature {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedNanoseconds = 0;
    friend bool operator==(const FileSignature&, const FileSignature&) = default;
};

qint64 nanoseconds(const timespec& time) { return qint64(time.tv_sec) * 1000000000 + time.tv_nsec; }

// A file whose report was handed over (or was known applied), as it was
// then. Its inode, size and time written tell whether it changed since,
// also across runs (the device number and the time of a change of
// permissions may differ without a change of the bytes).
struct AppliedFile {
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    QString key;
    // Of the bytes, to tell a copy of a report from another one under its key.
    QByteArray digest;
    bool sameFile(const FileSignature& signature) const {
        return inode == quint64(signature.inode) && size == qint64(signature.size) &&
               modifiedNanoseconds == signature.modifiedNanoseconds;
    }
    // No file seen will be taken for this one: it is read again.
    void sameFileUnknown() {
        inode = 0;
        size = -1;
    }
};

constexpr quint32 appliedNoteMagic = 0x41525046; // "ARPF"
constexpr quint32 appliedNoteVersion = 1;
// The note is written after a scan that changed it no more often than this.
constexpr qint64 appliedNoteInterval = 60'000;

FileSignature signatureOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

qint64 nowNanoseconds() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// A change this recent may be followed by another within the same tick of
// the file system's clock, which the signature would not show.
constexpr qint64 settledNanoseconds = 2'000'000'000;

// The folder's real path, links resolved, or nothing when it is gone.
QByteArray realFolder(const QByteArray& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return {};
    return QByteArray(resolved);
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
          BadReportsCallback onBadReports)
        : m_folder(std::move(folder)), m_nativeFolder(QFile::encodeName(m_folder)),
          m_onReports(std::move(onReports)), m_onError(std::move(onError)),
          m_onFolderState(std::move(onFolderState)), m_onBadReports(std::move(onBadReports)),
          m_debounce(new QTimer(this)) {
        m_recheck = new QTimer(this);
        m_debounce->setSingleShot(true);
        m_debounce->setInterval(debounceMilliseconds);
        m_debounce->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_debounce, &QTimer::timeout, this, [this] { scan(); });
        m_recheck->setInterval(folderRecheckMilliseconds);
        QObject::connect(m_recheck, &QTimer::timeout, this, [this] { lookForFolder(); });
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

    // A key taken from a file's name is read composed (NFC); one kept from
    // an earlier run in another form is known in that form too.
    void preload(const QSet<QString>& keys) {
        m_knownKeys.unite(keys);
        for (const QString& key : keys)
            m_knownKeys.insert(key.normalized(QString::NormalizationForm_C));
    }

    ScanSummary start() {
        if (!existsWithoutFollowing(m_folder)) {
            if (const auto failure = PrivateFiles::makeFolder(m_folder)) {
                // The user knows the folder they chose; a parent that failed is only the reason.
                const bool parentFailed =
                    failure->path != QDir::cleanPath(QFileInfo(m_folder).absoluteFilePath());
                reportError(QStringLiteral("cannot create sync folder ") + m_folder + QStringLiteral(": ") +
                            (parentFailed ? failure->path + QStringLiteral(": ") : QString()) + failure->reason);
                reportFolderState(FolderState::cannotCreate);
                return {FolderState::cannotCreate, 0, 0};
            }
        }
        warnWhenShared();
        // Watched before it is read: a report that lands while the scan
        // runs, after the scan has passed its place, comes with the next one.
        const FolderState state = watch();
        reportFolderState(state);
        if (state != FolderState::watching)
            return {state, 0, 0};
        return scan();
    }

    void cancelWatch() {
        if (m_recheck)
            m_recheck->stop();
        // It may be the notifier whose signal is being handled.
        if (m_notifier) {
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();
        }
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
        writeAppliedNote();
    }

    void keepAppliedFilesIn(const QString& path) {
        m_appliedNotePath = path;
        readAppliedNote();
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
        writeAppliedNote();
        delete m_debounce;
        m_debounce = nullptr;
        delete m_recheck;
        m_recheck = nullptr;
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
        delete m_recheck;
        m_recheck = nullptr;
        // Gone once the call that let go has returned.
        m_wake->deleteLater();
        m_wake = nullptr;
    }

    ScanSummary scan() {
        // The folder at the path may not be the one watched: deleted and
        // made again, or swapped by a sync tool.
        if (m_watchDescriptor >= 0 && !stillTheWatchedFolder())
            return folderLost(); // which reads the folder now at the path, if any
        const ScanSummary nothingRead{m_lastState.value_or(FolderState::watching), 0, 0};
        const QByteArray folder = realFolder(m_nativeFolder);
        struct stat folderInfo {};
        if (folder.isEmpty() || ::stat(folder.constData(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
            return nothingRead;
        DIR* directory = ::opendir(folder.constData());
        if (!directory)
            return nothingRead;
        const std::unique_ptr<DIR, int (*)(DIR*)> closing(directory, ::closedir);
        const qint64 scannedAt = nowNanoseconds();
        QList<AgentProgressReport> batch;
        // With the time each was last written, to hand them over oldest first.
        QList<std::pair<qint64, UnreadFile>> unread;
        BadReportsChange change;
        QSet<QByteArray> stillBad;
        // Hidden entries are left out; the order is the folder's own, but
        // for conflict copies, which come last: the file a copy was made of
        // holds its report, whichever the folder lists first.
        QSet<QByteArray> present;
        QList<QByteArray> names;
        while (const dirent* entry = ::readdir(directory))
            names.append(QByteArray(entry->d_name));
        std::stable_partition(names.begin(), names.end(), [](const QByteArray& n) { return !isConflictCopy(n); });
        for (const QByteArray& name : std::as_const(names)) {
            if (!mayBeReport(name))
                continue;
            present.insert(name);
            struct stat info {};
            std::optional<UnreadFile::Problem> refused;
            const auto path = readablePath(folder, name, info, refused);
            if (!path && !refused)
                continue;
            const FileSignature signature = signatureOf(info);
            // A file handed over before (in this run or, with its key still
            // applied, in an earlier one) is not read again while unchanged.
            const auto applied = m_appliedFiles.constFind(name);
            if (applied != m_appliedFiles.cend() && applied->sameFile(signature) &&
                m_knownKeys.contains(applied->key))
                continue;
            // A file that could not be taken and has not changed since gives
            // the same answer: it is not read again.
            if (const auto known = m_unreadFiles.constFind(name);
                known != m_unreadFiles.cend() && known->settled && known->signature == signature) {
                stillBad.insert(name);
                if (!m_onBadReports && known->file.error)
                    reportError(parseErrorText(known->file));
                continue;
            }
            const QString shownName = QString::fromUtf8(name);
            UnreadFile problem{shownName, UnreadFile::Problem::invalid, std::nullopt};
            if (refused) {
                problem.problem = *refused;
            } else if (misnamedManifest(name)) {
                problem.problem = UnreadFile::Problem::misnamedManifest;
            } else if (info.st_uid != ::geteuid()) {
                problem.problem = UnreadFile::Problem::notOwned;
            } else if (info.st_size > AgentProgressReportParser::maxFileBytes) {
                problem.problem = UnreadFile::Problem::tooLarge;
            } else {
                // Checked again on the file actually read: the path may have been swapped since.
                int openError = 0;
                const auto contents = SafeFileReader::readAllNative(*path, AgentProgressReportParser::maxFileBytes,
                                                                    SafeFileReader::Rule::ownRegularFileOnly,
                                                                    nullptr, &openError);
                if (!contents) {
                    // Whatever else went wrong is tried again at the next
                    // scan; a file named before stays named meanwhile.
                    if (openError != EACCES && openError != EPERM) {
                        if (m_unreadFiles.contains(name))
                            stillBad.insert(name);
                        continue;
                    }
                    problem.problem = UnreadFile::Problem::permissionDenied;
                } else {
                    const QDateTime modifiedAt =
                        contents->modifiedAt ? *contents->modifiedAt : Clock::system()->now();
                    const auto result = AgentProgressReportParser::parse(contents->bytes, shownName, modifiedAt);
                    if (result.isSuccess()) {
                        const AgentProgressReport& report = result.value();
                        const QByteArray digest =
                            QCryptographicHash::hash(contents->bytes, QCryptographicHash::Sha256).left(16);
                        // Judged by the bytes: a file only touched (its time
                        // set anew, as a sync tool's rescan may) is no change.
                        const bool rewritten = applied != m_appliedFiles.cend() && !applied->sameFile(signature) &&
                                               applied->key == report.reportKey && applied->digest != digest;
                        // Another file of this folder holds a different report under its key.
                        const auto other = m_fileOfKey.constFind(report.reportKey);
                        const bool duplicate = other != m_fileOfKey.cend() && *other != name &&
                                               m_appliedFiles.contains(*other) &&
                                               m_appliedFiles.value(*other).digest != digest;
                        if (duplicate) {
                            problem.problem = isConflictCopy(name) ? UnreadFile::Problem::conflictCopy
                                                                   : UnreadFile::Problem::duplicateReport;
                        } else if (!rewritten) {
                            // Finished or fixed: it reads now.
                            if (m_unreadFiles.remove(name))
                                change.cleared.append(shownName);
                            noteApplied(name, signature, report.reportKey, digest);
                            if (m_knownKeys.contains(report.reportKey))
                                continue;
                            m_knownKeys.insert(report.reportKey);
                            batch.append(report);
                            continue;
                        } else {
                            // Its report was applied as it was: the change
                            // is not applied, and said.
                            problem.problem = UnreadFile::Problem::rewrittenAfterApplied;
                        }
                    } else {
                        problem.error = result.error();
                    }
                }
            }
            // Named again only when the answer changed. Read again at the
            // next scan while the change is recent enough that another in the
            // same tick of the file system's clock would not show.
            const auto previous = m_unreadFiles.constFind(name);
            const bool sameAsBefore = previous != m_unreadFiles.cend() && previous->file.problem == problem.problem &&
                                      previous->file.error == problem.error;
            const bool settled =
                scannedAt - std::max(signature.modifiedNanoseconds, signature.changedNanoseconds) >= settledNanoseconds;
            m_unreadFiles.insert(name, {signature, settled, problem});
            stillBad.insert(name);
            if (m_onBadReports) {
                if (!sameAsBefore)
                    unread.append({signature.modifiedNanoseconds, problem});
            } else if (problem.error) {
                reportError(parseErrorText(problem));
            }
        }
        // Files gone are forgotten: one of the same name later is new.
        if (m_appliedFiles.size() > present.size())
            for (auto it = m_appliedFiles.begin(); it != m_appliedFiles.end();) {
                if (present.contains(it.key())) {
                    ++it;
                    continue;
                }
                if (m_fileOfKey.value(it->key) == it.key())
                    m_fileOfKey.remove(it->key);
                it = m_appliedFiles.erase(it);
                m_appliedNoteDirty = true;
            }
        if (m_appliedNoteDirty && (!m_appliedNoteWritten.isValid() ||
                                   m_appliedNoteWritten.hasExpired(appliedNoteInterval)))
            writeAppliedNote();
        // Files gone are forgotten, so they are named again if they come back bad.
        if (m_unreadFiles.size() > stillBad.size())
            for (auto it = m_unreadFiles.begin(); it != m_unreadFiles.end();) {
                if (stillBad.contains(it.key())) {
                    ++it;
                    continue;
                }
                change.cleared.append(it->file.fileName);
                it = m_unreadFiles.erase(it);
            }
        // The folder's own order says nothing of age; a list that shows the
        // newest failures needs them last (by name when written together).
        std::sort(unread.begin(), unread.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second.fileName < b.second.fileName;
        });
        change.failing.reserve(unread.size());
        for (auto& [changedAt, file] : unread)
            change.failing.append(std::move(file));
        reportBadFiles(change);
        if (!batch.isEmpty() && m_onReports && !m_abandoned)
            m_onReports(batch);
        return {FolderState::watching, batch.size(), stillBad.size()};
    }

private:
    void noteApplied(const QByteArray& name, const FileSignature& signature, const QString& key,
                     const QByteArray& digest) {
        // A copy of the same bytes leaves the key with the file that holds it.
        const auto owner = m_fileOfKey.constFind(key);
        if (owner == m_fileOfKey.cend() || *owner == name || !m_appliedFiles.contains(*owner))
            m_fileOfKey.insert(key, name);
        m_appliedFiles.insert(name, {quint64(signature.inode), qint64(signature.size),
                                     signature.modifiedNanoseconds, key, digest});
        m_appliedNoteDirty = true;
    }

    // The note of an earlier run; one for another folder, or unreadable, is
    // ignored (every file is then read once, as on a first start).
    void readAppliedNote() {
        if (m_appliedNotePath.isEmpty())
            return;
        QFile file(m_appliedNotePath);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QDataStream in(&file);
        in.setVersion(QDataStream::Qt_6_4);
        quint32 magic = 0;
        quint32 version = 0;
        QString folder;
        quint32 count = 0;
        in >> magic >> version >> folder >> count;
        if (in.status() != QDataStream::Ok || magic != appliedNoteMagic || version != appliedNoteVersion ||
            folder != m_folder)
            return;
        QHash<QByteArray, AppliedFile> files;
        files.reserve(qsizetype(std::min<quint32>(count, 1 << 20)));
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QByteArray name;
            AppliedFile applied;
            in >> name >> applied.inode >> applied.size >> applied.modifiedNanoseconds >> applied.key >>
                applied.digest;
            files.insert(name, applied);
        }
        if (in.status() != QDataStream::Ok)
            return;
        m_appliedFiles = std::move(files);
        for (auto it = m_appliedFiles.cbegin(); it != m_appliedFiles.cend(); ++it)
            m_fileOfKey.insert(it->key, it.key());
    }

    void writeAppliedNote() {
        if (m_appliedNotePath.isEmpty() || !m_appliedNoteDirty)
            return;
        m_appliedNoteDirty = false;
        m_appliedNoteWritten.start();
        if (PrivateFiles::makeFolder(QFileInfo(m_appliedNotePath).path()))
            return;
        QSaveFile file(m_appliedNotePath);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QDataStream out(&file);
        out.setVersion(QDataStream::Qt_6_4);
        out << appliedNoteMagic << appliedNoteVersion << m_folder << quint32(m_appliedFiles.size());
        for (auto it = m_appliedFiles.cbegin(); it != m_appliedFiles.cend(); ++it)
            out << it.key() << it->inode << it->size << it->modifiedNanoseconds << it->key << it->digest;
        if (!file.commit())
            qCWarning(syncLog) << "cannot keep the applied report files in" << m_appliedNotePath;
    }

    // The path to read for an entry, or nothing when the entry is a symlink
    // that leads out of the folder, or no regular file; `info` describes the
    // file it leads to.
    // `refused` says why an entry that is there is not read.
    std::optional<QByteArray> readablePath(const QByteArray& folder, const QByteArray& name, struct stat& info,
                                           std::optional<UnreadFile::Problem>& refused) const {
        QByteArray path = folder + '/' + name;
        if (::lstat(path.constData(), &info) != 0)
            return std::nullopt;
        if (S_ISLNK(info.st_mode)) {
            const QByteArray target = realFolder(path);
            if (!target.isEmpty() && !target.startsWith(folder + '/')) {
                refused = UnreadFile::Problem::linkOutOfFolder;
                return std::nullopt;
            }
            // A link to nothing (yet): looked at again at the next scan.
            if (target.isEmpty())
                return std::nullopt;
            path = target;
            if (::stat(path.constData(), &info) != 0)
                return std::nullopt;
        }
        if (!S_ISREG(info.st_mode)) {
            refused = UnreadFile::Problem::notARegularFile;
            return std::nullopt;
        }
        return path;
    }

    static QString parseErrorText(const UnreadFile& file) {
        return QStringLiteral("report ") + file.fileName + QStringLiteral(": ") + file.error->description();
    }

    // Watches the folder at the path, and says how that went.
    FolderState watch() {
        cancelWatch();
        struct stat info {};
        if (::stat(m_nativeFolder.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            // No folder to watch now: look again from time to time.
            m_recheck->start();
            return ::stat(m_nativeFolder.constData(), &info) == 0 ? FolderState::notAFolder : FolderState::missing;
        }
        const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor < 0 ||
            ::inotify_add_watch(descriptor, m_nativeFolder.constData(), watchedEvents | IN_ONLYDIR) < 0) {
            if (descriptor >= 0)
                ::close(descriptor);
            reportError(QStringLiteral("cannot open sync folder for watching: ") + m_folder);
            return FolderState::cannotWatch;
        }
        m_watchDescriptor = descriptor;
        m_watchedFolder = {info.st_dev, info.st_ino};
        m_notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            const bool changed = drainEvents();
            if (m_folderGone || !stillTheWatchedFolder()) {
                folderLost();
                return;
            }
            if (changed)
                schedule();
        });
        return FolderState::watching;
    }

    bool stillTheWatchedFolder() const {
        struct stat info {};
        return ::stat(m_nativeFolder.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
               std::pair(info.st_dev, info.st_ino) == m_watchedFolder;
    }

    // The watched folder was deleted, moved away or replaced: the folder now
    // at the path, if any, is watched and every file in it read again. Which
    // file held which report is kept, judged by the bytes as at a start with
    // the applied note: a file that comes back as it was is the one applied,
    // whichever the folder lists first, and the list reads as after a restart.
    ScanSummary folderLost() {
        cancelWatch();
        m_folderGone = false;
        for (AppliedFile& applied : m_appliedFiles)
            applied.sameFileUnknown();
        m_appliedNoteDirty = true;
        // Its bad files were in that folder, not in whatever comes next.
        BadReportsChange change;
        for (const Unread& unread : std::as_const(m_unreadFiles))
            change.cleared.append(unread.file.fileName);
        m_unreadFiles.clear();
        reportBadFiles(change);
        return lookForFolder();
    }

    ScanSummary lookForFolder() {
        const FolderState state = watch();
        if (state != m_lastState)
            reportFolderState(state);
        if (state == FolderState::watching)
            return scan();
        return {state, 0, 0};
    }

    void reportBadFiles(const BadReportsChange& change) {
        if ((!change.failing.isEmpty() || !change.cleared.isEmpty()) && m_onBadReports && !m_abandoned)
            m_onBadReports(change);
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
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                    m_folderGone = true;
                // An overflow lost events, which may have been reports.
                if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && mayBeReport(QByteArray(event->name))))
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

    void reportFolderState(FolderState state) {
        m_lastState = state;
        if (m_onFolderState && !m_abandoned)
            m_onFolderState(state);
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
    const QByteArray m_nativeFolder;
    const ReportsCallback m_onReports;
    const ErrorCallback m_onError;
    const FolderStateCallback m_onFolderState;
    const BadReportsCallback m_onBadReports;
    // Checked before a file is read: files already handed over, or known
    // applied, by name, as they were then.
    QHash<QByteArray, AppliedFile> m_appliedFiles;
    QHash<QString, QByteArray> m_fileOfKey;
    QString m_appliedNotePath;
    bool m_appliedNoteDirty = false;
    QElapsedTimer m_appliedNoteWritten;
    // Files that could not be taken, as they were then.
    struct Unread {
        FileSignature signature;
        bool settled = false;
        UnreadFile file;
    };
    QHash<QByteArray, Unread> m_unreadFiles;
    std::pair<dev_t, ino_t> m_watchedFolder{};
    bool m_folderGone = false;
    std::optional<FolderState> m_lastState;
    QTimer* m_recheck = nullptr;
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
                                               BadReportsCallback onBadReports)
    : m_folderURL(std::move(folderURL)), m_thread(new QThread),
      m_state(new Queue(m_folderURL, std::move(onReports), std::move(onError), std::move(onFolderState),
                        std::move(onBadReports))) {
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

void AgentSyncFolderMonitor::keepAppliedFilesIn(const QString& path) {
    onQueue([&path](Queue& queue) { queue.keepAppliedFilesIn(path); });
}

AgentSyncFolderMonitor::ScanSummary AgentSyncFolderMonitor::start() {
    ScanSummary summary;
    onQueue([&summary](Queue& queue) { summary = queue.start(); });
    return summary;
}

void AgentSyncFolderMonitor::stop() {
    onQueue([](Queue& queue) { queue.stop(); });
}

AgentSyncFolderMonitor::ScanSummary AgentSyncFolderMonitor::scanNow() {
    ScanSummary summary;
    onQueue([&summary](Queue& queue) { summary = queue.scan(); });
    return summary;
}
