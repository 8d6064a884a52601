// Unfinished agent work offered for import, the links that follow it, and
// the import itself.
#include "agent/AgentTaskManifestParser.h"
#include "agent/CodexLocalScanner.h"
#include "language/Localization.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AgentErrorText.h"
#include "stores/AmbrelStore.h"
#include "support/OutsideText.h"
#include "support/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace {

// Result of one scan, filled on a pool thread and then moved to the application's thread, where
// the store takes it over field by field. Unfinished and finished work are kept apart because the
// first is shown to the user and the second only matters to existing links.
struct CandidateScan {
    QList<AgentTaskCandidate> candidates;
    // Work the agents finished: never offered, but a link to it completes its task.
    QList<AgentTaskCandidate> finished;
    QList<CodexLocalProject> projects;
    QList<AgentTaskManifestParser::Failure> badManifests;
    // Counts the sessions the scanner looked at, not those it offers: 40 scanned sessions with 3
    // candidates give 40 here.
    int sessionCount = 0;
};

// Reads files only; runs on a worker thread.
CandidateScan scanCandidates(const QString& codexRoot, const QString& syncFolder, const Clock& clock) {
    CandidateScan scan;
    // Without the Codex folder the projects stay empty and the session count stays 0, but the
    // manifests below are still read.
    if (QFileInfo::exists(codexRoot)) {
        const CodexLocalScanResult codex =
            CodexLocalScanner::scan(codexRoot, clock.now(), CodexLocalScanner::defaultRecentWindowSeconds,
                                    CodexLocalScanner::defaultMaxStateResolutions, clock);
        scan.projects = codex.projects;
        scan.sessionCount = int(codex.scannedSessionCount);
        for (const CodexLocalSession& session : codex.candidates)
            scan.candidates.append(CodexLocalScanner::importCandidate(session));
    }
    // Finished manifests are asked for as well, and each entry is then sorted by its status into
    // one of the two lists. Manifests that fail to parse are collected in badManifests.
    for (AgentTaskCandidate& candidate : AgentTaskManifestParser::loadCandidates(
             syncFolder, clock.now(), AgentTaskManifestParser::Finished::included, &scan.badManifests))
        (completesTask(candidate.status) ? scan.finished : scan.candidates).append(std::move(candidate));
    return scan;
}

// A todo's title holds fewer characters than an agent's task may: a longer
// one is shortened, and the note starts with it whole.
constexpr qsizetype todoTitleCharacters = 120;

// Counts graphemes, not UTF-16 units, so a combined character is never cut in half. The ellipsis
// takes one of the 120 places: a title of 120 is returned unchanged, one of 121 becomes its first
// 119 and "…".
QString todoTitle(const QString& title) {
    if (Text::graphemeCount(title) <= todoTitleCharacters)
        return title;
    return Text::graphemePrefix(title, todoTitleCharacters - 1) + u'…';
}

// Builds the note line by line: the whole title if it was shortened, the agent, then project name,
// project path and detail where they are present and not empty.
QString noteFor(const AgentTaskCandidate& candidate) {
    QStringList lines;
    if (todoTitle(candidate.title) != candidate.title)
        lines.append(candidate.title);
    lines.append(L(QStringLiteral("来自 %@ 的任务"), {candidate.agent}));
    if (candidate.projectName && !candidate.projectName->isEmpty())
        lines.append(L(QStringLiteral("项目：%@"), {*candidate.projectName}));
    if (candidate.projectPath && !candidate.projectPath->isEmpty())
        lines.append(*candidate.projectPath);
    if (candidate.detail && !candidate.detail->isEmpty())
        lines.append(*candidate.detail);
    return lines.join(u'\n');
}

} // namespace

