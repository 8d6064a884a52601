#include "repository/AtomicDataFileWriter.h"
#include "repository/DataFileError.h"
#include "repository/DataFileLayout.h"
#include "repository/FileAmbrelRepositoryPrivate.h"
#include "repository/PrivateFolder.h"
#include "support/FastJson.h"
#include "support/Json.h"
#include "support/SafeFileReader.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// Opening and upgrading the data file, and writing it.

namespace {

// Far beyond any real data set; a stray file of many gigabytes put in its
// place must not exhaust memory.
constexpr qint64 maxDataFileBytes = qint64(1) << 30;

// Whether there is a data file to open. Only a path that plainly does not
// exist is a first start; a dangling symlink, a loop or a folder that cannot
// be searched is a file that cannot be read, or the first save would write
// somewhere else or replace what is there.
bool dataFileExists(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw DataFileError(DataFileError::read, path, qt_error_string(errno));
}

// Only a regular file, or a symlink to one: a folder or a pipe in its place
// is not our data.
QByteArray readDataFile(const QString& path, SafeFileReader::Rule rule) {
    QString reason;
    auto contents = SafeFileReader::readAll(path, maxDataFileBytes, rule, &reason);
    if (!contents)
        throw DataFileError(DataFileError::read, path, reason);
    return std::move(contents->bytes);
}

// Whether `name` is `file` plus the suffix a save's temporary copy gets:
// a dot and six random letters. Six letters that read as a word (all lower
// case, all upper case, or capitalised: ".backup", ".Broken") may be a name
// someone chose for a copy they keep; those stay, and with them a few of
// ours, which is harmless.
bool isSaveLeftoverName(std::string_view name, std::string_view file) {
    // A guarded write's name for it, which sync tools skip:
    // "~syncthing~<file>.<suffix>.tmp".
    constexpr std::string_view prefix = "~syncthing~", extension = ".tmp";
    if (name.size() == prefix.size() + file.size() + 7 + extension.size() && name.substr(0, prefix.size()) == prefix &&
        name.substr(name.size() - extension.size()) == extension)
        name = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    if (name.size() != file.size() + 7 || name.substr(0, file.size()) != file || name[file.size()] != '.')
        return false;
    const std::string_view suffix = name.substr(file.size() + 1);
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (!std::all_of(suffix.begin(), suffix.end(), [&](char c) { return lower(c) || upper(c); }))
        return false;
    const bool word = std::all_of(suffix.begin() + 1, suffix.end(), lower) ||
                      std::all_of(suffix.begin(), suffix.end(), upper);
    return !word;
}

// A save killed while it commits leaves its temporary copy of the file,
// under the file's name plus a random suffix, beside the file it replaces
// (the symlink's target when the data file is a link). Each later such kill
// would add one. Only regular files of this user go, never the data file.
void removeSaveLeftovers(const QString& path) {
    struct stat data {};
    if (::stat(QFile::encodeName(path).constData(), &data) != 0)
        return;
    QStringList files{QFileInfo(path).absoluteFilePath()};
    const QString target = QFileInfo(path).canonicalFilePath();
    if (!target.isEmpty() && target != files.first())
        files.append(target);
    for (const QString& file : std::as_const(files)) {
        const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
        const QByteArray own = QFile::encodeName(QFileInfo(file).fileName());
        DIR* dir = ::opendir(folder.constData());
        if (!dir)
            continue;
        const int fd = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (!isSaveLeftoverName(name, std::string_view(own.constData(), size_t(own.size()))))
                continue;
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                st.st_uid != ::geteuid() || (st.st_dev == data.st_dev && st.st_ino == data.st_ino))
                continue;
            // A folder we may not write keeps them; nothing else depends on it.
            ::unlinkat(fd, entry->d_name, 0);
        }
        ::closedir(dir);
    }
}

// Short, as it stands in every history entry; random, as two machines must
// never share one.
QString newMachineName() {
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    return QString::fromLatin1(bytes.toHex().left(12));
}

} // namespace

