// Merging another program's version of the data file into memory.
#include "repository/FileAmbrelRepositoryPrivate.h"
#include "repository/DataFileJoin.h"
#include "repository/DataFileLayout.h"
#include "repository/PrivateFolder.h"
#include "support/FastJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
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
    const std::optional<DataFileLayout> layout = DataFileLayout::scan(bytes);
    return PersistenceSnapshot::fromBytes(bytes, nullptr, layout ? &*layout : nullptr);
}

} // namespace

std::optional<FileAmbrelRepository::Merge> FileAmbrelRepository::mergeFromFile() {
    if (!m_fileURL || m_batchDepth != 0 || m_undoScopes != 0 || !QFileInfo::exists(*m_fileURL))
        return std::nullopt;
    return mergeState(readState(*m_fileURL), true, true);
}

std::optional<FileAmbrelRepository::Merge> FileAmbrelRepository::mergeCopy(const QString& path, bool madeFromBase) {
    if (m_batchDepth != 0 || m_undoScopes != 0)
        return std::nullopt;
    return mergeState(readState(path, true), madeFromBase, false);
}

std::optional<FileAmbrelRepository::Merge> FileAmbrelRepository::mergeState(State theirs, bool madeFromBase,
                                                                            bool inTheFile) {
    Merge merge;
    // Records with history join by it alone. The base only tells, for a
    // record without history (an older Ambrel's file, one edited by hand),
    // which of its fields a version made from the base changed, and that one
    // it left as it was and the other lacks was removed: a copy may have been
    // made from anything, so it is joined without one. The base is read the
    // way it was the first time: it read then. It is read only if a record
    // without history asks for it.
    DataFileJoin::Base base;
    if (madeFromBase)
        base = [bytes = m_readBase] { return snapshotOf(bytes); };
    merge.result = DataFileJoin::join(m_state.snapshot, theirs.snapshot, base, m_state.encoded, theirs.encoded);
    merge.theirBytes = theirs.source;
    if (madeFromBase) {
        m_readBase = theirs.source;
        if (inTheFile)
            m_base = Base{theirs.source, std::nullopt};
    }
    // The file holds theirs, or (for a copy) what memory held. Compared as
    // the file holds them: a record this run changed keeps its milliseconds
    // in memory, and the same record read back whole seconds is no change
    // to write, nor one of memory.
    const PersistenceSnapshot& inFile = inTheFile ? theirs.snapshot : m_state.snapshot;
    merge.needsWrite = !DataFileMerger::sameInFile(merge.result.merged, inFile) ||
                       !(merge.result.merged.history == inFile.history);
    m_mergeUnwritten = m_mergeUnwritten || merge.needsWrite;
    if (DataFileMerger::sameInFile(merge.result.merged, m_state.snapshot)) {
        // The same records; what their history has seen is ours now too.
        if (!(merge.result.merged.history == m_state.snapshot.history))
            m_state.snapshot.history = merge.result.merged.history;
        return merge;
    }
    merge.changedMemory = true;
    if (DataFileMerger::sameInFile(merge.result.merged, theirs.snapshot)) {
        // Their version whole: it keeps the bytes it was read with.
        m_state = std::move(theirs);
        m_state.snapshot.history = merge.result.merged.history;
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

QList<DataFileMerger::Record> FileAmbrelRepository::notTakenFrom(const QString& path) const {
    const State copy = readState(path, true);
    const DataFileMerger::Result result = DataFileJoin::join(m_state.snapshot, copy.snapshot, {}, m_state.encoded,
                                                             copy.encoded);
    return result.lostTheirs + result.changed + result.added;
}

void FileAmbrelRepository::keepMachineIn(const QString& path) {
    m_ownWrite = path;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QString kept = QString::fromLatin1(file.read(64).trimmed());
        if (kept.size() >= 8 && std::all_of(kept.cbegin(), kept.cend(), [](QChar c) {
                return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
            })) {
            m_machine = kept;
            offerIfOlder();
            return;
        }
    }
    // A machine that cannot keep its name stays one machine for this run:
    // the next run counts as another, which costs an entry per record it
    // changes, never a value.
    try {
        PrivateFolder::ensure(QFileInfo(path).absolutePath());
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            out.write(m_machine.toLatin1() + '\n');
            if (out.commit())
                return;
        }
        qWarning("Could not keep this machine's name in %s", qPrintable(path));
    } catch (const std::exception& error) {
        qWarning("Could not keep this machine's name: %s", error.what());
    }
}

