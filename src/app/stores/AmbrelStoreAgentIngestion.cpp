// Agent progress reports: each stored once under its key; a "done" report
// completes the live pending task it names.
#include "language/Localization.h"
#include "repository/DataFileError.h"
#include "repository/DataFileWatch.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AgentErrorText.h"
#include "stores/AmbrelStore.h"
#include "stores/ReportingDataFileWriter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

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
// Stored records few enough to copy within a slice (see below).
constexpr qsizetype recordsCopiedForRoom = 4096;

// Within a catch handler: says the error being handled.
QString agentRecordsNotSaved() {
    return L(QStringLiteral("保存 Agent 进度记录失败：%@"), {currentAgentErrorText()});
}

// The same for an error caught earlier (a write finished on another thread).
QString agentRecordsNotSaved(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        return agentRecordsNotSaved();
    }
}

} // namespace

void AmbrelStore::ingestAgentProgressReports(QList<AgentProgressReport> reports) {
    if (reports.isEmpty())
        return;
    // A scan's list is taken as it is (shared), not copied report by report.
    m_agentReportWork.add(std::move(reports));
    if (!m_agentReportWork.scheduled())
        applyAgentReportSlice();
}

// Storing records (identifiers, bytes, room in the lists) is the part that
// grows with the batch: it runs in slices so that input, painting and a quit
// request get their turn. Each slice stores its records in memory, unwritten,
// and follows them into the store's own list without a pass over it; the
// batch ends with one write. A run that ends in between writes none of them
// (unless a change of the user's wrote them meanwhile), and the next start's
// scan offers the rest again.
void AmbrelStore::applyAgentReportSlice() {
    QElapsedTimer slice;
    slice.start();
    // A large batch on few stored records makes room for all of it at once:
    // grown a slice at a time, the list would be moved whole at every
    // doubling, each time in one slice, and the new memory first touched
    // there. Making room copies what is stored, so only while that is little.
    const qsizetype coming = m_agentReportWork.remaining();
    const bool makeRoom =
        coming > reportsBetweenClockChecks && m_agentProgressRecords.size() <= recordsCopiedForRoom;
    const auto isStored = [this](const QString& key) {
        return m_repository->containsAgentProgressReportKey(key);
    };

    QList<AgentProgressRecord> records;
    QList<QByteArray> bytes;
    const bool allTaken = m_agentReportWork.run(
        slice, m_agentReportSliceMilliseconds, reportsBetweenClockChecks,
        [&](const AgentProgressReport& report) {
            if (m_agentReportKeysTaken.contains(report.reportKey) || isStored(report.reportKey))
                return;
            m_agentReportKeysTaken.insert(report.reportKey);
            AgentProgressRecord record(report, m_clock->now());
            // Later reports on a held task wait with it, to keep their order.
            if (record.taskID &&
                (completesTask(record.status) || m_agentReportHeldTasks.contains(*record.taskID))) {
                m_agentReportHeldTasks.insert(*record.taskID);
                m_agentReportsHeld.append(std::move(record));
                return;
            }
            try {
                bytes.append(PersistenceSnapshot::recordBytes(record));
                records.append(std::move(record));
            } catch (...) {
                setErrorMessage(agentRecordsNotSaved());
            }
        });
    if (!records.isEmpty()) {
        try {
            // The store's list shares the repository's. Let go of it while
            // the repository appends, or the append would first copy every
            // stored record; then share the grown list again.
            m_agentProgressRecords = {};
            if (makeRoom)
                m_repository->reserveAgentProgressRecords(coming);
            m_repository->appendUnwritten(std::move(records), std::move(bytes));
            m_agentReportsStoredUnwritten = true;
            m_agentProgressRecords = m_repository->fetchAgentProgressRecords();
        } catch (...) {
            setErrorMessage(agentRecordsNotSaved());
            reload();
        }
    }
    // A slice that used up its time leaves the end (the write) to a turn of
    // its own, and so does the end to reports that arrive meanwhile.
    if (!allTaken ||
        (coming > m_agentReportWork.remaining() && slice.elapsed() > m_agentReportSliceMilliseconds)) {
        m_agentReportWork.schedule(this, [this] { applyAgentReportSlice(); });
        return;
    }
    // A batch too large for one look at the clock ends in a turn of its own
    // (one that finds nothing more to take): its completions, reload and
    // write would otherwise come on top of the slice that took the last
    // reports.
    if (coming > 0 && m_agentReportWork.size() > reportsBetweenClockChecks) {
        m_agentReportWork.schedule(this, [this] { applyAgentReportSlice(); });
        return;
    }
    finishAgentReports();
}

