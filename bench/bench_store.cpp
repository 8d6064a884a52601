// The application store's live start-up (constructor to the end of its first
// reload: lock, open, stage write, reload) and one reload with nothing
// changed, each beside the repository's own open of the same file.

#include "StoreFixture.h"
#include "repository/FileAmbrelRepository.h"

#include <QTemporaryDir>
#include <map>
#include <memory>

namespace {

struct DataFile {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QString path;
    std::shared_ptr<MemorySettings> settings;
};

// One file per size, made once; a twentieth of the tasks are in the trash.
const DataFile& dataFile(int tasks) {
    return DataFileFixture::madeOnce<DataFile>(tasks, [](DataFile& f, int tasks) {
        const PersistenceSnapshot s = DataFileFixture::makeSnapshot(tasks, 20);
        f.path = f.dir->filePath(QStringLiteral("Ambrel/ambrel-v1.json"));
        DataFileFixture::writeFile(f.path, s);
        f.settings = StoreFixture::returningUser(s);
    });
}

std::unique_ptr<AmbrelStore> liveStore(const DataFile& f) {
    return StoreFixture::liveStore(StoreFixture::services(f.path, f.settings));
}

void BM_RepositoryOpen(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    for (auto _ : state) {
        FileAmbrelRepository repo(f.path);
        benchmark::DoNotOptimize(repo.fetchTasks(true).size());
    }
}

void BM_StoreLiveStartUp(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    for (auto _ : state) {
        auto store = liveStore(f);
        if (store->runsInMemory())
            state.SkipWithError("the data file did not open");
        state.PauseTiming();
        store.reset();
        // Drops the start-up jobs of the store just destroyed.
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
}

void BM_StoreReloadNoChange(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    auto store = liveStore(f);
    for (auto _ : state)
        store->reload();
    benchmark::DoNotOptimize(store->tasks().size());
}

#define SIZES ->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_RepositoryOpen) SIZES;
BENCHMARK(BM_StoreLiveStartUp) SIZES;
BENCHMARK(BM_StoreReloadNoChange) SIZES;

} // namespace

AMBREL_BENCHMARK_MAIN_WITH_CORE_APPLICATION()