FileAmbrelRepository::State FileAmbrelRepository::readState(const QString& path, bool ownFileOnly) {
    QByteArray bytes = readDataFile(path, ownFileOnly ? SafeFileReader::Rule::ownRegularFileOnly
                                                     : SafeFileReader::Rule::anyRegularFile);
    // The parser would call nothing at all "illegal value".
    if (bytes.isEmpty())
        throw JsonDecodeError(QStringLiteral("the file is empty (0 bytes)"));
    // The SIMD parser reads a little past the end.
    bytes.reserve(bytes.size() + Json::FastDocument::padding);
    // Bytes in the written form are read record by record, in parallel, and
    // lend each unchanged record its bytes for the next write.
    std::optional<DataFileLayout> layout = DataFileLayout::scan(bytes);
    PersistenceSnapshot::Canonical canonical;
    PersistenceSnapshot snapshot = PersistenceSnapshot::fromBytes(bytes, &canonical, layout ? &*layout : nullptr);
    if (snapshot.schemaVersion < 1 || snapshot.schemaVersion > currentSchemaVersion)
        throw PersistenceError::schemaVersion(snapshot.schemaVersion);
    State state;
    state.snapshot = std::move(snapshot);
    // A file already in the written form lends each record its bytes; any
    // other record is encoded on the first write. Opening only decodes.
    if (state.snapshot.schemaVersion != currentSchemaVersion)
        layout.reset();
    for (int i = 0; i < PersistenceSnapshot::slotCount; ++i) {
        const QList<bool>& plain = canonical[i];
        QList<QByteArray>& encoded = state.encoded[i];
        encoded.resize(plain.size());
        if (!layout || layout->records[i].size() != plain.size())
            continue;
        for (qsizetype k = 0; k < plain.size(); ++k)
            if (plain.at(k)) {
                const DataFileLayout::Span span = layout->records[i].at(k);
                encoded[k] = QByteArray::fromRawData(bytes.constData() + span.offset, span.size);
            }
    }
    state.source = std::move(bytes);
    return state;
}

FileAmbrelRepository::FileAmbrelRepository(std::optional<QString> fileURL,
                                           std::shared_ptr<DataFileWriter> writer)
    : m_fileURL(std::move(fileURL)),
      m_writer(writer ? std::move(writer) : std::make_shared<AtomicDataFileWriter>()),
      m_machine(newMachineName()) {
    m_state.snapshot.schemaVersion = currentSchemaVersion;
    if (!m_fileURL || !dataFileExists(*m_fileURL))
        return;
    m_state = readState(*m_fileURL);
    m_base = Base{m_state.source, std::nullopt};
    m_readBase = m_state.source;
    indexPlaces();
    if (m_state.snapshot.schemaVersion < currentSchemaVersion) {
        m_state.snapshot.schemaVersion = currentSchemaVersion;
        persist();
    }
    removeSaveLeftovers(*m_fileURL);
}

bool FileAmbrelRepository::reloadFromFile() {
    if (!m_fileURL || m_batchDepth != 0 || m_undoScopes != 0 || m_unsaved || !dataFileExists(*m_fileURL))
        return false;
    State state = readState(*m_fileURL);
    std::optional<qsizetype> unwrittenFrom;
    if (m_unwrittenFrom) {
        // Unwritten records carry no references: they go after the file's.
        const QList<AgentProgressRecord>& mine = m_state.snapshot.agentProgressRecords;
        const QList<QByteArray>& myBytes = m_state.encoded[PersistenceSnapshot::agentProgressRecordsSlot];
        QList<AgentProgressRecord>& theirs = state.snapshot.agentProgressRecords;
        QList<QByteArray>& theirBytes = state.encoded[PersistenceSnapshot::agentProgressRecordsSlot];
        QSet<QString> keys;
        keys.reserve(theirs.size());
        for (const AgentProgressRecord& record : std::as_const(theirs))
            keys.insert(record.reportKey);
        const qsizetype from = theirs.size();
        for (qsizetype i = *m_unwrittenFrom; i < mine.size(); ++i) {
            if (keys.contains(mine.at(i).reportKey))
                continue;
            theirs.append(mine.at(i));
            theirBytes.append(myBytes.at(i));
        }
        if (theirs.size() > from)
            unwrittenFrom = from;
    }
    m_base = Base{state.source, std::nullopt};
    m_readBase = state.source;
    m_mergeUnwritten = false;
    if (state.snapshot == m_state.snapshot)
        return false;
    m_state = std::move(state);
    m_unwrittenFrom = unwrittenFrom;
    forgetAgentKeys();
    // Every place may differ: readers of the task list read it whole.
    forgetWrittenTaskPlaces();
    forgetWrittenCaptures();
    indexPlaces();
    if (m_state.snapshot.schemaVersion < currentSchemaVersion) {
        m_state.snapshot.schemaVersion = currentSchemaVersion;
        persist();
    }
    return true;
}

