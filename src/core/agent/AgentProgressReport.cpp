/*
 * Holds the plain value that passes from the parser to the store: two constructors and a
 * field-by-field comparison. Neither constructor checks anything; the limits on lengths and
 * progress are applied by AgentProgressReportParser before it builds a report.
 */
#include "agent/AgentProgressReport.h"

#include "domain/RecordEquality.h"

// Parameters share the members' names: inside the parentheses the name means the parameter, which
// is moved from once and is empty or unspecified afterwards.
AgentProgressReport::AgentProgressReport(qint64 reportVersion, QString reportKey, QString agent,
                                         std::optional<QUuid> taskID, AgentWorkStatus status,
                                         std::optional<qint64> progress, std::optional<QString> summary,
                                         std::optional<QString> evidence, QDateTime reportedAt)
    : reportVersion(reportVersion), reportKey(std::move(reportKey)), agent(std::move(agent)), taskID(taskID),
      status(status), progress(progress), summary(std::move(summary)), evidence(std::move(evidence)),
      reportedAt(std::move(reportedAt)) {}

// Fixes the version at 1, the one version the parser lets through.
AgentProgressReport::AgentProgressReport(QString reportKey, QString agent, std::optional<QUuid> taskID,
                                         AgentWorkStatus status, std::optional<qint64> progress,
                                         std::optional<QString> summary, std::optional<QString> evidence,
                                         QDateTime reportedAt)
    : AgentProgressReport(1, std::move(reportKey), std::move(agent), taskID, status, progress,
                          std::move(summary), std::move(evidence), std::move(reportedAt)) {}

bool operator==(const AgentProgressReport& a, const AgentProgressReport& b) {
    using RecordEquality::sameText;
    // reportVersion takes part, so reports alike in all else but their version differ.
    return a.reportVersion == b.reportVersion && sameText(a.reportKey, b.reportKey) &&
           sameText(a.agent, b.agent) && a.taskID == b.taskID && a.status == b.status &&
           a.progress == b.progress && sameText(a.summary, b.summary) && sameText(a.evidence, b.evidence) &&
           a.reportedAt == b.reportedAt;
}
