// Agent progress reports: each stored once under its key; a "done" report
// completes the live pending task it names.
#include "language/Localization.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AgentErrorText.h"
#include "stores/AmbrelStore.h"

void AmbrelStore::setPreferredAgentName(const std::optional<QString>& name) {
    // Written on every assignment, also when the value stays the same.
    if (name)
        m_settings->setValue(QStringLiteral("preferredAgentName"), *name);
    else
        m_settings->remove(QStringLiteral("preferredAgentName"));
    assign(m_preferredAgentName, name, &AmbrelStore::preferredAgentNameChanged);
}

void AmbrelStore::ingestAgentProgressReports(const QList<AgentProgressReport>& reports) {
    bool anyNew = false;
    m_agentTaskWriteAttempted = false;
    for (const AgentProgressReport& report : reports) {
        if (ingestAgentProgressReport(report) != AgentProgressApplicationOutcome::duplicate)
            anyNew = true;
    }
    // A completion written for a report whose record then failed to store
    // must still reach the lists and the reminders.
    if (!anyNew && !m_agentTaskWriteAttempted)
        return;
    reload();
    reconcileSystemReminders(false);
}

AgentProgressApplicationOutcome AmbrelStore::ingestAgentProgressReport(const AgentProgressReport& report) {
    if (m_repository->containsAgentProgressReportKey(report.reportKey))
        return AgentProgressApplicationOutcome::duplicate;
    const QDateTime now = m_clock->now();
    const AgentProgressRecord record(report, now);

    bool matched = !report.taskID.has_value();
    if (report.taskID) {
        const auto live = std::find_if(m_tasks.cbegin(), m_tasks.cend(),
                                       [&](const AmbrelTask& task) { return task.id == *report.taskID; });
        if (live != m_tasks.cend()) {
            matched = true;
            if (live->status == TaskStatus::pending && completesTask(report.status)) {
                AmbrelTask completed = *live;
                completed.status = TaskStatus::completed;
                completed.completedAt = now;
                completed.updatedAt = now;
                completed.version += 1;
                const PendingOperation operation(completed.id, OperationEntityType::task, OperationAction::complete,
                                                 live->version, std::nullopt, std::nullopt);
                m_agentTaskWriteAttempted = true;
                try {
                    writeCompletion(completed, operation); // a daily task gets its next day too
                } catch (...) {
                    qCCritical(logger, "agent report apply failed: %s", qUtf8Printable(currentAgentErrorText()));
                }
            }
        } else {
            matched = std::any_of(m_deletedTasks.cbegin(), m_deletedTasks.cend(),
                                  [&](const AmbrelTask& task) { return task.id == *report.taskID; });
        }
    }

    try {
        m_repository->append(record);
    } catch (...) {
        setErrorMessage(L(QStringLiteral("保存 Agent 进度记录失败：%@"), {currentAgentErrorText()}));
        return AgentProgressApplicationOutcome::duplicate;
    }
    return matched ? AgentProgressApplicationOutcome::appliedToTask : AgentProgressApplicationOutcome::storedAsActivity;
}

std::optional<AgentProgressRecord> AmbrelStore::latestAgentProgress(const QUuid& taskID) const {
    for (auto it = m_agentProgressRecords.crbegin(); it != m_agentProgressRecords.crend(); ++it) {
        if (it->taskID == taskID)
            return *it;
    }
    return std::nullopt;
}
