// Merging another program's version of the data file into memory.
#include "repository/FileAmbrelRepositoryPrivate.h"
#include "repository/PrivateFolder.h"
#include "support/FastJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

namespace {
// A record's older titles kept from earlier runs: the latest ones, which a
// version still travelling between machines may hold.
constexpr qsizetype heldTitlesPerRecord = 32;

QByteArray heldTitleLine(const QUuid& id, size_t hash) {
    return id.toByteArray(QUuid::WithoutBraces) + ' ' + QByteArray::number(quint64(hash), 16) + '\n';
}
} // namespace

void FileAmbrelRepository::keepHeldTitlesIn(const QString& path) {
    m_heldTitlesFile = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QHash<QUuid, QList<size_t>> kept;
    qsizetype lines = 0;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine(256).trimmed().split(' ');
        bool ok = false;
        const size_t hash = fields.size() == 2 ? size_t(fields.at(1).toULongLong(&ok, 16)) : 0;
        const QUuid id = fields.size() == 2 ? QUuid::fromString(QLatin1StringView(fields.at(0))) : QUuid();
        if (!ok || id.isNull())
            continue;
        ++lines;
        QList<size_t>& titles = kept[id];
        titles.removeOne(hash);
        titles.append(hash);
        if (titles.size() > heldTitlesPerRecord)
            titles.removeFirst();
    }
    file.close();
    qsizetype live = 0;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        live += it->size();
        for (const size_t hash : *it)
            m_heldBefore[it.key()].insert(hash);
    }
    // Added to at every write that replaced a title: written anew once
    // mostly repeats.
    if (lines > 1024 && lines > 2 * live) {
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            for (auto it = kept.cbegin(); it != kept.cend(); ++it)
                for (const size_t hash : *it)
                    out.write(heldTitleLine(it.key(), hash));
            out.commit();
        }
    }
}

void FileAmbrelRepository::noteHeldTitle(const QUuid& id, size_t hash) {
    m_heldBefore[id].insert(hash);
    if (m_heldTitlesFile)
        m_heldTitlesUnsaved.append({id, hash});
}

// Only a hint for later merges: a failure costs at most a notice that names
// an older title of ours, so it stops nothing.
void FileAmbrelRepository::saveHeldTitles() noexcept {
    if (!m_heldTitlesFile || m_heldTitlesUnsaved.isEmpty())
        return;
    QByteArray lines;
    for (const auto& [id, hash] : std::as_const(m_heldTitlesUnsaved))
        lines += heldTitleLine(id, hash);
    m_heldTitlesUnsaved.clear();
    try {
        PrivateFolder::ensure(QFileInfo(*m_heldTitlesFile).absolutePath());
        QFile file(*m_heldTitlesFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            file.write(lines);
        else
            qWarning("Could not keep replaced titles in %s: %s", qPrintable(*m_heldTitlesFile),
                     qPrintable(file.errorString()));
    } catch (const std::exception& error) {
        qWarning("Could not keep replaced titles: %s", error.what());
    }
}

QByteArray FileAmbrelRepository::documentBytes() {
    encodeAllMissing();
    QByteArray out;
    PersistenceSnapshot::document(m_state.snapshot.schemaVersion, m_state.encoded, out);
    return out;
}
