// Agent progress reports: each stored once under its key; a "done" report
// completes the live pending task it names.
#include "language/Localization.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AgentErrorText.h"
#include "stores/AmbrelStore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <algorithm>

void AmbrelStore::setPreferredAgentName(const std::optional<QString>& name) {
    // Written on every assignment, also when the value stays the same.
    if (name)
        m_settings->setValue(QStringLiteral("preferredAgentName"), *name);
    else
        m_settings->remove(QStringLiteral("preferredAgentName"));
    assign(m_preferredAgentName, name, &AmbrelStore::preferredAgentNameChanged);
}

namespace {

// Reports made into records between looks at the clock: a batch this small
// is always applied before ingestAgentProgressReports returns.
constexpr qsizetype reportsBetweenClockChecks = 64;
constexpr qsizetype reportsLookedUpOneByOne = 8;

} // namespace

void AmbrelStore::ingestAgentProgressReports(const QList<AgentProgressReport>& reports) {
    if (reports.isEmpty())
        return;
    m_agentReportsWaiting.append(reports);
    if (!m_agentReportSliceScheduled)
        prepareAgentReports();
}

// Making records (identifiers, bytes) is the part that grows with the batch;
// it runs in slices so that input, painting and a quit request get their
// turn. Nothing is stored before the last slice: a run that ends in between
// leaves the reports to the next start's scan.
void AmbrelStore::prepareAgentReports() {
    m_agentReportSliceScheduled = false;
    QElapsedTimer slice;
    slice.start();
    while (m_agentReportsNext < m_agentReportsWaiting.size()) {
        const qsizetype end = std::min(m_agentReportsWaiting.size(), m_agentReportsNext + reportsBetweenClockChecks);
        for (; m_agentReportsNext < end; ++m_agentReportsNext) {
            const AgentProgressReport& report = m_agentReportsWaiting.at(m_agentReportsNext);
            if (m_agentReportKeysTaken.contains(report.reportKey))
                continue;
            m_agentReportKeysTaken.insert(report.reportKey);
            const AgentProgressRecord record(report, m_clock->now());
            try {
                m_agentReportsPrepared.append({record, PersistenceSnapshot::recordBytes(record)});
            } catch (...) {
                setErrorMessage(L(QStringLiteral("保存 Agent 进度记录失败：%@"), {currentAgentErrorText()}));
            }
        }
        if (m_agentReportsNext < m_agentReportsWaiting.size() && slice.elapsed() >= m_agentReportSliceMilliseconds) {
            m_agentReportSliceScheduled = true;
            QTimer::singleShot(0, this, [this] { prepareAgentReports(); });
            return;
        }
    }
    storePreparedAgentReports();
}

void AmbrelStore::storePreparedAgentReports() {
    QList<PreparedAgentReport> prepared = std::exchange(m_agentReportsPrepared, {});
    m_agentReportsWaiting.clear();
    m_agentReportsNext = 0;
    m_agentReportKeysTaken.clear();

    // A few reports look their keys and tasks up one by one; an index of
    // every stored record and task pays off only for a batch.
    const bool indexed = prepared.size() > reportsLookedUpOneByOne;
    QSet<QString> storedKeys;
    QHash<QUuid, qsizetype> liveIndex;
    if (indexed) {
        const QList<AgentProgressRecord> stored = m_repository->fetchAgentProgressRecords();
        storedKeys.reserve(stored.size());
        for (const AgentProgressRecord& record : stored)
            storedKeys.insert(record.reportKey);
        liveIndex.reserve(m_tasks.size());
        for (qsizetype i = 0; i < m_tasks.size(); ++i)
            liveIndex.insert(m_tasks.at(i).id, i);
    }
    const auto isStored = [&](const QString& key) {
        return indexed ? storedKeys.contains(key) : m_repository->containsAgentProgressReportKey(key);
    };
    const auto liveTask = [&](const QUuid& id) -> const AmbrelTask* {
        if (indexed) {
            const auto found = liveIndex.constFind(id);
            return found == liveIndex.cend() ? nullptr : &m_tasks.at(found.value());
        }
        for (const AmbrelTask& task : m_tasks)
            if (task.id == id)
                return &task;
        return nullptr;
    };
    // The lists stay as they were until the reload: a second "done" for the
    // same task must not complete it again.
    QSet<QUuid> completedNow;

    qsizetype added = 0;
    m_agentTaskWriteAttempted = false;
    try {
        m_repository->performBatch([&] {
            // The records go in together, moved: one at a time, each would
            // be copied, and the list grown again and again.
            QList<AgentProgressRecord> records;
            QList<QByteArray> bytes;
            records.reserve(prepared.size());
            bytes.reserve(prepared.size());
            for (PreparedAgentReport& item : prepared) {
                AgentProgressRecord& record = item.record;
                if (isStored(record.reportKey))
                    continue;
                const AmbrelTask* live = record.taskID ? liveTask(*record.taskID) : nullptr;
                if (live && completesTask(record.status) && !completedNow.contains(*record.taskID)) {
                    completedNow.insert(*record.taskID);
                    completeForAgent(*live, record.status, record.appliedAt);
                }
                records.append(std::move(record));
                bytes.append(std::move(item.bytes));
            }
            prepared.clear();
            added = records.size();
            try {
                m_repository->append(std::move(records), std::move(bytes));
            } catch (...) {
                // Completions already written still go to the file.
                added = 0;
                setErrorMessage(L(QStringLiteral("保存 Agent 进度记录失败：%@"), {currentAgentErrorText()}));
            }
        });
    } catch (...) {
        // The write failed and memory went back: nothing of the batch is
        // stored, and the monitor offers the reports again on its next start.
        setErrorMessage(L(QStringLiteral("保存 Agent 进度记录失败：%@"), {currentAgentErrorText()}));
        reload();
        return;
    }
    // A completion written for a report whose record then failed to store
    // must still reach the lists and the reminders.
    if (added == 0 && !m_agentTaskWriteAttempted)
        return;
    // Room for the new records at once, so following them does not grow
    // the list again and again; at least doubled, so that a few at a time
    // do not move the whole list each time.
    const qsizetype needed = m_agentProgressRecords.size() + added;
    if (!m_agentProgressRecords.isEmpty() && m_agentProgressRecords.capacity() < needed)
        m_agentProgressRecords.reserve(std::max(needed, 2 * m_agentProgressRecords.size()));
    reload();
    reconcileSystemReminders(false);
}

// Completes a live pending task for a report whose status finishes it,
// with its "complete" pending operation; a failure is only logged.
void AmbrelStore::completeForAgent(const AmbrelTask& live, AgentWorkStatus status, const QDateTime& at) {
    if (live.status != TaskStatus::pending || !completesTask(status))
        return;
    AmbrelTask completed = live;
    completed.status = TaskStatus::completed;
    completed.completedAt = at;
    completed.updatedAt = at;
    completed.version += 1;
    const PendingOperation operation(completed.id, OperationEntityType::task, OperationAction::complete, live.version,
                                     std::nullopt, std::nullopt);
    m_agentTaskWriteAttempted = true;
    try {
        writeCompletion(completed, operation); // a daily task gets its next day too
    } catch (...) {
        qCCritical(logger, "agent report apply failed: %s", qUtf8Printable(currentAgentErrorText()));
    }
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
            completeForAgent(*live, report.status, now);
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
