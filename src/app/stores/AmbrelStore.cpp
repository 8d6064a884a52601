#include "stores/AmbrelStore.h"
#include "stores/DataFolderLock.h"
#include "repository/DataFileWatch.h"
#include "agent/AgentSyncFolderMonitor.h"
#include "agent/DemoRunFolder.h"
#include "capture/PreviewTaskParsingService.h"
#include "engines/CodexProcessRunner.h"
#include "engines/CustomAPICaptureProvider.h"
#include "engines/LocalCodexExecProvider.h"
#include "engines/KeyringUnlockGate.h"
#include "engines/ModelAPICredentialStore.h"
#include "engines/QtKeychainSecretStore.h"
#include "planning/LocalRuleCaptureProvider.h"
#include "services/AmbrelNotificationScheduler.h"
#include "language/AmbrelLanguage.h"
#include "language/Localization.h"
#include "models/SyntheticAmbrelFixtures.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/SerialTaskQueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <utility>

namespace {

// Read afresh on every call, on the engine's worker thread; a keychain that
// cannot be read counts as no configuration (the gate tells a locked one).
CustomAPICaptureProvider::ConfigurationProvider keychainConfiguration(std::shared_ptr<SecretStore> secrets) {
    return [secrets]() -> std::optional<ModelAPIConfiguration> {
        try {
            return (secrets ? ModelAPICredentialStore(secrets) : ModelAPICredentialStore()).load();
        } catch (...) {
            return std::nullopt;
        }
    };
}

} // namespace

AmbrelStore::AmbrelStore(std::shared_ptr<TaskParsingService> parser, std::optional<AmbrelLaunchMode> launchMode,
                         std::unique_ptr<CaptureCandidateProvider> captureCandidateProvider,
                         AmbrelStoreServices services, QObject* parent)
    : QObject(parent),
      m_settings(services.settings ? std::move(services.settings) : std::make_shared<QSettingsStore>()),
      m_clock(services.clock ? std::move(services.clock) : Clock::system()),
      m_arguments(services.arguments ? *services.arguments
                                     : (QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList())) {
    // Every keyring read goes through one gate, so a locked keyring asks once a run.
    m_keyringGate = std::make_shared<KeyringUnlockGate>(services.secrets ? services.secrets
                                                                         : QtKeychainSecretStore::shared());
    m_secrets = m_keyringGate;
    m_reminderPermissionLabel = {[] { return L(QStringLiteral("正在检查提醒权限…")); }, {}};
    // A stored switch of any other type than a truth value reads as absent.
    m_localCodexEnabled = m_settings->boolean(QStringLiteral("localCodexCaptureEnabled")).value_or(true);
    m_localCodexMemoryEnabled = m_settings->boolean(QStringLiteral("localCodexMemoryContextEnabled")).value_or(true);
    m_localCodexStatusLabel = {[] { return L(QStringLiteral("正在检查本机 Codex…")); }, {}};
    m_customAPIEnabled = m_settings->boolean(QStringLiteral("customAPICaptureEnabled")).value_or(true);
    m_customAPIStatusLabel = {[] { return L(QStringLiteral("未配置")); }, {}};
    m_agentSyncFolder = AgentSyncFolderMonitor::defaultFolderURL();
    m_modelEndpointDeadline = services.modelEndpointDeadline.value_or(CustomAPICaptureProvider::requestDeadline);
    m_agentWriteGroup.setInterval(services.agentWriteInterval.value_or(std::chrono::milliseconds(0)));
    if (services.agentWriteBytesPerSecond)
        m_agentWriteGroup.setGrowth(
            *services.agentWriteBytesPerSecond,
            services.agentWriteLongestInterval.value_or(AgentWriteGroup::defaultLongestInterval), [this] {
                // The file as last written or read; none in a run kept in memory.
                return m_runsInMemory || m_dataFileLocation.isEmpty() ? qint64(0)
                                                                      : QFileInfo(m_dataFileLocation).size();
            });
    // Captures split side by side, a few at a time, so one slow server does
    // not hold the next capture; the Codex runner keeps one child at a time.
    m_customAPICoordinator = std::make_shared<CaptureCandidateCoordinator>(
        std::make_unique<CustomAPICaptureProvider>(keychainConfiguration(m_secrets),
                                                   CustomAPICaptureProvider::networkTransport(m_modelEndpointDeadline)),
        concurrentCaptureSplits);
    m_localRuleCoordinator = std::make_shared<CaptureCandidateCoordinator>(
        std::make_unique<LocalRuleCaptureProvider>(), concurrentCaptureSplits);
    m_notificationScheduler =
        std::make_unique<AmbrelNotificationScheduler>(std::move(services.notificationCenter), m_clock);
    m_launchMode = launchMode ? *launchMode : AmbrelLaunchMode::fromArguments(m_arguments);
    if (!captureCandidateProvider)
        captureCandidateProvider = std::make_unique<LocalCodexExecProvider>(
            std::make_shared<CodexProcessRunner>(), std::nullopt, std::nullopt, std::nullopt,
            LocalCodexExecProvider::defaultExecutionTimeout);
    m_captureCandidateCoordinator = std::make_shared<CaptureCandidateCoordinator>(std::move(captureCandidateProvider));
    setUpReminders();

    if (m_launchMode.isSynthetic())
        startDemo(parser);
    else
        startLive(parser, services.dataFileLocation ? *services.dataFileLocation : storeURL());
    for (StatusText* label : {&m_connectionLabel, &m_reminderPermissionLabel, &m_localCodexStatusLabel,
                              &m_customAPIStatusLabel})
        label->text = label->wording();
    // Learns today and starts watching for the next day; nothing listens yet.
    checkDayChange();
    // Before any window rebuilds for the new language, so each reads new texts.
    connect(&AmbrelLanguage::shared(), &AmbrelLanguage::revisionChanged, this, &AmbrelStore::rewordStatusTexts);
    // Reminders filed before keep the title they were filed with.
    connect(&AmbrelLanguage::shared(), &AmbrelLanguage::revisionChanged, this,
            [this] { m_notificationScheduler->retitle(); });
}

