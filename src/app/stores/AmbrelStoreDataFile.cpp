// The live start: identities, the data file and its folder lock.
#include "capture/PreviewTaskParsingService.h"
#include "language/Localization.h"
#include "repository/AtomicDataFileWriter.h"
#include "repository/DataFileError.h"
#include "repository/DataFileWatch.h"
#include "repository/FileAmbrelRepository.h"
#include "repository/PrivateFolder.h"
#include "platform/SingleInstance.h"
#include "stores/AmbrelStore.h"
#include "stores/DataFolderLock.h"
#include "stores/ErrorDescription.h"
#include "stores/NoteJournal.h"
#include "stores/ReportingDataFileWriter.h"
#include "support/Text.h"
#include "support/ZonedCalendar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QStandardPaths>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QString ownerKey = QStringLiteral("localOwnerID");
const QString stageKey = QStringLiteral("localStageID");

[[noreturn]] void refuse(const QString& path, const QString& reason) {
    throw DataFileError(DataFileError::read, path, reason);
}

// Only a regular file of ours that we may read is our data file; anything
// else stays untouched and the run goes to memory. A file we may read but
// not write opens all the same: its data is shown and each save fails with
// its own message.
void checkDataFile(const QString& location) {
    struct stat st;
    if (::stat(QFile::encodeName(location).constData(), &st) != 0) {
        if (errno == ENOENT)
            return;
        refuse(location, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISREG(st.st_mode))
        refuse(location, QStringLiteral("Not a regular file"));
    if (st.st_uid != ::geteuid())
        refuse(location, QStringLiteral("Owned by another user"));
    if (!(st.st_mode & S_IRUSR))
        refuse(location, QStringLiteral("Not readable by its owner"));
}

// How many stored records each owner carries, and the owners in the order
// first met.
struct OwnerCounts {
    QHash<QUuid, qsizetype> counts;
    QList<QUuid> order;
};

OwnerCounts storedOwners(const FileAmbrelRepository& repository) {
    QHash<QUuid, qsizetype> counts;
    QList<QUuid> order;
    const auto count = [&](const auto& records) {
        for (const auto& record : records) {
            auto it = counts.find(record.ownerID);
            if (it == counts.end()) {
                counts.insert(record.ownerID, 1);
                order.append(record.ownerID);
            } else {
                ++*it;
            }
        }
    };
    count(repository.fetchGoals(true));
    count(repository.fetchProjects(true));
    count(repository.fetchTasks(true));
    count(repository.fetchContextRecords(true));
    count(repository.fetchFocusSessions());
    count(repository.fetchReviews());
    return OwnerCounts{std::move(counts), std::move(order)};
}

// The owner most of the stored records carry (the first one met on a tie).
std::optional<QUuid> storedOwner(const OwnerCounts& owners) {
    std::optional<QUuid> best;
    for (const QUuid& owner : owners.order)
        if (!best || owners.counts.value(owner) > owners.counts.value(*best))
            best = owner;
    return best;
}

std::optional<AmbrelStage> storedStage(const FileAmbrelRepository& repository, const QUuid& id) {
    for (const AmbrelStage& stage : repository.fetchStages())
        if (stage.id == id)
            return stage;
    return std::nullopt;
}

bool holdsStage(const FileAmbrelRepository& repository, const QUuid& id) {
    return storedStage(repository, id).has_value();
}

// A stage the run can work in as the file holds it.
bool usable(const AmbrelStage& stage) {
    try {
        stage.validate();
    } catch (...) {
        return false;
    }
    return true;
}

// The stored stage that started last (the later one in the file on a tie).
std::optional<QUuid> latestStage(const FileAmbrelRepository& repository) {
    std::optional<AmbrelStage> latest;
    for (const AmbrelStage& stage : repository.fetchStages())
        if (!latest || stage.startsOn >= latest->startsOn)
            latest = stage;
    return latest ? std::optional<QUuid>(latest->id) : std::nullopt;
}

// Whether a write of the data file is bound to fail (a file made read-only,
// a disk without room for another copy of it): the start then tries one all
// the same, so that the reason is shown at once rather than at the first
// change.
bool writeBoundToFail(const QString& file) {
    const QFileInfo info(file);
    if (info.exists() && !info.isWritable())
        return true;
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(info.absolutePath()).constData(), &disk) != 0)
        return false;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize) < info.size() + 4096;
}

