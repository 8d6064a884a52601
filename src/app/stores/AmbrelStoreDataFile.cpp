// The live start: identities, the data file and its folder lock.
#include "capture/PreviewTaskParsingService.h"
#include "language/Localization.h"
#include "repository/AtomicDataFileWriter.h"
#include "repository/DataFileError.h"
#include "repository/FileAmbrelRepository.h"
#include "repository/PersistenceError.h"
#include "repository/PrivateFolder.h"
#include "stores/AmbrelStore.h"
#include "stores/ErrorDescription.h"
#include "stores/ReportingDataFileWriter.h"
#include "support/Text.h"
#include "support/ZonedCalendar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimeZone>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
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

// The owner most of the stored records carry (the first one met on a tie).
std::optional<QUuid> storedOwner(const FileAmbrelRepository& repository) {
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
    std::optional<QUuid> best;
    for (const QUuid& owner : order)
        if (!best || counts.value(owner) > counts.value(*best))
            best = owner;
    return best;
}

// The stored stage that started last (the later one in the file on a tie).
std::optional<QUuid> latestStage(const FileAmbrelRepository& repository) {
    std::optional<AmbrelStage> latest;
    for (const AmbrelStage& stage : repository.fetchStages())
        if (!latest || stage.startsOn >= latest->startsOn)
            latest = stage;
    return latest ? std::optional<QUuid>(latest->id) : std::nullopt;
}

class DataFolderInUse : public std::runtime_error {
public:
    DataFolderInUse() : std::runtime_error("the data folder is in use by another store") {}
};

// Whether the lock's holder still runs: a lock that a run left behind in a
// folder made read-only cannot be removed, yet it stops no one.
bool heldByLiveProcess(const QLockFile& lock) {
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Qt warns on stderr when it cannot remove its own lock file. With the folder
// made read-only while the run lasted the user can do nothing about it, and
// the next start takes the stale lock over; every other message passes on.
QtMessageHandler previousHandler = nullptr;

void quietAboutTheLockFile(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("lock file")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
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
    std::unique_ptr<QLockFile> lock;
    try {
        PrivateFolder::ensure(QFileInfo(location).absolutePath());
        lock = std::make_unique<QLockFile>(location + QStringLiteral(".lock"));
        // Only a lock whose process has died is stale, however old it is.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError && heldByLiveProcess(*lock))
                throw DataFolderInUse();
            lock.reset();
        }
    } catch (const DataFileError&) {
        lock.reset();
    }
    checkDataFile(location);
    // Held before the first write, which may come while opening (an older
    // schema is written back at once).
    m_dataFolderLock = std::move(lock);
    m_dataFileLocation = location;
    ReportingDataFileWriter::Hooks hooks{[this] { beforeDataFileWrite(); },
                                         [this](const DataFileError* failure) { dataFileWritten(failure); }};
    return std::make_unique<FileAmbrelRepository>(
        location, std::make_shared<ReportingDataFileWriter>(std::make_shared<AtomicDataFileWriter>(), hooks));
}

// A run that started without the folder's lock (the folder could not be
// written) takes it before its first write there; a folder another live run
// has taken meanwhile refuses the write.
void AmbrelStore::beforeDataFileWrite() {
    if (m_runsInMemory || m_dataFolderLock || m_dataFileLocation.isEmpty())
        return;
    auto lock = std::make_unique<QLockFile>(m_dataFileLocation + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_dataFolderLock = std::move(lock);
        return;
    }
    if (lock->error() == QLockFile::LockFailedError && heldByLiveProcess(*lock))
        throw DataFileError(DataFileError::write, QFileInfo(m_dataFileLocation).absolutePath(),
                            QStringLiteral("In use by another Ambrel"));
}

void AmbrelStore::dataFileWritten(const DataFileError* failure) {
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
    const DataFolderProblem problem{QFileInfo(m_dataFileLocation).absolutePath(), failure.description()};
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
        return std::nullopt;
    const QStringList arguments{m_dataFolderProblem->folder, m_dataFolderProblem->reason};
    if (m_dataFolderRefusedChange)
        return L(QStringLiteral("刚才的更改没有保存：无法写入数据文件夹 %@（%@）。请让该文件夹可以写入或腾出磁盘空间，然后再试一次。"),
                 arguments);
    return L(QStringLiteral("无法写入数据文件夹 %@（%@），更改暂时不会保存。该文件夹可以写入（或腾出磁盘空间）后会自动恢复保存。"),
             arguments);
}

std::optional<QString> AmbrelStore::dataFolderExplanation() const {
    if (!m_dataFolderProblem)
        return std::nullopt;
    return L(QStringLiteral("无法写入数据文件夹 %@：%@\n你的数据已打开，但在该文件夹可以写入之前，本次的更改都无法保存。请让该文件夹可以写入（或腾出磁盘空间），之后的更改会自动保存。"),
             {m_dataFolderProblem->folder, m_dataFolderProblem->reason});
}

std::optional<QString> AmbrelStore::quitWarning() const {
    if (hasChangesOnlyInMemory() || (m_runsInMemory && !Text::isBlank(m_composerText)))
        return L(QStringLiteral("本次运行的更改只保存在内存中，退出后会丢失。仍要退出吗？"));
    if (m_dataFolderProblem && !Text::isBlank(m_composerText))
        return L(QStringLiteral("输入框中的记录还没有保存（无法写入数据文件夹 %@），退出后会丢失。仍要退出吗？"),
                 {m_dataFolderProblem->folder});
    return std::nullopt;
}

