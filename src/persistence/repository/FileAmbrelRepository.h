#pragma once

#include "repository/ByteDigest.h"
#include "repository/DataFileMerger.h"
#include "repository/DataFileWriter.h"
#include "repository/PersistenceSnapshot.h"

#include <QJsonArray>
#include <QList>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

// The one store of every persistent record. Holds the whole data set in
// memory, checks each record and its references before storing it, and
// rewrites the whole data file after each change (once per batch). Task and
// project changes are logged as pending operations in the same write.
//
// Main thread only; no locks. Errors: DomainValidationError (a record's own
// rules), PersistenceError (checks between records, schema version),
// JsonDecodeError / JsonEncodeError and DataFileError (the file).
class FileAmbrelRepository final {
public:
    static constexpr qint64 currentSchemaVersion = 4;

    // Opens the data file at `fileURL`, or starts an empty data set when there
    // is none; without a location everything stays in memory. A file that
    // cannot be read, decoded or upgraded fails the opening and is left as it
    // was. Once the file has opened, the temporary copies that interrupted
    // saves left beside it are removed; the caller keeps other processes from
    // saving to the same file meanwhile (the store's folder lock). `writer`
    // defaults to the atomic file writer.
    explicit FileAmbrelRepository(std::optional<QString> fileURL = std::nullopt,
                                  std::shared_ptr<DataFileWriter> writer = nullptr);
    FileAmbrelRepository(const FileAmbrelRepository&) = delete;
    FileAmbrelRepository& operator=(const FileAmbrelRepository&) = delete;

    // Reads the data file again when another program has changed it: true
    // when its records differ from those in memory and now replace them. A
    // file that cannot be read or decoded throws as opening does and leaves
    // memory as it was; no file, or a batch or logged change under way,
    // loads nothing, and so do changes not yet written (hasUnsavedChanges).
    // Records appended unwritten are kept, after the file's (those whose
    // report key the file already holds are dropped), and stay unwritten.
    bool reloadFromFile();
    // Another program's version, merged with memory (DataFileMerger) against
    // the version this run last read from disk (at opening, or taken in
    // since), never against its own writes, which the other program may not
    // have seen: a version made from an older one would otherwise undo this
    // run's last changes as if they had been taken back there. Memory
    // becomes the merge.
    struct Merge {
        DataFileMerger::Result result;
        // Their version as read, to keep what of it lost.
        QByteArray theirBytes;
        // Memory now holds what the file read lacks: write it.
        bool needsWrite = false;
        // Memory is not what it was (read the records again).
        bool changedMemory = false;
    };
    // The data file: nothing without a file or while a batch or logged
    // change is open; a file that does not read throws as opening does and
    // leaves memory as it was. The file read becomes the base.
    std::optional<Merge> mergeFromFile();
    // Whether the data file holds the version this run and the file last
    // agreed on (the one it last wrote, or last read and took whole), byte
    // for byte: opening it, touching it or putting back the same bytes makes
    // no new version. False when it cannot be read (or there is no file).
    bool fileHoldsBase() const;
    // A copy of the data file at `path` (a sync tool's conflict copy): only a
    // regular file of this user, read whole. A copy `madeFromBase` (another
    // program's version that this run moved aside before its write) merges
    // as the data file would and becomes the base; any other may be older
    // than the base, so what it lacks is not taken as removed.
    std::optional<Merge> mergeCopy(const QString& path, bool madeFromBase);
    // Whether the version moved aside to `copy` holds the very bytes this
    // run and the file last agreed on: nothing of another program's is in it.
    bool copyHoldsBase(const QString& copy) const;
    // What the copy at `path` holds that memory lacks or would not take, as
    // a merge of it would find, memory left as it is. Throws as mergeCopy.
    QList<DataFileMerger::Record> notTakenFrom(const QString& path) const;
    // Whether memory holds all the copy at `path` does, so that the copy
    // holds nothing worth keeping (CopyBesideFile). Throws as mergeCopy.
    bool holdsAllOf(const QString& path) const;
    // The data set as the file's bytes (to keep this run's version aside).
    QByteArray documentBytes();
    // This machine's name in each record's history, kept in `path` (outside
    // the synced folder, one per data file) from one run to the next: made
    // there, at random, the first time. Without it each repository is a
    // machine of its own.
    void keepMachineIn(const QString& path);
    const QString& machine() const { return m_machine; }
    // Beside the name, what this machine last wrote: a copy of the file
    // and one change of it. A data file read at
    // start that lacks that change went back in time (a stale folder carried
    // over it, a backup put back): what this machine wrote is then offered,
    // kept outside the data folder (where no other machine merges it) until
    // taken back in or let go.
    std::optional<QString> olderFileOffer() const;
    void forgetOlderFileOffer();
    // The file went back, and this machine's version of it could not be
    // kept (its copy was gone or could not be written): said once.
    bool wentBackWithNothingKept() const { return m_wentBackUnkept; }

