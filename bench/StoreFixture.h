#pragma once

// The application store on a data file, and the main() of the store
// benchmarks, shared by them.

#include "DataFileFixture.h"
#include "engines/MemorySecretStore.h"
#include "platform/FakeNotificationCenter.h"
#include "stores/AmbrelStore.h"
#include "support/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace StoreFixture {

// Points the application's home, data and settings folders into `home`, so
// that a benchmark never reads or writes the user's own.
inline void useHome(const QTemporaryDir& home) {
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
}

// A live store's services on the data file at `path`, with fakes where it
// would reach the desktop.
inline AmbrelStoreServices services(const QString& path, std::shared_ptr<Settings> settings,
                                    std::shared_ptr<const Clock> clock = {}) {
    AmbrelStoreServices s;
    s.settings = std::move(settings);
    if (clock)
        s.clock = std::move(clock);
    s.dataFileLocation = path;
    s.arguments = QStringList{QStringLiteral("ambrel")};
    s.notificationCenter = std::make_shared<FakeNotificationCenter>();
    s.secrets = std::make_shared<MemorySecretStore>();
    return s;
}

inline std::unique_ptr<AmbrelStore> liveStore(AmbrelStoreServices services) {
    return std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, nullptr, std::move(services));
}

// The identities the snapshot's records carry, as a returning user has them.
inline std::shared_ptr<MemorySettings> returningUser(const PersistenceSnapshot& s) {
    auto settings = std::make_shared<MemorySettings>();
    settings->setValue(QStringLiteral("localOwnerID"), Ids::text(s.tasks.first().ownerID));
    settings->setValue(QStringLiteral("localStageID"), Ids::text(s.stages.first().id));
    return settings;
}

} // namespace StoreFixture

// main() of a benchmark that needs a QCoreApplication.
#define AMBREL_BENCHMARK_MAIN_WITH_CORE_APPLICATION()                                                        \
    int main(int argc, char** argv) {                                                                        \
        QCoreApplication app(argc, argv);                                                                    \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
