// The live start: identities, the data file and its folder lock.
#include "capture/PreviewTaskParsingService.h"
#include "language/Localization.h"
#include "repository/DataFileError.h"
#include "repository/FileAmbrelRepository.h"
#include "repository/PersistenceError.h"
#include "repository/PrivateFolder.h"
#include "stores/AmbrelStore.h"
#include "stores/ErrorDescription.h"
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
    // A folder that cannot be made or written takes no lock, and needs none:
    // nothing can be saved there, so the file opens for reading and each save
    // fails with its own message.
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
    auto repository = std::make_unique<FileAmbrelRepository>(location);
    m_dataFolderLock = std::move(lock);
    return repository;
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
                // Later saves fail with their own messages; none of this run
                // goes to memory.
                const QString folder = QFileInfo(dataFileLocation).absolutePath();
                m_errorMessage = L(QStringLiteral("无法写入数据文件夹 %@：%@\n你的数据已打开，但在该文件夹可以写入之前，本次的更改都无法保存。"),
                                   {folder, error.description()});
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
