#pragma once

#include "FailingWriter.h"
#include "engines/MemorySecretStore.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "stores/ReportingDataFileWriter.h"
#include "support/Settings.h"
#include "WritesEnded.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

// Reaches the store's repository the way its commands do.
struct AmbrelStoreTestAccess {
    static FileAmbrelRepository& repository(AmbrelStore& store) { return *store.m_repository; }
    // What the store still has to write, written now on its thread and
    // waited for without a turn of the event loop (which would let the sync
    // folder's first scan in before the test is ready for it).
    static void writeNow(AmbrelStore& store) {
        store.saveInBackground();
        while (store.m_backgroundSave)
            store.finishBackgroundSave();
    }
    static void replaceRepository(AmbrelStore& store, std::unique_ptr<FileAmbrelRepository> repository) {
        store.m_repository = std::move(repository);
    }
    static QUuid ownerID(const AmbrelStore& store) { return store.m_ownerID; }
    static QUuid stageID(const AmbrelStore& store) { return store.m_stage.id; }
    // A repository whose writes the test controls, through the writer that
    // tells the store of each write as in a live run.
    static std::shared_ptr<FailingWriter> reportWritesThrough(AmbrelStore& store, const QString& file) {
        // The file as the store's own writes left it.
        writeNow(store);
        auto writer = std::make_shared<FailingWriter>();
        ReportingDataFileWriter::Hooks hooks{
            [&store] { return store.beforeDataFileWrite(); },
            [&store](const DataFileError* failure, const DataFileWriter::Outcome* outcome) {
                store.dataFileWritten(failure, outcome);
            }};
        store.m_repository = std::make_unique<FileAmbrelRepository>(
            file, std::make_shared<ReportingDataFileWriter>(writer, hooks));
        store.m_repository->setWriteDeferral([&store] { return store.deferDataFileWrite(); });
        store.reload();
        return writer;
    }
    // Every look at the clock ends a slice of report ingestion.
    static void sliceAtEveryCheck(AmbrelStore& store) { store.m_agentReportSliceMilliseconds = 0; }
    // The worker runs `gate` before each write (a test holds the write there).
    static void holdWrites(AmbrelStore& store, std::function<void()> gate) {
        store.m_backgroundSaveGate = std::move(gate);
    }
    static bool writesInFlight(const AmbrelStore& store) { return store.m_backgroundSave != nullptr; }
    // The repository asks the store at each write, as the store's own does.
    static void deferWritesToStore(AmbrelStore& store) {
        store.m_repository->setWriteDeferral([&store] { return store.deferDataFileWrite(); });
    }
};

// A live store over a data file in a temporary home, with its own settings.
class AgentStoreFixture {
public:
    AgentStoreFixture() {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
        qputenv("HOME", QFile::encodeName(home.path()));
        // No agent tool of the machine may show up.
        qputenv("PATH", QFile::encodeName(binFolder()));
        QDir().mkpath(binFolder());
        settings = std::make_shared<MemorySettings>();
    }

    QString binFolder() const { return home.path() + QStringLiteral("/bin"); }
    QString syncFolder() const { return home.path() + QStringLiteral("/AmbrelSync"); }
    QString dataFile() const { return home.path() + QStringLiteral("/data/Ambrel/ambrel-v1.json"); }

    std::unique_ptr<AmbrelStore> makeStore() {
        AmbrelStoreServices services;
        // Never the system keyring: a live store reads it at start, and a test
        // without a session bus could wait on it.
        services.secrets = std::make_shared<MemorySecretStore>();
        services.settings = settings;
        services.arguments = QStringList{QStringLiteral("ambrel")};
        services.dataFileLocation = dataFile();
        services.agentWriteInterval = agentWriteInterval;
        services.agentWriteBytesPerSecond = agentWriteBytesPerSecond;
        services.agentWriteLongestInterval = agentWriteLongestInterval;
        return std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, nullptr, services);
    }

    // Puts a repository with a writer the test controls under the store.
    std::shared_ptr<FailingWriter> controlWrites(AmbrelStore& store) {
        AmbrelStoreTestAccess::writeNow(store);
        auto writer = std::make_shared<FailingWriter>();
        AmbrelStoreTestAccess::replaceRepository(store, std::make_unique<FileAmbrelRepository>(dataFile(), writer));
        return writer;
    }

    AmbrelTask addTask(AmbrelStore& store, const QString& title, TaskStatus status = TaskStatus::pending) {
        AmbrelTask task;
        task.ownerID = AmbrelStoreTestAccess::ownerID(store);
        task.stageID = AmbrelStoreTestAccess::stageID(store);
        task.title = title;
        task.status = status;
        task.createdAt = task.updatedAt = QDateTime::currentDateTimeUtc();
        if (status == TaskStatus::completed)
            task.completedAt = task.updatedAt;
        AmbrelStoreTestAccess::repository(store).upsert(task);
        store.reload();
        AmbrelStoreTestAccess::writeNow(store);
        return task;
    }

    // Writes an executable stand-in script.
    QString writeScript(const QString& folder, const QString& name, const QByteArray& body) const {
        QDir().mkpath(folder);
        const QString path = folder + u'/' + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QTemporaryDir home;
    std::shared_ptr<MemorySettings> settings;
    // Empty: agents' changes are written as they come.
    std::optional<std::chrono::milliseconds> agentWriteInterval;
    // Empty: that interval stays as it is, whatever the file's size.
    std::optional<qint64> agentWriteBytesPerSecond;
    std::optional<std::chrono::milliseconds> agentWriteLongestInterval;
};

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    file.close();
    // Appears whole, as an agent writing atomically would.
    QFile::remove(path);
    file.rename(path);
}

inline QByteArray reportJson(const QString& reportID, const QString& status = QStringLiteral("in_progress"),
                             const std::optional<QUuid>& taskID = std::nullopt) {
    QJsonObject object{{"reportVersion", 1}, {"reportID", reportID}, {"agent", "codex"}, {"status", status}};
    if (taskID)
        object.insert("taskID", taskID->toString(QUuid::WithoutBraces));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