void AmbrelStore::setStatusText(StatusText& label, std::function<QString()> wording, void (AmbrelStore::*changed)()) {
    label.wording = std::move(wording);
    assign(label.text, label.wording(), changed);
}

void AmbrelStore::rewordStatusTexts() {
    const std::pair<StatusText*, void (AmbrelStore::*)()> labels[] = {
        {&m_connectionLabel, &AmbrelStore::connectionLabelChanged},
        {&m_reminderPermissionLabel, &AmbrelStore::reminderPermissionLabelChanged},
        {&m_localCodexStatusLabel, &AmbrelStore::localCodexStatusLabelChanged},
        {&m_customAPIStatusLabel, &AmbrelStore::customAPIStatusLabelChanged},
    };
    for (const auto& [label, changed] : labels)
        assign(label->text, label->wording(), changed);
    if (m_captureActivityWording)
        assign(m_captureActivityLabel, std::optional<QString>(m_captureActivityWording()),
               &AmbrelStore::captureActivityLabelChanged);
}

void AmbrelStore::recountAdvice() {
    if (m_advice.isEmpty() || !m_adviceInboxCount)
        return;
    const int count = unresolvedCaptureCount();
    if (count == *m_adviceInboxCount)
        return;
    m_adviceInboxCount = count;
    for (AmbrelAdvice& advice : m_advice)
        SyntheticAmbrelFixtures::recountInbox(advice, count);
    emit adviceChanged();
}

AmbrelStore::~AmbrelStore() { tearDown(); }

void AmbrelStore::tearDown() {
    if (std::exchange(m_tornDown, true))
        return;
    // First, so that requests and agent runs wind down while the write below
    // finishes. A cancelled parse writes nothing: its capture stays pending
    // in the file and the next start takes it up again.
    for (const ParseCancellationToken& token : std::as_const(m_parsingTasks))
        token.cancel();
    m_teardown.cancel();
    // The file stays whole either way; the write must not outlive the store.
    waitForBackgroundSave();
    // Nor the engine calls: cancelled, they end within moments. One that
    // does not (a keychain read that hangs) is left to the quit's bound.
    if (!m_engineWork->waitUntilNone(engineWorkWait))
        qCWarning(logger) << "engine work still running as the store goes";
    // What that write carried would otherwise come back at the next start,
    // even when the user has filed it since.
    forgetLandedCaptures();
    keepCaptureDraft();
    writeMissingDataFileBeforeQuit();
    releaseDataFolderLock();
}

