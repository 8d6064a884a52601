// Ten minutes of an agent that reports every 2 s, as the running application
// meets it: a live store on 50,000 todos (the second argument), its sync-folder monitor, one report
// file every 2 s about one of 50 todos (every tenth one "done"), then the
// quit. What counts is what reaches the data file (writes, MB_written, the
// quit's write included) against the reports shown (reports; at_most_unshown
// is the most reports written but not yet in the store's list at any report's
// arrival), and what the reports cost: the file's growth and the memory's
// (RSS) per report.
//   TenMinutes/0/50000  every agents' change waits 10 s (the grouping before)
//   TenMinutes/1/50000  the application's grouping: the wait grows with the file
//   TenMinutes/1/30000  the same on a smaller file (one write within the ten
//                       minutes before the quit's)
//
// Time runs AMBREL_BENCH_TIME_SCALE times faster (10 unless set; 1 is the
// real ten minutes): the agent reports every 2 s / scale, and every duration
// of the grouping (shortest and longest wait) is divided by the scale and its
// bytes a second multiplied by it, so the writes fall as in real time. What
// does not scale is the monitor's own settling (0.5–2 s) and each write's own
// time, so at a high scale reports arrive in fewer, larger batches, and the
// fixed 10 s wait (1 s at scale 10) is bound by each write's own time on a
// large file: it writes fewer times than in real time. Its real figures need
// scale 1; the grown wait's are the same at either.
// AMBREL_BENCH_MINUTES shortens the ten (simulated) minutes.

#include "DataFileWrites.h"
#include "LiveStoreFixture.h"
#include "stores/AgentWriteGroup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

using LiveStoreFixture::savedFile;

constexpr int reportMilliseconds = 2000;
constexpr int todosReported = 50;

int fromEnvironment(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Memory the allocator has handed out (every arena), in bytes: unlike the
// resident size, it does not hide what a report takes in pages already
// touched.
qint64 allocatedBytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

void writeReport(const QString& folder, int n, const QUuid& task) {
    const QByteArray status = n % 10 == 9 ? "done" : "in_progress";
    const QByteArray json = "{\"reportVersion\":1,\"reportID\":\"minute-" + QByteArray::number(n) +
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

void BM_TenMinutes(benchmark::State& state) {
    const bool paced = state.range(0) == 1;
    const LiveStoreFixture::SavedFile& f = savedFile(int(state.range(1)));
    const int scale = fromEnvironment("AMBREL_BENCH_TIME_SCALE", 10);
    const int reportsDue = fromEnvironment("AMBREL_BENCH_MINUTES", 10) * 60 * 1000 / reportMilliseconds;
    for (auto _ : state) {
        QTemporaryDir sync;
        QTemporaryDir home;
        const QString path = LiveStoreFixture::copyOf(f, home);
        auto settings = std::make_shared<MemorySettings>();
        settings->setValue(QStringLiteral("localOwnerID"), Ids::text(f.owner));
        settings->setValue(QStringLiteral("localStageID"), Ids::text(f.stage));
        settings->setValue(QStringLiteral("localCodexCaptureEnabled"), false);
        settings->setValue(QStringLiteral("customAPICaptureEnabled"), false);
        settings->setValue(QStringLiteral("agentSyncFolderPath"), sync.path());
        AmbrelStoreServices services = StoreFixture::services(path, settings);
        services.agentWriteInterval = AgentWriteGroup::defaultInterval / scale;
        if (paced) {
            services.agentWriteBytesPerSecond = AgentWriteGroup::defaultBytesPerSecond * scale;
            services.agentWriteLongestInterval = AgentWriteGroup::defaultLongestInterval / scale;
        }
        auto store = StoreFixture::liveStore(std::move(services));
        QDeadlineTimer settled(5000);
        while (!settled.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qsizetype before = store->agentProgressRecords().size();
        const qint64 fileBefore = QFileInfo(path).size();
        const qint64 memoryBefore = allocatedBytes();
        DataFileWrites counter(path);
        int written = 0;
        qint64 unshown = 0;
        QEventLoop loop;
        QTimer agent;
        QObject::connect(&agent, &QTimer::timeout, [&] {
            unshown = std::max<qint64>(unshown, written - (store->agentProgressRecords().size() - before));
            if (written >= reportsDue) {
                agent.stop();
                loop.quit();
                return;
            }
            writeReport(sync.path(), written, f.taskIDs.at(1 + written % todosReported));
            ++written;
        });
        agent.start(reportMilliseconds / scale);
        loop.exec();
        // The last reports are taken; what is still held is what the quit writes.
        QDeadlineTimer taken(10000);
        while (store->agentProgressRecords().size() - before < written && !taken.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 reports = store->agentProgressRecords().size() - before;
        const qint64 memoryAfter = allocatedBytes();
        store.reset();
        counter.drain();
        const double megabyte = 1024.0 * 1024.0;
        state.counters["reports"] = double(reports);
        state.counters["at_most_unshown"] = double(unshown);
        state.counters["writes"] = double(counter.writes);
        state.counters["MB_written"] = double(counter.bytes) / megabyte;
        state.counters["file_MB"] = double(QFileInfo(path).size()) / megabyte;
        state.counters["file_bytes_per_report"] = reports ? double(QFileInfo(path).size() - fileBefore) / reports : 0;
        state.counters["memory_KiB_per_report"] = reports ? double(memoryAfter - memoryBefore) / 1024.0 / reports : 0;
        state.counters["time_scale"] = scale;
    }
}

} // namespace

BENCHMARK(BM_TenMinutes)
    ->Args({0, 50000})
    ->Args({1, 50000})
    ->Args({1, 30000})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

AMBREL_BENCHMARK_MAIN_WITH_CORE_APPLICATION()