void AmbrelStore::releaseDataFolderLock() {
    if (!m_dataFolderLock)
        return;
    previousHandler = qInstallMessageHandler(quietAboutTheLockFile);
    m_dataFolderLock.reset();
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

std::optional<QString> AmbrelStore::memoryModeExplanation() const {
    if (!m_memoryModeCause)
        return std::nullopt;
    if (!m_memoryModeCause->reason)
        return L(QStringLiteral("数据文件 %@ 正被另一个 Ambrel 使用。\n该文件保持原样，本次运行不会修改它。本次的更改只保存在内存中，退出后会丢失。请先退出另一个 Ambrel，然后重新启动。"),
                 {m_memoryModeCause->file});
    return L(QStringLiteral("无法读取数据文件 %@：%@\n该文件保持原样，本次运行不会修改它。本次的更改只保存在内存中，退出后会丢失。请修复或移走该文件，然后重新启动Ambrel。"),
             {m_memoryModeCause->file, *m_memoryModeCause->reason});
}

bool AmbrelStore::hasChangesOnlyInMemory() const {
    if (!m_runsInMemory)
        return false;
    const FileAmbrelRepository& r = *m_repository;
    // The run began with nothing in memory: anything held now is its own.
    return !r.fetchStages().isEmpty() || !r.fetchTasks(true).isEmpty() || !r.fetchCaptures().isEmpty() ||
           !r.fetchGoals(true).isEmpty() || !r.fetchProjects(true).isEmpty() ||
           !r.fetchContextRecords(true).isEmpty() || !r.fetchFocusSessions().isEmpty() ||
           !r.fetchReviews().isEmpty() || !r.fetchRelations().isEmpty() ||
           !r.fetchAgentProgressRecords().isEmpty() || !r.fetchAgentTaskLinks().isEmpty() ||
           !r.fetchOperations().isEmpty();
}

void AmbrelStore::startLive(const std::shared_ptr<TaskParsingService>& parser, const QString& dataFileLocation) {
    m_parser = parser ? parser : std::make_shared<PreviewTaskParsingService>();
    m_connectionLabel.wording = [parser = m_parser] { return parser->connectionLabel(); };
    const std::optional<QUuid> ownerSetting = storedID(ownerKey);
    const std::optional<QUuid> stageSetting = storedID(stageKey);
    const QString stageName = L(QStringLiteral("当前阶段"));
    const QDateTime startsOn = ZonedCalendar(QTimeZone::systemTimeZone()).startOfDay(m_clock->now());

    try {
        std::unique_ptr<FileAmbrelRepository> repository = openDataFile(dataFileLocation);
        // Lost settings must not orphan the stored records: their owner and
        // latest stage are taken over; only an empty file gets new ones.
        m_ownerID = ownerSetting ? *ownerSetting : storedOwner(*repository).value_or(Ids::newId());
        m_stage = AmbrelStage(stageSetting ? *stageSetting : latestStage(*repository).value_or(Ids::newId()),
                              stageName, startsOn);
        // The same stage already stored (a later start on the same day)
        // would rewrite the file with the bytes it holds: skip it once the
        // lock has shown the folder writable. Without the lock the write is
        // tried all the same, so the reason it fails is shown at start.
        if (m_dataFolderLock && repository->fetchStages().contains(m_stage)) {
            m_stage.validate();
        } else {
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
        if (!ownerSetting)
            m_settings->setValue(ownerKey, Ids::text(m_ownerID));
        if (!stageSetting)
            m_settings->setValue(stageKey, Ids::text(m_stage.id));
    } catch (...) {
        // The file keeps its bytes: nothing of this run is written to it, and
        // no identity is stored that the file's records would not carry.
        m_memoryModeCause = MemoryModeCause{QFileInfo(dataFileLocation).absoluteFilePath(), std::nullopt};
        try {
            throw;
        } catch (const DataFolderInUse&) {
        } catch (const PersistenceError& error) {
            m_memoryModeCause->reason = error.version()
                                            ? QStringLiteral("unsupported schema version %1").arg(*error.version())
                                            : ErrorDescription::current();
        } catch (...) {
            m_memoryModeCause->reason = ErrorDescription::current();
        }
        m_dataFolderLock.reset();
        m_repository = std::make_unique<FileAmbrelRepository>();
        m_runsInMemory = true;
        m_ownerID = ownerSetting.value_or(Ids::newId());
        m_stage = AmbrelStage(stageSetting.value_or(Ids::newId()), stageName, startsOn);
        m_errorMessage = memoryModeExplanation();
        // Stays for the whole run, after the message itself is dismissed.
        m_connectionLabel.wording = [] { return L(QStringLiteral("本地数据文件暂不可用，已切换到本次运行内存模式。")); };
    }

    reload();
    m_selectedProjectID = m_projects.isEmpty() ? std::nullopt : std::optional<QUuid>(m_projects.first().id);
    resumePendingCaptures();
    startAgentCollaboration();
    startJob("refreshLocalCodexStatus", [](AmbrelStore& store) { store.refreshLocalCodexStatus(); });
    startJob("refreshCustomAPIStatus", [](AmbrelStore& store) { store.refreshCustomAPIStatus(); });
    startJob("reconcileSystemReminders", [](AmbrelStore& store) { store.reconcileSystemReminders(false); });
}