void AmbrelStore::refreshAgentTaskCandidates(std::function<void()> done) {
    // Only one scan runs at a time. A call made meanwhile starts nothing and has its done called
    // at once, before the running scan has delivered its results.
    if (m_isRefreshingAgentTasks) {
        if (done)
            done();
        return;
    }
    assign(m_isRefreshingAgentTasks, true, &AmbrelStore::isRefreshingAgentTasksChanged);

    const bool demo = m_launchMode.isSynthetic();
    // Everything the worker needs is copied into locals here, so the scan never reads the store's
    // members from another thread.
    const QString codexRoot = demo ? demoWorkspace().codexRoot : CodexLocalScanner::defaultRoot(QDir::homePath());
    const QString syncFolder = demo ? demoWorkspace().syncFolder : m_agentSyncFolder;
    // The shared pointer keeps the clock alive for the scan even if the store is destroyed first.
    const std::shared_ptr<const Clock> clock = m_clock;
    const QPointer<AmbrelStore> weak(this);

    QThreadPool::globalInstance()->start([=, done = std::move(done)] {
        QThread* thread = QThread::currentThread();
        // Threads of the global pool are reused, so the old priority is remembered and put back
        // after the scan; otherwise later, unrelated jobs would run at low priority.
        const QThread::Priority priority = thread->priority();
        thread->setPriority(QThread::LowPriority);
        CandidateScan scan = scanCandidates(codexRoot, syncFolder, *clock);
        // A pool thread may report no priority of its own.
        thread->setPriority(priority == QThread::InheritPriority ? QThread::NormalPriority : priority);

        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        // Queued to the application object, so the results are applied on its thread and the
        // store's members and signals are not touched from the worker.
        QMetaObject::invokeMethod(
            application,
            [weak, done, scan = std::move(scan)]() mutable {
                // The store may have been destroyed while the scan ran; the results are then
                // dropped.
                if (!weak)
                    return;
                AmbrelStore& store = *weak;
                // Stable: equal times keep the gathered order, sessions before manifests.
                std::stable_sort(scan.candidates.begin(), scan.candidates.end(),
                                 [](const AgentTaskCandidate& a, const AgentTaskCandidate& b) {
                                     return a.updatedAt > b.updatedAt;
                                 });
                store.assign(store.m_agentTaskCandidates, scan.candidates, &AmbrelStore::agentTaskCandidatesChanged);
                store.assign(store.m_codexLocalProjects, scan.projects, &AmbrelStore::codexLocalProjectsChanged);
                store.assign(store.m_codexScannedSessionCount, scan.sessionCount,
                             &AmbrelStore::codexScannedSessionCountChanged);
                store.assign(store.m_badAgentManifests, scan.badManifests, &AmbrelStore::badAgentManifestsChanged);
                // Finished work joins the list only for this call, so a link can reach its
                // completed state although the item is never offered for import.
                store.reconcileAgentTaskLinks(store.m_agentTaskCandidates + scan.finished);
                // Cleared only after the links are reconciled, so a refresh requested while
                // results are being applied does not start a second scan. It comes before done,
                // which may therefore start a new refresh itself.
                store.assign(store.m_isRefreshingAgentTasks, false, &AmbrelStore::isRefreshingAgentTasksChanged);
                if (done)
                    done();
            },
            Qt::QueuedConnection);
    });
}

// Carries the agents' current status and progress over to the tasks already linked to them. Each
// change is ingested as a progress report, then stored in the link, so the next refresh compares
// against the new state.
void AmbrelStore::reconcileAgentTaskLinks(const QList<AgentTaskCandidate>& candidates) {
    if (m_agentTaskLinks.isEmpty())
        return;
    bool changed = false;
    // Reset before the batch and read after it: the tasks are reloaded only if it was set in
    // between.
    m_agentTaskWriteAttempted = false;
    // The loop runs over a copy, so a change to the member during the batch cannot disturb it.
    const QList<AgentTaskLink> links = m_agentTaskLinks;
    // One write for every changed link. A "done" completes the linked task
    // as a "done" report does; the link then says done, so it happens once.
    try {
        m_repository->performBatch([&] {
            for (const AgentTaskLink& link : links) {
                const auto candidate =
                    std::find_if(candidates.cbegin(), candidates.cend(), [&](const AgentTaskCandidate& c) {
                        return c.agent == link.agent && c.externalID == link.externalID;
                    });
                // A link whose work no longer turns up in the scan keeps its last state;
                // disappearing does not count as finishing.
                if (candidate == candidates.cend())
                    continue;
                // Only status and progress count as a change. A new title or time alone is not
                // stored until one of these two moves.
                if (candidate->status == link.status && candidate->progress == link.progress)
                    continue;
                // The key is made from the state, not the time, so the same state of the same work
                // gives the same key. Missing progress is written as -1, which keeps it distinct
                // from a progress of 0.
                const QString key = agentLinkReportKeyPrefix.toString() + link.agent + u':' + link.externalID + u':' +
                                    textValue(candidate->status) + u':' +
                                    QString::number(candidate->progress.value_or(-1));
                ingestAgentProgressReport(AgentProgressReport(key, link.agent, link.taskID, candidate->status,
                                                              candidate->progress, candidate->title,
                                                              candidate->detail, candidate->updatedAt));
                AgentTaskLink updated = link;
                updated.title = candidate->title;
                updated.status = candidate->status;
                updated.progress = candidate->progress;
                updated.updatedAt = candidate->updatedAt;
                try {
                    m_repository->upsertAgentTaskLink(updated);
                } catch (...) {
                    // The old link stays; the next refresh sees the change again.
                }
                // Set even if storing the link failed, because the report before it may have
                // changed records that must be read again.
                changed = true;
            }
        });
    } catch (...) {
        // Memory went back with the failed write; the next refresh tries again.
        changed = true;
    }
    if (!changed)
        return;
    // Both lists are read back from the repository instead of being patched, so they show what was
    // stored, also after a failed batch.
    assign(m_agentTaskLinks, m_repository->fetchAgentTaskLinks(), &AmbrelStore::agentTaskLinksChanged);
    assign(m_agentProgressRecords, m_repository->fetchAgentProgressRecords(), &AmbrelStore::agentProgressRecordsChanged);
    if (m_agentTaskWriteAttempted) {
        reload();
        reconcileSystemReminders(false);
    }
}

