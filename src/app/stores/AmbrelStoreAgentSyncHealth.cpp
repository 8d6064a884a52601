// Whether the sync-folder monitor really watches its folder (agentSyncActive
// only says a monitor was started; the settings must not call a monitor
// "running" that could not create or watch its folder), and the report files
// it could not read.
#include "stores/AmbrelStore.h"
#include "support/OutsideText.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace {

// Bad files named one by one in the log in a run; the rest are counted.
constexpr qsizetype badAgentReportsLogged = 20;
// Files noted between looks at the clock.
constexpr qsizetype badReportsBetweenClockChecks = 64;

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
// proportion to them; a large batch is noted a slice at a time between other
// events, as reports are stored, and shown once at its end. The log names the
// first few and then only counts.
void AmbrelStore::noteBadAgentReports(QList<BadAgentReport> files) {
    if (files.isEmpty())
        return;
    if (m_badReportWork.add(std::move(files)))
        m_badReportsBefore = m_badAgentReports.size();
    if (!m_badReportWork.scheduled())
        noteBadAgentReportSlice();
}

void AmbrelStore::noteBadAgentReportSlice() {
    QElapsedTimer slice;
    slice.start();
    const bool allNoted = m_badReportWork.run(
        slice, m_agentReportSliceMilliseconds, badReportsBetweenClockChecks,
        [this](const BadAgentReport& file) {
            const auto known = m_badAgentReportIndex.constFind(file.fileName);
            if (known != m_badAgentReportIndex.cend()) {
                // Changed since and still bad: the newer reason counts.
                BadAgentReport& listed = m_badAgentReports[*known];
                if (listed.problem != file.problem || listed.error != file.error) {
                    listed = file;
                    m_badReportsChanged = true;
                }
                return;
            }
            m_badAgentReportIndex.insert(file.fileName, m_badAgentReports.size());
            m_badAgentReports.append(file);
            m_badReportsChanged = true;
            if (m_badAgentReports.size() <= badAgentReportsLogged)
                qCWarning(logger, "agent sync: report %s: %s",
                          qUtf8Printable(OutsideText::forLog(file.fileName)),
                          qUtf8Printable(OutsideText::forLog(file.error ? file.error->description()
                                                                        : unreadProblemText(file.problem))));
        });
    if (!allNoted) {
        m_badReportWork.schedule(this, [this] { noteBadAgentReportSlice(); });
        return;
    }
    const qsizetype before = m_badReportsBefore;
    m_badReportWork.finish();
    const qsizetype named = std::max<qsizetype>(0, std::min(m_badAgentReports.size(), badAgentReportsLogged) - before);
    const qsizetype unlogged = m_badAgentReports.size() - before - named;
    if (unlogged > 0)
        qCWarning(logger, "agent sync: %lld more report files could not be read (%lld in all)",
                  static_cast<long long>(unlogged), static_cast<long long>(m_badAgentReports.size()));
    if (std::exchange(m_badReportsChanged, false))
        emit badAgentReportsChanged();
}