    // Writes the whole data set now, unchanged (to put a good file back in
    // place of one that could not be read).
    void writeNow();

    // The data set as it stands, for a write made on another thread. It
    // holds the records' bytes (shared), so that changes made in memory
    // meanwhile leave it as it is.
    class Save {
    public:
        // Any thread. Throws what the writer throws (DataFileError). A
        // write that succeeds keeps a digest of the bytes it wrote.
        void write(DataFileWriter& writer);
        // The same, never replacing any version but the one `guard` expects.
        DataFileWriter::Outcome write(DataFileWriter& writer, const DataFileWriter::Guard& guard);
        // On the thread that writes, before the write: the save takes lists
        // of its own in place of those it shares with memory, so that the
        // next change made in memory copies none (the copy is made here).
        void unshare();
        // After the write: lets go of the records' bytes, on the thread that
        // writes too. Only the digest and the counts stay.
        void release();
        const QString& path() const { return m_path; }
        // The count of changes it carries (as changeCount()).
        quint64 changeCount() const { return m_changeCount; }

    private:
        friend class FileAmbrelRepository;
        QString m_path;
        qint64 m_schemaVersion = 0;
        QList<QByteArray> m_encoded[PersistenceSnapshot::slotCount];
        QByteArray m_source;
        FileHistory m_history;
        qsizetype m_agentRecords = 0;
        quint64 m_changeCount = 0;
        std::optional<ByteDigest::Value> m_written;
        // Where this machine keeps what it last wrote, and the change of it
        // that marks it ("machine slot id count"); none when unchanged.
        QString m_ownWrite;
        QByteArray m_mark;
        void keepOwnWrite(const QList<QByteArrayView>& pieces) const;
    };
    // A save of what is in memory now; none without a file (nothing is then
    // left unwritten). Makes the folder and the bytes of every record not
    // yet encoded; outside any batch. Throws as a write does.
    std::optional<Save> prepareSave();
    // `save` is in the file: the agent records it held are written, and so
    // is every change it carried.
    void saveWritten(const Save& save);
    // Asked at each write a change would make: true when its owner takes
    // the write on (it then writes a save later), false to write now. A
    // deferred change stays in memory whatever becomes of its write.
    void setWriteDeferral(std::function<bool()> defer) { m_deferWrite = std::move(defer); }
    // Changes made since the last write that carried them (deferred, or a
    // deferred write that failed).
    bool hasUnsavedChanges() const { return m_unsaved; }
    // What those changes are, record by record (without a file: every
    // change of the run). Stages, the operation log and agent records are
    // left out: the next start makes its stage again, the log goes with the
    // changes it records, and the sync folder offers the agents' reports
    // again.
    struct UnsavedSummary {
        int todosAdded = 0;
        int todosCompleted = 0;
        int todosDeleted = 0;
        int todosEdited = 0;
        int projects = 0;
        int captures = 0;
        int others = 0;
        int todos() const { return todosAdded + todosCompleted + todosDeleted + todosEdited; }
        bool isEmpty() const { return todos() + projects + captures + others == 0; }
    };
    UnsavedSummary unsavedSummary() const;
    // Counts deferred changes; savedChangeCount() is the count the file
    // holds all changes up to.
    quint64 changeCount() const { return m_changeCount; }
    quint64 savedChangeCount() const { return m_savedChangeCount; }
    const std::shared_ptr<DataFileWriter>& writer() const { return m_writer; }
    // How many records the data set holds, all kinds together.
    qsizetype recordCount() const;