class DataFolderInUse : public std::runtime_error {
public:
    DataFolderInUse() : std::runtime_error("the data folder is in use by another store") {}
};

QString lockPath(const QString& dataFile) {
    return QFileInfo(dataFile).absolutePath();
}

QString runtimeFolderName(const QString& folder) {
    return folder.isEmpty() ? L(QStringLiteral("未设置")) : QDir::toNativeSeparators(folder);
}

} // namespace

QString AmbrelStore::storeURL() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("Ambrel/ambrel-v1.json"));
}

// Only a text that is a UUID counts; any other type or text reads as absent.
std::optional<QUuid> AmbrelStore::storedID(const QString& key) const {
    const std::optional<QVariant> value = m_settings->value(key);
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return Ids::parse(value->toString());
}

std::unique_ptr<FileAmbrelRepository> AmbrelStore::openDataFile(const QString& location) {
    // A folder that cannot be made or written takes no lock yet: nothing can
    // be saved there, so the file opens for reading, and the lock is taken
    // before the first write once the folder can be written again.
    std::unique_ptr<DataFolderLock> lock;
    try {
        PrivateFolder::ensure(QFileInfo(location).absolutePath());
        DataFolderLock::Outcome outcome;
        lock = DataFolderLock::take(lockPath(location), &outcome);
        if (outcome == DataFolderLock::Outcome::heldByAnother)
            throw DataFolderInUse();
    } catch (const DataFileError&) {
        lock.reset();
    }
    checkDataFile(location);
    // Held before the first write, which may come while opening (an older
    // schema is written back at once).
    m_dataFolderLock = std::move(lock);
    m_dataFileLocation = location;
    // Set before the file is read, so that a write by another program from
    // then on is seen.
    m_dataFileWatch = std::make_unique<DataFileWatch>(location);
    ReportingDataFileWriter::Hooks hooks{[this] { return beforeDataFileWrite(); },
                                         [this](const DataFileError* failure, const DataFileWriter::Outcome* outcome) {
                                             dataFileWritten(failure, outcome);
                                         }};
    auto repository = std::make_unique<FileAmbrelRepository>(
        location, std::make_shared<ReportingDataFileWriter>(std::make_shared<AtomicDataFileWriter>(), hooks));
    // Per machine and data file, never in the data folder, which a sync
    // tool carries to the other machines.
    repository->keepMachineIn(NoteJournal::pathFor(location, QStringLiteral("machine")));
    return repository;
}

// One writer per folder before every write: a run that started without the
// folder's lock (the folder could not be written), or whose folder was
// deleted and made again, takes it again; a folder that another live run has
// taken meanwhile refuses the write. A file that another program wrote since
// this run last read or wrote it is kept aside, never overwritten; the write
// may replace only the version this run knows (what lands after this check
// is kept aside by the write itself).
DataFileWriter::Guard AmbrelStore::beforeDataFileWrite() {
    // After the write in flight, whose file this one replaces.
    settleBackgroundSave();
    DataFileWriter::Guard guard;
    if (m_runsInMemory || m_dataFileLocation.isEmpty())
        return guard;
    const QFileInfo info(m_dataFileLocation);
    guard.asideStem = conflictStem();
    if (!m_dataFolderLock || !m_dataFolderLock->stillHeld()) {
        m_dataFolderLock.reset();
        DataFolderLock::Outcome outcome;
        m_dataFolderLock = DataFolderLock::take(lockPath(m_dataFileLocation), &outcome);
        if (outcome == DataFolderLock::Outcome::heldByAnother)
            throw DataFileError(DataFileError::inUse, QFileInfo(m_dataFileLocation).absolutePath(),
                                L(QStringLiteral("正被另一个 Ambrel 使用")));
    }
    // Another program's version moves aside for this write and is merged
    // right after it; nothing is then expected at the path (a linked file
    // keeps its content, which was copied). A file that holds the very bytes
    // this run last wrote or took (opened and closed, touched, put back) is
    // no other version.
    if (!m_dataFileWatch)
        guard.expected = DataFileWatch::identityOf(m_dataFileLocation);
    else if (!m_dataFileWatch->changed())
        guard.expected = m_dataFileWatch->known();
    else if (m_repository && m_repository->fileHoldsBase()) {
        m_dataFileWatch->synced();
        guard.expected = m_dataFileWatch->known();
    } else if (const std::optional<QString> aside = keepChangedDataFileAside(guard.asideStem)) {
        otherVersionKeptAside(*aside);
        if (info.isSymLink())
            guard.expected = DataFileWatch::identityOf(m_dataFileLocation);
    }
    return guard;
}

