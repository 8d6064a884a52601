#pragma once

#include "engines/MemorySecretStore.h"
#include "platform/FakeNotificationCenter.h"
#include "repository/DataFileWatch.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "support/Settings.h"
#include "WritesEnded.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <poll.h>

// Reaches the store's repository the way its commands will.
struct AmbrelStoreTestAccess {
    static FileAmbrelRepository& repository(AmbrelStore& store) { return *store.m_repository; }
    static void replaceRepository(AmbrelStore& store, std::unique_ptr<FileAmbrelRepository> repository) {
        store.m_repository = std::move(repository);
    }
    static QUuid ownerID(const AmbrelStore& store) { return store.m_ownerID; }
    static AmbrelStage stage(const AmbrelStore& store) { return store.m_stage; }
    static bool ordered(const AmbrelStore& store, TaskView view) {
        return store.m_taskOrders[std::size_t(view)].has_value();
    }
    static CaptureCandidateCoordinator& captureCandidateCoordinator(AmbrelStore& store) {
        return *store.m_captureCandidateCoordinator;
    }
    static CaptureCandidateCoordinator& customAPICoordinator(AmbrelStore& store) {
        return *store.m_customAPICoordinator;
    }
    static CaptureCandidateCoordinator& localRuleCoordinator(AmbrelStore& store) {
        return *store.m_localRuleCoordinator;
    }
    // The worker runs `gate` before each write (a test holds the write there).
    static void holdWrites(AmbrelStore& store, std::function<void()> gate) {
        store.m_backgroundSaveGate = std::move(gate);
    }
    // Something happened to the data file that the store has not looked at.
    static bool dataFileEventPending(AmbrelStore& store) {
        if (!store.m_dataFileWatch)
            return false;
        pollfd unread{store.m_dataFileWatch->descriptor(), POLLIN, 0};
        return ::poll(&unread, 1, 0) > 0 || (store.m_dataFileSettle && store.m_dataFileSettle->isActive());
    }
};

// Settings in memory that remember which keys were read and written.
class RecordingSettings final : public Settings {
public:
    std::optional<QVariant> value(const QString& key) const override {
        reads.append(key);
        return m_values.value(key);
    }
    void setValue(const QString& key, const QVariant& value) override {
        writes.append(key);
        m_values.setValue(key, value);
    }
    void remove(const QString& key) override { m_values.remove(key); }

    mutable QStringList reads;
    QStringList writes;

private:
    MemorySettings m_values;
};

// The services of a store whose settings record every access, with its data
// file in `dataFolder` and the other services standing in.
inline AmbrelStoreServices recordingServices(std::shared_ptr<RecordingSettings> settings, const QString& dataFolder) {
    AmbrelStoreServices services;
    services.settings = std::move(settings);
    services.notificationCenter = std::make_shared<FakeNotificationCenter>();
    services.arguments = QStringList{QStringLiteral("ambrel")};
    services.dataFileLocation = dataFolder + QStringLiteral("/ambrel-v1.json");
    return services;
}

// The record with this identifier in one of the store's lists.
template <typename Record> std::optional<Record> recordWithID(const QList<Record>& records, const QUuid& id) {
    for (const Record& record : records)
        if (record.id == id)
            return record;
    return std::nullopt;
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