    // Runs `body` as one batch: one write at the end of the outermost batch,
    // and if the body or that write fails, memory is put back as it was when
    // this batch began.
    template <typename F> std::invoke_result_t<F&> performBatch(F&& body);

    // Stages, tasks, captures.
    void upsert(const AmbrelStage& stage);
    QList<AmbrelStage> fetchStages() const;
    void upsert(const AmbrelTask& task);
    bool applyTaskMutation(const AmbrelTask& task, const PendingOperation& operation);
    bool softDeleteTask(const QUuid& id, const QDateTime& at, const PendingOperation& operation);
    void softDeleteTask(const QUuid& id, const QDateTime& at);
    QList<AmbrelTask> fetchTasks(bool includeDeleted = false) const;
    // For a reader that keeps its own copy of the tasks (sharing the list
    // would make the next change copy it whole) and follows changes at the
    // cost of what they touched: every write to a place in the task list (a
    // change, an added task, the rollback of either) advances the revision.
    quint64 taskRevision() const { return m_taskLogBase + m_taskLog.size(); }
    // The places written since `revision`, oldest first, repeats included;
    // none when the log no longer reaches back that far (read the list whole).
    std::optional<std::vector<qsizetype>> taskPlacesWrittenSince(quint64 revision) const;
    void upsert(const AmbrelCapture& capture);
    // Newest first; equal creation times keep their stored order. Kept
    // between reads and mended by what was written since, so a reader that
    // does not hold on to the list lets the next change mend it in place.
    QList<AmbrelCapture> fetchCaptures() const;
    // For a reader that keeps its own copy of the captures, as for tasks:
    // every write to a capture advances the revision.
    quint64 captureRevision() const { return m_captureLogBase + m_captureLog.size(); }
    class WrittenIds {
    public:
        // `ids` are distinct.
        explicit WrittenIds(std::vector<QUuid> ids = {});
        // Each of the whole list's captures is asked: for the one or two
        // written in a turn, comparing is quicker than hashing its id.
        bool contains(const QUuid& id) const {
            return m_many.isEmpty() ? std::find(m_few.cbegin(), m_few.cend(), id) != m_few.cend()
                                    : m_many.contains(id);
        }
        qsizetype size() const { return m_many.isEmpty() ? qsizetype(m_few.size()) : m_many.size(); }

    private:
        std::vector<QUuid> m_few;
        QSet<QUuid> m_many;
    };
    struct WrittenCaptures {
        WrittenIds ids;
        // Their places in the stored list, ascending: no removal has moved
        // a place since the revision.
        std::vector<qsizetype> places;
        // How many of them a list read at the revision, of `listed`
        // captures, holds: those added since are not in it.
        qsizetype heldIn(qsizetype listed) const {
            return std::lower_bound(places.cbegin(), places.cend(), listed) - places.cbegin();
        }
    };
    // The captures written (changed or added) since `revision`; none when
    // one was removed or the list replaced since, or the log no longer
    // reaches back that far (read the list whole).
    std::optional<WrittenCaptures> capturesWrittenSince(quint64 revision) const;
    void deleteCapture(const QUuid& id);
    AmbrelCapture mergeRemoteCapture(const AmbrelCapture& capture, const std::optional<QUuid>& stageID,
                                     bool preserveLocalEditing = false);

    // Goals and projects.
    void upsert(const AmbrelGoal& goal);
    void upsert(const AmbrelProject& project);
    bool applyProjectMutation(const AmbrelProject& project, const PendingOperation& operation);
    bool softDeleteProject(const QUuid& id, const QDateTime& at, const PendingOperation& operation);
    QList<AmbrelGoal> fetchGoals(bool includeDeleted = false) const;
    QList<AmbrelProject> fetchProjects(bool includeDeleted = false) const;

    // Context records, focus sessions, reviews, relations.
    void upsert(const AmbrelContextRecord& record);
    void upsert(const AmbrelFocusSession& session);
    void upsert(const AmbrelReview& review);
    void upsert(const AmbrelRelation& relation);
    QList<AmbrelContextRecord> fetchContextRecords(bool includeDeleted = false) const;
    QList<AmbrelFocusSession> fetchFocusSessions() const;
    QList<AmbrelReview> fetchReviews() const;
    QList<AmbrelRelation> fetchRelations() const;

