// Two actions in the main window on a large data file, each until the
// window's next frame, beside the store's own work for them on a store that
// has no window (a copy of the same file):
//   switching from the overview to "All todos"  vs  computing that section's tasks
//   marking one task done (and undone again)    vs  the same command's write and reload
#include "WindowFixture.h"

#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace {

// The window, and a store without one on a copy of the same file.
struct Fixture : WindowFixture::Shell {
    std::unique_ptr<AmbrelStore> bareStore;
    QUuid task;

    explicit Fixture(const PersistenceSnapshot& snapshot) : Shell(snapshot) {
        const QString barePath = dir.filePath(QStringLiteral("bare/Ambrel/ambrel-v1.json"));
        DataFileFixture::writeFile(barePath, snapshot);
        bareStore =
            StoreFixture::liveStore(StoreFixture::services(barePath, StoreFixture::returningUser(snapshot)));
        const QList<AmbrelTask> open = store().tasks(AmbrelSection::allTasks);
        if (!open.isEmpty())
            task = open.first().id;
    }
};

// Built on first use, torn down before the QApplication goes.
std::map<int, std::unique_ptr<Fixture>> made;

Fixture& fixture(int tasks) {
    auto& slot = made[tasks];
    if (!slot)
        slot = std::make_unique<Fixture>(DataFileFixture::makeSnapshot(tasks));
    return *slot;
}

bool loaded(benchmark::State& state, Fixture& f) {
    if (f.store().tasks().size() != state.range(0) || f.task.isNull() ||
        f.bareStore->tasks().size() != state.range(0)) {
        state.SkipWithError("the data file did not load");
        return false;
    }
    return true;
}

void BM_SwitchToAllTodos_Window(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)));
    if (!loaded(state, f))
        return;
    double settled = 0;
    for (auto _ : state) {
        f.show(AmbrelSection::ambrel);
        f.settle();
        const double frame = f.show(AmbrelSection::allTasks);
        state.SetIterationTime(frame);
        settled += frame + f.settle();
    }
    // Until the list has laid out every row and nothing paints any more.
    state.counters["settled_ms"] = settled / double(state.iterations()) * 1000;
}

void BM_SwitchToAllTodos_Store(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)));
    if (!loaded(state, f))
        return;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(f.bareStore->tasks(AmbrelSection::allTasks));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

// One iteration marks the task done, the next one open again: both are one
// write and one reload.
void BM_MarkDone_Window(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)));
    if (!loaded(state, f))
        return;
    AmbrelStore& store = f.store();
    f.show(AmbrelSection::allTasks);
    f.settle();
    bool done = false;
    double settled = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!done)
            store.completeTask(f.task);
        else
            store.undoCompleteTask(f.task);
        done = !done;
        f.nextFrame();
        const double frame = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(frame);
        settled += frame + f.settle();
    }
    state.counters["settled_ms"] = settled / double(state.iterations()) * 1000;
    if (done)
        store.undoCompleteTask(f.task);
    f.nextFrame();
    f.settle();
}

void BM_MarkDone_Store(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)));
    if (!loaded(state, f))
        return;
    bool done = false;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!done)
            f.bareStore->completeTask(f.task);
        else
            f.bareStore->undoCompleteTask(f.task);
        done = !done;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    if (done)
        f.bareStore->undoCompleteTask(f.task);
}

} // namespace

BENCHMARK(BM_SwitchToAllTodos_Store)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SwitchToAllTodos_Window)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MarkDone_Store)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MarkDone_Window)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

AMBREL_BENCHMARK_MAIN_WITH_APPLICATION(made.clear())
