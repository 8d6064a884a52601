// The data file at 1,000 to 200,000 tasks with the full mix of records, each
// step next to a plain baseline on the same bytes. Times are wall clock; the
// CPU column is the whole process's (all threads), since reading and writing
// use several threads.
//   Open            repository open        vs  read + single-threaded QJsonDocument parse
//   TaskChange      one change, then save  vs  serialise the parsed document + QSaveFile
//   FirstChange     the first change after opening (same baseline)
//   MergeFromFile   another machine's version of the file, one todo changed
//                   there, merged into memory (no baseline: the work is the join)
//   Process*        whole processes (datafile_process): open, add one task, save vs
//                   read + parse + serialise + atomic save, and vs Taskwarrior's
//                   `task add` on as many tasks; also open vs parse alone, with the
//                   child's CPU time and peak memory as counters

#include "DataFileFixture.h"
#include "repository/FileAmbrelRepository.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <QDir>
#include <chrono>
#include <fcntl.h>
#include <initializer_list>
#include <vector>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct DataFile {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QString path;
    QByteArray bytes;
    AmbrelTask firstTask;
};

// One file per size, made once.
const DataFile& dataFile(int tasks) {
    return DataFileFixture::madeOnce<DataFile>(tasks, [](DataFile& f, int tasks) {
        const PersistenceSnapshot s = DataFileFixture::makeSnapshot(tasks);
        f.path = f.dir->filePath(QStringLiteral("ambrel-v1.json"));
        f.bytes = DataFileFixture::fileBytes(s);
        f.firstTask = s.tasks.first();
        QFile out(f.path);
        out.open(QIODevice::WriteOnly);
        out.write(f.bytes);
    });
}

QString copyOf(const DataFile& f, const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("ambrel-v1.json"));
    QFile::remove(path);
    QFile::copy(f.path, path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

void setCounters(benchmark::State& state, const DataFile& f) {
    state.counters["MB"] = double(f.bytes.size()) / (1024.0 * 1024.0);
}

void BM_Open(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    for (auto _ : state) {
        FileAmbrelRepository repo(f.path);
        benchmark::DoNotOptimize(repo.fetchTasks(true).size());
    }
    setCounters(state, f);
}

void BM_OpenBaseline(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    for (auto _ : state) {
        QFile file(f.path);
        file.open(QIODevice::ReadOnly);
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        benchmark::DoNotOptimize(doc.isObject());
    }
    setCounters(state, f);
}

// One task edited and stored: validation, checks, and the whole file
// rewritten atomically.
void BM_TaskChange(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    QTemporaryDir dir;
    FileAmbrelRepository repo(copyOf(f, dir));
    // As the application runs it: a machine of its own, kept outside the folder.
    repo.keepMachineIn(dir.filePath(QStringLiteral("state/machine")));
    AmbrelTask task = f.firstTask;
    repo.upsert(task);
    int n = 0;
    for (auto _ : state) {
        task.title = QStringLiteral("改过的标题 %1").arg(++n);
        repo.upsert(task);
    }
    setCounters(state, f);
}

void BM_FirstTaskChangeAfterOpen(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        auto repo = std::make_unique<FileAmbrelRepository>(copyOf(f, dir));
        AmbrelTask task = f.firstTask;
        task.title = QStringLiteral("改过的标题");
        state.ResumeTiming();
        repo->upsert(task);
        state.PauseTiming();
        repo.reset();
        state.ResumeTiming();
    }
    setCounters(state, f);
}

// Another machine changed one todo and the sync tool brought its file: the
// join of the two versions, the usual merge.
void BM_MergeFromFile(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ambrel-v1.json"));
    const QString theirsPath = dir.filePath(QStringLiteral("theirs.json"));
    {
        FileAmbrelRepository other(copyOf(f, dir));
        AmbrelTask task = f.firstTask;
        task.title = QStringLiteral("别处改过的标题");
        ++task.version;
        other.upsert(task);
        QFile::remove(theirsPath);
        QFile::rename(path, theirsPath);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto repo = std::make_unique<FileAmbrelRepository>(copyOf(f, dir));
        QFile::remove(path);
        QFile::copy(theirsPath, path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(repo->mergeFromFile());
        state.PauseTiming();
        repo.reset();
        state.ResumeTiming();
    }
    setCounters(state, f);
}

void BM_TaskChangeBaseline(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ambrel-v1.json"));
    const QJsonDocument doc = QJsonDocument::fromJson(f.bytes);
    for (auto _ : state) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(doc.toJson(QJsonDocument::Compact));
        file.commit();
    }
    setCounters(state, f);
}