    // Agent records: stored as given, never checked.
    QList<AgentProgressRecord> fetchAgentProgressRecords() const;
    void append(const AgentProgressRecord& record);
    // The same with the record's bytes made beforehand (recordBytes), so that
    // a caller storing many records can make them outside its batch.
    void append(const AgentProgressRecord& record, QByteArray bytes);
    // Many records at once, each with its bytes: room is made once, and a
    // rollback takes them all back in one step.
    void append(QList<AgentProgressRecord> records, QList<QByteArray> bytes);
    // The same without a write: the records go to the file with the next
    // write, whoever makes it, so that a caller storing a large batch over
    // several turns of the event loop writes once, at the end. Outside any
    // batch only; a reload of the file keeps them (see reloadFromFile).
    void appendUnwritten(QList<AgentProgressRecord> records, QList<QByteArray> bytes);
    // Room for `count` more agent records at once. It copies the stored
    // ones (a list grown by appending moves their bytes instead), so it pays
    // off for a large batch on few stored records.
    void reserveAgentProgressRecords(qsizetype count);
    // Whether records appended unwritten are not yet in the file.
    bool hasUnwrittenRecords() const { return m_unwrittenFrom.has_value(); }
    // Takes back the records appended unwritten since the last write, so
    // that memory holds what the file holds (after a failed write).
    void discardUnwrittenRecords();
    bool containsAgentProgressReportKey(const QString& reportKey) const;
    QList<AgentTaskLink> fetchAgentTaskLinks() const;
    void upsertAgentTaskLink(const AgentTaskLink& link);
    bool containsAgentTaskLink(const QString& agent, const QString& externalID) const;

    // The operation log and reconciliation with remote records.
    QList<PendingOperation> fetchOperations() const;
    QList<PendingOperation> fetchPendingOperations(std::optional<OperationEntityType> entityType = {}) const;
    QList<PendingOperation> fetchOperationsNeedingResolution() const;
    bool enqueue(const PendingOperation& operation);
    void replaceOperation(const PendingOperation& operation);
    void markOperation(const QUuid& operationID, OperationState state);
    bool upsertRemoteTaskUnlessLocallyModified(const AmbrelTask& task);
    bool upsertRemoteProjectUnlessLocallyModified(const AmbrelProject& project);
    void acceptRemoteTask(const AmbrelTask& task, const QUuid& operationID);
    void acceptRemoteProject(const AmbrelProject& project, const QUuid& operationID);

private:
    using Slot = PersistenceSnapshot::Slot;

    // The snapshot and, per array, each record's bytes as last written, so
    // that a change encodes only what changed and a write joins bytes. A
    // null entry is encoded on the next write. Bytes of records read from a
    // file in written form point into `source`, the file as read.
    struct State {
        PersistenceSnapshot snapshot;
        QList<QByteArray> encoded[PersistenceSnapshot::slotCount];
        QByteArray source;
        // No entry of `encoded` is null: a write need not look for one. Only
        // a read, a merge or a change taken back can bring null entries.
        bool allEncoded = false;
    };
    // Encodes the records whose bytes are null, once after each read.
    void encodeAllMissing();
    // Finds every task's, capture's and logged operation's place with the
    // read of the file, which reads them all anyway, rather than in the first
    // change the user makes (or the first of an agent's burst of them).
    void indexPlaces();

    struct BatchFrame {
        std::size_t undoMark;
        int previousDepth;
        bool previousRequest;
    };

    // The version this run and the file last agreed on: the bytes read, or
    // the digest of those a save wrote. Holding a save's pieces instead would
    // share memory's lists, and the first change after each write would copy
    // them whole.
    struct Base {
        QByteArray bytes;
        std::optional<ByteDigest::Value> written;
        bool operator==(QByteArrayView file) const;
    };
    Save saveOfMemory() const;
    static State readState(const QString& path, bool ownFileOnly = false);
    // `madeFromBase`: their version was made from the one this run last
    // read (it becomes the base); `inTheFile`: it is the data file's.
    std::optional<Merge> mergeState(State theirs, bool madeFromBase, bool inTheFile);

    BatchFrame beginBatch();
    void finishBatch(const BatchFrame& frame);
    void abortBatch(BatchFrame& frame) noexcept;

