#pragma once

#include "stores/InterruptedWorkNote.h"
#include "stores/UnsavedCaptureNote.h"

#include "agent/AgentProgressRecord.h"
#include "agent/AgentProgressReport.h"
#include "agent/AgentProgressReportParser.h"
#include "agent/AgentSyncFolderMonitor.h"
#include "agent/AgentTaskCandidate.h"
#include "agent/AgentTaskLink.h"
#include "agent/AgentTaskManifestParser.h"
#include "agent/CodexLocalProject.h"
#include "agent/DemoAgentWorkspace.h"
#include "agent/DiscoveredAgentTool.h"
#include "capture/AmbrelCapture.h"
#include "capture/ParseCancellationToken.h"
#include "capture/TaskParsingService.h"
#include "domain/AmbrelContextRecord.h"
#include "domain/AmbrelFocusSession.h"
#include "domain/AmbrelGoal.h"
#include "domain/AmbrelProject.h"
#include "domain/AmbrelReview.h"
#include "domain/AmbrelStage.h"
#include "domain/AmbrelTask.h"
#include "language/AmbrelSearch.h"
#include "language/TaskQuery.h"
#include "models/AmbrelAdvice.h"
#include "models/AmbrelEntitySelection.h"
#include "models/AmbrelLaunchMode.h"
#include "models/AmbrelSection.h"
#include "models/FocusPresentation.h"
#include "models/ProjectPresentation.h"
#include "models/SaveState.h"
#include "models/WaitingPresentation.h"
#include "oplog/PendingOperation.h"
#include "oplog/ProjectMutationPayload.h"
#include "oplog/TaskUpdatePatch.h"
#include "planning/CaptureCandidateCoordinator.h"
#include "reminders/AmbrelReminderDescriptor.h"
#include "repository/DataFileWriter.h"
#include "stores/AgentWriteGroup.h"
#include "stores/AmbrelStoreServices.h"
#include "stores/ModelAPIDraft.h"
#include "stores/RunningWork.h"
#include "stores/SlicedWork.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class KeyringUnlockGate;
class AgentSyncFolderMonitor;
class SerialTaskQueue;
class DemoRunFolder;
class AmbrelNotificationScheduler;
class FileAmbrelRepository;
class DataFileError;
class DataFolderLock;
class DataFileWatch;
class QSocketNotifier;
class QTimer;

