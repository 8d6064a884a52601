// Main-thread time of the capture road on a large data file, beside the
// repository's one-change write on the same file in the same run:
//   SubmitCapture       composer text to the capture on disk (the parse is
//                       only scheduled; it never runs on the main thread)
//   ConfirmCandidates   a reviewed list of 20 candidates confirmed: the
//                       confirmation draft, the objects and the committed
//                       capture written, then the store reloaded
//   CommitCandidates    the same list confirmed as stored (no draft write)
//   RepositoryTaskChange one task changed and saved by the repository

#include "DataFileFixture.h"
#include "engines/MemorySecretStore.h"
#include "platform/FakeNotificationCenter.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

struct DataFile {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QString pristine;
    QUuid owner;
    QUuid stage;
    AmbrelTask firstTask;
};

// One file per size, made once; every benchmark works on a copy.
const DataFile& dataFile(int tasks) {
    static std::map<int, DataFile> files;
    auto it = files.find(tasks);
    if (it != files.end())
        return it->second;
    DataFile& f = files[tasks];
    const PersistenceSnapshot s = DataFileFixture::makeSnapshot(tasks);
    f.owner = s.tasks.first().ownerID;
    f.stage = s.stages.first().id;
    f.firstTask = s.tasks.first();
    f.pristine = f.dir->filePath(QStringLiteral("pristine.json"));
    {
        QFile out(f.pristine);
        out.open(QIODevice::WriteOnly);
        out.write(DataFileFixture::fileBytes(s));
    }
    // Saved once by the repository, as the application leaves its file, so
    // no timed write pays for encoding records read in another form.
    FileAmbrelRepository(f.pristine).upsert(f.firstTask);
    return f;
}

QString copyOf(const DataFile& f, const QTemporaryDir& dir) {
    return DataFileFixture::copyIntoDataFolder(f.pristine, dir);
}

// A live store on a fresh copy of the file (with `extra` added to it first),
// with the identities its records carry and both model engines off, its
// start-up jobs already run.
struct LiveStore {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<AmbrelStore> store;

    explicit LiveStore(const DataFile& f, const std::optional<AmbrelCapture>& extra = std::nullopt)
        : path(copyOf(f, dir)) {
        if (extra)
            FileAmbrelRepository(path).upsert(*extra);
        AmbrelStoreServices services;
        auto settings = std::make_shared<MemorySettings>();
        settings->setValue(QStringLiteral("localOwnerID"), Ids::text(f.owner));
        settings->setValue(QStringLiteral("localStageID"), Ids::text(f.stage));
        settings->setValue(QStringLiteral("localCodexCaptureEnabled"), false);
        settings->setValue(QStringLiteral("customAPICaptureEnabled"), false);
        services.settings = settings;
        services.dataFileLocation = path;
        services.arguments = QStringList{QStringLiteral("ambrel")};
        services.notificationCenter = std::make_shared<FakeNotificationCenter>();
        services.secrets = std::make_shared<MemorySecretStore>();
        store = std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, nullptr, std::move(services));
        QCoreApplication::sendPostedEvents();
    }
};

