// Bringing agent collaboration to life: records, links, the remembered
// folder and tool, discovery, the sync-folder monitor and the first scan.
#include "agent/AgentSyncFolderMonitor.h"
#include "agent/AgentToolkitDiscovery.h"
#include "language/Localization.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "stores/NoteJournal.h"
#include "stores/SerialTaskQueue.h"
#include "support/OutsideText.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Runs `work` on the main thread if the store still exists then. Callable
// from any thread: the weak pointer is only read on the main thread.
void onMainThread(const QPointer<AmbrelStore>& weak, std::function<void(AmbrelStore&)> work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [weak, work = std::move(work)] {
            if (weak)
                work(*weak);
        },
        Qt::QueuedConnection);
}

} // namespace

void AmbrelStore::startAgentCollaboration() {
    assign(m_agentProgressRecords, m_repository->fetchAgentProgressRecords(), &AmbrelStore::agentProgressRecordsChanged);
    assign(m_agentTaskLinks, m_repository->fetchAgentTaskLinks(), &AmbrelStore::agentTaskLinksChanged);
    if (const std::optional<QString> folder = m_settings->string(QStringLiteral("agentSyncFolderPath")))
        setAgentSyncFolder(*folder);
    setPreferredAgentName(m_settings->string(QStringLiteral("preferredAgentName")));
    assign(m_discoveredAgentTools, AgentToolkitDiscovery::discover(), &AmbrelStore::discoveredAgentToolsChanged);
    const bool preferredFound =
        m_preferredAgentName && std::any_of(m_discoveredAgentTools.cbegin(), m_discoveredAgentTools.cend(),
                                            [&](const DiscoveredAgentTool& tool) { return tool.name == *m_preferredAgentName; });
    if (!preferredFound)
        setPreferredAgentName(m_discoveredAgentTools.isEmpty() ? std::nullopt
                                                               : std::optional<QString>(m_discoveredAgentTools.first().name));
    // A chosen folder has its monitor already: a second one would read the
    // whole folder again and hand every report over twice.
    if (!m_agentSyncMonitor)
        restartAgentSyncMonitor();
    startJob("refreshAgentTaskCandidates", [](AmbrelStore& store) { store.refreshAgentTaskCandidates(); });
}

void AmbrelStore::restartAgentSyncMonitor(
    std::function<void(AmbrelStore&, AgentSyncFolderMonitor::ScanSummary)> whenStarted) {
    QSet<QString> keys;
    for (const AgentProgressRecord& record : std::as_const(m_agentProgressRecords))
        keys.insert(record.reportKey);

    const QPointer<AmbrelStore> weak(this);
    AgentSyncFolderMonitor::ReportsCallback onReports = [weak](const QList<AgentProgressReport>& reports) {
        onMainThread(weak, [reports](AmbrelStore& store) { store.ingestAgentProgressReports(reports); });
    };
    AgentSyncFolderMonitor::ErrorCallback onError = [weak](const QString& text) {
        qCCritical(logger, "agent sync: %s", qUtf8Printable(OutsideText::forLog(text, 1000)));
        onMainThread(weak, [text](AmbrelStore& store) {
            store.setErrorMessage(L(QStringLiteral("Agent 报告解析失败：%@"), {OutsideText::line(text)}));
        });
    };
    const quint64 generation = ++m_agentSyncGeneration;
    AgentSyncFolderMonitor::FolderStateCallback onFolderState = [weak, generation](AgentSyncFolderMonitor::FolderState state) {
        onMainThread(weak, [generation, state](AmbrelStore& store) { store.applyAgentSyncFolderState(generation, state); });
    };
    // One call per scan, however many files it could not take.
    AgentSyncFolderMonitor::BadReportsCallback onBadReports =
        [weak, generation](const AgentSyncFolderMonitor::BadReportsChange& change) {
            onMainThread(weak, [generation, change](AmbrelStore& store) { store.noteBadAgentReports(generation, change); });
        };
    // What the old monitor named was its own; the new one names afresh.
    clearBadAgentReports();
    auto monitor = std::make_shared<AgentSyncFolderMonitor>(m_agentSyncFolder, std::move(onReports), std::move(onError),
                                                            std::move(onFolderState), std::move(onBadReports));

    // The old monitor's stop, the preload and the first scan all wait on the
    // monitor's thread; they run on the store's own queue so the main thread
    // never does. The queue keeps them in order across restarts.
    if (!m_agentSyncQueue)
        m_agentSyncQueue = std::make_unique<SerialTaskQueue>();
    // Beside the data file's other notes, outside the synced folder.
    const QString appliedNote = m_dataFileLocation.isEmpty()
                                    ? QString()
                                    : NoteJournal::pathFor(m_dataFileLocation, QStringLiteral("applied-report-files"));
    m_agentSyncQueue->post([old = std::move(m_agentSyncMonitor), monitor, keys, weak, appliedNote,
                            whenStarted = std::move(whenStarted)]() mutable {
        if (old) {
            old->stop();
            old.reset();
        }
        if (!appliedNote.isEmpty())
            monitor->keepAppliedFilesIn(appliedNote);
        monitor->preloadAppliedKeys(keys);
        const AgentSyncFolderMonitor::ScanSummary summary = monitor->start();
        // Posted after the scan's own news, so it arrives after them.
        if (whenStarted)
            onMainThread(weak, [whenStarted = std::move(whenStarted), summary](AmbrelStore& store) {
                whenStarted(store, summary);
            });
    });
    m_agentSyncMonitor = monitor;
    assign(m_agentSyncActive, true, &AmbrelStore::agentSyncActiveChanged);
}

void AmbrelStore::rewatchAgentSyncFolder() {
    // A monitor that gave up on its folder (made elsewhere, never created)
    // starts over: the folder is made again when missing, read and watched.
    restartAgentSyncMonitor();
}

void AmbrelStore::rescanAgentSync() {
    refreshDiscoveredAgentTools();
    // The manifests too, so a fixed one leaves the list of files not read.
    refreshAgentTaskCandidates();
    const auto tell = [](AmbrelStore& store, AgentSyncFolderMonitor::ScanSummary summary) {
        emit store.agentSyncRescanned(store.m_discoveredAgentTools.size(), summary);
    };
    if (!m_agentSyncMonitor) {
        tell(*this, {m_agentSyncFolderState, 0, 0});
        return;
    }
    // A folder that went away or could not be made is looked at afresh.
    if (agentSyncFolderFailed()) {
        restartAgentSyncMonitor(tell);
        return;
    }
    // The scan waits on the monitor's thread: on the store's queue, after
    // whatever start is still on its way there.
    const QPointer<AmbrelStore> weak(this);
    m_agentSyncQueue->post([monitor = m_agentSyncMonitor, weak, tell] {
        const AgentSyncFolderMonitor::ScanSummary summary = monitor->scanNow();
        onMainThread(weak, [tell, summary](AmbrelStore& store) { tell(store, summary); });
    });
}

void AmbrelStore::refreshDiscoveredAgentTools() {
    assign(m_discoveredAgentTools, AgentToolkitDiscovery::discover(), &AmbrelStore::discoveredAgentToolsChanged);
    if (!m_preferredAgentName)
        return;
    const bool found = std::any_of(m_discoveredAgentTools.cbegin(), m_discoveredAgentTools.cend(),
                                   [&](const DiscoveredAgentTool& tool) { return tool.name == *m_preferredAgentName; });
    if (!found)
        setPreferredAgentName(m_discoveredAgentTools.isEmpty() ? std::nullopt
                                                               : std::optional<QString>(m_discoveredAgentTools.first().name));
}
