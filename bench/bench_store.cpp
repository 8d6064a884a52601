// The application store's live start-up (constructor to the end of its first
// reload: lock, open, stage write, reload) and one reload with nothing
// changed, each beside the repository's own open of the same file.

#include "engines/MemorySecretStore.h"
#include "platform/FakeNotificationCenter.h"
#include "repository/FileAmbrelRepository.h"
#include "repository/PersistenceSnapshot.h"
#include "stores/AmbrelStore.h"
#include "support/IsoDate.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

QDateTime at(qint64 seconds) {
    return IsoDate::parse(u"2026-01-05T01:00:00Z").value().addSecs(seconds);
}

// `tasks` tasks with goals, projects, captures and context records in proportion.
PersistenceSnapshot makeSnapshot(int tasks, const QUuid& owner, const AmbrelStage& stage) {
    PersistenceSnapshot s;
    s.schemaVersion = 4;
    s.stages.append(stage);
    for (int i = 0; i < std::max(1, tasks / 1000); ++i)
        s.goals.append(AmbrelGoal(owner, stage.id, QStringLiteral("目标 %1").arg(i), QStringLiteral("达成的结果"),
                                  at(i), at(i)));
    for (int i = 0; i < std::max(1, tasks / 50); ++i) {
        AmbrelProject p(owner, stage.id, s.goals.at(i % s.goals.size()).id, QStringLiteral("项目 %1").arg(i),
                        QStringLiteral("项目要交付的成果"), std::nullopt, std::nullopt, at(i), at(i));
        p.status = ProjectStatus::active;
        s.projects.append(p);
    }
    for (int i = 0; i < tasks / 10; ++i) {
        AmbrelCapture c = AmbrelCapture::received(stage.id, QStringLiteral("明天下午三点确认押金 %1").arg(i),
                                                  TaskSource::macText, at(i), at(i));
        c.status = CaptureStatus::committed;
        c.routingStatus = CaptureRoutingStatus::committed;
        s.captures.append(c);
    }
    for (int i = 0; i < tasks / 5; ++i)
        s.contextRecords.append(AmbrelContextRecord(
            owner, s.projects.at(i % s.projects.size()).id, std::nullopt, std::nullopt, ContextRecordType::note,
            ContextRecordSource::manual, QStringLiteral("记录 %1").arg(i), QStringLiteral("一段正文。"),
            std::nullopt, at(i), std::nullopt, std::nullopt, std::nullopt, std::nullopt, at(i), at(i)));
    for (int i = 0; i < tasks; ++i) {
        AmbrelTask t;
        t.ownerID = owner;
        t.stageID = stage.id;
        t.projectID = s.projects.at(i % s.projects.size()).id;
        t.title = QStringLiteral("给房东打电话确认押金 %1").arg(i);
        t.note = QStringLiteral("带上合同复印件");
        t.originalInput = t.title;
        t.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, at(86400 + i));
        t.createdAt = t.updatedAt = at(i);
        if (i % 20 == 0)
            t.deletedAt = at(i + 10);
        s.tasks.append(t);
    }
    return s;
}

struct DataFile {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QString path;
    std::shared_ptr<MemorySettings> settings = std::make_shared<MemorySettings>();
};

const DataFile& dataFile(int tasks) {
    static std::map<int, DataFile> files;
    auto it = files.find(tasks);
    if (it != files.end())
        return it->second;
    DataFile& f = files[tasks];
    const QUuid owner = Ids::newId();
    const AmbrelStage stage(QStringLiteral("当前阶段"), at(0));
    f.path = f.dir->filePath(QStringLiteral("Ambrel/ambrel-v1.json"));
    QDir().mkpath(f.dir->filePath(QStringLiteral("Ambrel")));
    QFile out(f.path);
    out.open(QIODevice::WriteOnly);
    out.write(QJsonDocument(makeSnapshot(tasks, owner, stage).toJson()).toJson(QJsonDocument::Compact));
    out.close();
    // The identities the file's records carry, as a returning user has them.
    f.settings->setValue(QStringLiteral("localOwnerID"), Ids::text(owner));
    f.settings->setValue(QStringLiteral("localStageID"), Ids::text(stage.id));
    return f;
}

std::unique_ptr<AmbrelStore> liveStore(const DataFile& f) {
    AmbrelStoreServices services;
    services.settings = f.settings;
    services.dataFileLocation = f.path;
    services.arguments = QStringList{QStringLiteral("ambrel")};
    services.notificationCenter = std::make_shared<FakeNotificationCenter>();
    services.secrets = std::make_shared<MemorySecretStore>();
    return std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, nullptr, std::move(services));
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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