void AmbrelStore::otherVersionKeptAside(const QString& path) {
    // The bytes this run last wrote or took, put back or touched by another
    // program after this run looked: no other version, and no copy of it
    // stays for a sync tool to carry.
    if (m_repository && m_repository->copyHoldsBase(path)) {
        QFile::remove(path);
        qCInfo(logger()) << "a version moved aside held this run's own bytes and was removed:" << path;
        return;
    }
    // Moved aside by this run: as a copy it made, it goes once the file holds
    // all of it, and gives way to the same bytes another machine kept aside.
    m_copiesMadeHere.insert(path);
    m_keptAside.append(path);
    if (m_conflictScan)
        m_conflictScan->start(0);
}

// The change this write carries cannot be laid over another program's
// version in place, so that version moves aside under a name that says what
// it is. In UTC, marked so, so that names made on machines in other zones
// sort by when they were made.
QString AmbrelStore::conflictStem() const {
    const QFileInfo info(m_dataFileLocation);
    return info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".conflict-") +
           m_clock->now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")) + u'Z';
}

std::optional<QString> AmbrelStore::keepChangedDataFileAside(const QString& stem) {
    const QByteArray path = QFile::encodeName(m_dataFileLocation);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return std::nullopt; // removed: nothing to keep, the write puts the file back
    // Only a file is another program's data; a folder or a pipe in its place
    // stays, and the write fails on it as it would have.
    struct stat target {};
    if (::stat(path.constData(), &target) != 0 || !S_ISREG(target.st_mode))
        return std::nullopt;
    const QFileInfo info(m_dataFileLocation);
    QString copy = stem + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(copy) || QFileInfo(copy).isSymLink(); ++n)
        copy = stem + u'-' + QString::number(n) + QStringLiteral(".json");
    // A linked data file keeps its link: its content is copied instead.
    const bool kept = S_ISLNK(st.st_mode) ? QFile::copy(m_dataFileLocation, copy)
                                          : ::rename(path.constData(), QFile::encodeName(copy).constData()) == 0;
    if (!kept)
        throw DataFileError(DataFileError::write, info.absolutePath(), qt_error_string(errno));
    // Nothing is lost by it: the version is merged right after the write.
    qCInfo(logger()) << "another program's data file was moved aside for this write, to be merged, as" << copy;
    return copy;
}

void AmbrelStore::watchDataFile() {
    m_conflictScan = new QTimer(this);
    m_conflictScan->setSingleShot(true);
    connect(m_conflictScan, &QTimer::timeout, this, &AmbrelStore::scanConflictCopies);
    // Copies left from before this run are named from the start.
    m_conflictScan->start(0);
    if (!m_dataFileWatch || m_dataFileWatch->descriptor() < 0)
        return;
    m_dataFileSettle = new QTimer(this);
    m_dataFileSettle->setSingleShot(true);
    connect(m_dataFileSettle, &QTimer::timeout, this, &AmbrelStore::examineChangedDataFile);
    m_dataFileNotifier = new QSocketNotifier(m_dataFileWatch->descriptor(), QSocketNotifier::Read, this);
    m_dataFolderReturn = new QTimer(this);
    m_dataFolderReturn->setInterval(1000);
    connect(m_dataFolderReturn, &QTimer::timeout, this, &AmbrelStore::lookForReturningDataFolder);
    connect(m_dataFileNotifier, &QSocketNotifier::activated, this, [this] {
        // A burst of writes is looked at once it settles.
        if (m_dataFileWatch->changed() && (!m_dataFileSettle->isActive() || m_dataFileUnreadableChecks == 0))
            m_dataFileSettle->start(250);
        // A sync tool's conflict copy may have come, or a named one gone.
        m_conflictScan->start(300);
    });
}