// Turns the chosen candidates into tasks and returns how many were stored. A positive count and a
// failure message can occur together, when some candidates were refused and others went in.
int AmbrelStore::importAgentTasks(const QSet<QString>& candidateKeys) {
    // Cleared before the check for an empty selection, so even a call that imports nothing removes
    // the previous failure.
    m_lastAgentImportFailure.reset();
    if (candidateKeys.isEmpty())
        return 0;
    const QDateTime now = m_clock->now();
    int count = 0;
    QSet<QUuid> importedIDs;
    // Called inside a catch block. A task the records refuse is named, with
    // a reason in the interface language rather than the record's own code.
    const auto failed = [this](const std::optional<QString>& title) {
        try {
            // Rethrows the exception being handled so that its type can be told apart here. Called
            // outside a catch block, this would end the program.
            throw;
        } catch (const DomainValidationError&) {
            if (title)
                m_lastAgentImportFailure = L(QStringLiteral("无法导入 Agent 任务“%@”：内容不符合待办的要求"),
                                             {OutsideText::line(*title, 60)});
            else
                m_lastAgentImportFailure = L(QStringLiteral("导入 Agent 任务失败：%@"), {L(QStringLiteral("内容不符合待办的要求"))});
        } catch (...) {
            m_lastAgentImportFailure = L(QStringLiteral("导入 Agent 任务失败：%@"), {currentAgentErrorText()});
        }
        setErrorMessage(m_lastAgentImportFailure);
    };
    const QList<AgentTaskCandidate> candidates = m_agentTaskCandidates;
    // One write for the whole import. Each candidate's task, link and
    // progress record go in together or not at all; one the records refuse
    // leaves the others in.
    try {
        m_repository->performBatch([&] {
            for (const AgentTaskCandidate& candidate : candidates) {
                // Keys that match no current candidate are passed over without an error.
                if (!candidateKeys.contains(candidate.key()))
                    continue;
                // Work that already has a link is skipped: it is neither counted nor reported as a
                // failure.
                if (m_repository->containsAgentTaskLink(candidate.agent, candidate.externalID))
                    continue;

                AmbrelTask task;
                task.ownerID = m_ownerID;
                task.stageID = m_stage.id;
                task.title = todoTitle(candidate.title);
                task.note = noteFor(candidate);
                task.source = TaskSource::import;
                // Keeps the full title, whereas task.title may have been shortened.
                task.originalInput = candidate.title;
                task.createdAt = now;
                task.updatedAt = now;
                try {
                    // The inner batch groups the three writes of one candidate. Its exception is
                    // caught inside the outer batch, so the loop goes on with the next candidate.
                    m_repository->performBatch([&] {
                        m_repository->upsert(task);
                        // The link starts with the candidate's present status and progress, so the
                        // next refresh reports only what changes after the import.
                        m_repository->upsertAgentTaskLink(AgentTaskLink(task.id, candidate.agent,
                                                                        candidate.externalID, candidate.title,
                                                                        candidate.status, candidate.progress,
                                                                        candidate.updatedAt, now));
                        ingestAgentProgressReport(AgentProgressReport(
                            agentLinkReportKeyPrefix.toString() + QStringLiteral("import:") + candidate.agent + u':' + candidate.externalID,
                            candidate.agent, task.id, candidate.status, candidate.progress, candidate.title,
                            candidate.detail, candidate.updatedAt));
                    });
                    // Reached only when the inner batch has succeeded, so refused candidates are
                    // not counted. With 3 chosen and 1 refused, the result is 2.
                    ++count;
                    importedIDs.insert(task.id);
                } catch (...) {
                    failed(candidate.title);
                }
            }
        });
    } catch (...) {
        // The outer write failed as a whole, so tasks counted along the way were not kept. With 0
        // the block below is skipped and the collected IDs go unused.
        count = 0;
        failed(std::nullopt);
    }
    if (count > 0) {
        assign(m_agentTaskLinks, m_repository->fetchAgentTaskLinks(), &AmbrelStore::agentTaskLinksChanged);
        reload();
        // Limited to the tasks just imported; reminders of other tasks are not part of this call.
        reconcileRemindersForStoredTasks(importedIDs);
    }
    return count;
}

// Counts the progress records that did not come from links. Reports made here on import or
// reconciling carry the link prefix in their key and are left out: 5 records, 2 of them with the
// prefix, give 3.
qsizetype AmbrelStore::appliedAgentReportFileCount() const {
    return std::count_if(m_agentProgressRecords.cbegin(), m_agentProgressRecords.cend(),
                         [](const AgentProgressRecord& record) {
                             return !record.reportKey.startsWith(agentLinkReportKeyPrefix);
                         });
}
