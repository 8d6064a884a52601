// Main-thread time of the capture road on a large data file, beside the
// repository's one-change write on the same file in the same run:
//   SubmitCapture       composer text to the capture on disk (the parse is
//                       only scheduled; it never runs on the main thread)
//   ConfirmCandidates   a reviewed list of 20 candidates confirmed: the
//                       confirmation draft, the objects and the committed
//                       capture written, then the store reloaded
//   CommitCandidates    the same list confirmed as stored (no draft write)
//   RepositoryTaskChange one task changed and saved by the repository

#include "LiveStoreFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using LiveStoreFixture::countMegabytes;
using LiveStoreFixture::LiveStore;
using LiveStoreFixture::SavedFile;
using LiveStoreFixture::savedFile;

void BM_RepositoryTaskChange(benchmark::State& state) {
    LiveStoreFixture::repositoryTaskChange(state, savedFile(int(state.range(0))));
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
    LiveStore live(savedFile(int(state.range(0))));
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
    countMegabytes(state, live.path);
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
bool confirmOnFreshCopy(const SavedFile& f, bool reviewed, benchmark::State* timed) {
    AmbrelCapture capture =
        AmbrelCapture::received(f.stage, QStringLiteral("启动客户项目，拆成待办"), TaskSource::macText,
                                DataFileFixture::at(0), DataFileFixture::at(0));
    capture.status = CaptureStatus::needsReview;
    capture.routeCandidates = twentyCandidates();
    auto live = std::make_unique<LiveStore>(
        f, [&capture](LiveStore& copy, MemorySettings&) { FileAmbrelRepository(copy.path).upsert(capture); });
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
        countMegabytes(*timed, live->path);
    }
    const bool committed = !store.errorMessage() && store.tasks().size() == tasksBefore + 14;
    live.reset();
    QCoreApplication::sendPostedEvents();
    return committed;
}

void confirmRounds(benchmark::State& state, bool reviewed) {
    const SavedFile& f = savedFile(int(state.range(0)));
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

AMBREL_BENCHMARK_MAIN_WITH_CORE_APPLICATION()