// Another program's version, looked at while the run is idle: taken in
// when it reads; when it does not (half written, damaged) it never replaces
// good data and is kept aside once it has stayed that way.
void AmbrelStore::examineChangedDataFile() {
    // Our own write in flight is a change too: looked at once it is settled;
    // so is a change still to be written, whose write keeps that version.
    if (m_backgroundSave)
        return;
    if (m_repository->hasUnsavedChanges()) {
        // Agents' changes held for their interval would keep that version
        // out of sight as long (minutes on a large file): they are written
        // now, and the write merges it.
        if (m_dataFileWatch && m_dataFileWatch->changed())
            m_agentWriteGroup.endNow();
        return;
    }
    if (!m_dataFileWatch || !m_dataFileWatch->changed())
        return;
    if (!QFileInfo::exists(m_dataFileLocation)) {
        dataFileWentMissing();
        return;
    }
    dataFileIsBack();
    // Changes this run could not save live only in memory: the next save
    // keeps the other version aside instead.
    if (m_dataFolderProblem)
        return;
    m_dataFileWatch->synced();
    // The bytes this run last wrote or took, opened, touched or put back:
    // no new version, nothing to merge, write or say.
    if (m_repository->fileHoldsBase()) {
        m_dataFileUnreadableChecks = 0;
        return;
    }
    try {
        mergeOtherVersion(std::nullopt, true);
        m_dataFileUnreadableChecks = 0;
    } catch (...) {
        m_dataFileWatch->markChanged();
        qCWarning(logger()) << "the data file changed on disk and cannot be read:" << ErrorDescription::current();
    }
    if (!m_dataFileWatch->changed())
        return;
    // A slow writer gets a moment to finish.
    if (++m_dataFileUnreadableChecks < 2) {
        m_dataFileSettle->start(2000);
        return;
    }
    m_dataFileUnreadableChecks = 0;
    try {
        keepChangedDataFileAside(conflictStem());
        m_repository->writeNow();
        m_conflictScan->start(0);
    } catch (const DataFileError& error) {
        noteDataFolderProblem(error, false);
    } catch (...) {
        setErrorMessage(L(QStringLiteral("保存失败：%@"), {ErrorDescription::current()}));
    }
}

// Said at once; the run keeps its data, and its next change (or its quit)
// writes the file again. A folder that went away is no longer watched: its
// path is looked at until one is back, then watched and read as any other
// program's version.
void AmbrelStore::dataFileWentMissing() {
    if (!m_dataFileMissing) {
        m_dataFileMissing = true;
        qCWarning(logger()) << "the data file was removed while the run lasts";
        emit dataFolderProblemChanged();
    }
    if (!m_dataFileWatch->watching())
        m_dataFolderReturn->start();
}

void AmbrelStore::lookForReturningDataFolder() {
    if (!m_dataFileWatch->watchAgain())
        return;
    m_dataFolderReturn->stop();
    // Back with its file: read it now, as no event will tell of it.
    if (m_dataFileWatch->changed())
        m_dataFileSettle->start(250);
}

void AmbrelStore::dataFileIsBack() {
    if (m_dataFolderReturn)
        m_dataFolderReturn->stop();
    if (!std::exchange(m_dataFileMissing, false))
        return;
    emit dataFolderProblemChanged();
}

std::optional<QString> AmbrelStore::dataFileMissingNotice() const {
    if (!m_dataFileMissing)
        return std::nullopt;
    return L(QStringLiteral("数据文件 %@ 已被删除或移走。你的数据仍在 Ambrel 中，下一次更改（或退出时）会重新写入该文件；如果文件被放回原处，Ambrel 会自动读入并与你的数据合并。"),
             {QDir::toNativeSeparators(m_dataFileLocation)});
}

void AmbrelStore::dataFileWritten(const DataFileError* failure, const DataFileWriter::Outcome* outcome) {
    if (!failure && m_dataFileWatch) {
        // A file that another program put there after this write is its own
        // change.
        if (outcome)
            m_dataFileWatch->syncedWith(outcome->written);
        else
            m_dataFileWatch->synced();
        dataFileIsBack();
    }
    if (!failure && outcome)
        for (const QString& aside : outcome->keptAside) {
            qCInfo(logger()) << "another program's data file was moved aside for this write, to be merged, as"
                             << aside;
            otherVersionKeptAside(aside);
        }
    // A write made at once: what waited for it hears once it is done.
    if (!failure && (!m_savedWaiters.empty() || !m_capturesAwaitingSave.isEmpty()))
        QMetaObject::invokeMethod(this, [this] { runSavedWaiters(); }, Qt::QueuedConnection);
    if (failure) {
        m_dataFolderProblemIsNew = !m_dataFolderProblem;
        noteDataFolderProblem(*failure, false);
        return;
    }
    if (!m_dataFolderProblem)
        return;
    m_dataFolderProblem.reset();
    m_dataFolderRefusedChange = false;
    emit dataFolderProblemChanged();
}

