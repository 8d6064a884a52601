// What the start-up calls into of the capture workflow, the agent
// collaboration, the engine status labels and the reminder commands. The
// members without a body here are filled in by those components.
#include "agent/AgentSyncFolderMonitor.h"
#include "agent/DemoRunFolder.h"
#include "stores/AmbrelStore.h"

const DemoAgentWorkspace::Location& AmbrelStore::demoWorkspace() {
    if (!m_demoWorkspace) {
        // A folder of this run's own, gone with the store: a demo leaves
        // nothing behind in the user's folders. Without one, no workspace.
        m_demoRunFolder = DemoAgentWorkspace::makeRunFolder();
        m_demoWorkspace = m_demoRunFolder ? DemoAgentWorkspace::prepare(m_demoRunFolder->path(), m_clock->now())
                                          : DemoAgentWorkspace::Location{};
    }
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