// The held reports of one or more batches on their way to their tasks.
struct AmbrelStore::AgentCompletions {
    QList<AgentProgressRecord> held;
    qsizetype next = 0;
    int slices = 0;
    // The lists stay as they were until the reload at the end: a second
    // "done" for the same task must not complete it again.
    QSet<QUuid> completedNow;
    bool heldStored = false;
    // The repository's count of changes after the last slice: a higher one
    // is a change of the user's.
    quint64 ownChanges = 0;
    bool taskWriteAttempted = false;
    // Every completion applied: the next turn reloads and writes.
    bool ending = false;
};

// The end of a batch: the held reports complete their tasks, and one write
// takes them together with every record the slices stored.
void AmbrelStore::finishAgentReports() {
    QList<AgentProgressRecord> held = std::exchange(m_agentReportsHeld, {});
    const bool storedUnwritten = std::exchange(m_agentReportsStoredUnwritten, false);
    m_agentReportWork.finish();
    if (m_agentCompletions) {
        // Completions of an earlier batch are still being applied: these go after them.
        m_agentCompletions->held.append(std::move(held));
        m_agentReportsStoredUnwritten = true;
        m_agentCompletions->ending = false;
        return;
    }
    if (held.isEmpty() && !storedUnwritten) {
        endAgentCompletions();
        return;
    }
    // Another program's version that came while the slices ran is taken in
    // first (the records stored so far go after its own), rather than kept
    // aside as one that landed on a change of the user's.
    if (m_dataFileWatch && m_dataFileWatch->changed())
        examineChangedDataFile();
    m_agentCompletions = std::make_shared<AgentCompletions>();
    m_agentCompletions->held = std::move(held);
    // The slices' records wait for the completions' end to be written.
    m_agentReportsStoredUnwritten = true;
    applyAgentCompletionSlice();
}

