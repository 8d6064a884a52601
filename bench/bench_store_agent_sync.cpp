// A sync folder full of agent report files, as the running application meets
// it: the live store starts on it with the agent settings shown, its monitor
// scans the folder, and the main thread takes what the scan found.
//   FirstScan/bad    100,000 files that fail to parse, until all are listed
//   FirstScan/good   100,000 valid reports, until all are stored (the
//                    baseline: the same scan of as many good files)
//   NextScan/bad|good then one new report arrives and is stored: the scan of
//                    the same folder again
// Each reports the main thread's longest stall (longest_ms): the longest
// gap between the turns of a 5 ms heartbeat, less the 5 ms. The target: no
// stall over 100 ms, and bad files cost no more than good ones.

#include "LiveStoreFixture.h"
#include "views/settings/AgentSettingsGroup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

using LiveStoreFixture::LiveStore;
using LiveStoreFixture::savedFile;

constexpr int heartbeatMilliseconds = 5;

void writeFileAt(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

QByteArray goodReport(const QString& key) {
    return "{\"reportVersion\":1,\"reportID\":\"" + key.toUtf8() +
           "\",\"agent\":\"codex\",\"status\":\"in_progress\",\"progress\":40,\"summary\":\"进度说明\"}";
}

// One folder of `count` files per kind, made once for the whole run.
QString folderOf(bool bad, int count) {
    static std::map<std::pair<bool, int>, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[{bad, count}];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("report-%1.json").arg(i);
            // A crashed tool's report, cut off half way.
            writeFileAt(dir->filePath(name), bad ? QByteArray("{\"reportVersion\":1,\"agent\":\"co")
                                                 : goodReport(QStringLiteral("key-%1").arg(i)));
        }
    }
    return dir->path();
}

// Longer than any scan here takes: a wait past it is a report never applied.
constexpr qint64 givingUpMilliseconds = 300000;

// Runs the event loop until `done`, and gives the longest stall on the way;
// none when `done` never came.
std::optional<double> longestStallUntil(const std::function<bool()>& done) {
    QElapsedTimer sinceLast, sinceStart;
    sinceLast.start();
    sinceStart.start();
    qint64 longest = 0;
    bool reached = false;
    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(heartbeatMilliseconds);
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, sinceLast.nsecsElapsed());
        sinceLast.restart();
        reached = done();
        if (reached || sinceStart.elapsed() > givingUpMilliseconds)
            loop.quit();
    });
    heartbeat.start();
    loop.exec();
    if (!reached)
        return std::nullopt;
    return std::max(0.0, double(longest) / 1e6 - heartbeatMilliseconds);
}

struct Run {
    std::unique_ptr<LiveStore> live;
    std::unique_ptr<AgentSettingsGroup> settings;
};

Run startOn(const QString& folder) {
    Run run;
    run.live = std::make_unique<LiveStore>(savedFile(1000), [&folder](LiveStore&, MemorySettings& settings) {
        settings.setValue(QStringLiteral("agentSyncFolderPath"), folder);
    });
    run.settings = std::make_unique<AgentSettingsGroup>(*run.live->store);
    run.settings->resize(600, 800);
    run.settings->show();
    return run;
}

bool scanTaken(const AmbrelStore& store, bool bad, int count) {
    return bad ? store.badAgentReports().size() >= count : store.agentProgressRecords().size() >= count;
}

void BM_FirstScan(benchmark::State& state) {
    const bool bad = state.range(0) != 0;
    const int count = int(state.range(1));
    const QString folder = folderOf(bad, count);
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Run run = startOn(folder);
        state.ResumeTiming();
        const auto stall = longestStallUntil([&] { return scanTaken(*run.live->store, bad, count); });
        if (!stall) {
            state.SkipWithError("the scan was never taken");
            break;
        }
        longest = std::max(longest, *stall);
        state.PauseTiming();
        run.settings.reset();
        run.live.reset();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
}

void BM_NextScan(benchmark::State& state) {
    const bool bad = state.range(0) != 0;
    const int count = int(state.range(1));
    const QString folder = folderOf(bad, count);
    double longest = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Run run = startOn(folder);
        AmbrelStore& store = *run.live->store;
        if (!longestStallUntil([&] { return scanTaken(store, bad, count) && !store.isRefreshingAgentTasks(); })) {
            state.SkipWithError("the first scan was never taken");
            break;
        }
        const qsizetype before = store.agentProgressRecords().size();
        const QString name = QStringLiteral("arrived-%1.json").arg(++round);
        state.ResumeTiming();
        writeFileAt(folder + u'/' + name, goodReport(name));
        const auto stall = longestStallUntil([&] { return store.agentProgressRecords().size() > before; });
        if (!stall) {
            state.SkipWithError("the new report was never applied");
            break;
        }
        longest = std::max(longest, *stall);
        state.PauseTiming();
        QFile::remove(folder + u'/' + name);
        run.settings.reset();
        run.live.reset();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
}

BENCHMARK(BM_FirstScan)
    ->ArgNames({"bad", "files"})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextScan)
    ->ArgNames({"bad", "files"})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The store's start-up looks at the home folder: keep it off the user's.
    QTemporaryDir home;
    StoreFixture::useHome(home);
    // Nor a local agent tool: no capture engine runs.
    qputenv("PATH", QFile::encodeName(home.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
