// Whether the sync-folder monitor really watches its folder (agentSyncActive
// only says a monitor was started; the settings must not call a monitor
// "running" that could not create or watch its folder), and the report files
// it could not read.
#include "stores/AmbrelStore.h"
#include "support/OutsideText.h"

#include <algorithm>

namespace {

// Bad files named one by one in the log in a run; the rest are counted.
constexpr qsizetype badAgentReportsLogged = 20;

QString unreadProblemText(AgentSyncFolderMonitor::UnreadFile::Problem problem) {
    using Problem = AgentSyncFolderMonitor::UnreadFile::Problem;
    switch (problem) {
    case Problem::permissionDenied:
        return QStringLiteral("permission denied");
    case Problem::tooLarge:
        return QStringLiteral("larger than a report can be");
    case Problem::notOwned:
        return QStringLiteral("owned by another user");
    case Problem::invalid:
        break;
    }
    return QStringLiteral("invalid");
}

} // namespace

void AmbrelStore::applyAgentSyncFolderState(quint64 generation, AgentSyncFolderMonitor::FolderState state) {
    // A monitor replaced since has nothing more to say.
    if (generation != m_agentSyncGeneration)
        return;
    if (state == m_agentSyncFolderState)
        return;
    m_agentSyncFolderState = state;
    emit agentSyncFolderFailedChanged();
}

// Every scan may meet a bad file again; the user hears of it once per run, in
// the settings, never in a dialog. A scan's files come as one batch, and each
// is looked up in the index, so a folder of many bad files costs time in
// proportion to them. The log names the first few and then only counts.
void AmbrelStore::noteBadAgentReports(const QList<BadAgentReport>& files) {
    bool changed = false;
    const qsizetype before = m_badAgentReports.size();
    for (const BadAgentReport& file : files) {
        const auto known = m_badAgentReportIndex.constFind(file.fileName);
        if (known != m_badAgentReportIndex.cend()) {
            // Changed since and still bad: the newer reason counts.
            BadAgentReport& listed = m_badAgentReports[*known];
            if (listed.problem != file.problem || listed.error != file.error) {
                listed = file;
                changed = true;
            }
            continue;
        }
        m_badAgentReportIndex.insert(file.fileName, m_badAgentReports.size());
        m_badAgentReports.append(file);
        changed = true;
        if (m_badAgentReports.size() <= badAgentReportsLogged)
            qCWarning(logger, "agent sync: report %s: %s", qUtf8Printable(OutsideText::forLog(file.fileName)),
                      qUtf8Printable(OutsideText::forLog(file.error ? file.error->description()
                                                                    : unreadProblemText(file.problem))));
    }
    const qsizetype named = std::max<qsizetype>(0, std::min(m_badAgentReports.size(), badAgentReportsLogged) - before);
    const qsizetype unlogged = m_badAgentReports.size() - before - named;
    if (unlogged > 0)
        qCWarning(logger, "agent sync: %lld more report files could not be read (%lld in all)",
                  static_cast<long long>(unlogged), static_cast<long long>(m_badAgentReports.size()));
    if (changed)
        emit badAgentReportsChanged();
}