// Completions run in slices too: each one writes a task and its operation,
// and thousands of them in one turn would freeze the window. A file written
// on this thread takes them all in one batch and one write.
void AmbrelStore::applyAgentCompletionSlice() {
    constexpr qsizetype completionsBetweenClockChecks = 16;
    const std::shared_ptr<AgentCompletions> kept = m_agentCompletions;
    AgentCompletions& work = *kept;
    QElapsedTimer slice;
    slice.start();
    const bool inBackground = writesInBackground();
    // A few reports look their tasks up one by one; many look them up in
    // the views' index of every task's place, which follows the list change
    // by change (a change of the user's between two slices included) rather
    // than being made anew for each batch.
    const auto liveTask = [&](const QUuid& id) -> const AmbrelTask* {
        if (work.held.size() <= reportsLookedUpOneByOne) {
            for (const AmbrelTask& task : m_tasks)
                if (task.id == id)
                    return &task;
            return nullptr;
        }
        const QHash<QUuid, qsizetype>& places = taskIndex().firstPlace;
        const auto found = places.constFind(id);
        return found == places.cend() ? nullptr : &m_tasks.at(*found);
    };

    m_agentTaskWriteAttempted = false;
    const quint64 changesBefore = m_repository->changeCount();
    try {
        const AgentWriteGroup::Within grouped(m_agentWriteGroup);
        m_repository->performBatch([&] {
            QList<AgentProgressRecord> records;
            QList<QByteArray> bytes;
            while (work.next < work.held.size()) {
                const qsizetype end = std::min(work.held.size(), work.next + completionsBetweenClockChecks);
                for (; work.next < end; ++work.next) {
                    AgentProgressRecord& record = work.held[work.next];
                    // A reload of another program's file since the slice may hold the key.
                    if (m_repository->containsAgentProgressReportKey(record.reportKey))
                        continue;
                    const AmbrelTask* live = liveTask(*record.taskID);
                    if (live && !work.completedNow.contains(*record.taskID)) {
                        work.completedNow.insert(*record.taskID);
                        completeForAgent(*live, record.status, record.appliedAt);
                    }
                    try {
                        bytes.append(PersistenceSnapshot::recordBytes(record));
                        records.append(std::move(record));
                    } catch (...) {
                        setErrorMessage(agentRecordsNotSaved());
                    }
                }
                if (inBackground && slice.elapsed() >= m_agentReportSliceMilliseconds)
                    break;
            }
            try {
                const bool stored = !records.isEmpty();
                // Let go of the shared list while the repository appends, as
                // a slice does, then share the grown one again.
                if (stored)
                    m_agentProgressRecords = {};
                m_repository->append(std::move(records), std::move(bytes));
                if (stored)
                    m_agentProgressRecords = m_repository->fetchAgentProgressRecords();
                work.heldStored = work.heldStored || stored;
            } catch (...) {
                // Completions already made still go to the file.
                m_agentProgressRecords = m_repository->fetchAgentProgressRecords();
                setErrorMessage(agentRecordsNotSaved());
            }
            // The batch's one write, with what the slices stored; none when
            // a change of the user's has written it all meanwhile. A large
            // file goes to a worker thread, after the batch, unless the
            // batch writes anyway.
            if (m_repository->hasUnwrittenRecords() && !inBackground && !m_agentWriteGroup.enabled())
                m_repository->writeNow();
        });
    } catch (...) {
        // The write failed and memory went back to what the file holds:
        // nothing of the batch is stored, and the monitor offers the reports
        // again on its next start. An earlier batch's write still in flight
        // is settled first, so that it does not count records taken back.
        const std::exception_ptr failure = std::current_exception();
        endAgentCompletions();
        settleBackgroundSave();
        m_repository->discardUnwrittenRecords();
        setErrorMessage(agentRecordsNotSaved(failure));
        reload();
        return;
    }
    work.taskWriteAttempted = work.taskWriteAttempted || m_agentTaskWriteAttempted;
    work.ownChanges = m_repository->changeCount();
    m_agentWriteGroup.agentChanged(changesBefore, work.ownChanges);
    // After completions of more than one slice, the reload and the write
    // come in a turn of their own; a few are done before the call returns.
    const bool more = work.next < work.held.size();
    ++work.slices;
    if (more || work.slices > 1) {
        work.ending = !more;
        QTimer::singleShot(std::chrono::milliseconds(1), this, [this] {
            if (!m_agentCompletions)
                return;
            if (m_agentCompletions->ending)
                finishAgentCompletions();
            else
                applyAgentCompletionSlice();
        });
        return;
    }
    finishAgentCompletions();
}

void AmbrelStore::finishAgentCompletions() {
    const ChangeBatch batch(*this);
    const std::shared_ptr<AgentCompletions> work = std::move(m_agentCompletions);
    endAgentCompletions();
    m_agentTaskWriteAttempted = work->taskWriteAttempted;
    if (work->heldStored || work->taskWriteAttempted) {
        // The slices shared the grown record list already: the reload tells
        // the views of it, as of the tasks.
        if (work->heldStored)
            m_agentProgressRecords = {};
        reload();
    } else {
        // The store's list already holds the slices' records.
        emit recordsChanged();
        emit agentProgressRecordsChanged();
    }
    if (m_repository->hasUnwrittenRecords() || m_repository->hasUnsavedChanges()) {
        // Opens the interval when the slices changed nothing but records.
        m_agentWriteGroup.agentChanged(m_repository->changeCount(), m_repository->changeCount());
        // Another program's version that came during the batch is not held
        // out of sight for the wait (see examineChangedDataFile).
        if (m_dataFileWatch && m_dataFileWatch->changed())
            m_agentWriteGroup.endNow();
        saveInBackground();
    }
    // Reminders follow the tasks only: a batch of progress alone leaves them.
    if (work->taskWriteAttempted)
        updateRemindersOf(work->completedNow);
}