void FileAmbrelRepository::indexPlaces() {
    m_operationPlaces = {};
    operationIndex(QUuid());
    placeOf(&PersistenceSnapshot::tasks, QUuid());
    placeOf(&PersistenceSnapshot::captures, QUuid());
}

void FileAmbrelRepository::encodeAllMissing() {
    if (m_state.allEncoded)
        return;
    for (int i = 0; i < PersistenceSnapshot::slotCount; ++i)
        m_state.snapshot.encodeMissing(Slot(i), m_state.encoded[i]);
    m_state.allEncoded = true;
}

std::optional<FileAmbrelRepository::Save> FileAmbrelRepository::prepareSave() {
    Q_ASSERT(m_batchDepth == 0 && m_undoScopes == 0);
    if (!m_fileURL) {
        m_unwrittenFrom.reset();
        return std::nullopt;
    }
    PrivateFolder::ensure(QFileInfo(*m_fileURL).absolutePath());
    encodeAllMissing();
    return saveOfMemory();
}

FileAmbrelRepository::Save FileAmbrelRepository::saveOfMemory() const {
    Save save;
    save.m_path = m_fileURL.value_or(QString());
    save.m_schemaVersion = m_state.snapshot.schemaVersion;
    for (int i = 0; i < PersistenceSnapshot::slotCount; ++i)
        save.m_encoded[i] = m_state.encoded[i];
    // Records read from the file point into it.
    save.m_source = m_state.source;
    save.m_history = m_state.snapshot.history;
    save.m_agentRecords = m_state.snapshot.agentProgressRecords.size();
    save.m_changeCount = m_changeCount;
    save.m_ownWrite = m_ownWrite;
    save.m_mark = ownMark();
    return save;
}

QByteArray FileAmbrelRepository::ownMark() const {
    if (m_ownWrite.isEmpty() || !m_lastOwnChange)
        return {};
    // This machine's count of its last change as the history holds it now
    // (an undo may have taken the change back).
    const auto& [slot, id] = *m_lastOwnChange;
    const FileHistory& h = m_state.snapshot.history;
    qint64 count = 0;
    if (const std::optional<RecordHistory> r = h.records[size_t(slot)].value(id))
        count = r->versions.value(m_machine);
    else if (const std::optional<RecordTombstone> d = h.removed[size_t(slot)].value(id))
        count = d->versions.value(m_machine);
    if (count == 0)
        return {};
    return QStringLiteral("%1 %2 %3 %4").arg(m_machine).arg(int(slot)).arg(Ids::text(id)).arg(count).toLatin1();
}

bool FileAmbrelRepository::Base::operator==(QByteArrayView file) const {
    if (!written)
        return !bytes.isNull() && file == QByteArrayView(bytes);
    return file.size() == written->size && ByteDigest::of(file) == *written;
}

bool FileAmbrelRepository::fileHoldsBase() const {
    if (!m_fileURL)
        return false;
    QString reason;
    const auto contents = SafeFileReader::readAll(*m_fileURL, maxDataFileBytes, SafeFileReader::Rule::anyRegularFile,
                                                  &reason);
    return contents && m_base == QByteArrayView(contents->bytes);
}

