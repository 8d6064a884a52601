// What the start-up calls into of the capture workflow, the agent
// collaboration, the engine status labels and the reminder commands. The
// members without a body here are filled in by those components.
#include "agent/AgentSyncFolderMonitor.h"
#include "stores/AmbrelStore.h"

const DemoAgentWorkspace::Location& AmbrelStore::demoWorkspace() {
    if (!m_demoWorkspace)
        m_demoWorkspace = DemoAgentWorkspace::prepare(DemoAgentWorkspace::defaultBaseDirectory(), m_clock->now());
    return *m_demoWorkspace;
}

void AmbrelStore::setAgentSyncFolder(const QString& folder) {
    if (folder == m_agentSyncFolder)
        return;
    // A demo run keeps its workspace's folder out of the settings.
    if (m_launchMode == AmbrelLaunchMode::live)
        m_settings->setValue(QStringLiteral("agentSyncFolderPath"), folder);
    m_agentSyncFolder = folder;
    emit agentSyncFolderChanged();
    restartAgentSyncMonitor();
}


