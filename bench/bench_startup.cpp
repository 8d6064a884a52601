// Start to the first painted main window, as whole processes on one data
// file, beside two baselines (startup_process.cpp): a program that opens the
// same file through the repository and paints an empty main window of the
// same size, and a bare Qt program that reads the file with QJsonDocument and
// lists the task titles. All run offscreen unless QT_QPA_PLATFORM says
// otherwise. Each reports its peak resident memory as well. A last one times
// the first change after start (one write and one reload) against a later one.
#include "StoreFixture.h"
#include "repository/FileAmbrelRepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace {

struct Home {
    QTemporaryDir dir;
    QByteArray bytes;
    QString dataFile() const { return dir.filePath(QStringLiteral("data/Ambrel/ambrel-v1.json")); }
};

// A private home with the data file and the settings that name its owner
// and stage, so the application opens it as the user's own. `saved`: the
// file as the repository writes it, so that the first write after start does
// not pay for encoding records read in another form.
// `longTitle`: the first todo's title is 10 MiB long (the reader takes up to
// 1 GiB in all).
Home& home(int tasks, bool saved = false, bool longTitle = false) {
    static std::map<std::tuple<int, bool, bool>, std::unique_ptr<Home>> made;
    auto& slot = made[{tasks, saved, longTitle}];
    if (slot)
        return *slot;
    slot = std::make_unique<Home>();
    // For profiling one start by hand: the home stays, and its path is printed.
    if (qEnvironmentVariableIsSet("AMBREL_BENCH_KEEP_HOME")) {
        slot->dir.setAutoRemove(false);
        std::fprintf(stderr, "home for %d tasks: %s\n", tasks, qPrintable(slot->dir.path()));
    }
    PersistenceSnapshot snapshot = DataFileFixture::makeSnapshot(tasks);
    if (longTitle)
        snapshot.tasks.first().title = QString(10 * 1024 * 1024, u'x');
    slot->bytes = DataFileFixture::fileBytes(snapshot);
    QDir().mkpath(QFileInfo(slot->dataFile()).path());
    QFile::setPermissions(QFileInfo(slot->dataFile()).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(slot->dir.filePath(QStringLiteral("config/kavrin")));
    QSettings settings(slot->dir.filePath(QStringLiteral("config/kavrin/Ambrel.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("localOwnerID"), snapshot.tasks.first().ownerID.toString(QUuid::WithoutBraces).toUpper());
    settings.setValue(QStringLiteral("localStageID"), snapshot.stages.first().id.toString(QUuid::WithoutBraces).toUpper());
    settings.sync();
    if (saved) {
        DataFileFixture::writeFile(slot->dataFile(), snapshot);
        FileAmbrelRepository(slot->dataFile()).upsert(snapshot.tasks.first());
        QFile file(slot->dataFile());
        if (file.open(QIODevice::ReadOnly))
            slot->bytes = file.readAll();
    }
    return *slot;
}

QString program() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("startup_process"));
}

void start(benchmark::State& state, const char* mode, bool saved = false, bool longTitle = false) {
    const int tasks = int(state.range(0));
    Home& h = home(tasks, saved, longTitle);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString root = h.dir.path();
    environment.insert(QStringLiteral("HOME"), root);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    double peakKiB = 0;
    double firstChange = 0;
    double laterChange = 0;
    for (auto _ : state) {
        // The application rewrites its stage at start: every run starts
        // from the same bytes.
        QFile file(h.dataFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(h.bytes) != h.bytes.size()) {
            state.SkipWithError("cannot write the data file");
            return;
        }
        file.close();
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        child.start(program(), {QString::fromLatin1(mode), h.dataFile()});
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            state.SkipWithError("the program did not reach its first paint");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        peakKiB = std::max(peakKiB, figures.first().toDouble());
        if (figures.size() == 3) {
            firstChange += figures.at(1).toDouble();
            laterChange += figures.at(2).toDouble();
        }
    }
    state.counters["peak_MiB"] = peakKiB / 1024;
    if (laterChange > 0) {
        state.counters["first_change_ms"] = firstChange / double(state.iterations());
        state.counters["later_change_ms"] = laterChange / double(state.iterations());
        state.counters["first_vs_later"] = firstChange / laterChange;
    }
    state.counters["tasks"] = tasks;
    state.counters["file_MB"] = double(h.bytes.size()) / 1e6;
}

void BM_StartToFirstPaint_Ambrel(benchmark::State& state) { start(state, "ambrel"); }
void BM_StartToFirstPaint_AmbrelLongTitle(benchmark::State& state) { start(state, "ambrel", false, true); }
void BM_StartToFirstPaint_BareQt(benchmark::State& state) { start(state, "bare"); }
void BM_StartToFirstPaint_EmptyWindow(benchmark::State& state) { start(state, "empty"); }
void BM_FirstChangeAfterStart_Ambrel(benchmark::State& state) { start(state, "change", true); }

} // namespace

// Interleaved by size so both programs meet the same machine state.
BENCHMARK(BM_StartToFirstPaint_EmptyWindow)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartToFirstPaint_BareQt)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartToFirstPaint_Ambrel)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// The same file with one 10 MiB title: a long field costs its bytes, not a freeze.
BENCHMARK(BM_StartToFirstPaint_AmbrelLongTitle)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartToFirstPaint_EmptyWindow)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartToFirstPaint_BareQt)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartToFirstPaint_Ambrel)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstChangeAfterStart_Ambrel)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

AMBREL_BENCHMARK_MAIN_WITH_CORE_APPLICATION()