void AmbrelStore::noteDataFolderProblem(const DataFileError& failure, bool refusedChange) {
    const DataFolderProblem problem{QFileInfo(m_dataFileLocation).absolutePath(), failure.description(),
                                    failure.kind() == DataFileError::inUse};
    if (m_dataFolderProblem == problem && (!refusedChange || m_dataFolderRefusedChange))
        return;
    m_dataFolderProblem = problem;
    m_dataFolderRefusedChange = m_dataFolderRefusedChange || refusedChange;
    emit dataFolderProblemChanged();
}

// Called from a failure's catch handler: once the folder is known not to
// take saves, a change it refuses is said by the lasting notice, in its
// words, not by a message box per change. The failure that first shows the
// folder's state still gets its message.
bool AmbrelStore::sayRefusedChangeInNotice() {
    const std::exception_ptr current = std::current_exception();
    const bool known = m_dataFolderProblem && !m_dataFolderProblemIsNew;
    m_dataFolderProblemIsNew = false;
    if (!current || !known)
        return false;
    try {
        std::rethrow_exception(current);
    } catch (const DataFileError& error) {
        if (error.kind() == DataFileError::read)
            return false;
        noteDataFolderProblem(error, true);
        return true;
    } catch (...) {
    }
    return false;
}

std::optional<QString> AmbrelStore::dataFolderNotice() const {
    if (!m_dataFolderProblem)
        return m_dataFileMissing ? dataFileMissingNotice()
               : m_olderFile     ? std::optional<QString>(olderFileNotice(false))
                                 : dataFileConflictNotice();
    const QStringList arguments{m_dataFolderProblem->folder, m_dataFolderProblem->reason};
    if (m_dataFolderProblem->inUseByAnother)
        return L(QStringLiteral("数据文件 %@ 正被另一个 Ambrel 使用，本次的更改不会保存。请先退出另一个 Ambrel，之后的更改会自动保存。"),
                 {QDir::toNativeSeparators(m_dataFileLocation)});
    if (m_dataFolderRefusedChange)
        return L(QStringLiteral("刚才的更改没有保存：无法写入数据文件夹 %@（%@）。请让该文件夹可以写入或腾出磁盘空间，然后再试一次。"),
                 arguments);
    return L(QStringLiteral("无法写入数据文件夹 %@（%@），更改暂时不会保存。该文件夹可以写入（或腾出磁盘空间）后会自动恢复保存。"),
             arguments);
}

std::optional<QString> AmbrelStore::dataFolderExplanation() const {
    if (!m_dataFolderProblem)
        return m_dataFileMissing ? dataFileMissingNotice()
               : m_olderFile     ? std::optional<QString>(olderFileNotice(true))
                                 : dataFileConflictExplanation();
    if (m_dataFolderProblem->inUseByAnother)
        return L(QStringLiteral("数据文件 %@ 正被另一个 Ambrel 使用。\n本次的更改暂时不会保存，退出后会丢失。请先退出另一个 Ambrel，之后的更改会自动保存。"),
                 {QDir::toNativeSeparators(m_dataFileLocation)});
    return L(QStringLiteral("无法写入数据文件夹 %@：%@\n你的数据已打开，但在该文件夹可以写入之前，本次的更改都无法保存。请让该文件夹可以写入（或腾出磁盘空间），之后的更改会自动保存。"),
             {m_dataFolderProblem->folder, m_dataFolderProblem->reason});
}

