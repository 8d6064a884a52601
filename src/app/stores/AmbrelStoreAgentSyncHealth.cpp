// Whether the sync-folder monitor really watches its folder (agentSyncActive
// only says a monitor was started; the settings must not call a monitor
// "running" that could not create or watch its folder), and the report files
// it could not read.
#include "stores/AmbrelStore.h"

#include <algorithm>

void AmbrelStore::applyAgentSyncFolderState(quint64 generation, bool watching) {
    // A monitor replaced since has nothing more to say.
    if (generation != m_agentSyncGeneration)
        return;
    assign(m_agentSyncFolderFailed, !watching, &AmbrelStore::agentSyncFolderFailedChanged);
}

// Every scan meets a bad file again until it is fixed or removed; the user
// hears of it once per run, in the settings, never in a dialog.
void AmbrelStore::noteBadAgentReport(const QString& fileName, const AgentProgressReportError& error) {
    const bool known = std::any_of(m_badAgentReports.cbegin(), m_badAgentReports.cend(),
                                   [&](const BadAgentReport& bad) { return bad.fileName == fileName; });
    if (known)
        return;
    qCWarning(logger, "agent sync: report %s: %s", qUtf8Printable(fileName), qUtf8Printable(error.description()));
    m_badAgentReports.append(BadAgentReport{fileName, error});
    emit badAgentReportsChanged();
}