// What the batches kept to tell their reports apart is let go, unless
// another batch is on its way.
void AmbrelStore::endAgentCompletions() {
    m_agentCompletions.reset();
    if (m_agentReportWork.size() > 0)
        return;
    m_agentReportsStoredUnwritten = false;
    // Freed on a worker too, as the reports are.
    QThreadPool::globalInstance()->start([keys = std::exchange(m_agentReportKeysTaken, {})] {});
    m_agentReportHeldTasks.clear();
}

struct AmbrelStore::BackgroundSave {
    FileAmbrelRepository* repository = nullptr;
    FileAmbrelRepository::Save save;
    std::shared_ptr<ReportingDataFileWriter> reporting;
    // What the write may replace, and what it did.
    DataFileWriter::Guard guard;
    DataFileWriter::Outcome outcome;
    std::exception_ptr failure;
    bool settled = false;
    std::thread thread;
};

bool AmbrelStore::writesInBackground() const {
    // Only a writer that reports to this store: every other write waits for
    // this one through its report (beforeDataFileWrite).
    return bool(std::dynamic_pointer_cast<ReportingDataFileWriter>(m_repository->writer()));
}

bool AmbrelStore::savePending() const {
    return m_backgroundSave || m_repository->hasUnsavedChanges() || m_repository->hasUnwrittenRecords();
}

// A change is written on a worker thread, in the next turn of the event loop,
// unless its write must say now how it went: while quitting, nothing is left
// for later; while the folder is known not to take saves, a refused change
// is taken back and said in the folder's notice at once, rather than stacked
// in memory behind writes that are bound to fail.
bool AmbrelStore::deferDataFileWrite() {
    if (m_quitting || m_dataFolderProblem || (!writesInBackground() && !m_agentWriteGroup.within()))
        return false;
    if (!m_savePosted) {
        m_savePosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_savePosted = false;
                saveInBackground();
            },
            Qt::QueuedConnection);
    }
    return true;
}

// Writing a large file takes long enough to freeze the window: it is made on
// a worker thread from a save that shares the records' bytes. One write at a
// time: a save asked for meanwhile follows it.
void AmbrelStore::saveInBackground() {
    if (m_backgroundSave)
        return; // finishBackgroundSave() starts the next
    // Agents' changes alone wait for their interval's end.
    if (!m_quitting && m_agentWriteGroup.holds(m_repository->savedChangeCount(), m_repository->changeCount()))
        return;
    // Completions still being applied are written at their end, all at
    // once; a change of the user's meanwhile is written at once, with them.
    if (m_agentCompletions && !m_quitting && m_repository->changeCount() == m_agentCompletions->ownChanges)
        return;
    // Records of a batch still being stored wait for the batch's own end,
    // unless a change goes to the file first.
    if (!m_repository->hasUnsavedChanges() &&
        (!m_repository->hasUnwrittenRecords() || m_agentReportsStoredUnwritten))
        return;
    if (!writesInBackground()) {
        try {
            m_repository->writeNow();
        } catch (...) {
            saveFailed(std::current_exception());
        }
        return;
    }
    // writesInBackground() has found the writer to be a reporting one.
    auto reporting = std::static_pointer_cast<ReportingDataFileWriter>(m_repository->writer());
    auto job = std::make_shared<BackgroundSave>();
    job->repository = m_repository.get();
    job->reporting = reporting;
    try {
        // The snapshot, which shares the records' bytes and makes the folder
        // again if it went; then, as before any write, the folder's lock and
        // another program's file (which change nothing in memory).
        std::optional<FileAmbrelRepository::Save> save = m_repository->prepareSave();
        if (!save)
            return;
        job->guard = reporting->before();
        job->save = std::move(*save);
    } catch (const DataFileError& error) {
        reporting->after(&error);
        saveFailed(std::current_exception());
        return;
    } catch (...) {
        saveFailed(std::current_exception());
        return;
    }
    job->thread =
        std::thread([this, job = job.get(), self = std::weak_ptr<BackgroundSave>(job), writer = reporting->inner(),
                     gate = m_backgroundSaveGate] {
            // The lists the save shares with memory are copied here, not by
            // the next change on the main thread, and let go of here too.
            job->save.unshare();
            if (gate)
                gate();
            // However long it was held, another program's version that came
            // meanwhile is kept aside by the write, never written over.
            try {
                job->outcome = job->save.write(*writer, job->guard);
            } catch (...) {
                job->failure = std::current_exception();
            }
            job->save.release();
            // Only for this write: one settled meanwhile (a write made at
            // once, a quit) has been taken in already, and the next one's
            // thread may still be writing.
            QMetaObject::invokeMethod(
                this,
                [this, self] {
                    if (const auto still = self.lock(); still && still == m_backgroundSave)
                        finishBackgroundSave();
                },
                Qt::QueuedConnection);
        });
    m_backgroundSave = std::move(job);
    if (m_dataFileNotifier)
        m_dataFileNotifier->setEnabled(false);
}