// Names everything a quit would lose, so that "discard" loses only that:
// the changes held in memory alone, record by record, and the text in the
// capture field.
std::optional<QString> AmbrelStore::quitWarning() const {
    if (!m_runsInMemory && !m_dataFolderProblem)
        return std::nullopt;
    const QString where = m_runsInMemory
                              ? L(QStringLiteral("本次运行只保存在内存中"))
                              : L(QStringLiteral("无法写入数据文件夹 %@"), {m_dataFolderProblem->folder});
    const bool typed = !Text::isBlank(m_composerText);
    FileAmbrelRepository::UnsavedSummary unsaved;
    if (m_repository && (m_runsInMemory || m_repository->hasUnsavedChanges()))
        unsaved = m_repository->unsavedSummary();
    if (unsaved.isEmpty())
        return typed ? std::optional(L(QStringLiteral("输入框中的记录还没有保存（%@），退出后会丢失。仍要退出吗？"), {where}))
                     : std::nullopt;
    const auto count = [](int n) { return QString::number(n); };
    QStringList kinds;
    if (unsaved.todosAdded)
        kinds.append(L(QStringLiteral("新建 %@ 个"), {count(unsaved.todosAdded)}));
    if (unsaved.todosCompleted)
        kinds.append(L(QStringLiteral("完成 %@ 个"), {count(unsaved.todosCompleted)}));
    if (unsaved.todosDeleted)
        kinds.append(L(QStringLiteral("删除 %@ 个"), {count(unsaved.todosDeleted)}));
    if (unsaved.todosEdited)
        kinds.append(L(QStringLiteral("修改 %@ 个"), {count(unsaved.todosEdited)}));
    const QString separator = AmbrelLocalization::isEnglish() ? QStringLiteral(", ") : QStringLiteral("、");
    QStringList parts;
    if (unsaved.todos())
        parts.append(L(QStringLiteral("%@ 个待办（%@）"), {count(unsaved.todos()), kinds.join(separator)}));
    if (unsaved.projects)
        parts.append(L(QStringLiteral("%@ 个项目的更改"), {count(unsaved.projects)}));
    if (unsaved.captures)
        parts.append(L(QStringLiteral("收集箱中的 %@ 条记录"), {count(unsaved.captures)}));
    if (unsaved.others)
        parts.append(L(QStringLiteral("%@ 项其他更改"), {count(unsaved.others)}));
    if (typed)
        return L(QStringLiteral("以下更改还没有保存（%@）：%@，以及输入框中的文字。退出后都会丢失。仍要退出吗？"),
                 {where, parts.join(separator)});
    return L(QStringLiteral("以下更改还没有保存（%@）：%@。退出后会丢失。仍要退出吗？"), {where, parts.join(separator)});
}

// A data file removed and not back by the end of the run is written again:
// the run holds the only copy of its data.
void AmbrelStore::writeMissingDataFileBeforeQuit() {
    if (!m_dataFileMissing || !m_repository || QFileInfo::exists(m_dataFileLocation))
        return;
    try {
        m_repository->writeNow();
    } catch (...) {
        qCWarning(logger()) << "the removed data file could not be written again:" << ErrorDescription::current();
    }
}

void AmbrelStore::releaseDataFolderLock() {
    m_dataFolderLock.reset();
}

std::optional<QString> AmbrelStore::memoryModeExplanation() const {
    if (!m_memoryModeCause)
        return std::nullopt;
    if (!m_memoryModeCause->reason && m_memoryModeCause->holder && m_memoryModeCause->holderRuntime) {
        const QString pid = QString::number(*m_memoryModeCause->holder);
        return L(QStringLiteral("数据文件 %@ 正被另一个 Ambrel 使用。\n它是进程 %@，本次运行联系不到它：它的运行时文件夹（XDG_RUNTIME_DIR）是 %@，本次运行的是 %@，例如经由 su 或 ssh 启动时就会这样。该文件保持原样，其中的待办都还在，本次运行不会修改它；本次的更改只保存在内存中，退出后会丢失。请到那个 Ambrel 所在的会话中使用它，或退出它、结束进程 %@（例如运行 kill %@），然后重新启动Ambrel。"),
                 {m_memoryModeCause->file, pid, runtimeFolderName(*m_memoryModeCause->holderRuntime),
                  runtimeFolderName(qEnvironmentVariable("XDG_RUNTIME_DIR")), pid, pid});
    }
    if (!m_memoryModeCause->reason && m_memoryModeCause->holder) {
        const QString pid = QString::number(*m_memoryModeCause->holder);
        return L(QStringLiteral("数据文件 %@ 正被另一个 Ambrel 使用。\n它是进程 %@，没有回应。该文件保持原样，其中的待办都还在，本次运行不会修改它；本次的更改只保存在内存中，退出后会丢失。请退出那个 Ambrel，或结束进程 %@（例如运行 kill %@），然后重新启动Ambrel。"),
                 {m_memoryModeCause->file, pid, pid, pid});
    }
    if (!m_memoryModeCause->reason)
        return L(QStringLiteral("数据文件 %@ 正被另一个 Ambrel 使用。\n该文件保持原样，本次运行不会修改它。本次的更改只保存在内存中，退出后会丢失。请先退出另一个 Ambrel，然后重新启动。"),
                 {m_memoryModeCause->file});
    return L(QStringLiteral("无法读取数据文件 %@：%@\n该文件保持原样，本次运行不会修改它。本次的更改只保存在内存中，退出后会丢失。请修复或移走该文件，然后重新启动Ambrel。"),
             {m_memoryModeCause->file, ErrorDescription::ofRead(m_memoryModeCause->reason)});
}

