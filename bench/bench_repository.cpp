// Opening the data file and one task change (validate and rewrite the whole
// file), each next to a baseline on the same bytes: reading and parsing
// them with QJsonDocument, and serialising the parsed document and writing
// it with QSaveFile.

#include "repository/FileAmbrelRepository.h"
#include "repository/PersistenceSnapshot.h"
#include "support/IsoDate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace {

QDateTime at(qint64 seconds) {
    return IsoDate::parse(u"2026-01-05T01:00:00Z").value().addSecs(seconds);
}

// A data set of `tasks` tasks with captures, context records, projects,
// goals and logged operations in proportion.
PersistenceSnapshot makeSnapshot(int tasks) {
    PersistenceSnapshot s;
    s.schemaVersion = 4;
    const QUuid owner = Ids::newId();
    AmbrelStage stage(QStringLiteral("当前阶段"), at(0));
    s.stages.append(stage);
    for (int i = 0; i < std::max(1, tasks / 1000); ++i) {
        AmbrelGoal g(owner, stage.id, QStringLiteral("目标 %1").arg(i), QStringLiteral("达成的结果"), at(i),
                     at(i));
        s.goals.append(g);
    }
    for (int i = 0; i < std::max(1, tasks / 50); ++i) {
        AmbrelProject p(owner, stage.id, s.goals.at(i % s.goals.size()).id, QStringLiteral("项目 %1").arg(i),
                        QStringLiteral("项目要交付的成果，写得稍微长一点"), std::nullopt, std::nullopt, at(i),
                        at(i));
        p.status = ProjectStatus::active;
        s.projects.append(p);
    }
    for (int i = 0; i < tasks / 10; ++i) {
        AmbrelCapture c =
            AmbrelCapture::received(stage.id, QStringLiteral("明天下午三点和房东确认押金的事情 %1").arg(i),
                                    TaskSource::macText, at(i), at(i));
        c.status = CaptureStatus::committed;
        c.routingStatus = CaptureRoutingStatus::committed;
        s.captures.append(c);
    }
    for (int i = 0; i < tasks / 5; ++i) {
        AmbrelContextRecord r(owner, s.projects.at(i % s.projects.size()).id, std::nullopt, std::nullopt,
                              ContextRecordType::note, ContextRecordSource::manual,
                              QStringLiteral("记录 %1").arg(i),
                              QStringLiteral("一段说明性的正文，记下当时的想法。"), std::nullopt, at(i),
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, at(i), at(i));
        s.contextRecords.append(r);
    }
    for (int i = 0; i < tasks; ++i) {
        AmbrelTask t;
        t.ownerID = owner;
        t.stageID = stage.id;
        t.projectID = s.projects.at(i % s.projects.size()).id;
        t.title = QStringLiteral("给房东打电话确认押金 %1").arg(i);
        t.note = QStringLiteral("带上合同复印件");
        t.domain = TaskDomain::life;
        t.originalInput = t.title;
        t.parseConfidence = 0.8;
        t.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, at(86400 + i), std::nullopt,
                                  std::nullopt, at(86000 + i));
        t.createdAt = at(i);
        t.updatedAt = at(i);
        s.tasks.append(t);
    }
    for (int i = 0; i < tasks / 2; ++i)
        s.operations.append(PendingOperation(s.tasks.at(i).id, OperationEntityType::task,
                                             OperationAction::complete, 1, std::nullopt, std::nullopt));
    return s;
}

struct DataFile {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QString path;
    QByteArray bytes;
    AmbrelTask firstTask;
};

// One file per size, made once.
const DataFile& dataFile(int tasks) {
    static std::map<int, DataFile> files;
    auto it = files.find(tasks);
    if (it != files.end())
        return it->second;
    DataFile& f = files[tasks];
    const PersistenceSnapshot s = makeSnapshot(tasks);
    f.path = f.dir->filePath(QStringLiteral("ambrel-v1.json"));
    f.bytes = QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact);
    f.firstTask = s.tasks.first();
    QFile out(f.path);
    out.open(QIODevice::WriteOnly);
    out.write(f.bytes);
    return f;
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
// rewritten atomically. The first change after opening also encodes every
// array once; it is measured on its own below.
void BM_TaskChange(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ambrel-v1.json"));
    QFile::copy(f.path, path);
    FileAmbrelRepository repo(path);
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
    const QString path = dir.filePath(QStringLiteral("ambrel-v1.json"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(f.path, path);
        auto repo = std::make_unique<FileAmbrelRepository>(path);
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

void BM_TaskChangeBaseline(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ambrel-v1.json"));
    const QJsonDocument doc = QJsonDocument::fromJson(f.bytes);
    for (auto _ : state) {
        const QByteArray out = doc.toJson(QJsonDocument::Compact);
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(out);
        file.commit();
    }
    setCounters(state, f);
}

#define SIZES ->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Open) SIZES;
BENCHMARK(BM_OpenBaseline) SIZES;
BENCHMARK(BM_TaskChange) SIZES;
BENCHMARK(BM_FirstTaskChangeAfterOpen) SIZES;
BENCHMARK(BM_TaskChangeBaseline) SIZES;

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident set: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