// The file as read lacks the change this machine marked when it last wrote:
// it went back. What this machine wrote becomes the offer (joined with an
// offer not yet answered), and the mark goes: it is answered by the offer.
void FileAmbrelRepository::offerIfOlder() {
    const QString markPath = m_ownWrite + QStringLiteral(".mark");
    QFile markFile(markPath);
    if (!markFile.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> mark = markFile.read(256).trimmed().split(' ');
    markFile.close();
    bool slotRead = false, countRead = false;
    const int slot = mark.size() == 4 ? mark.at(1).toInt(&slotRead) : -1;
    const qint64 count = mark.size() == 4 ? mark.at(3).toLongLong(&countRead) : 0;
    const std::optional<QUuid> id = mark.size() == 4 ? Ids::parse(QString::fromLatin1(mark.at(2))) : std::nullopt;
    // Another machine's name (this one's was made anew): nothing to compare.
    if (!slotRead || !countRead || !id || slot < 0 || slot >= PersistenceSnapshot::slotCount ||
        mark.at(0) != m_machine.toLatin1())
        return;
    const FileHistory& h = m_state.snapshot.history;
    qint64 held = 0;
    if (const std::optional<RecordHistory> r = h.records[size_t(slot)].value(*id))
        held = r->versions.value(m_machine);
    if (const std::optional<RecordTombstone> d = h.removed[size_t(slot)].value(*id))
        held = std::max(held, d->versions.value(m_machine));
    if (held >= count)
        return;
    const QString written = m_ownWrite + QStringLiteral(".written"), offered = m_ownWrite + QStringLiteral(".offered");
    if (QFileInfo::exists(written)) {
        try {
            if (QFileInfo::exists(offered)) {
                const PersistenceSnapshot joined =
                    DataFileJoin::join(readState(offered, true).snapshot, readState(written, true).snapshot).merged;
                QSaveFile out(offered);
                if (!out.open(QIODevice::WriteOnly) ||
                    out.write(QJsonDocument(joined.toJson()).toJson(QJsonDocument::Compact)) < 0 || !out.commit())
                    throw std::runtime_error("cannot write the offer");
                QFile::remove(written);
            } else if (!QFile::rename(written, offered)) {
                throw std::runtime_error("cannot keep the offer");
            }
            qInfo("The data file lacks what this machine last wrote; that version is kept at %s", qPrintable(offered));
        } catch (const std::exception& error) {
            qWarning("The data file lacks what this machine last wrote, which cannot be kept: %s", error.what());
            m_wentBackUnkept = true;
            return;
        }
    } else {
        qWarning("The data file lacks what this machine last wrote, and no copy of that version is left");
        m_wentBackUnkept = true;
    }
    QFile::remove(markPath);
}

std::optional<QString> FileAmbrelRepository::olderFileOffer() const {
    if (m_ownWrite.isEmpty())
        return std::nullopt;
    const QString offered = m_ownWrite + QStringLiteral(".offered");
    return QFileInfo::exists(offered) ? std::optional<QString>(offered) : std::nullopt;
}

void FileAmbrelRepository::forgetOlderFileOffer() {
    if (const std::optional<QString> offered = olderFileOffer())
        QFile::remove(*offered);
}

void FileAmbrelRepository::noteHistory(Slot slot, const QUuid& id, const QByteArray* before, const QByteArray* after) {
    if (!keepsHistory(slot))
        return;
    m_lastOwnChange = std::pair(slot, id);
    FileHistory& history = m_state.snapshot.history;
    if (after)
        DataFileJoin::noteChange(history, slot, id, before, *after, m_machine, QDateTime::currentSecsSinceEpoch());
    else if (before)
        DataFileJoin::noteRemoval(history, slot, id, *before, m_machine, QDateTime::currentDateTimeUtc());
}

std::function<void()> FileAmbrelRepository::historyRestorer(Slot slot, const QUuid& id) {
    if (!keepsHistory(slot) || m_undoScopes == 0)
        return {};
    const FileHistory& history = m_state.snapshot.history;
    // The entries as they stand, text and all.
    using RecordEntry = HistoryEntries<RecordHistory>::Entry;
    using TombstoneEntry = HistoryEntries<RecordTombstone>::Entry;
    std::optional<RecordEntry> record;
    std::optional<TombstoneEntry> tombstone;
    if (const RecordEntry* h = history.records[size_t(slot)].find(id))
        record = *h;
    if (const TombstoneEntry* d = history.removed[size_t(slot)].find(id))
        tombstone = *d;
    return [this, slot, id, record = std::move(record), tombstone = std::move(tombstone)] {
        FileHistory& h = m_state.snapshot.history;
        if (record)
            h.records[size_t(slot)].put(*record);
        else
            h.records[size_t(slot)].remove(id);
        if (tombstone)
            h.removed[size_t(slot)].put(*tombstone);
        else
            h.removed[size_t(slot)].remove(id);
    };
}

QByteArray FileAmbrelRepository::documentBytes() {
    encodeAllMissing();
    QByteArray out;
    PersistenceSnapshot::document(m_state.snapshot.schemaVersion, m_state.encoded, out, m_state.snapshot.history);
    return out;
}
