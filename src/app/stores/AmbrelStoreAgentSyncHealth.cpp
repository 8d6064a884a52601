// Whether the sync-folder monitor really watches its folder. agentSyncActive
// only says a monitor was started; the settings must not call a monitor
// "running" that could not create or watch its folder.
#include "stores/AmbrelStore.h"

void AmbrelStore::applyAgentSyncFolderState(quint64 generation, bool watching) {
    // A monitor replaced since has nothing more to say.
    if (generation != m_agentSyncGeneration)
        return;
    assign(m_agentSyncFolderFailed, !watching, &AmbrelStore::agentSyncFolderFailedChanged);
}