    void persist();
    void persistImmediately();
    // A logged change: runs `change` and writes the file; when either fails,
    // the snapshot from before is put back and the error passed on.
    template <typename Change> void persistOrRestore(Change&& change) {
        const std::size_t mark = openUndo();
        try {
            change();
            persist();
        } catch (...) {
            undoTo(mark);
            closeUndo();
            throw;
        }
        closeUndo();
    }

    // While a batch or a logged change is open, every change to memory
    // leaves a step that puts it back. A rollback then touches only what
    // changed: keeping a copy of the state instead would make the first
    // change of each batch copy every record of the lists it touches.
    std::size_t openUndo();
    void closeUndo() noexcept;
    void undoTo(std::size_t mark) noexcept;
    template <typename Step> void recordUndo(Step&& step, auto&& change);

    template <typename T>
    void replaceOrAppend(QList<T> PersistenceSnapshot::*member, Slot slot, const T& value);
    template <typename T>
    void replaceAt(QList<T> PersistenceSnapshot::*member, Slot slot, qsizetype index, const T& value);
    template <typename T> void appendTo(QList<T> PersistenceSnapshot::*member, Slot slot, const T& value);
    template <typename T>
    void appendTo(QList<T> PersistenceSnapshot::*member, Slot slot, const T& value, QByteArray bytes);

    // A record changed since the last write that carried it: the count of
    // changes that will carry it, and for a todo, how it was at that write
    // (none: it was not there).
    struct UnsavedRecord {
        quint64 changeCount = 0;
        bool added = false;
        std::optional<AmbrelTask> todoBefore;
    };
    using UnsavedKey = std::pair<int, QUuid>;
    // Notes a change of `value`, which was `before` (none: appended), with
    // the step that takes the note back; a record without an identifier, or
    // of a kind the summary leaves out, gets none.
    template <typename T> std::function<void()> noteUnsaved(Slot slot, const T& value, const T* before);
    // Whether noteUnsaved() follows the records of `slot` one by one.
    static bool notesUnsaved(Slot slot) {
        return slot != PersistenceSnapshot::stagesSlot && slot != PersistenceSnapshot::operationsSlot &&
               slot != PersistenceSnapshot::agentProgressRecordsSlot;
    }
    // The changes a write that succeeded carried are saved.
    void forgetSavedChanges(quint64 savedChangeCount);

    // Notes a write to a place in the task list for taskPlacesWrittenSince().
    void noteWritten(Slot slot, qsizetype index);
    // Any replacement of the task list other than through replaceAt() and
    // appendTo() must call this, so that readers read it whole again.
    void forgetWrittenTaskPlaces();
    // The same for the captures: a removal or a replaced list.
    void forgetWrittenCaptures();
    static quint64 firstTaskRevision();
    void forgetAgentKeys() const noexcept;

    void upsertTaskInMemory(const AmbrelTask& task);
    void upsertProjectInMemory(const AmbrelProject& project);
    void validateOwnedReference(AmbrelObjectType type, const std::optional<QUuid>& id,
                                const QUuid& ownerID) const;
    bool contains(const AmbrelObjectReference& reference, const QUuid& ownerID) const;
    bool operationLogged(const QUuid& operationID) const;
    qsizetype operationIndex(const QUuid& operationID) const;
    // operationIndex()'s first place of each identifier among the first
    // `indexed` operations, the last of them `last`: extended as the log
    // grows; a log read or merged anew, or an append taken back, makes it
    // anew.
    struct OperationPlaces {
        QHash<QUuid, qsizetype> places;
        qsizetype indexed = 0;
        QUuid last;
    };
    mutable OperationPlaces m_operationPlaces;
    bool hasUnresolvedOperation(OperationEntityType type, const QUuid& entityID, qsizetype from) const;
    void setOperationState(qsizetype index, OperationState state);