bool FileAmbrelRepository::copyHoldsBase(const QString& copy) const {
    QString reason;
    const auto contents =
        SafeFileReader::readAll(copy, maxDataFileBytes, SafeFileReader::Rule::ownRegularFileOnly, &reason);
    return contents && m_base == QByteArrayView(contents->bytes);
}

namespace {

ByteDigest::Value digestOf(const QList<QByteArrayView>& pieces) {
    ByteDigest digest;
    for (const QByteArrayView piece : pieces)
        digest.add(piece);
    return digest.value();
}

} // namespace

void FileAmbrelRepository::Save::write(DataFileWriter& writer) {
    QList<QByteArrayView> pieces;
    QByteArray version;
    PersistenceSnapshot::documentPieces(m_schemaVersion, m_encoded, pieces, version, m_history);
    writer.writePieces(m_path, pieces);
    m_written = digestOf(pieces);
    keepOwnWrite(pieces);
}

DataFileWriter::Outcome FileAmbrelRepository::Save::write(DataFileWriter& writer,
                                                          const DataFileWriter::Guard& guard) {
    QList<QByteArrayView> pieces;
    QByteArray version;
    PersistenceSnapshot::documentPieces(m_schemaVersion, m_encoded, pieces, version, m_history);
    DataFileWriter::Outcome outcome = writer.writeGuarded(m_path, pieces, guard);
    m_written = digestOf(pieces);
    keepOwnWrite(pieces);
    return outcome;
}

void FileAmbrelRepository::Save::keepOwnWrite(const QList<QByteArrayView>& pieces) const {
    FileAmbrelRepository::keepOwnWrite(m_ownWrite, m_path, m_mark, pieces);
}

void FileAmbrelRepository::keepOwnWrite(const QString& ownWrite, const QString& path, const QByteArray& mark,
                                        const QList<QByteArrayView>& pieces) {
    if (ownWrite.isEmpty())
        return;
    const QString kept = ownWrite + QStringLiteral(".written");
    const QByteArray next = QFile::encodeName(kept + QStringLiteral(".new"));
    // A copy, not a second name: a folder copied over the data folder by
    // hand writes into the file in place, and would change a link too. The
    // kernel copies it from the file just written (sharing its blocks where
    // the file system can); else the bytes are written again. No sync to the
    // disk: it only has to outlive this run, not a crash.
    qint64 size = 0;
    for (const QByteArrayView piece : pieces)
        size += piece.size();
    bool held = false;
    const int to = ::open(next.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (to >= 0) {
        const int from = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (from >= 0 && ::fstat(from, &st) == 0 && st.st_size == size) {
            qint64 copied = 0;
            while (copied < size) {
                const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(size - copied), 0);
                if (n <= 0)
                    break;
                copied += n;
            }
            held = copied == size;
        }
        if (from >= 0)
            ::close(from);
        if (!held && ::ftruncate(to, 0) == 0 && ::lseek(to, 0, SEEK_SET) == 0) {
            held = true;
            for (const QByteArrayView piece : pieces)
                for (qsizetype done = 0; held && done < piece.size();) {
                    const ssize_t n = ::write(to, piece.data() + done, size_t(piece.size() - done));
                    held = n > 0 || (n < 0 && errno == EINTR);
                    done += std::max<ssize_t>(n, 0);
                }
        }
        held = ::close(to) == 0 && held;
    }
    if (!held || ::rename(next.constData(), QFile::encodeName(kept).constData()) != 0) {
        ::unlink(next.constData());
        qWarning("Could not keep what this machine wrote in %s", qPrintable(kept));
        return;
    }
    if (mark.isEmpty())
        return;
    QSaveFile marked(ownWrite + QStringLiteral(".mark"));
    if (!marked.open(QIODevice::WriteOnly) || marked.write(mark + '\n') != mark.size() + 1 || !marked.commit())
        qWarning("Could not mark what this machine wrote in %s", qPrintable(marked.fileName()));
}

void FileAmbrelRepository::Save::unshare() {
    for (QList<QByteArray>& encoded : m_encoded)
        encoded.detach();
    m_history.detach();
}

