// Agent progress reports applied by the application store on a large data
// file, beside the repository's one-change write on the same file in the
// same run:
//   ApplyReports        one scan's batch of reports, from the hand-over to
//                       the store until the batch is stored and the lists
//                       reloaded (every report names a live task; every
//                       fifth says "done" and completes it)
//   RepositoryTaskChange one task changed and saved by the repository
// ApplyReports also reports the longest single stretch the main thread spent
// on the batch (longest_ms).
// The target: a batch costs at most three plain saves.

#include "LiveStoreFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>

namespace {

using LiveStoreFixture::LiveStore;
using LiveStoreFixture::SavedFile;
using LiveStoreFixture::savedFile;

// A live store whose sync folder is empty, its first scan of it done.
std::unique_ptr<LiveStore> liveStore(const SavedFile& f) {
    auto live = std::make_unique<LiveStore>(f, [](LiveStore& copy, MemorySettings& settings) {
        settings.setValue(QStringLiteral("agentSyncFolderPath"), copy.dir.filePath(QStringLiteral("sync")));
    });
    while (live->store->isRefreshingAgentTasks())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return live;
}

QList<AgentProgressReport> reports(const SavedFile& f, int count, int round) {
    QList<AgentProgressReport> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QUuid& taskID = f.taskIDs.at(i % f.taskIDs.size());
        list.append(AgentProgressReport(QStringLiteral("report-%1-%2").arg(round).arg(i), QStringLiteral("codex"),
                                        taskID, i % 5 == 0 ? AgentWorkStatus::done : AgentWorkStatus::inProgress,
                                        i % 5 == 0 ? 100 : 40, QStringLiteral("进度说明：已完成第一步"), std::nullopt,
                                        DataFileFixture::at(i)));
    }
    return list;
}

void BM_ApplyReports(benchmark::State& state) {
    const SavedFile& f = savedFile(int(state.range(0)));
    const int count = int(state.range(1));
    int round = 0;
    // The longest single stretch on the main thread: the hand-over, one
    // slice, or the final store with its write and reload.
    double longest = 0;
    QElapsedTimer stretch;
    for (auto _ : state) {
        state.PauseTiming();
        auto live = liveStore(f);
        AmbrelStore& store = *live->store;
        const QList<AgentProgressReport> batch = reports(f, count, ++round);
        const qsizetype expected = store.agentProgressRecords().size() + count;
        state.ResumeTiming();
        stretch.start();
        store.ingestAgentProgressReports(batch);
        longest = std::max(longest, stretch.nsecsElapsed() / 1e6);
        while (store.agentProgressRecords().size() < expected && !store.errorMessage()) {
            stretch.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, stretch.nsecsElapsed() / 1e6);
        }
        state.PauseTiming();
        if (store.errorMessage())
            state.SkipWithError("the batch was not stored");
        LiveStoreFixture::countMegabytes(state, live->path);
        live.reset();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
}

void BM_RepositoryTaskChange(benchmark::State& state) {
    LiveStoreFixture::repositoryTaskChange(state, savedFile(int(state.range(0))));
}

BENCHMARK(BM_RepositoryTaskChange)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyReports)->Args({10000, 1000})->Args({10000, 5000})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The store's start-up looks at the home folder: keep it off the user's.
    QTemporaryDir home;
    StoreFixture::useHome(home);
    // Nor a local agent tool: no capture engine runs.
    qputenv("PATH", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