std::optional<QString> AmbrelStore::memoryModeHolderLine() const {
    if (!m_memoryModeCause || m_memoryModeCause->reason || !m_memoryModeCause->holder)
        return std::nullopt;
    if (m_memoryModeCause->holderRuntime)
        return L(QStringLiteral("内存模式：数据文件正被另一个 Ambrel（进程 %@）使用，它在另一个运行时文件夹中（例如经由 su 或 ssh 启动），本次运行联系不到它；你的待办仍在文件中。请退出或结束那个进程，然后重新启动Ambrel。"),
                 {QString::number(*m_memoryModeCause->holder)});
    return L(QStringLiteral("内存模式：数据文件正被另一个 Ambrel（进程 %@）使用，它没有回应；你的待办仍在文件中。请退出或结束那个进程，然后重新启动Ambrel。"),
             {QString::number(*m_memoryModeCause->holder)});
}

bool AmbrelStore::hasChangesOnlyInMemory() const {
    if (!m_runsInMemory)
        return false;
    const FileAmbrelRepository& r = *m_repository;
    // The run began with nothing in memory: anything held now is its own,
    // except the agents' reports, which the sync folder keeps and the next
    // start reads again.
    return !r.fetchStages().isEmpty() || !r.fetchTasks(true).isEmpty() || !r.fetchCaptures().isEmpty() ||
           !r.fetchGoals(true).isEmpty() || !r.fetchProjects(true).isEmpty() ||
           !r.fetchContextRecords(true).isEmpty() || !r.fetchFocusSessions().isEmpty() ||
           !r.fetchReviews().isEmpty() || !r.fetchRelations().isEmpty() || !r.fetchAgentTaskLinks().isEmpty() ||
           !r.fetchOperations().isEmpty();
}

