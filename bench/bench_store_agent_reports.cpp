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

#include "DataFileFixture.h"
#include "engines/MemorySecretStore.h"
#include "platform/FakeNotificationCenter.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <map>
#include <memory>

namespace {

struct DataFile {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QString pristine;
    QUuid owner;
    QUuid stage;
    QList<AmbrelTask> tasks;
};

// One file per size, made once; every benchmark works on a copy.
const DataFile& dataFile(int tasks) {
    return DataFileFixture::madeOnce<DataFile>(tasks, [](DataFile& f, int tasks) {
        const PersistenceSnapshot s = DataFileFixture::makeSnapshot(tasks);
        f.owner = s.tasks.first().ownerID;
        f.stage = s.stages.first().id;
        f.tasks = s.tasks;
        f.pristine = f.dir->filePath(QStringLiteral("pristine.json"));
        QFile out(f.pristine);
        out.open(QIODevice::WriteOnly);
        out.write(DataFileFixture::fileBytes(s));
        out.close();
        // Saved once by the repository, as the application leaves its file.
        FileAmbrelRepository(f.pristine).upsert(f.tasks.first());
    });
}

QString copyOf(const DataFile& f, const QTemporaryDir& dir) {
    return DataFileFixture::copyIntoDataFolder(f.pristine, dir);
}

// A live store on a fresh copy of the file, its sync folder empty and its
// start-up jobs already run.
struct LiveStore {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<AmbrelStore> store;

    explicit LiveStore(const DataFile& f) : path(copyOf(f, dir)) {
        AmbrelStoreServices services;
        auto settings = std::make_shared<MemorySettings>();
        settings->setValue(QStringLiteral("localOwnerID"), Ids::text(f.owner));
        settings->setValue(QStringLiteral("localStageID"), Ids::text(f.stage));
        settings->setValue(QStringLiteral("localCodexCaptureEnabled"), false);
        settings->setValue(QStringLiteral("customAPICaptureEnabled"), false);
        settings->setValue(QStringLiteral("agentSyncFolderPath"), dir.filePath(QStringLiteral("sync")));
        services.settings = settings;
        services.dataFileLocation = path;
        services.arguments = QStringList{QStringLiteral("ambrel")};
        services.notificationCenter = std::make_shared<FakeNotificationCenter>();
        services.secrets = std::make_shared<MemorySecretStore>();
        store = std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, nullptr, std::move(services));
        QCoreApplication::sendPostedEvents();
        while (store->isRefreshingAgentTasks())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

QList<AgentProgressReport> reports(const DataFile& f, int count, int round) {
    QList<AgentProgressReport> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const AmbrelTask& task = f.tasks.at(i % f.tasks.size());
        list.append(AgentProgressReport(QStringLiteral("report-%1-%2").arg(round).arg(i), QStringLiteral("codex"),
                                        task.id, i % 5 == 0 ? AgentWorkStatus::done : AgentWorkStatus::inProgress,
                                        i % 5 == 0 ? 100 : 40, QStringLiteral("进度说明：已完成第一步"), std::nullopt,
                                        DataFileFixture::at(i)));
    }
    return list;
}

void BM_ApplyReports(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    const int count = int(state.range(1));
    int round = 0;
    // The longest single stretch on the main thread: the hand-over, one
    // slice, or the final store with its write and reload.
    double longest = 0;
    QElapsedTimer stretch;
    for (auto _ : state) {
        state.PauseTiming();
        auto live = std::make_unique<LiveStore>(f);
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
        state.counters["MB"] = double(QFileInfo(live->path).size()) / (1024.0 * 1024.0);
        live.reset();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
}

// As the repository benchmark's one change: validation, checks and the
// whole file rewritten atomically.
void BM_RepositoryTaskChange(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = copyOf(f, dir);
    FileAmbrelRepository repository(path);
    AmbrelTask task = f.tasks.first();
    // The first saves of a process also pay for fresh memory pages.
    repository.upsert(task);
    repository.upsert(task);
    int n = 0;
    for (auto _ : state) {
        task.title = QStringLiteral("改过的标题 %1").arg(++n);
        repository.upsert(task);
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

BENCHMARK(BM_RepositoryTaskChange)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyReports)->Args({10000, 1000})->Args({10000, 5000})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The store's start-up looks at the home folder: keep it off the user's.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("PATH", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