// The one application-wide state object: every record list, the values the
// views show, the capture engines and the start-up work. Lives on the main
// thread; needs a QCoreApplication but no display.
//
// The record lists are plain: reload() replaces them together and announces
// that once with recordsChanged(). Every other published value has its own
// NOTIFY signal, emitted only when the value changes.
class AmbrelStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<AmbrelAdvice> advice READ advice NOTIFY adviceChanged)
    Q_PROPERTY(QString connectionLabel READ connectionLabel NOTIFY connectionLabelChanged)
    Q_PROPERTY(QString reminderPermissionLabel READ reminderPermissionLabel NOTIFY reminderPermissionLabelChanged)
    Q_PROPERTY(int scheduledReminderCount READ scheduledReminderCount NOTIFY scheduledReminderCountChanged)
    Q_PROPERTY(QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(AmbrelSection selectedSection READ selectedSection WRITE setSelectedSection NOTIFY selectedSectionChanged)
    Q_PROPERTY(std::optional<QUuid> selectedProjectID READ selectedProjectID WRITE setSelectedProjectID NOTIFY
                   selectedProjectIDChanged)
    Q_PROPERTY(std::optional<AmbrelEntitySelection> selectedEntity READ selectedEntity WRITE setSelectedEntity NOTIFY
                   selectedEntityChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool localCodexEnabled READ localCodexEnabled WRITE setLocalCodexEnabled NOTIFY localCodexEnabledChanged)
    Q_PROPERTY(bool localCodexMemoryEnabled READ localCodexMemoryEnabled WRITE setLocalCodexMemoryEnabled NOTIFY localCodexMemoryEnabledChanged)
    Q_PROPERTY(QString localCodexStatusLabel READ localCodexStatusLabel NOTIFY localCodexStatusLabelChanged)
    Q_PROPERTY(bool customAPIEnabled READ customAPIEnabled WRITE setCustomAPIEnabled NOTIFY customAPIEnabledChanged)
    Q_PROPERTY(QString customAPIStatusLabel READ customAPIStatusLabel NOTIFY customAPIStatusLabelChanged)
    Q_PROPERTY(std::optional<QString> captureActivityLabel READ captureActivityLabel NOTIFY captureActivityLabelChanged)
    Q_PROPERTY(QList<DiscoveredAgentTool> discoveredAgentTools READ discoveredAgentTools NOTIFY
                   discoveredAgentToolsChanged)
    Q_PROPERTY(QList<AgentProgressRecord> agentProgressRecords READ agentProgressRecords NOTIFY
                   agentProgressRecordsChanged)
    Q_PROPERTY(bool agentSyncActive READ agentSyncActive NOTIFY agentSyncActiveChanged)
    Q_PROPERTY(bool agentSyncFolderFailed READ agentSyncFolderFailed NOTIFY agentSyncFolderFailedChanged)
    Q_PROPERTY(QString agentSyncFolder READ agentSyncFolder WRITE setAgentSyncFolder NOTIFY agentSyncFolderChanged)
    Q_PROPERTY(std::optional<QString> preferredAgentName READ preferredAgentName NOTIFY preferredAgentNameChanged)
    Q_PROPERTY(QList<AgentTaskCandidate> agentTaskCandidates READ agentTaskCandidates NOTIFY
                   agentTaskCandidatesChanged)
    Q_PROPERTY(QList<AgentTaskLink> agentTaskLinks READ agentTaskLinks NOTIFY agentTaskLinksChanged)
    Q_PROPERTY(QList<CodexLocalProject> codexLocalProjects READ codexLocalProjects NOTIFY codexLocalProjectsChanged)
    Q_PROPERTY(int codexScannedSessionCount READ codexScannedSessionCount NOTIFY codexScannedSessionCountChanged)
    Q_PROPERTY(bool isRefreshingAgentTasks READ isRefreshingAgentTasks NOTIFY isRefreshingAgentTasksChanged)

public:
    using ModelAPIDraft = ::ModelAPIDraft;

    static constexpr const char* loggerCategoryName = "com.kavrin.ambrel.local";
    // Captures that may reach the model endpoint (or the rules) at one time.
    static constexpr int concurrentCaptureSplits = 3;

    // Builds the whole store in the given mode (default: the one the process
    // arguments select). A capture provider replaces the local Codex engine
    // only. Never fails: a data file that cannot be used leaves the run in
    // memory, with a message. Building the engines starts nothing; the
    // start-up jobs run later, from the event loop.
    explicit AmbrelStore(std::shared_ptr<TaskParsingService> parser = nullptr,
                         std::optional<AmbrelLaunchMode> launchMode = std::nullopt,
                         std::unique_ptr<CaptureCandidateProvider> captureCandidateProvider = nullptr,
                         AmbrelStoreServices services = {}, QObject* parent = nullptr);
    ~AmbrelStore() override;
    // What the store's end does, for an end that never reaches the
    // destructor (the display went): stops what is in flight, finishes the
    // data file's write and lets go of the data folder. Once only; the
    // store is not used after it.
    void tearDown();

    // Held over a command that changes several things: views that follow
    // the store (CoalescedRefresh) put their refresh off to the end of the
    // outermost batch, so the command rebuilds each of them once, before it
    // returns. Between batches they refresh at once.
    class ChangeBatch {
    public:
        explicit ChangeBatch(AmbrelStore& store) : m_store(store) { ++m_store.m_changeBatches; }
        ~ChangeBatch() {
            if (--m_store.m_changeBatches == 0)
                emit m_store.changesEnded();
        }
        ChangeBatch(const ChangeBatch&) = delete;
        ChangeBatch& operator=(const ChangeBatch&) = delete;

    private:
        AmbrelStore& m_store;
    };
    bool changing() const { return m_changeBatches > 0; }

    // The store's log channel.
    static const QLoggingCategory& logger();
    // "$XDG_DATA_HOME/Ambrel/ambrel-v1.json"; builds the path only.
    static QString storeURL();
    // At quit, once every store is gone: waits until the background work
    // (engine calls, scans, keychain reads) has ended, or the deadline has
    // passed; true when nothing runs any more.
    static bool settleWorkers(QDeadlineTimer deadline);
    // How long the teardown waits for this store's engine calls (parses,
    // status checks, the connection test) once it has cancelled them: a
    // cancelled request ends at once, a cancelled agent at its SIGTERM or
    // SIGKILL, 2 s on.
    static constexpr std::chrono::milliseconds engineWorkWait{2000};
    // Held by each engine call on a pool thread while it runs; the teardown
    // waits for them, so none outlives the store.
    RunningWork::Ticket engineWorkTicket() { return m_engineWork->enter(); }

    AmbrelLaunchMode launchMode() const { return m_launchMode; }
    // True for the whole run once the data file could not be used: nothing of
    // this run reaches the disk.
    bool runsInMemory() const { return m_runsInMemory; }
    // Why this run keeps its changes in memory only (which file, what is
    // wrong with it, that it is left unchanged, what to do), in the current
    // language; empty in every other run.
    std::optional<QString> memoryModeExplanation() const;
    // The memory-mode strip's line when another Ambrel holds the data folder
    // and does not answer: which process, and what to do; empty otherwise.
    std::optional<QString> memoryModeHolderLine() const;
    // Whether a run in memory holds anything of its own that quitting loses.
    bool hasChangesOnlyInMemory() const;
    // While saves to the data folder fail (a read-only folder, a full disk):
    // the folder and the system's reason. The next save that succeeds clears
    // it, and the run takes the folder's lock then if it had none.
    struct DataFolderProblem {
        QString folder;
        QString reason;
        // Another Ambrel took the folder while this run lasted.
        bool inUseByAnother = false;
        bool operator==(const DataFolderProblem&) const = default;
    };
    std::optional<DataFolderProblem> dataFolderProblem() const { return m_dataFolderProblem; }
    // The lasting notice's words for that state; once a change was refused
    // they say so. Empty while saves succeed.
    std::optional<QString> dataFolderNotice() const;
    // The full explanation behind the notice (folder, reason, what to do).
    std::optional<QString> dataFolderExplanation() const;
    // Where another program's version of the data file was kept aside
    // because this run could not take it in; empty once that copy is gone.
    std::optional<QString> dataFileConflictCopy() const;
    // Whether the copy the notice names may be deleted: it was read whole
    // and is still the file that was read.
    bool canDeleteDataFileConflictCopy() const;
    void deleteDataFileConflictCopy();
    // The data file read at start lacked what this machine last wrote (it
    // went back in time): that version is offered until taken back in (a
    // merge) or let go, which keeps the older file as it is.
    bool hasOlderFileOffer() const { return m_olderFile.has_value(); }
    void takeBackOlderFileOffer();
    void keepOlderFile();
    // The question to ask before quitting, when quitting loses work: changes
    // held in memory only, or capture text that could not be saved.
    std::optional<QString> quitWarning() const;
    // The quit question's discard: the captures it named as held in memory
    // are not put back at the next start.
    void discardUnsavedCaptures();
    // The run ends by a signal or a lost display with editors open: what they
    // held is noted outside the data folder, and the next start says it.
    void noteInterruptedEdits(const QList<InterruptedWorkNote::Entry>& edits);

    // Record lists, as the last reload() left them.
    const QList<AmbrelTask>& tasks() const { return m_tasks; }
    const QList<AmbrelTask>& deletedTasks() const { return m_deletedTasks; }
    const QList<AmbrelCapture>& captures() const { return m_captures; }
    const QList<AmbrelGoal>& goals() const { return m_goals; }
    const QList<AmbrelProject>& projects() const { return m_projects; }
    const QList<AmbrelContextRecord>& contextRecords() const { return m_contextRecords; }
    const QList<AmbrelFocusSession>& focusSessions() const { return m_focusSessions; }
    const QList<AmbrelReview>& reviews() const { return m_reviews; }

    const QList<AmbrelAdvice>& advice() const { return m_advice; }
    QString connectionLabel() const { return m_connectionLabel.text; }
    QString reminderPermissionLabel() const { return m_reminderPermissionLabel.text; }
    int scheduledReminderCount() const { return m_scheduledReminderCount; }
    QString composerText() const { return m_composerText; }
    void setComposerText(const QString& text);
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& message);
    AmbrelSection selectedSection() const { return m_selectedSection; }
    void setSelectedSection(AmbrelSection section);
    std::optional<QUuid> selectedProjectID() const { return m_selectedProjectID; }
    void setSelectedProjectID(const std::optional<QUuid>& id);
    std::optional<AmbrelEntitySelection> selectedEntity() const { return m_selectedEntity; }
    void setSelectedEntity(const std::optional<AmbrelEntitySelection>& selection);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    bool localCodexEnabled() const { return m_localCodexEnabled; }
    bool localCodexMemoryEnabled() const { return m_localCodexMemoryEnabled; }
    QString localCodexStatusLabel() const { return m_localCodexStatusLabel.text; }
    bool customAPIEnabled() const { return m_customAPIEnabled; }
    QString customAPIStatusLabel() const { return m_customAPIStatusLabel.text; }
    std::optional<QString> captureActivityLabel() const { return m_captureActivityLabel; }
    // A parse is at work (or waits its turn).
    bool captureIsBeingParsed() const { return !m_parseActivities.isEmpty(); }
    // The activity label tells the progress of parses at work, not an outcome.
    bool captureActivityIsProgress() const { return m_captureActivityIsProgress; }

    // Capture engine switches: each assignment is written to the settings,
    // changed or not.
    void setLocalCodexEnabled(bool enabled);
    void setLocalCodexMemoryEnabled(bool enabled);
    void setCustomAPIEnabled(bool enabled);
    // Engine status checks. They run off the main thread and the returned
    // future finishes once the label is set; of overlapping calls the latest
    // decides the label.
    QFuture<void> refreshLocalCodexStatus();
    QFuture<void> refreshCustomAPIStatus();

    // The model endpoint settings. Outcomes show in customAPIStatusLabel
    // only; the key never leaves the keychain through these.
    // The stored configuration for the form, without its key; read off the
    // main thread, none when nothing can be read.
    QFuture<std::optional<ModelAPIDraft>> loadCustomAPIDraft() const;
    // An empty or absent key keeps the stored key.
    // The future's value: whether the configuration is stored now.
    QFuture<bool> saveCustomAPIConfiguration(ModelAPIProviderKind kind, const QString& baseURLText,
                                             const QString& model, const std::optional<QString>& apiKey);
    QFuture<void> deleteCustomAPIConfiguration();
    // Tests what is stored.
    QFuture<void> testCustomAPIConnection();
    // Tests what the form shows, read as Save reads it: an empty or absent
    // key uses the stored key, for the service it was saved for only.
    QFuture<void> testCustomAPIConnection(ModelAPIProviderKind kind, const QString& baseURLText,
                                          const QString& model, const std::optional<QString>& apiKey);
    // Whether a configuration is stored now: none when the keychain cannot
    // tell (AmbrelStoreModelAPIPresence.cpp).
    QFuture<std::optional<bool>> customAPIConfigurationStored() const;
    // A read found the keyring locked this run and it is not asked again
    // until the user says so (unlockKeyring), so its prompt comes once.
    bool keyringLocked() const;
    // Asks the keyring again (its unlock prompt may show) and sets the
    // model endpoint's status by what it answers.
    QFuture<void> unlockKeyring();
    const QList<DiscoveredAgentTool>& discoveredAgentTools() const { return m_discoveredAgentTools; }
    const QList<AgentProgressRecord>& agentProgressRecords() const { return m_agentProgressRecords; }
    // The applied records that came from report files, not from a task
    // manifest's progress or an import.
    qsizetype appliedAgentReportFileCount() const;
    // The report key of every record a task manifest or an import leaves.
    static constexpr QStringView agentLinkReportKeyPrefix = u"agentlink:";
    bool agentSyncActive() const { return m_agentSyncActive; }
    // The sync-folder monitor could not create or watch its folder; cleared
    // when a monitor starts watching (AmbrelStoreAgentSyncHealth.cpp).
    bool agentSyncFolderFailed() const { return m_agentSyncFolderState != AgentSyncFolderMonitor::FolderState::watching; }
    // Whether the folder is watched, and why not.
    AgentSyncFolderMonitor::FolderState agentSyncFolderState() const { return m_agentSyncFolderState; }
    // Watches the sync folder again from scratch.
    void rewatchAgentSyncFolder();
    // The settings' rescan: the tools are looked for again and the sync
    // folder read now (watched again from scratch when it was not); the
    // answer comes with agentSyncRescanned.
    void rescanAgentSync();
    // Report files in the sync folder that cannot be read now, each listed
    // once, the one that failed last at the end. A file leaves the list once
    // it reads or is gone, and the whole list when the folder goes.
    using BadAgentReport = AgentSyncFolderMonitor::UnreadFile;
    const QList<BadAgentReport>& badAgentReports() const { return m_badAgentReports; }
    QString agentSyncFolder() const { return m_agentSyncFolder; }
    // A different folder is remembered (live mode only) and the sync monitor
    // restarted on it; the same folder changes nothing.
    void setAgentSyncFolder(const QString& folder);
    std::optional<QString> preferredAgentName() const { return m_preferredAgentName; }
    const QList<AgentTaskCandidate>& agentTaskCandidates() const { return m_agentTaskCandidates; }
    // Task manifests the last candidate scan left out, with why.
    const QList<AgentTaskManifestParser::Failure>& badAgentManifests() const { return m_badAgentManifests; }
    const QList<AgentTaskLink>& agentTaskLinks() const { return m_agentTaskLinks; }
    const QList<CodexLocalProject>& codexLocalProjects() const { return m_codexLocalProjects; }
    int codexScannedSessionCount() const { return m_codexScannedSessionCount; }
    bool isRefreshingAgentTasks() const { return m_isRefreshingAgentTasks; }

    // Re-reads every record list; announces once, and only when a list differs.
    void reload();

    // Changes are written to the data file on a worker thread, after the
    // command that made them has returned. `saved` runs once every change
    // made so until now is in the file (at once when nothing waits), never
    // when that write fails; dropped with `context`.
    void whenSaved(QObject* context, std::function<void()> saved);
    // Whether a change is not in the file yet (waiting, in flight, or kept in
    // memory after its write failed).
    bool savePending() const;
    // Whether a write is still to start or under way; once not, every
    // change is either in the file or kept in memory after a failed write.
    bool saving() const { return m_savePosted || m_backgroundSave; }
    // Whether a capture's raw text is in the file: saved, on its way, or
    // kept in memory after its write failed (the next write carries it).
    SaveState captureSaveState(const QUuid& captureID) const;
    // The same for every capture still to be reviewed, taken together.
    SaveState capturesSaveState() const;

    // Task commands (AmbrelStoreTaskCommands.cpp). Each writes the task and
    // its operation in one repository call, reloads, then reconciles reminders.
    void completeTask(const QUuid& id);
    void undoCompleteTask(const QUuid& id);
    void cancelTask(const QUuid& id);
    void undoCancelTask(const QUuid& id);
    void editTask(const QUuid& id, const TaskUpdatePatch& patch);
    void softDeleteTask(const QUuid& id);
    void restoreDeletedTask(const QUuid& id);

    // Project commands and the focus toggle (AmbrelStoreProjectCommands.cpp).
    void createProject(const ProjectMutationPayload& payload);
    void editProject(const QUuid& id, const ProjectMutationPayload& payload);
    void archiveProject(const QUuid& id);
    void deleteProject(const QUuid& id);
    void toggleFocus();

    // Reminder commands (AmbrelStoreReminders.cpp). `done` runs once the
    // published values show the outcome.
    void enableSystemReminders(std::function<void()> done = {});
    void refreshSystemReminderStatus(std::function<void()> done = {});
    // Best effort: the desktop's notification settings, when it has a known panel.
    void openSystemNotificationSettings();
    const AmbrelNotificationScheduler& notificationScheduler() const { return *m_notificationScheduler; }

    // Derived views, computed anew at every read (AmbrelStoreViews.cpp).
    // The store's "now", which decides what today is for every view.
    QDateTime now() const;
    // The day change (AmbrelStoreDayChange.cpp). today() is the Shanghai day
    // of now() as last checked; checkDayChange() compares it with the clock
    // and announces a new day (or an earlier one, after the clock was set
    // back) with dayChanged(). It runs at the next Shanghai midnight, at
    // least once a minute (a suspend or a clock change shows within one) and
    // whenever the application becomes active.
    QDate today() const { return m_today; }
    void checkDayChange();
    // The day timer's interval while it is armed.
    std::optional<int> dayCheckInterval() const;
    // A `limit` of zero or more keeps only that many of the first.
    QList<AmbrelTask> tasks(AmbrelSection section, qsizetype limit = -1) const;
    // The same tasks as places in sectionSource(section) (each key's
    // `index`), with their identifiers: the store's own order, shared.
    QList<TaskQuery::SortKey> taskOrder(AmbrelSection section) const;
    // The list taskOrder(section) points into: the trash holds deleted tasks
    // only, every other section live ones.
    const QList<AmbrelTask>& sectionSource(AmbrelSection section) const {
        return section == AmbrelSection::trash ? m_deletedTasks : m_tasks;
    }
    // How many edits the task lists have taken, and the places in `list`
    // (one of the sectionSource() lists) whose task an edit after the
    // `since`-th made or changed, sorted; none when that is not known (the
    // lists were read whole since, or too many edits ago): then any may have.
    quint64 taskEdits() const { return m_taskEdits; }
    std::optional<std::vector<qsizetype>> taskPlacesEditedSince(quint64 since,
                                                                const QList<AmbrelTask>& list) const;
    // Whether tasks(section) holds this stored task, without building the list.
    bool inSection(const AmbrelTask& task, AmbrelSection section) const;
    // The size of tasks(section), without building the list.
    int taskCount(AmbrelSection section) const;
    QList<AmbrelTask> todayTasks(qsizetype limit = -1) const;
    QList<AmbrelTask> todayCommitments() const;
    // The live todo with `id`, found through the store's own index of them.
    std::optional<AmbrelTask> liveTask(const QUuid& id) const;
    int todayTaskCount() const;
    QList<AmbrelCapture> reviewCaptures() const;
    int unresolvedCaptureCount() const;
    std::optional<AmbrelFocusSession> activeFocusSession() const;
    std::optional<AmbrelTask> nextAction(const AmbrelProject& project) const;
    // The project's tasks that are not deleted, in the store's order.
    QList<AmbrelTask> projectTasks(const QUuid& projectID) const;
    QList<ProjectPresentation> allProjectPresentations() const;
    QList<ProjectPresentation> projectPresentations() const;
    // One project as projectPresentations() lists it; none when it is not listed.
    std::optional<ProjectPresentation> projectPresentation(const QUuid& projectID) const;
    std::optional<FocusPresentation> currentFocus() const;
    std::optional<FocusPresentation> focusCandidate() const;
    QList<WaitingPresentation> waitingItems() const;

    // Selection, navigation and search (AmbrelStoreSelection.cpp).
    void selectSection(AmbrelSection section);
    void selectProject(const QUuid& id);
    void selectTask(const QUuid& id);
    void selectContextRecord(const QUuid& id);
    void selectCapture(const QUuid& id);
    std::optional<AmbrelProject> selectedProject() const;
    std::optional<AmbrelTask> selectedTask() const;
    std::optional<AmbrelContextRecord> selectedContextRecord() const;
    std::optional<AmbrelCapture> selectedCapture() const;
    std::optional<QString> headerStatusLabel() const;
    QString compactStatusLabel() const;
    QString compactStatusSystemImage() const;
    // The hits of `searchText` over the live tasks, projects and records,
    // computed afresh at each read (the results view slices its own search).
    QList<AmbrelSearchResult> searchResults() const;
    void openSearchResult(const AmbrelSearchResult& result);
    // Agent collaboration (AmbrelStoreAgent*.cpp).
    // Every assignment is remembered under "preferredAgentName", also the same name again.
    void setPreferredAgentName(const std::optional<QString>& name);
    // Applies a batch in order, in one write at its end: small batches
    // before this returns, large ones in slices between other events.
    // Reports that complete a task (and later ones on that task) are stored
    // last, with the completion. Reconciles reminders when anything was new.
    // Batches that arrive while one is on its way join it.
    void ingestAgentProgressReports(QList<AgentProgressReport> reports);
    // Applies one report; the caller refreshes the lists it needs.
    AgentProgressApplicationOutcome ingestAgentProgressReport(const AgentProgressReport& report);
    // The record applied last for the task, whatever its reportedAt.
    std::optional<AgentProgressRecord> latestAgentProgress(const QUuid& taskID) const;
    // Gathers candidates on a worker thread and returns at once; `done` runs on
    // the main thread when this refresh ends (at once when one is running).
    void refreshAgentTaskCandidates(std::function<void()> done = {});
    // Imports the picked candidates (by their keys) not linked yet; returns how many.
    int importAgentTasks(const QSet<QString>& candidateKeys);
    // The failure text of the latest import that failed a candidate; none
    // after an import without failures.
    std::optional<QString> lastAgentImportFailure() const { return m_lastAgentImportFailure; }
    // Hands the live task's text to the preferred (else the first) agent tool.
    void launchAgentForTask(const QUuid& taskID);
    // The settings window's rescan.
    void refreshDiscoveredAgentTools();

    // Capture submission, parse scheduling and clarification answers
    // (AmbrelStoreCaptureSubmission.cpp). Failures end in errorMessage.
    void submitCapture();
    void retry(const QUuid& captureID);
    void continueClarification(const QUuid& captureID, const QMap<QString, QString>& answers);
    // Captures whose background parse is scheduled or running.
    bool isParsing(const QUuid& captureID) const { return m_parsingTasks.contains(captureID); }
    // Which engines failed for this capture and why, and what split it
    // after them, as worded now. None when the first engine tried split it.
    std::optional<QString> captureEngineNotice(const QUuid& captureID) const {
        const auto found = m_captureEngineNotices.constFind(captureID);
        return found == m_captureEngineNotices.constEnd() ? std::nullopt : std::optional<QString>((*found)());
    }

    // Confirmation and commit (AmbrelStoreCaptureConfirm.cpp).
    void confirm(const QUuid& captureID);
    void confirm(const QUuid& captureID, const QList<CaptureRouteCandidate>& candidates);
    // Whether the list (absent: the capture's route candidates) may be committed.
    bool canConfirmCapture(const AmbrelCapture& capture,
                           const std::optional<QList<CaptureRouteCandidate>>& candidates = std::nullopt) const;

    // Review bookkeeping (AmbrelStoreCaptureReview.cpp).
    void leaveCaptureForLater(const QUuid& captureID);
    void beginEditingCapture(const QUuid& captureID);
    void endEditingCapture(const QUuid& captureID);
    void markCaptureDraftDirty(const QUuid& captureID);
    void clearCaptureDraftDirty(const QUuid& captureID);
    void deleteLocalCapture(const QUuid& captureID);