void AmbrelStore::startLive(const std::shared_ptr<TaskParsingService>& parser, const QString& dataFileLocation) {
    m_parser = parser ? parser : std::make_shared<PreviewTaskParsingService>();
    m_connectionLabel.wording = [parser = m_parser] { return parser->connectionLabel(); };
    std::optional<QUuid> ownerSetting = storedID(ownerKey);
    std::optional<QUuid> stageSetting = storedID(stageKey);
    const QString stageName = L(QStringLiteral("当前阶段"));
    const QDateTime startsOn = ZonedCalendar(QTimeZone::systemTimeZone()).startOfDay(m_clock->now());

    try {
        std::unique_ptr<FileAmbrelRepository> repository = openDataFile(dataFileLocation);
        // Lost settings must not orphan the stored records: their owner and
        // latest stage are taken over; only an empty file gets new ones.
        // Settings that name another data set's owner or stage (a restored
        // folder, a second machine's settings) are treated alike when the
        // file holds stages of its own: an empty stage of theirs would hide
        // every todo of the file.
        const OwnerCounts owners = storedOwners(*repository);
        const std::optional<QUuid> fileStage = latestStage(*repository);
        const bool foreignOwner = ownerSetting && !owners.order.isEmpty() && !owners.counts.contains(*ownerSetting);
        const bool foreignStage = stageSetting && !holdsStage(*repository, *stageSetting);
        if (fileStage && (foreignOwner || foreignStage)) {
            qCInfo(logger()) << "the settings name another data set's owner or stage: the data file's are taken";
            if (foreignOwner)
                ownerSetting.reset();
            stageSetting.reset();
        }
        m_ownerID = ownerSetting ? *ownerSetting : storedOwner(owners).value_or(Ids::newId());
        // A stage the file holds is taken as it is: renaming it in this run's
        // language or moving its start to this run's day would rewrite the
        // file at every start, and two machines in different languages or
        // zones would then rewrite it in turn without end. Only a file
        // without a usable stage gets one.
        const std::optional<QUuid> chosenStage = stageSetting ? stageSetting : fileStage;
        const std::optional<AmbrelStage> stored =
            chosenStage ? storedStage(*repository, *chosenStage) : std::nullopt;
        m_stage = stored && usable(*stored) ? *stored
                                            : AmbrelStage(chosenStage.value_or(Ids::newId()), stageName, startsOn);
        // Without the lock, or where it is bound to fail, the write is tried
        // all the same, so the reason the folder takes none is shown at start.
        if (!m_dataFolderLock || !stored || !usable(*stored) || writeBoundToFail(dataFileLocation)) {
            try {
                repository->upsert(m_stage);
            } catch (const DataFileError& error) {
                // The file opened: its data is shown, and the folder that
                // cannot take the stage is named with the system's reason.
                // Later refused saves are said by the lasting notice; none of
                // this run goes to memory.
                noteDataFolderProblem(error, false);
                m_dataFolderProblemIsNew = false;
                m_errorMessage = dataFolderExplanation();
            }
        }
        m_repository = std::move(repository);
        m_repository->setWriteDeferral([this] { return deferDataFileWrite(); });
        m_unsavedCaptureNote = std::make_unique<UnsavedCaptureNote>(dataFileLocation);
        m_interruptedWorkNote = std::make_unique<InterruptedWorkNote>(dataFileLocation);
        watchDataFile();
        offerOlderFile();
        if (!ownerSetting)
            m_settings->setValue(ownerKey, Ids::text(m_ownerID));
        if (!stageSetting)
            m_settings->setValue(stageKey, Ids::text(m_stage.id));
    } catch (...) {
        // The file keeps its bytes: nothing of this run is written to it, and
        // no identity is stored that the file's records would not carry.
        m_memoryModeCause = MemoryModeCause{QFileInfo(dataFileLocation).absoluteFilePath(), nullptr, std::nullopt};
        try {
            throw;
        } catch (const DataFolderInUse&) {
            m_memoryModeCause->holder = DataFolderLock::holder(lockPath(dataFileLocation));
            if (m_memoryModeCause->holder)
                m_memoryModeCause->holderRuntime = SingleInstance::otherRuntimeFolder(*m_memoryModeCause->holder);
        } catch (...) {
            m_memoryModeCause->reason = std::current_exception();
        }
        m_dataFolderLock.reset();
        m_dataFileWatch.reset();
        m_repository = std::make_unique<FileAmbrelRepository>();
        m_runsInMemory = true;
        m_ownerID = ownerSetting.value_or(Ids::newId());
        m_stage = AmbrelStage(stageSetting.value_or(Ids::newId()), stageName, startsOn);
        m_errorMessage = memoryModeExplanation();
        // Stays for the whole run, after the message itself is dismissed.
        m_connectionLabel.wording = [holder = m_memoryModeCause->holder,
                                     elsewhere = m_memoryModeCause->holderRuntime.has_value()] {
            // Which run holds the data, so that a user who sees no todos
            // knows they are not gone.
            if (holder && elsewhere)
                return L(QStringLiteral("数据文件正被另一个 Ambrel（进程 %@）使用，它在另一个运行时文件夹中，本次运行联系不到它；本次运行只保存在内存中。"),
                         {QString::number(*holder)});
            if (holder)
                return L(QStringLiteral("数据文件正被另一个 Ambrel（进程 %@）使用，它没有回应；本次运行只保存在内存中。"),
                         {QString::number(*holder)});
            return L(QStringLiteral("本地数据文件暂不可用，已切换到本次运行内存模式。"));
        };
    }

    restoreUnsavedCaptures();
    sayInterruptedWork();
    restoreCaptureDraft();
    reload();
    m_selectedProjectID = m_projects.isEmpty() ? std::nullopt : std::optional<QUuid>(m_projects.first().id);
    resumePendingCaptures();
    startAgentCollaboration();
    startJob("refreshLocalCodexStatus", [](AmbrelStore& store) { store.refreshLocalCodexStatus(); });
    startJob("refreshCustomAPIStatus", [](AmbrelStore& store) { store.refreshCustomAPIStatus(); });
    startJob("reconcileSystemReminders", [](AmbrelStore& store) { store.reconcileSystemReminders(false); });
}