void setCounters(benchmark::State& state, const QString& path) {
    state.counters["MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

// As the repository benchmark's one change: validation, checks and the
// whole file rewritten atomically.
void BM_RepositoryTaskChange(benchmark::State& state) {
    const DataFile& f = dataFile(int(state.range(0)));
    QTemporaryDir dir;
    FileAmbrelRepository repository(copyOf(f, dir));
    AmbrelTask task = f.firstTask;
    // The first saves of a process also pay for fresh memory pages.
    repository.upsert(task);
    repository.upsert(task);
    int n = 0;
    for (auto _ : state) {
        task.title = QStringLiteral("改过的标题 %1").arg(++n);
        repository.upsert(task);
    }
    setCounters(state, dir.filePath(QStringLiteral("Ambrel/ambrel-v1.json")));
}

// Saves the composer's text as a capture, then removes it again (cancelling
// the parse it scheduled), so every round starts from the same file.
bool submitAndRemove(AmbrelStore& store, benchmark::State* timed) {
    store.setComposerText(QStringLiteral("明天下午三点给客户发报价，顺便确认合同细节"));
    if (timed)
        timed->ResumeTiming();
    store.submitCapture();
    if (timed)
        timed->PauseTiming();
    const bool saved = !store.errorMessage();
    store.deleteLocalCapture(store.captures().first().id);
    QCoreApplication::sendPostedEvents();
    return saved;
}

void BM_SubmitCapture(benchmark::State& state) {
    LiveStore live(dataFile(int(state.range(0))));
    AmbrelStore& store = *live.store;
    // The first saves of a process also pay for fresh memory pages.
    submitAndRemove(store, nullptr);
    submitAndRemove(store, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        if (!submitAndRemove(store, &state))
            state.SkipWithError("the capture was not saved");
        state.ResumeTiming();
    }
    setCounters(state, live.path);
}

// Two projects, each with seven tasks and two notes: twenty candidates that
// pass the confirmation limits and the project-association policy.
QList<CaptureRouteCandidate> twentyCandidates() {
    QList<CaptureRouteCandidate> list;
    for (int p = 0; p < 2; ++p) {
        CaptureRouteCandidate project(CaptureCandidateType::project, QStringLiteral("客户项目 %1").arg(p),
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.9,
                                      QStringLiteral("客户项目"),
                                      CaptureProjectFields(QStringLiteral("按时交付")));
        list.append(project);
        for (int t = 0; t < 7; ++t)
            list.append(CaptureRouteCandidate(CaptureCandidateType::task,
                                              QStringLiteral("待办 %1-%2").arg(p).arg(t), std::nullopt,
                                              std::nullopt, std::nullopt, project.id, 0.9,
                                              QStringLiteral("待办"), std::nullopt, CaptureTaskFields()));
        for (int r = 0; r < 2; ++r)
            list.append(CaptureRouteCandidate(CaptureCandidateType::note,
                                              QStringLiteral("记录 %1-%2").arg(p).arg(r),
                                              QStringLiteral("一段正文"), std::nullopt, std::nullopt,
                                              project.id, 0.9, QStringLiteral("记录")));
    }
    return list;
}

// Confirms the list on a fresh copy of the file, so committed objects never
// pile up; only the confirmation itself is timed.
bool confirmOnFreshCopy(const DataFile& f, bool reviewed, benchmark::State* timed) {
    AmbrelCapture capture =
        AmbrelCapture::received(f.stage, QStringLiteral("启动客户项目，拆成待办"), TaskSource::macText,
                                DataFileFixture::at(0), DataFileFixture::at(0));
    capture.status = CaptureStatus::needsReview;
    capture.routeCandidates = twentyCandidates();
    auto live = std::make_unique<LiveStore>(f, capture);
    AmbrelStore& store = *live->store;
    const qsizetype tasksBefore = store.tasks().size();
    if (timed)
        timed->ResumeTiming();
    if (reviewed)
        store.confirm(capture.id, capture.routeCandidates);
    else
        store.confirm(capture.id);
    if (timed) {
        timed->PauseTiming();
        setCounters(*timed, live->path);
    }
    const bool committed = !store.errorMessage() && store.tasks().size() == tasksBefore + 14;
    live.reset();
    QCoreApplication::sendPostedEvents();
    return committed;
}

void confirmRounds(benchmark::State& state, bool reviewed) {
    const DataFile& f = dataFile(int(state.range(0)));
    confirmOnFreshCopy(f, reviewed, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        if (!confirmOnFreshCopy(f, reviewed, &state))
            state.SkipWithError("the capture was not committed");
        state.ResumeTiming();
    }
}

void BM_ConfirmCandidates(benchmark::State& state) {
    confirmRounds(state, true);
}
void BM_CommitCandidates(benchmark::State& state) {
    confirmRounds(state, false);
}

#define SIZES ->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_RepositoryTaskChange) SIZES;
BENCHMARK(BM_SubmitCapture) SIZES;
BENCHMARK(BM_ConfirmCandidates) SIZES;
BENCHMARK(BM_CommitCandidates) SIZES;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
