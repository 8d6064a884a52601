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
    case Problem::rewrittenAfterApplied:
        return QStringLiteral("rewritten after its report was applied");
    case Problem::duplicateReport:
        return QStringLiteral("another report under the same key");
    case Problem::conflictCopy:
        return QStringLiteral("a sync tool's conflict copy of a report");
    case Problem::notARegularFile:
        return QStringLiteral("not a regular file");
    case Problem::linkOutOfFolder:
        return QStringLiteral("a link out of the folder");
    case Problem::misnamedManifest:
        return QStringLiteral("a manifest's name in the wrong letter case");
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
// the settings, never in a dialog, and the list says what holds now: a file
// that reads, or is gone, leaves it. A scan's news comes as one batch, and
// each file is looked up in the index, so a folder of many bad files costs
// time in proportion to them; a large batch is noted a slice at a time
// between other events, as reports are stored, and shown once at its end.
// The log names the first few and then only counts.
void AmbrelStore::noteBadAgentReports(quint64 generation, const AgentSyncFolderMonitor::BadReportsChange& change) {
    // A monitor replaced since speaks of a folder no longer shown.
    if (generation != m_agentSyncGeneration)
        return;
    QList<BadReportNews> news;
    news.reserve(change.cleared.size() + change.failing.size());
    for (const QString& name : change.cleared)
        news.append({generation, BadAgentReport{name, BadAgentReport::Problem::invalid, std::nullopt}, true});
    for (const BadAgentReport& file : change.failing)
        news.append({generation, file, false});
    if (news.isEmpty())
        return;
    if (m_badReportWork.add(std::move(news)))
        m_badReportsUnlogged = 0;
    if (!m_badReportWork.scheduled())
        noteBadAgentReportSlice();
}

void AmbrelStore::noteBadAgentReportSlice() {
    QElapsedTimer slice;
    slice.start();
    // Taken out where it stands, compacted once at the slice's end: a name
    // is never empty.
    const auto drop = [this](QHash<QString, qsizetype>::const_iterator known) {
        m_badAgentReports[*known].fileName.clear();
        m_badAgentReportIndex.erase(known);
        ++m_badReportsDropped;
        m_badReportsChanged = true;
    };
    const bool allNoted = m_badReportWork.run(
        slice, m_agentReportSliceMilliseconds, badReportsBetweenClockChecks,
        [&](const BadReportNews& news) {
            if (news.generation != m_agentSyncGeneration)
                return;
            const BadAgentReport& file = news.file;
            const auto known = m_badAgentReportIndex.constFind(file.fileName);
            if (news.cleared) {
                if (known != m_badAgentReportIndex.cend())
                    drop(known);
                return;
            }
            if (known != m_badAgentReportIndex.cend()) {
                const BadAgentReport& listed = m_badAgentReports.at(*known);
                if (listed.problem == file.problem && listed.error == file.error)
                    return;
                // Failed anew: it goes to the end, with the newest.
                drop(known);
            }
            m_badAgentReportIndex.insert(file.fileName, m_badAgentReports.size());
            m_badAgentReports.append(file);
            m_badReportsChanged = true;
            if (m_badReportsLogged < badAgentReportsLogged) {
                ++m_badReportsLogged;
                qCWarning(logger, "agent sync: report %s: %s", qUtf8Printable(OutsideText::forLog(file.fileName)),
                          qUtf8Printable(OutsideText::forLog(file.error ? file.error->description()
                                                                        : unreadProblemText(file.problem))));
            } else {
                ++m_badReportsUnlogged;
            }
        });
    if (m_badReportsDropped > 0) {
        m_badReportsDropped = 0;
        m_badAgentReports.removeIf([](const BadAgentReport& file) { return file.fileName.isEmpty(); });
        m_badAgentReportIndex.clear();
        m_badAgentReportIndex.reserve(m_badAgentReports.size());
        for (qsizetype i = 0; i < m_badAgentReports.size(); ++i)
            m_badAgentReportIndex.insert(m_badAgentReports.at(i).fileName, i);
    }
    if (!allNoted) {
        m_badReportWork.schedule(this, [this] { noteBadAgentReportSlice(); });
        return;
    }
    m_badReportWork.finish();
    if (const qsizetype unlogged = std::exchange(m_badReportsUnlogged, 0); unlogged > 0)
        qCWarning(logger, "agent sync: %lld more report files could not be read (%lld in all)",
                  static_cast<long long>(unlogged), static_cast<long long>(m_badAgentReports.size()));
    if (std::exchange(m_badReportsChanged, false))
        emit badAgentReportsChanged();
}

// A new monitor names every bad file of its folder afresh.
void AmbrelStore::clearBadAgentReports() {
    if (m_badAgentReports.isEmpty())
        return;
    m_badAgentReports.clear();
    m_badAgentReportIndex.clear();
    emit badAgentReportsChanged();
}