signals:
    // The outermost ChangeBatch ended.
    void changesEnded();
    void recordsChanged();
    // A new day began: every view of today and the coming days reads afresh.
    void dayChanged();
    void adviceChanged();
    void connectionLabelChanged();
    void reminderPermissionLabelChanged();
    void scheduledReminderCountChanged();
    void composerTextChanged();
    void errorMessageChanged();
    void dataFolderProblemChanged();
    void selectedSectionChanged();
    void selectedProjectIDChanged();
    void selectedEntityChanged();
    void searchTextChanged();
    void localCodexEnabledChanged();
    void localCodexMemoryEnabledChanged();
    void localCodexStatusLabelChanged();
    void customAPIEnabledChanged();
    void customAPIStatusLabelChanged();
    void captureActivityLabelChanged();
    void discoveredAgentToolsChanged();
    void agentProgressRecordsChanged();
    void agentSyncActiveChanged();
    void agentSyncFolderFailedChanged();
    void badAgentReportsChanged();
    void captureSaveStateChanged();
    // What a rescan found (the tools, then the folder's scan).
    void agentSyncRescanned(qsizetype toolCount, AgentSyncFolderMonitor::ScanSummary scan);
    void agentSyncFolderChanged();
    void preferredAgentNameChanged();
    void agentTaskCandidatesChanged();
    void badAgentManifestsChanged();
    void agentTaskLinksChanged();
    void codexLocalProjectsChanged();
    void codexScannedSessionCountChanged();
    void isRefreshingAgentTasksChanged();