const QLoggingCategory& AmbrelStore::logger() {
    // Debug lines (the start-up jobs) only when asked for.
    static const QLoggingCategory category(loggerCategoryName, QtInfoMsg);
    return category;
}

bool AmbrelStore::reminderQAEnabled() const {
    return m_arguments.contains(QLatin1String("--reminder-qa"));
}

void AmbrelStore::startDemo(const std::shared_ptr<TaskParsingService>& parser) {
    SyntheticAmbrelFixtures::DemoSet set = SyntheticAmbrelFixtures::makeRepository(m_launchMode, *m_clock);
    m_repository = std::move(set.repository);
    m_stage = set.stage;
    m_advice = std::move(set.advice);
    m_adviceInboxCount = SyntheticAmbrelFixtures::adviceInboxCount;
    m_ownerID = SyntheticAmbrelFixtures::ownerID();
    m_parser = parser ? parser : std::make_shared<PreviewTaskParsingService>();
    m_connectionLabel.wording = [] { return L(QStringLiteral("演示数据 · 不会保存")); };
    // The demo runs neither check; its labels say so rather than wait.
    m_localCodexStatusLabel.wording = [] { return L(QStringLiteral("演示模式下不检查本机 Codex")); };
    if (!reminderQAEnabled())
        m_reminderPermissionLabel.wording = [] { return L(QStringLiteral("演示模式下不检查提醒权限")); };
    reload();
    m_selectedProjectID = m_projects.isEmpty() ? std::nullopt : std::optional<QUuid>(m_projects.first().id);
    // No run folder, no monitor: an empty path would be a folder to create.
    if (!demoWorkspace().syncFolder.isEmpty()) {
        setAgentSyncFolder(demoWorkspace().syncFolder);
        // Started by the new folder already, unless it was the one set.
        if (!m_agentSyncMonitor)
            restartAgentSyncMonitor();
    }
    startJob("refreshAgentTaskCandidates", [](AmbrelStore& store) { store.refreshAgentTaskCandidates(); });
    if (reminderQAEnabled())
        startJob("reconcileSystemReminders", [](AmbrelStore& store) { store.reconcileSystemReminders(false); });
}

void AmbrelStore::startJob(const char* name, std::function<void(AmbrelStore&)> work) {
    QPointer<AmbrelStore> weak(this);
    // Posted, never called here: no job can run before the constructor returns.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, name, work = std::move(work)] {
            if (!weak) {
                qCDebug(logger, "start-up job %s dropped: the store is gone", name);
                return;
            }
            qCDebug(logger, "start-up job %s runs", name);
            work(*weak);
        },
        Qt::QueuedConnection);
}

// MARK: Published values the views write

void AmbrelStore::setComposerText(const QString& text) {
    assign(m_composerText, text, &AmbrelStore::composerTextChanged);
}

void AmbrelStore::setErrorMessage(const std::optional<QString>& message) {
    if (message && sayRefusedChangeInNotice())
        return;
    assign(m_errorMessage, message, &AmbrelStore::errorMessageChanged);
}

void AmbrelStore::setSelectedSection(AmbrelSection section) {
    assign(m_selectedSection, section, &AmbrelStore::selectedSectionChanged);
}

void AmbrelStore::setSelectedProjectID(const std::optional<QUuid>& id) {
    assign(m_selectedProjectID, id, &AmbrelStore::selectedProjectIDChanged);
}

void AmbrelStore::setSelectedEntity(const std::optional<AmbrelEntitySelection>& selection) {
    assign(m_selectedEntity, selection, &AmbrelStore::selectedEntityChanged);
}

void AmbrelStore::setSearchText(const QString& text) {
    assign(m_searchText, text, &AmbrelStore::searchTextChanged);
}