// Waits for the write in flight and takes in what it did to the file. It
// changes no list: it also runs just before another write, whose bytes are
// already made.
void AmbrelStore::settleBackgroundSave() {
    if (!m_backgroundSave || m_backgroundSave->settled)
        return;
    BackgroundSave& job = *m_backgroundSave;
    job.thread.join();
    job.settled = true;
    watchDataFolderAgainAfterOwnWrite();
    if (job.failure) {
        try {
            std::rethrow_exception(job.failure);
        } catch (const DataFileError& error) {
            job.reporting->after(&error);
        } catch (...) {
        }
        return;
    }
    // A version the write moved aside is looked at against the one this
    // write replaced.
    job.reporting->after(nullptr, &job.outcome);
    if (job.repository == m_repository.get())
        m_repository->saveWritten(job.save);
}

// What happened in the folder during the write is read now, at once: a
// change of the data file's is told by the write's outcome, and a sync
// tool's copy that came meanwhile is looked for, as after any write.
void AmbrelStore::watchDataFolderAgainAfterOwnWrite() {
    if (!m_dataFileNotifier || m_dataFileNotifier->isEnabled())
        return;
    m_dataFileNotifier->setEnabled(true);
    if (m_conflictScan)
        m_conflictScan->start(300);
}

void AmbrelStore::finishBackgroundSave() {
    if (!m_backgroundSave)
        return;
    settleBackgroundSave();
    const std::shared_ptr<BackgroundSave> job = std::exchange(m_backgroundSave, nullptr);
    // A write made at once since (it settled this one first) may have
    // carried everything this one held: its failure is then no longer true.
    if (job->failure &&
        (m_repository->savedChangeCount() < job->save.changeCount() || m_repository->hasUnwrittenRecords())) {
        saveFailed(job->failure);
        return;
    }
    runSavedWaiters();
    // Another program's file is taken in first, as at the end of a batch;
    // what is still unwritten then goes after its records.
    if (m_dataFileWatch && m_dataFileWatch->changed())
        examineChangedDataFile();
    saveInBackground();
}

// Quitting: the write in flight ends, then what it did not carry is written,
// even after a failed write (the folder may take it now). The one place the
// run waits for the data file.
void AmbrelStore::waitForBackgroundSave() {
    m_quitting = true;
    for (int round = 0; round < 2; ++round) {
        if (m_backgroundSave) {
            settleBackgroundSave();
            m_backgroundSave.reset();
        }
        // Records of an unfinished report batch stay out: the next start's
        // scan offers them again. Those of a finished one, held for their
        // interval, are written now.
        const bool recordsDue = m_repository->hasUnwrittenRecords() && !m_agentReportsStoredUnwritten;
        if (round == 1 || (!m_repository->hasUnsavedChanges() && !recordsDue) ||
            (m_dataFolderProblem && m_dataFolderProblem->inUseByAnother))
            return;
        saveInBackground();
    }
}

// A write that failed after its command returned. Agent records stored
// unwritten are taken back, as a failed batch's are, so that the monitor
// offers them again; every other change stays in memory and goes with the
// next write that succeeds. Said as a failure is at the command (the data
// folder's notice, once the folder is known not to take saves).
void AmbrelStore::saveFailed(const std::exception_ptr& failure) {
    m_savedWaiters.clear();
    takeBackUnsavedRecords(failure);
    if (!m_repository->hasUnsavedChanges())
        return;
    if (!m_capturesAwaitingSave.isEmpty()) {
        for (AwaitedSave& awaited : m_capturesAwaitingSave)
            awaited.failed = true;
        emit captureSaveStateChanged();
    }
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        setErrorMessage(L(QStringLiteral("保存失败：%@"), {currentAgentErrorText()}));
    }
}

