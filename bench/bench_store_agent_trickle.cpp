// An agent's steady trickle, as the running application meets it: a live
// store on 50,000 todos, and an agent that writes one report every 2 s about
// one of 50 todos (every tenth one "done") for two minutes. What counts is
// how often the data file is written and how many bytes, against the reports
// applied (writes, MB_written, reports; MB_per_report).
//   Trickle/0      every change written as it comes (no grouping)
//   Trickle/10000  a fixed 10 s grouping of agents' changes (the shortest wait;
//                  bench_store_agent_ten_minutes has the wait that grows with the file)
// AMBREL_BENCH_TRICKLE_SECONDS shortens the two minutes (a quick look).

#include "DataFileWrites.h"
#include "LiveStoreFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

using LiveStoreFixture::savedFile;

struct LiveData {
    QString path;
    std::unique_ptr<AmbrelStore> store;
};

constexpr int todos = 50000;
constexpr int reportMilliseconds = 2000;
constexpr int todosReported = 50;

int trickleSeconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("AMBREL_BENCH_TRICKLE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 120;
}

void writeReport(const QString& folder, int n, const QUuid& task) {
    const QByteArray status = n % 10 == 9 ? "done" : "in_progress";
    const QByteArray json = "{\"reportVersion\":1,\"reportID\":\"trickle-" + QByteArray::number(n) +
                            "\",\"agent\":\"codex\",\"taskID\":\"" + task.toByteArray(QUuid::WithoutBraces).toUpper() +
                            "\",\"status\":\"" + status + "\",\"progress\":" + QByteArray::number(n % 100) +
                            ",\"summary\":\"第 " + QByteArray::number(n) + " 步\"}";
    // Written aside, then renamed into place, as the docs ask.
    const QString hidden = folder + QStringLiteral("/.r-%1.json").arg(n);
    QFile file(hidden);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(hidden));
    file.write(json);
    file.close();
    QFile::rename(hidden, folder + QStringLiteral("/r-%1.json").arg(n));
}

void BM_Trickle(benchmark::State& state) {
    const int interval = int(state.range(0));
    const LiveStoreFixture::SavedFile& f = savedFile(todos);
    const int seconds = trickleSeconds();
    for (auto _ : state) {
        QTemporaryDir sync;
        QTemporaryDir home;
        auto live = std::make_unique<LiveData>();
        live->path = LiveStoreFixture::copyOf(f, home);
        // The store as the application makes it, with the interval asked for.
        auto settings = std::make_shared<MemorySettings>();
        settings->setValue(QStringLiteral("localOwnerID"), Ids::text(f.owner));
        settings->setValue(QStringLiteral("localStageID"), Ids::text(f.stage));
        settings->setValue(QStringLiteral("localCodexCaptureEnabled"), false);
        settings->setValue(QStringLiteral("customAPICaptureEnabled"), false);
        settings->setValue(QStringLiteral("agentSyncFolderPath"), sync.path());
        AmbrelStoreServices services = StoreFixture::services(live->path, settings);
        services.agentWriteInterval = std::chrono::milliseconds(interval);
        live->store = StoreFixture::liveStore(std::move(services));
        QDeadlineTimer settled(5000);
        while (!settled.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qsizetype before = live->store->agentProgressRecords().size();
        DataFileWrites counter(live->path);
        int written = 0;
        QEventLoop loop;
        QTimer agent;
        QObject::connect(&agent, &QTimer::timeout, [&] {
            if (written * reportMilliseconds >= seconds * 1000) {
                agent.stop();
                loop.quit();
                return;
            }
            writeReport(sync.path(), written, f.taskIDs.at(1 + written % todosReported));
            ++written;
        });
        agent.start(reportMilliseconds);
        loop.exec();
        // The last report is taken; what is still held is what a quit writes.
        QDeadlineTimer taken(10000);
        while (live->store->agentProgressRecords().size() - before < written && !taken.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        counter.drain();
        const qint64 reports = live->store->agentProgressRecords().size() - before;
        live.reset();
        counter.drain();
        state.counters["reports"] = double(reports);
        state.counters["writes"] = double(counter.writes);
        state.counters["MB_written"] = double(counter.bytes) / (1024.0 * 1024.0);
        state.counters["MB_per_report"] = reports ? double(counter.bytes) / (1024.0 * 1024.0) / double(reports) : 0;
    }
}

} // namespace

BENCHMARK(BM_Trickle)->Arg(0)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

AMBREL_BENCHMARK_MAIN_WITH_CORE_APPLICATION()