private:
    friend struct AmbrelStoreTestAccess;

    // Start-up.
    void startDemo(const std::shared_ptr<TaskParsingService>& parser);
    void startLive(const std::shared_ptr<TaskParsingService>& parser, const QString& dataFileLocation);
    bool reminderQAEnabled() const;
    // Queues `work` to run from the event loop after the constructor returns;
    // it holds the store weakly and is dropped when the store is gone.
    void startJob(const char* name, std::function<void(AmbrelStore&)> work);

    // Identity and the data file (live mode). Takes the data folder's lock
    // and opens the file, or throws.
    std::unique_ptr<FileAmbrelRepository> openDataFile(const QString& location);
    void releaseDataFolderLock();
    std::optional<QUuid> storedID(const QString& key) const;

    // The agent collaboration and capture workflow the start-up calls into.
    const DemoAgentWorkspace::Location& demoWorkspace();
    // `whenStarted` is called on the main thread with the first scan's summary.
    void restartAgentSyncMonitor(std::function<void(AmbrelStore&, AgentSyncFolderMonitor::ScanSummary)> whenStarted = {});
    void applyAgentSyncFolderState(quint64 generation, AgentSyncFolderMonitor::FolderState state);
    void noteBadAgentReports(quint64 generation, const AgentSyncFolderMonitor::BadReportsChange& change);
    void noteBadAgentReportSlice();
    void clearBadAgentReports();
    void reconcileAgentTaskLinks(const QList<AgentTaskCandidate>& candidates);
    void applyAgentReportSlice();
    void finishAgentReports();
    struct AgentCompletions;
    void applyAgentCompletionSlice();
    void finishAgentCompletions();
    void endAgentCompletions();
    // A large data file is written on a worker thread (AmbrelStoreAgentIngestion.cpp).
    struct BackgroundSave;
    bool writesInBackground() const;
    // The repository's question at each write (see setWriteDeferral).
    bool deferDataFileWrite();
    void saveInBackground();
    void saveFailed(const std::exception_ptr& failure);
    void runSavedWaiters();
    void noteCaptureSaveState();
    void settleBackgroundSave();
    void watchDataFolderAgainAfterOwnWrite();
    void finishBackgroundSave();
    void waitForBackgroundSave();
    void takeBackUnsavedRecords(const std::exception_ptr& failure);
    void completeForAgent(const AmbrelTask& live, AgentWorkStatus status, const QDateTime& at);
    void resumePendingCaptures();
    void startAgentCollaboration();
    // An update of the todos edited since the last one when they are known,
    // unless `whole`; else a whole reconciliation.
    void reconcileSystemReminders(bool requestPermissionIfNeeded, std::function<void()> done = {},
                                  bool whole = false);

    // Arms the day timer for the next midnight, a minute at most.
    void armDayCheck();

    // Reminders (AmbrelStoreReminders.cpp).
    void setUpReminders();
    bool remindersActive() const;
    // After a command changed the task: its reminder (and those of the
    // todos edited since the last update) brought in step from the event
    // loop, once for every command of the turn.
    void scheduleReminderUpdate(const QUuid& taskID, bool requestPermissionIfNeeded = false);
    void updateTouchedReminders();
    // `places` in m_tasks and `trashed` in m_deletedTasks, edited since the
    // last update, and the todos `taskIDs` wherever they are.
    void sendReminderUpdate(const std::vector<qsizetype>& places, const std::vector<qsizetype>& trashed,
                            const QSet<QUuid>& taskIDs, std::function<void()> done);
    // After a write that stored these tasks and the reload that followed:
    // their reminders brought in step, asking for permission as a task edit
    // that sets a reminder does when one of them reminds.
    void reconcileRemindersForStoredTasks(const QSet<QUuid>& taskIDs);
    // After a batch that changed these tasks and the reload that followed:
    // their reminders, and those of the todos edited since the last update
    // when those are known, brought in step; never every reminder.
    void updateRemindersOf(const QSet<QUuid>& taskIDs);
    // After another machine's version was merged and reloaded: the reminders
    // of the todos it changed brought in step (every one only when the
    // reload could not follow them one by one).
    void remindersFollowOutsideChanges();
    void applyReminderOutcome(quint64 errorStampAtStart);
    QSet<QUuid> m_reminderTasks;
    bool m_reminderPermissionWanted = false;
    bool m_reminderUpdatePosted = false;
    // The task edit up to which the scheduler was told of every change.
    std::optional<quint64> m_remindersSentAt;
    // The todos the last reload changed when it read the list whole (and
    // could tell which); empty when it followed them place by place.
    std::optional<QSet<QUuid>> m_tasksTouchedByReload;

    // The task mutation the task commands share (AmbrelStoreTaskCommands.cpp).
    void updateTask(const QUuid& id, OperationAction action, const QString& failureMessage,
                    const std::optional<TaskUpdatePatch>& patch,
                    const std::function<bool(AmbrelTask&, const QDateTime&)>& mutate);
    // Writes a completion; a daily task's next occurrence goes into the same
    // batch (AmbrelStoreDailyRepeat.cpp).
    void writeCompletion(const AmbrelTask& completed, const PendingOperation& operation);
    std::optional<AmbrelTask> nextDailyOccurrence(const AmbrelTask& completed, const QDateTime& now) const;
    void fixSelectionAfterRemoving(const QUuid& projectID);

    // Takes a turn at the model endpoint label: an answer is shown only while
    // its turn is the latest.
    quint64 takeCustomAPIStatusTurn() { return ++m_customAPIStatusTurn; }
    void setCustomAPIStatusLabel(quint64 turn, std::function<QString()> wording);
    // Local Codex cannot split captures for `reason` ("本机 Codex：…" after a
    // failed run): its label names the engine that takes over.
    void sayLocalCodexUnusable(std::function<QString()> reason, bool afterRun);

    // A status label kept as the way to word it, so a change of language
    // words it again; the text is what the views show.
    struct StatusText {
        std::function<QString()> wording;
        QString text;
    };
    void setStatusText(StatusText& label, std::function<QString()> wording, void (AmbrelStore::*changed)());
    void rewordStatusTexts();
    // The demo's advice counts the inbox as it stands, not as it was.
    void recountAdvice();

    // The capture pipeline (AmbrelStoreCaptureParse.cpp).
    struct CaptureParse;
    struct EngineOutcome;
    enum class EngineKind { localCodex, customAPI, localRules };
    void beginAsyncParsing(const QUuid& captureID);
    void startParse(const std::shared_ptr<CaptureParse>& parse);
    void runDemoParse(const std::shared_ptr<CaptureParse>& parse);
    void runNextEngine(const std::shared_ptr<CaptureParse>& parse, EngineKind kind);
    void applyEngineOutcome(const std::shared_ptr<CaptureParse>& parse, EngineKind kind,
                            const EngineOutcome& outcome);
    void resolveWithLocalEngine(const std::shared_ptr<CaptureParse>& parse, EngineKind kind,
                                std::function<void(AmbrelStore&, const EngineOutcome&)> done);
    void askEngine(const std::shared_ptr<CaptureParse>& parse, EngineKind kind,
                   std::function<void(AmbrelStore&, const EngineOutcome&)> done);
    void finishParse(const std::shared_ptr<CaptureParse>& parse);
    void failParse(const std::shared_ptr<CaptureParse>& parse, std::exception_ptr error);
    void releaseParseEntry(const CaptureParse& parse);
    void noteEnginesThatFailed(const CaptureParse& parse);
    // The activity line: what the parse at work does, or how many are at work.
    void showParseActivity(const CaptureParse& parse, std::function<QString()> wording);
    // Ends the parse's entry; `ending` (else its last activity) is shown
    // once no other parse is at work.
    void settleParse(const CaptureParse& parse, std::function<QString()> ending = {});
    void showCaptureActivity(std::function<QString()> ending = {});
    // The line is kept as the way to word it, so it follows the language.
    // `anew`: shown (and spoken) again even when the text is the same.
    void setCaptureActivity(std::function<QString()> wording, bool progress, bool anew = false);
    void clearCaptureActivity();
    std::shared_ptr<CaptureCandidateCoordinator> coordinator(EngineKind kind) const;
    QString captureSummary(const QList<CaptureRouteCandidate>& candidates) const;
    // Confirmation (AmbrelStoreCaptureConfirm.cpp).
    void commitCaptureLocally(const AmbrelCapture& capture);
    // The objects of `list` and `capture`, committed, in one write; throws
    // the first error, and nothing is stored then.
    void writeCommittedCapture(AmbrelCapture capture, const QList<CaptureRouteCandidate>& list);
    void finishLocalCommit(const QUuid& captureID);
    void showConfirmed();
    void confirmLocally(const AmbrelCapture& capture);
    static CaptureRouteCandidate normalizedCaptureCandidate(const CaptureRouteCandidate& candidate);

    // Sets a published value and emits its signal when it changed.
    template <typename T> void assign(T& member, const T& value, void (AmbrelStore::*changed)()) {
        if (member == value)
            return;
        member = value;
        emit(this->*changed)();
    }

    // 1-8: plain record lists.
    bool followTasks();
    bool followTaskPlaces(std::vector<qsizetype> written, bool& changed);
    // The task at `place` in the repository's list, now `record`, went to
    // or came back from the trash: it leaves one list and joins the other
    // at its place there, and every place after it shifts by one.
    void moveTaskAcross(qsizetype place, const AmbrelTask& record);
    // Makes the store's lists that share `read`, the repository's, its own.
    void ownTaskListsOffThread(const QList<AmbrelTask>& read);

    QList<AmbrelTask> m_tasks;
    QList<AmbrelTask> m_deletedTasks;
    // Per place in the repository's task list, the task's place in m_tasks,
    // or in m_deletedTasks as ~place; and the repository's revision of them.
    std::vector<qsizetype> m_taskPlaces;
    std::optional<quint64> m_taskRevision;
    // The edits' count (a whole read is one), and the places of the latest
    // ones since the last whole read (as in m_taskPlaces), the last one at
    // m_taskEdits.
    quint64 m_taskEdits = 0;
    std::deque<qsizetype> m_editedTaskPlaces;
    // An edited place whose task left its list since.
    static constexpr qsizetype noTaskPlace = std::numeric_limits<qsizetype>::min();
    void noteTaskEdit(qsizetype place);
    // Every reminder still to come, worked out on a pool thread from the
    // todos as they are when it is asked for, and handed over on this one.
    std::function<void(std::function<void(QList<AmbrelReminderDescriptor>)>)> remindersToCome();
    // The sections' sizes, counted on first read and then kept in step with
    // the places followed; a list read whole counts afresh.
    mutable std::optional<TaskQuery::ViewCounts> m_taskCounts;
    // Each section's order, made on first read and then kept in step with
    // the places followed while it holds for the clock; a list read whole
    // orders afresh.
    mutable std::array<std::optional<TaskQuery::ViewOrder>, 7> m_taskOrders;
    const TaskQuery::ViewOrder& viewOrder(TaskView view) const;
    // Makes the orders not made yet, one per turn of the event loop, once
    // the tasks are read whole: a section's first visit then costs only its
    // rows, not a pass and a sort over years of tasks.
    void orderTasksAhead();
    bool m_orderingAhead = false;
    void followTaskOrders(std::span<const TaskQuery::ViewOrder::Change> live,
                          std::span<const TaskQuery::ViewOrder::Change> deleted);
    // nextAction()'s index of the live tasks: each project's places, each
    // place's project and the first place of each identifier. Made on first
    // read and then kept in step with the places edited; a list read whole
    // indexes afresh (AmbrelStoreViews.cpp). Each project's newest pending
    // place (-1: none) is kept once looked for, as the projects' list asks
    // for every project's on each change, and looked for again only when
    // that place itself is edited.
    struct TaskIndex {
        quint64 edits = 0;
        QHash<QUuid, std::vector<qsizetype>> projectPlaces;
        std::vector<QUuid> placeProject;
        QHash<QUuid, qsizetype> firstPlace;
        mutable QHash<QUuid, qsizetype> newestPending;
        // The projects whose todos the index followed since the project
        // presentations last looked, and the todos themselves (one may be
        // another project's named next action); every one when the index
        // was made whole since, or too many to keep.
        QSet<QUuid> touchedProjects;
        QSet<QUuid> touchedTasks;
        bool touchedAll = true;
        void touch(const QUuid& task, const QUuid& project);
    };
    mutable std::optional<TaskIndex> m_taskIndex;
    const TaskIndex& taskIndex() const;
    // The index, when kept, told that m_tasks lost `removed` at `place` or
    // gained the task now at `place`; it must be up to date before.
    void unindexTask(qsizetype place, const AmbrelTask& removed);
    void indexInsertedTask(qsizetype place);
    bool isNewerPending(const AmbrelTask& task, qsizetype at, qsizetype than) const;
    // allProjectPresentations() as of the task edits and the projects and
    // records read then (held: a list read since is another list). The home
    // view and the projects' list both ask on every change, for the same.
    struct Presentations {
        quint64 taskEdits = 0;
        QList<AmbrelProject> projectsRead;
        QList<AmbrelContextRecord> recordsRead;
        QList<ProjectPresentation> all;
    };
    mutable std::optional<Presentations> m_presentations;
    // The captures are the store's own copy too, followed capture by capture
    // from the repository's revision of them (AmbrelStoreReload.cpp).
    QList<AmbrelCapture> m_captures;
    std::optional<quint64> m_captureRevision;
    // reviewCaptures() as of a capture revision: every view asks for it on
    // each reload, and the walk over every capture is the same each time.
    mutable QList<AmbrelCapture> m_reviewCaptures;
    mutable std::optional<quint64> m_reviewCapturesAt;
    bool followCaptures();
    QList<AmbrelGoal> m_goals;
    QList<AmbrelProject> m_projects;
    QList<AmbrelContextRecord> m_contextRecords;
    // The repository's lists as the three above last followed them: with a
    // deleted record among them, the lists above are the store's own copies.
    QList<AmbrelGoal> m_goalsRead;
    QList<AmbrelProject> m_projectsRead;
    QList<AmbrelContextRecord> m_contextRecordsRead;
    QList<AmbrelFocusSession> m_focusSessions;
    QList<AmbrelReview> m_reviews;
    // 9-18: published values of the store core.
    QList<AmbrelAdvice> m_advice;
    // The inbox count the advice was worded for.
    std::optional<int> m_adviceInboxCount;
    StatusText m_connectionLabel;
    StatusText m_reminderPermissionLabel;
    int m_scheduledReminderCount = 0;
    QString m_composerText;
    std::optional<QString> m_errorMessage;
    AmbrelSection m_selectedSection = AmbrelSection::ambrel;
    std::optional<QUuid> m_selectedProjectID;
    std::optional<AmbrelEntitySelection> m_selectedEntity;
    QString m_searchText;
    // 19-36: capture-engine and agent state.
    bool m_localCodexEnabled = true;
    bool m_localCodexMemoryEnabled = true;
    StatusText m_localCodexStatusLabel;
    bool m_customAPIEnabled = true;
    StatusText m_customAPIStatusLabel;
    std::optional<QString> m_captureActivityLabel;
    std::function<QString()> m_captureActivityWording;
    bool m_captureActivityIsProgress = false;
    quint64 m_localCodexStatusTurn = 0;
    quint64 m_customAPIStatusTurn = 0;
    // The model endpoint's last status check found it configured.
    bool m_customAPIUsable = false;
    // Why local Codex last could not split captures, while its label says so.
    std::function<QString()> m_localCodexUnusableReason;
    bool m_localCodexFailedRun = false;
    QList<DiscoveredAgentTool> m_discoveredAgentTools;
    QList<AgentProgressRecord> m_agentProgressRecords;
    bool m_agentSyncActive = false;
    AgentSyncFolderMonitor::FolderState m_agentSyncFolderState = AgentSyncFolderMonitor::FolderState::watching;
    QList<BadAgentReport> m_badAgentReports;
    // Where each bad file's name is in the list: noting a scan's files costs
    // no more than the scan.
    QHash<QString, qsizetype> m_badAgentReportIndex;
    // A scan's news of bad files on its way into the list, a slice at a
    // time; each item names the monitor it came from.
    struct BadReportNews {
        quint64 generation = 0;
        BadAgentReport file;
        bool cleared = false;
    };
    SlicedWork<BadReportNews> m_badReportWork;
    // Entries of the list a slice took out, compacted at its end.
    qsizetype m_badReportsDropped = 0;
    // Bad files named one by one in the log in this run, and those only counted.
    qsizetype m_badReportsLogged = 0;
    qsizetype m_badReportsUnlogged = 0;
    bool m_badReportsChanged = false;
    // Counts monitor starts, so a late word from a replaced monitor is ignored.
    quint64 m_agentSyncGeneration = 0;
    std::optional<QString> m_lastAgentImportFailure;
    QString m_agentSyncFolder;
    std::optional<QString> m_preferredAgentName;
    QList<AgentTaskCandidate> m_agentTaskCandidates;
    QList<AgentTaskManifestParser::Failure> m_badAgentManifests;
    QList<AgentTaskLink> m_agentTaskLinks;
    QList<CodexLocalProject> m_codexLocalProjects;
    int m_codexScannedSessionCount = 0;
    bool m_isRefreshingAgentTasks = false;
    // Set by ingestion when it tried to change a task.
    bool m_agentTaskWriteAttempted = false;
    // Sync-folder reports on their way in: stored a slice at a time between
    // other events, unwritten, then written once at the end of the batch.
    // Reports that complete a task are held for that end, so that no write
    // ever holds a record without its completion.
    SlicedWork<AgentProgressReport> m_agentReportWork;
    QList<AgentProgressRecord> m_agentReportsHeld;
    QSet<QUuid> m_agentReportHeldTasks;
    QSet<QString> m_agentReportKeysTaken;
    bool m_agentReportsStoredUnwritten = false;
    qint64 m_agentReportSliceMilliseconds = 20;
    // The held reports completing their tasks a slice at a time; then, in a
    // turn of its own (ending), the reload and the write.
    std::shared_ptr<AgentCompletions> m_agentCompletions;
    // The data file written on a worker thread, one write at a time; what
    // changes meanwhile follows it in one write. Kept until its outcome is
    // taken in here (settled).
    std::shared_ptr<BackgroundSave> m_backgroundSave;
    // A save is posted for the next turn of the event loop: the changes of
    // one turn go in one write.
    bool m_savePosted = false;
    // Quitting: every change from now on is written at once.
    bool m_quitting = false;
    // Agents' changes written together, once per interval.
    AgentWriteGroup m_agentWriteGroup{[this] { saveInBackground(); }};
    bool m_tornDown = false;
    int m_changeBatches = 0;
    struct SavedWaiter {
        QPointer<QObject> context;
        quint64 changeCount;
        std::function<void()> saved;
    };
    std::vector<SavedWaiter> m_savedWaiters;
    // Captures whose raw text is not in the file yet: the change count that
    // carries each, and whether a write of it has failed.
    struct AwaitedSave {
        quint64 changeCount;
        bool failed;
    };
    QHash<QUuid, AwaitedSave> m_capturesAwaitingSave;
    // The same captures, noted outside the data folder so that a run killed
    // before their write lands loses none of them. Live mode only.
    std::unique_ptr<UnsavedCaptureNote> m_unsavedCaptureNote;
    std::unique_ptr<InterruptedWorkNote> m_interruptedWorkNote;
    // Puts back the captures an earlier run noted and never wrote.
    void restoreUnsavedCaptures();
    void sayInterruptedWork();
    // Text left in the capture field at a quit (Ctrl+Q, a signal, a lost
    // display) is kept beside the notes and put back at the next start.
    void keepCaptureDraft();
    void restoreCaptureDraft();
    // Until its write lands, a confirmation is noted as a capture is.
    void noteConfirmation(const QUuid& captureID);
    // The captures whose write has landed leave the note.
    void forgetLandedCaptures();
    // Run on the worker before each such write (tests hold the write there).
    std::function<void()> m_backgroundSaveGate;
    // Declared before the monitor and its queue, so the folder goes only
    // after they have stopped and cannot make it again.
    std::unique_ptr<DemoRunFolder> m_demoRunFolder;
    std::optional<DemoAgentWorkspace::Location> m_demoWorkspace;
    // Started, stopped and released on m_agentSyncQueue only, so no monitor
    // operation ever waits on the main thread.
    std::shared_ptr<AgentSyncFolderMonitor> m_agentSyncMonitor;
    std::unique_ptr<SerialTaskQueue> m_agentSyncQueue;
    // 37-49: engines, identity and bookkeeping.
    std::unique_ptr<FileAmbrelRepository> m_repository;
    std::shared_ptr<TaskParsingService> m_parser;
    // Shared, so a parse on a worker thread keeps its engine alive.
    std::shared_ptr<CaptureCandidateCoordinator> m_captureCandidateCoordinator;
    std::shared_ptr<CaptureCandidateCoordinator> m_customAPICoordinator;
    std::shared_ptr<CaptureCandidateCoordinator> m_localRuleCoordinator;
    QUuid m_ownerID;
    AmbrelStage m_stage;
    AmbrelLaunchMode m_launchMode;
    // One entry per capture: the token of its newest parse.
    QHash<QUuid, ParseCancellationToken> m_parsingTasks;
    // Cancelled by the teardown: for the engine calls that are no parse
    // (status checks, the connection test).
    ParseCancellationToken m_teardown;
    std::shared_ptr<RunningWork> m_engineWork = std::make_shared<RunningWork>();
    std::chrono::milliseconds m_modelEndpointDeadline{0};
    // Of this run's parses only; see captureEngineNotice.
    QHash<QUuid, std::function<QString()>> m_captureEngineNotices;
    // The latest activity of each parse at work, or waiting for its turn.
    QHash<QUuid, std::function<QString()>> m_parseActivities;
    QSet<QUuid> m_locallyCreatedCaptureIDs;
    QSet<QUuid> m_editingCaptureIDs;
    QSet<QUuid> m_dirtyCaptureDraftIDs;
    std::unique_ptr<AmbrelNotificationScheduler> m_notificationScheduler;

    // Counts the scheduler's failure messages, so a reconciliation shows only
    // a failure raised while it ran.
    quint64 m_reminderErrorStamp = 0;

    // The day the views show, and the timer that watches for the next one.
    QDate m_today;
    QTimer* m_dayTimer = nullptr;

    // What the run takes from its surroundings.
    std::shared_ptr<Settings> m_settings;
    std::shared_ptr<const Clock> m_clock;
    // The keyring behind its unlock gate: the desktop's Secret Service unless
    // the services gave another.
    std::shared_ptr<SecretStore> m_secrets;
    std::shared_ptr<KeyringUnlockGate> m_keyringGate;
    QStringList m_arguments;
    // Held for the whole live run: one writer per data folder.
    std::unique_ptr<DataFolderLock> m_dataFolderLock;
    bool m_runsInMemory = false;
    // The file a run in memory could not use, and the reader's first error
    // (none: another Ambrel holds the folder).
    struct MemoryModeCause {
        QString file;
        // Why the file could not be read; worded when shown.
        std::exception_ptr reason;
        // The process that holds the folder, when another Ambrel does.
        std::optional<qint64> holder;
        // Its runtime folder when it is not this run's (empty: unset): it
        // may answer, but not here, so it is never said not to answer.
        std::optional<QString> holderRuntime = std::nullopt;
    };
    std::optional<MemoryModeCause> m_memoryModeCause;
    QString m_dataFileLocation;
    std::optional<DataFolderProblem> m_dataFolderProblem;
    // A change was refused since the folder stopped taking saves.
    bool m_dataFolderRefusedChange = false;
    // The last failed write was the first to show that state.
    bool m_dataFolderProblemIsNew = false;
    // Another program's writes to the data file: loaded while the run is
    // idle when they read, else kept beside it under a name of their own.
    std::unique_ptr<DataFileWatch> m_dataFileWatch;
    // Off while this run's own write is in flight: each chunk of its
    // temporary file is an event, and the write's end reads them all.
    QSocketNotifier* m_dataFileNotifier = nullptr;
    QTimer* m_dataFileSettle = nullptr;
    int m_dataFileUnreadableChecks = 0;
    // Copies of the data file beside it: a sync tool's conflict copies, and
    // versions this run kept aside. Each is merged once as it is found (at
    // start, or when it appears) and named by the notice while it is there.
    struct ConflictCopy {
        QString path;
        // The file that was read, to tell it from a later one at that path.
        DataFileWatch::Identity read;
        bool readWhole = false;
        // Titles this run took from it, and how many were todos it added.
        QStringList merged;
        qsizetype mergedTodos = 0;
        qsizetype mergedChanges = 0;
        // Titles of what it holds that the data file does not.
        QStringList differs;
        // Why it could not be read, when it could not; worded when shown.
        std::exception_ptr unreadable;
        // Made by this run, of its own version that lost.
        bool madeHere = false;
    };
    QList<ConflictCopy> m_conflictCopies;
    QSet<QString> m_copiesMadeHere;
    // Copies of a version another copy holds that could not be removed, as
    // they were seen.
    QHash<QString, DataFileWatch::Identity> m_twinCopies;
    std::optional<QString> copyWithBytesOf(const QString& path) const;
    // Other programs' versions this run moved aside for its own write (or
    // that its write found in place of the one it expected), oldest first:
    // merged right after it.
    QStringList m_keptAside;
    QTimer* m_conflictScan = nullptr;
    const ConflictCopy* namedConflictCopy() const;
    // The one way another program's version comes in: merged with memory,
    // written back when memory holds more, what lost kept in a copy.
    void mergeOtherVersion(const std::optional<QString>& copy, bool madeFromBase);
    QString keepVersionAside(const QByteArray& bytes);
    void removeCopyOnceHeld(const QString& path, bool said = true);
    // Copies removed since the status line last said so, and what had been
    // merged from them.
    struct RemovedCopies {
        qsizetype count = 0;
        QStringList merged;
    };
    RemovedCopies m_copiesRemoved;
    void scanConflictCopies();
    std::optional<QString> dataFileConflictNotice() const;
    std::optional<QString> dataFileConflictExplanation() const;
    // What this machine last wrote, offered, and the titles of what in it
    // the data file lacks.
    struct OlderFile {
        QString offered;
        QStringList lacks;
    };
    std::optional<OlderFile> m_olderFile;
    void offerOlderFile();
    QString olderFileNotice(bool whole) const;
    // The data file (or its folder) removed while the run lasts: said until
    // a file is back at its path or this run writes one; while the folder
    // itself is gone, its path is looked at until one is back.
    bool m_dataFileMissing = false;
    QTimer* m_dataFolderReturn = nullptr;
    void dataFileWentMissing();
    void lookForReturningDataFolder();
    void dataFileIsBack();
    void writeMissingDataFileBeforeQuit();
    std::optional<QString> dataFileMissingNotice() const;
    void watchDataFile();
    void examineChangedDataFile();
    // "<folder>/<stem>.conflict-<UTC time>Z": a copy made now is named
    // from it, and the log says the name it got.
    QString conflictStem() const;
    std::optional<QString> keepChangedDataFileAside(const QString& stem);
    DataFileWriter::Guard beforeDataFileWrite();
    void dataFileWritten(const DataFileError* failure, const DataFileWriter::Outcome* outcome = nullptr);
    void otherVersionKeptAside(const QString& path);
    void noteDataFolderProblem(const DataFileError& failure, bool refusedChange);
    bool sayRefusedChangeInNotice();
};