void AmbrelStore::whenSaved(QObject* context, std::function<void()> saved) {
    if (!savePending()) {
        saved();
        return;
    }
    m_savedWaiters.push_back(SavedWaiter{context, m_repository->changeCount(), std::move(saved)});
}

void AmbrelStore::runSavedWaiters() {
    noteCaptureSaveState();
    if (m_savedWaiters.empty())
        return;
    const quint64 saved = m_repository->savedChangeCount();
    std::vector<SavedWaiter> due;
    std::erase_if(m_savedWaiters, [&](SavedWaiter& waiter) {
        if (waiter.changeCount > saved)
            return false;
        due.push_back(std::move(waiter));
        return true;
    });
    for (SavedWaiter& waiter : due)
        if (waiter.context)
            waiter.saved();
}

// After a write that succeeded: the captures it carried are saved.
void AmbrelStore::noteCaptureSaveState() {
    if (m_capturesAwaitingSave.isEmpty())
        return;
    forgetLandedCaptures();
    const quint64 saved = m_repository->savedChangeCount();
    const qsizetype before = m_capturesAwaitingSave.size();
    // A write that succeeds after a failed one carries what that one kept.
    m_capturesAwaitingSave.removeIf([saved](const auto& awaited) { return awaited.value().changeCount <= saved; });
    if (m_capturesAwaitingSave.size() != before)
        emit captureSaveStateChanged();
}

void AmbrelStore::forgetLandedCaptures() {
    if (!m_unsavedCaptureNote)
        return;
    const quint64 saved = m_repository->savedChangeCount();
    QSet<QUuid> landed;
    for (auto awaited = m_capturesAwaitingSave.cbegin(); awaited != m_capturesAwaitingSave.cend(); ++awaited)
        if (awaited->changeCount <= saved)
            landed.insert(awaited.key());
    m_unsavedCaptureNote->forget(landed);
}

void AmbrelStore::discardUnsavedCaptures() {
    if (!m_unsavedCaptureNote)
        return;
    const QList<QUuid> awaiting = m_capturesAwaitingSave.keys();
    m_unsavedCaptureNote->forget(QSet<QUuid>(awaiting.cbegin(), awaiting.cend()));
}

SaveState AmbrelStore::captureSaveState(const QUuid& captureID) const {
    const auto awaited = m_capturesAwaitingSave.constFind(captureID);
    if (awaited == m_capturesAwaitingSave.cend())
        return SaveState::saved;
    return awaited->failed ? SaveState::failed : SaveState::saving;
}

SaveState AmbrelStore::capturesSaveState() const {
    if (m_capturesAwaitingSave.isEmpty())
        return SaveState::saved;
    // Only captures still listed count. Those awaiting their write are the
    // newest, at the front of the list: the walk ends once it has met them all.
    SaveState state = SaveState::saved;
    qsizetype unmet = m_capturesAwaitingSave.size();
    for (auto capture = m_captures.cbegin(); capture != m_captures.cend() && unmet > 0; ++capture) {
        const auto awaited = m_capturesAwaitingSave.constFind(capture->id);
        if (awaited == m_capturesAwaitingSave.cend())
            continue;
        if (awaited->failed)
            return SaveState::failed;
        state = SaveState::saving;
        --unmet;
    }
    return state;
}

// As a failed write at the end of a batch: what the file lacks is taken
// back and said, unless a later write has carried it meanwhile.
void AmbrelStore::takeBackUnsavedRecords(const std::exception_ptr& failure) {
    if (!m_repository->hasUnwrittenRecords())
        return;
    m_repository->discardUnwrittenRecords();
    setErrorMessage(agentRecordsNotSaved(failure));
    reload();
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
        setErrorMessage(agentRecordsNotSaved());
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
