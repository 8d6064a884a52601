// Merging another program's version of the data file into memory.
#include "repository/FileAmbrelRepositoryPrivate.h"
#include "support/FastJson.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

PersistenceSnapshot snapshotOf(QByteArray bytes) {
    if (bytes.isEmpty()) {
        PersistenceSnapshot empty;
        empty.schemaVersion = FileAmbrelRepository::currentSchemaVersion;
        return empty;
    }
    bytes.reserve(bytes.size() + Json::FastDocument::padding);
    return PersistenceSnapshot::fromBytes(bytes);
}

} // namespace

std::optional<FileAmbrelRepository::Merge> FileAmbrelRepository::mergeFromFile() {
    if (!m_fileURL || m_batchDepth != 0 || m_undoScopes != 0 || !QFileInfo::exists(*m_fileURL))
        return std::nullopt;
    State theirs = readState(*m_fileURL);
    // The very version this run last read and merged, back in place of
    // this run's write: the other side took that write and kept its own
    // values. Against that base its values would read as unchanged and
    // ours win again, on both sides, each writing its own in turn.
    const bool putBack = theirs.source == m_readBase && !(m_base == QByteArrayView(m_readBase));
    return mergeState(std::move(theirs),
                      putBack ? DataFileMerger::Theirs::putBack : DataFileMerger::Theirs::madeFromBase, true, true);
}

std::optional<FileAmbrelRepository::Merge> FileAmbrelRepository::mergeCopy(const QString& path, bool madeFromBase) {
    if (m_batchDepth != 0 || m_undoScopes != 0)
        return std::nullopt;
    return mergeState(readState(path, true),
                      madeFromBase ? DataFileMerger::Theirs::madeFromBase : DataFileMerger::Theirs::copy,
                      madeFromBase, false);
}

std::optional<FileAmbrelRepository::Merge> FileAmbrelRepository::mergeState(State theirs, DataFileMerger::Theirs kind,
                                                                            bool becomesBase, bool inTheFile) {
    Merge merge;
    // What the file held before their version replaced it, record by record:
    // ours where this run has written it and not changed it since (a merge
    // not yet written leaves memory ahead of the file in records it does not
    // note). A copy may have been made from anything; and when the version
    // this run and the file agreed on is kept beside the file, a sync tool
    // kept both sides of a conflict, and theirs was not made from it.
    DataFileMerger::Written written;
    std::optional<bool> agreedKeptBeside;
    if (inTheFile && !m_mergeUnwritten)
        written = [this, &agreedKeptBeside](PersistenceSnapshot::Slot slot, const QUuid& id) {
            if (slot == PersistenceSnapshot::agentProgressRecordsSlot && m_unwrittenFrom)
                return false;
            if (!agreedKeptBeside)
                agreedKeptBeside = baseKeptBeside();
            if (*agreedKeptBeside)
                return false;
            if (!m_unsaved)
                return true;
            return notesUnsaved(slot) && !m_unsavedRecords.contains(UnsavedKey{int(slot), id});
        };
    // The base read the way it was the first time: it read then.
    merge.result = DataFileMerger::merge(snapshotOf(m_readBase), m_state.snapshot, theirs.snapshot, kind, &m_heldBefore,
                                         written);
    merge.theirBytes = theirs.source;
    if (becomesBase) {
        m_readBase = theirs.source;
        if (inTheFile)
            m_base = Base{theirs.source, std::nullopt};
    }
    // The file holds theirs, or (for a copy) what memory held. Compared as
    // the file holds them: a record this run changed keeps its milliseconds
    // in memory, and the same record read back whole seconds is no change
    // to write, nor one of memory.
    merge.needsWrite =
        !DataFileMerger::sameInFile(merge.result.merged, inTheFile ? theirs.snapshot : m_state.snapshot);
    m_mergeUnwritten = m_mergeUnwritten || merge.needsWrite;
    if (DataFileMerger::sameInFile(merge.result.merged, m_state.snapshot))
        return merge;
    merge.changedMemory = true;
    if (DataFileMerger::sameInFile(merge.result.merged, theirs.snapshot)) {
        // Their version whole: it keeps the bytes it was read with.
        m_state = std::move(theirs);
    } else {
        m_state.snapshot = merge.result.merged;
        // Encoded again on the next write (a merge is rare).
        const PersistenceSnapshot& s = m_state.snapshot;
        const qsizetype sizes[PersistenceSnapshot::slotCount] = {
            s.stages.size(),         s.tasks.size(),    s.captures.size(),       s.operations.size(),
            s.goals.size(),          s.projects.size(), s.contextRecords.size(), s.focusSessions.size(),
            s.reviews.size(),        s.relations.size(), s.agentProgressRecords.size(), s.agentTaskLinks.size()};
        for (int i = 0; i < PersistenceSnapshot::slotCount; ++i) {
            m_state.encoded[i].clear();
            m_state.encoded[i].resize(sizes[i]);
        }
        m_state.allEncoded = false;
        m_state.source.clear();
    }
    m_unwrittenFrom.reset();
    forgetAgentKeys();
    forgetWrittenTaskPlaces();
    forgetWrittenCaptures();
    indexPlaces();
    if (m_state.snapshot.schemaVersion < currentSchemaVersion) {
        m_state.snapshot.schemaVersion = currentSchemaVersion;
        merge.needsWrite = true;
    }
    return merge;
}

bool FileAmbrelRepository::baseKeptBeside() const {
    if (!m_fileURL)
        return false;
    const QFileInfo data(*m_fileURL);
    const qint64 size = m_base.written ? m_base.written->size : m_base.bytes.size();
    const QFileInfoList beside =
        data.absoluteDir().entryInfoList({data.completeBaseName() + u'*'}, QDir::Files | QDir::Hidden);
    return std::any_of(beside.cbegin(), beside.cend(), [&](const QFileInfo& entry) {
        return entry.fileName() != data.fileName() && entry.size() == size && copyHoldsBase(entry.absoluteFilePath());
    });
}

QList<DataFileMerger::Record> FileAmbrelRepository::notTakenFrom(const QString& path) const {
    const State copy = readState(path, true);
    const DataFileMerger::Result result = DataFileMerger::merge(snapshotOf(m_readBase), m_state.snapshot, copy.snapshot,
                                                                DataFileMerger::Theirs::copy, &m_heldBefore);
    return result.lostTheirs + result.changed + result.added;
}

QByteArray FileAmbrelRepository::documentBytes() {
    encodeAllMissing();
    QByteArray out;
    PersistenceSnapshot::document(m_state.snapshot.schemaVersion, m_state.encoded, out);
    return out;
}
