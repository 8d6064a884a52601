#pragma once

#include "agent/AgentProgressReport.h"
#include "agent/AgentProgressReportParser.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Watches the agent sync folder and hands every progress report it has not
// handed over yet to `onReports`, and every report that fails to parse, as an
// English text, to `onError`. All state lives on the monitor's own thread;
// the callbacks run there too, so they must never call back into the monitor
// (the public operations wait for that thread), except to destroy it.
//
// The monitor never writes, moves or removes anything in the folder.
class AgentSyncFolderMonitor {
public:
    using ReportsCallback = std::function<void(const QList<AgentProgressReport>&)>;
    using ErrorCallback = std::function<void(const QString&)>;
    // Whether the folder is watched: after each start, and whenever the
    // folder goes away, is replaced or comes back.
    enum class FolderState { watching, cannotCreate, cannotWatch, missing, notAFolder };
    using FolderStateCallback = std::function<void(FolderState)>;
    // A report file the scan could not take. The name has any bytes that are
    // not UTF-8 replaced; the file itself is read by its real name.
    struct UnreadFile {
        enum class Problem {
            invalid,
            permissionDenied,
            tooLarge,
            notOwned,
            // Changed since its report was applied, keeping its key.
            rewrittenAfterApplied,
            // Another file holds another report under the same key.
            duplicateReport,
            // The same, in a sync tool's conflict copy of a report file.
            conflictCopy,
            // A FIFO, a device, a folder or a link leading out of the folder.
            notARegularFile,
            linkOutOfFolder,
            // Named as a manifest but for the letter case of `agent-tasks-`.
            misnamedManifest,
        };
        QString fileName;
        Problem problem = Problem::invalid;
        // Why it does not parse (Problem::invalid only).
        std::optional<AgentProgressReportError> error;
    };
    // What changed in the set of files that could not be taken, once per
    // scan when anything did: a file is named again only after it changed,
    // and cleared once it reads, is gone, or its folder is no longer the one
    // watched. Without this callback a file that fails to parse goes to
    // `onError` as text at every scan, and unreadable files are skipped.
    struct BadReportsChange {
        // Newly bad, or bad in another way than before; the file written
        // longest ago first.
        QList<UnreadFile> failing;
        // Names given before that no longer hold.
        QStringList cleared;
    };
    using BadReportsCallback = std::function<void(const BadReportsChange&)>;
    // What one scan found: reports handed over and files that could not be
    // taken (all of them, named before or not); with the folder not watched,
    // nothing was read.
    struct ScanSummary {
        FolderState state = FolderState::watching;
        qsizetype handedOver = 0;
        qsizetype unreadable = 0;
    };

    static constexpr const char* queueLabel = "com.kavrin.ambrel.agent-sync";
    // A burst of changes to possible reports becomes one scan this long after
    // the last one, but never later than the longest wait after the first.
    static constexpr int debounceMilliseconds = 400;
    static constexpr int longestWaitMilliseconds = 2000;
    // How often a folder that went away is looked for again.
    static constexpr int folderRecheckMilliseconds = 1000;

    // ~/AmbrelSync.
    static QString defaultFolderURL();

    // Creating a monitor touches no file and starts nothing.
    explicit AgentSyncFolderMonitor(ReportsCallback onReports);
    AgentSyncFolderMonitor(QString folderURL, ReportsCallback onReports, ErrorCallback onError = {},
                           FolderStateCallback onFolderState = {}, BadReportsCallback onBadReports = {});
    // Cancels the watch; a scan already scheduled runs at once first. From
    // inside a callback, nothing more is scanned or called back.
    ~AgentSyncFolderMonitor();

    AgentSyncFolderMonitor(const AgentSyncFolderMonitor&) = delete;
    AgentSyncFolderMonitor& operator=(const AgentSyncFolderMonitor&) = delete;

    const QString& folderURL() const { return m_folderURL; }

    // Each of these waits until its work, and every callback it made, is done.
    // Keys of reports applied in earlier runs, so the first scan skips them.
    void preloadAppliedKeys(const QSet<QString>& keys);
    // Where the files whose reports were handed over are noted (name, inode,
    // size, time written, key), for the next run: a file noted there that
    // has not changed, whose key is among the preloaded ones, is not read
    // again. The note is read here and written by the scans (at most once a
    // minute) and at the end; it is only ever a shortcut.
    void keepAppliedFilesIn(const QString& path);
    // Creates the folder (private) when nothing is there, watches, then scans.
    ScanSummary start();
    // Ends the watch. A scan already scheduled still runs once.
    void stop();
    ScanSummary scanNow();

private:
    class Queue;

    void onQueue(const std::function<void(Queue&)>& work);

    QString m_folderURL;
    // Outlives the monitor when that is destroyed from its own thread.
    QThread* m_thread;
    std::once_flag m_threadStarted;
    Queue* m_state = nullptr;
};