void FileAmbrelRepository::Save::release() {
    for (QList<QByteArray>& encoded : m_encoded)
        encoded = {};
    m_source = {};
    m_history = {};
}

void FileAmbrelRepository::saveWritten(const Save& save) {
    Q_ASSERT(save.m_written);
    m_base = Base{QByteArray(), save.m_written};
    m_savedChangeCount = std::max(m_savedChangeCount, save.m_changeCount);
    if (save.m_changeCount == m_changeCount) {
        m_unsaved = false;
        m_mergeUnwritten = false;
    }
    forgetSavedChanges(m_savedChangeCount);
    if (!m_unwrittenFrom)
        return;
    // Records appended after the save was made wait for the next write.
    if (m_state.snapshot.agentProgressRecords.size() <= save.m_agentRecords)
        m_unwrittenFrom.reset();
    else if (*m_unwrittenFrom < save.m_agentRecords)
        m_unwrittenFrom = save.m_agentRecords;
}

qsizetype FileAmbrelRepository::recordCount() const {
    qsizetype count = 0;
    for (const QList<QByteArray>& encoded : m_state.encoded)
        count += encoded.size();
    return count;
}

void FileAmbrelRepository::writeNow() {
    if (m_batchDepth == 0)
        persistImmediately();
    else
        m_batchPersistenceRequested = true;
}

// MARK: Writing

void FileAmbrelRepository::persist() {
    if (m_batchDepth != 0) {
        m_batchPersistenceRequested = true;
        return;
    }
    persistImmediately();
}

void FileAmbrelRepository::persistImmediately() {
    if (!m_fileURL) {
        m_unwrittenFrom.reset();
        return;
    }
    if (m_deferWrite && m_deferWrite()) {
        m_unsaved = true;
        ++m_changeCount;
        return;
    }
    PrivateFolder::ensure(QFileInfo(*m_fileURL).absolutePath());
    encodeAllMissing();
    // The records' own bytes go to the file as they are: joining them into
    // a file-sized buffer first costs a copy of the file, and on the first
    // save a fresh page for every 4 KiB of it.
    PersistenceSnapshot::documentPieces(m_state.snapshot.schemaVersion, m_state.encoded, m_writePieces,
                                        m_writeVersion, m_state.snapshot.history);
    m_writer->writePieces(*m_fileURL, m_writePieces);
    keepOwnWrite(m_ownWrite, *m_fileURL, ownMark(), m_writePieces);
    m_base = Base{QByteArray(), digestOf(m_writePieces)};
    m_unwrittenFrom.reset();
    m_unsaved = false;
    m_mergeUnwritten = false;
    m_savedChangeCount = m_changeCount;
    m_unsavedRecords.clear();
}

void FileAmbrelRepository::forgetSavedChanges(quint64 savedChangeCount) {
    if (!m_unsaved) {
        m_unsavedRecords.clear();
        return;
    }
    std::erase_if(m_unsavedRecords, [savedChangeCount](const auto& entry) {
        return entry.second.changeCount <= savedChangeCount;
    });
}

FileAmbrelRepository::UnsavedSummary FileAmbrelRepository::unsavedSummary() const {
    UnsavedSummary summary;
    for (const auto& [key, record] : m_unsavedRecords) {
        switch (key.first) {
        case Slot::tasksSlot: {
            const AmbrelTask* now = RepositoryLookup::findById(m_state.snapshot.tasks, key.second);
            const std::optional<AmbrelTask>& before = record.todoBefore;
            if (record.added || !before)
                ++summary.todosAdded;
            else if (now && now->deletedAt && !before->deletedAt)
                ++summary.todosDeleted;
            else if (now && now->status == TaskStatus::completed && before->status != TaskStatus::completed)
                ++summary.todosCompleted;
            else
                ++summary.todosEdited;
            break;
        }
        case Slot::projectsSlot:
            ++summary.projects;
            break;
        case Slot::capturesSlot:
            ++summary.captures;
            break;
        default:
            ++summary.others;
        }
    }
    return summary;
}