// Runs the whole-process program once on a fresh copy; wall time is the
// iteration time, the child's CPU time and peak memory are counters.
void runProcess(benchmark::State& state, const char* mode) {
    const DataFile& f = dataFile(int(state.range(0)));
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const QByteArray program = QFileInfo(QString::fromLocal8Bit(self, int(n))).absolutePath().toLocal8Bit() +
                               "/datafile_process";
    QTemporaryDir dir;
    double cpu = 0, peak = 0;
    for (auto _ : state) {
        const QByteArray path = QFile::encodeName(copyOf(f, dir));
        const QByteArray peakFile = QFile::encodeName(dir.filePath(QStringLiteral("peak")));
        char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(mode),
                        const_cast<char*>(path.constData()), const_cast<char*>(peakFile.constData()), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start datafile_process");
            return;
        }
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("datafile_process failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        QFile peakKb(QString::fromLocal8Bit(peakFile));
        peakKb.open(QIODevice::ReadOnly);
        peak = std::max(peak, peakKb.readAll().toDouble() / 1024.0);
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["child_peak_MB"] = peak;
    setCounters(state, f);
}

// Taskwarrior's `task add` on a task list of the same size: the bar for the
// whole process of opening, adding one task and saving. The list is imported
// once; each iteration adds one more task to it.
void BM_ProcessTaskwarriorAdd(benchmark::State& state) {
    const int tasks = int(state.range(0));
    QTemporaryDir dir;
    const QString rc = dir.filePath(QStringLiteral("taskrc"));
    {
        QFile out(rc);
        out.open(QIODevice::WriteOnly);
        out.write("data.location=" + QFile::encodeName(dir.filePath(QStringLiteral("data"))) +
                  "\nconfirmation=off\nhooks=off\nverbose=nothing\nnews.version=2.6.0\n");
        QDir().mkpath(dir.filePath(QStringLiteral("data")));
        QFile list(dir.filePath(QStringLiteral("import.json")));
        list.open(QIODevice::WriteOnly);
        list.write("[");
        for (int i = 0; i < tasks; ++i)
            list.write(QStringLiteral("%1{\"description\":\"给房东打电话确认押金 %2\",\"status\":\"pending\",\"project\":\"p%3\","
                                      "\"due\":\"20260106T010000Z\",\"entry\":\"20260105T010000Z\"}")
                           .arg(i ? u"," : u"")
                           .arg(i)
                           .arg(i % 100)
                           .toUtf8());
        list.write("]");
    }
    const QByteArray taskrc = "TASKRC=" + QFile::encodeName(rc);
    const QByteArray home = "HOME=" + QFile::encodeName(dir.path());
    char* env[] = {const_cast<char*>(taskrc.constData()), const_cast<char*>(home.constData()), nullptr};
    const auto run = [&](std::initializer_list<const char*> args, double* cpu) {
        std::vector<char*> argv{const_cast<char*>("/usr/bin/task")};
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const bool started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!started)
            return false;
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        if (cpu)
            *cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    const QByteArray import = QFile::encodeName(dir.filePath(QStringLiteral("import.json")));
    if (!run({"import", import.constData()}, nullptr)) {
        state.SkipWithError("task import failed (is Taskwarrior installed?)");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!run({"add", "新加的任务"}, &cpu)) {
            state.SkipWithError("task add failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_ProcessOpenAddSave(benchmark::State& state) {
    runProcess(state, "add");
}
void BM_ProcessRawBaseline(benchmark::State& state) {
    runProcess(state, "raw");
}
void BM_ProcessOpen(benchmark::State& state) {
    runProcess(state, "open");
}
void BM_ProcessParseBaseline(benchmark::State& state) {
    runProcess(state, "parse");
}

#define SIZES ->Arg(1000)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)
#define IN_PROCESS SIZES->UseRealTime()->MeasureProcessCPUTime()
#define WHOLE_PROCESS ->Arg(1000)->Arg(5000)->Arg(10000)->Arg(50000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Open) IN_PROCESS;
BENCHMARK(BM_OpenBaseline) IN_PROCESS;
BENCHMARK(BM_TaskChange) IN_PROCESS;
BENCHMARK(BM_FirstTaskChangeAfterOpen) IN_PROCESS;
BENCHMARK(BM_TaskChangeBaseline) IN_PROCESS;
BENCHMARK(BM_MergeFromFile) IN_PROCESS;
BENCHMARK(BM_ProcessOpenAddSave) WHOLE_PROCESS;
BENCHMARK(BM_ProcessRawBaseline) WHOLE_PROCESS;
BENCHMARK(BM_ProcessTaskwarriorAdd)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessOpen) WHOLE_PROCESS;
BENCHMARK(BM_ProcessParseBaseline) WHOLE_PROCESS;

} // namespace

BENCHMARK_MAIN();
