// The live start: identities, the data file and its folder lock.
#include "capture/PreviewTaskParsingService.h"
#include "language/Localization.h"
#include "repository/DataFileError.h"
#include "repository/FileAmbrelRepository.h"
#include "repository/PrivateFolder.h"
#include "stores/AmbrelStore.h"
#include "support/ZonedCalendar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ownerKey = QStringLiteral("localOwnerID");
const QString stageKey = QStringLiteral("localStageID");

[[noreturn]] void refuse(const QString& path, const QString& reason) {
    throw DataFileError(DataFileError::read, path, reason);
}

// Only a regular file of ours that we may read and write is our data file;
// anything else stays untouched and the run goes to memory.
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
    if ((st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR))
        refuse(location, QStringLiteral("Not readable and writable by its owner"));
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
    PrivateFolder::ensure(QFileInfo(location).absolutePath());
    auto lock = std::make_unique<QLockFile>(location + QStringLiteral(".lock"));
    // Only a lock whose process has died is stale, however old it is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        throw DataFolderInUse();
    checkDataFile(location);
    auto repository = std::make_unique<FileAmbrelRepository>(location);
    m_dataFolderLock = std::move(lock);
    return repository;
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
        // would rewrite the file with the bytes it holds: the lock has shown
        // the folder writable and the check above the file, so skip it.
        if (repository->fetchStages().contains(m_stage))
            m_stage.validate();
        else
            repository->upsert(m_stage);
        m_repository = std::move(repository);
        if (!ownerSetting)
            m_settings->setValue(ownerKey, Ids::text(m_ownerID));
        if (!stageSetting)
            m_settings->setValue(stageKey, Ids::text(m_stage.id));
    } catch (...) {
        // The file keeps its bytes: nothing of this run is written to it, and
        // no identity is stored that the file's records would not carry.
        m_dataFolderLock.reset();
        m_repository = std::make_unique<FileAmbrelRepository>();
        m_runsInMemory = true;
        m_ownerID = ownerSetting.value_or(Ids::newId());
        m_stage = AmbrelStage(stageSetting.value_or(Ids::newId()), stageName, startsOn);
        const QString message = L(QStringLiteral("本地数据文件暂不可用，已切换到本次运行内存模式。"));
        m_errorMessage = message;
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