    std::optional<QString> m_fileURL;
    std::shared_ptr<DataFileWriter> m_writer;
    State m_state;
    // The version this run and the file last agreed on. Empty before there
    // was a file.
    Base m_base;
    // The file as this run last read it: what another program's version is
    // merged against. Empty before there was a file.
    QByteArray m_readBase;
    // Who this run is in the records' histories.
    QString m_machine;
    // Where what this machine last wrote is kept (keepMachineIn), and the
    // record of its own last change.
    QString m_ownWrite;
    bool m_wentBackUnkept = false;
    std::optional<std::pair<Slot, QUuid>> m_lastOwnChange;
    // Notes a change of one record in its history (`before`: its bytes until
    // now, none for one added; `after`: none for one removed).
    void noteHistory(Slot slot, const QUuid& id, const QByteArray* before, const QByteArray* after);
    void offerIfOlder();
    QByteArray ownMark() const;
    // Keeps the file just written at `path` (its `pieces`) as what this
    // machine last wrote, with its `mark`, under `ownWrite`.
    static void keepOwnWrite(const QString& ownWrite, const QString& path, const QByteArray& mark,
                             const QList<QByteArrayView>& pieces);
    // The step that puts the history of `id` back as it is now (none for
    // records that keep none).
    std::function<void()> historyRestorer(Slot slot, const QUuid& id);
    // Agent records are only ever appended, by the thousand: their history
    // would be one count each, which a record without one reads as anyway.
    static bool keepsHistory(Slot slot) { return slot != PersistenceSnapshot::agentProgressRecordsSlot; }
    // A merge changed memory in a way the file does not hold yet: until a
    // write of all of memory lands, no record is known to be as written.
    bool m_mergeUnwritten = false;
    // fetchCaptures()'s order as of a capture revision, with each capture's
    // place in the stored list (the tie-break of equal creation times).
    mutable QList<AmbrelCapture> m_capturesSorted;
    mutable std::vector<qsizetype> m_capturesSortedPlaces;
    mutable std::optional<quint64> m_capturesSortedAt;
    // The places of the captures written, oldest first.
    std::vector<qsizetype> m_captureLog;
    quint64 m_captureLogBase = firstTaskRevision();
    std::vector<std::function<void()>> m_undo;
    int m_undoScopes = 0;
    std::vector<qsizetype> m_taskLog;
    // Each repository counts from its own point, far from every other's, so
    // that a reader that moves to another repository never takes its
    // revision for one of the old.
    quint64 m_taskLogBase = firstTaskRevision();
    // Where each task and capture is (its first place), so that a change
    // finds the record it replaces without reading every one. Made on the
    // first lookup and followed through the list's log of written places, as
    // the store follows the list; a log that no longer reaches back makes it
    // anew. A place found is checked against its record: a stale one (an
    // append taken back) makes it anew too.
    struct PlaceIndex {
        QHash<QUuid, qsizetype> places;
        std::optional<quint64> at;
    };
    mutable PlaceIndex m_taskPlaces;
    mutable PlaceIndex m_capturePlaces;
    template <typename T>
    static qsizetype indexedPlace(PlaceIndex& index, const QList<T>& list, const std::vector<qsizetype>& log,
                                  quint64 logBase, const QUuid& id);
    // The first place of the record `id` in `member`; -1 when none.
    template <typename T> qsizetype placeOf(QList<T> PersistenceSnapshot::*member, const QUuid& id) const;
    // Where the agent records appended unwritten begin, until a write.
    std::optional<qsizetype> m_unwrittenFrom;
    // The report keys of the first m_agentKeysIndexed agent records: made on
    // the first lookup and extended as records are appended, so a lookup
    // never walks the list. Any removal or replacement forgets it.
    mutable QSet<QString> m_agentKeys;
    mutable qsizetype m_agentKeysIndexed = 0;
    QList<QByteArrayView> m_writePieces;
    QByteArray m_writeVersion;
    std::function<bool()> m_deferWrite;
    bool m_unsaved = false;
    std::map<UnsavedKey, UnsavedRecord> m_unsavedRecords;
    quint64 m_changeCount = 0;
    quint64 m_savedChangeCount = 0;
    int m_batchDepth = 0;
    bool m_batchPersistenceRequested = false;
};

template <typename F> std::invoke_result_t<F&> FileAmbrelRepository::performBatch(F&& body) {
    using Result = std::invoke_result_t<F&>;
    BatchFrame frame = beginBatch();
    try {
        if constexpr (std::is_void_v<Result>) {
            body();
            finishBatch(frame);
        } else {
            Result result = body();
            finishBatch(frame);
            return result;
        }
    } catch (...) {
        abortBatch(frame);
        throw;
    }
}
