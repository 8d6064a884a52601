// The records section in the main window on ten years of data (50,000 tasks,
// 10,000 records of every kind), beside what it is measured against in the
// same run:
//   switching from the overview to Records      vs  switching to "All todos"
//   one record changed, to the next frame        vs  the store's own write and reload of it
//   peak memory while Records is first shown     vs  the peak before it
#include "WindowFixture.h"

#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "repository/FileAmbrelRepository.h"
#include "support/LazyRowColumn.h"
#include "views/detail/ContextRecordList.h"
#include "views/detail/KeyedListPage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <malloc.h>
#include <map>
#include <memory>

// The store keeps its repository to itself; a record change comes in through
// it as a capture's commit does, then the store reloads.
struct AmbrelStoreTestAccess {
    static FileAmbrelRepository& repository(AmbrelStore& store) { return *store.m_repository; }
};

namespace {

// Every kind of record, with the texts each kind shows under its title.
PersistenceSnapshot recordMix(PersistenceSnapshot s) {
    static constexpr ContextRecordType kinds[] = {ContextRecordType::note,     ContextRecordType::idea,
                                                  ContextRecordType::reference, ContextRecordType::decision,
                                                  ContextRecordType::projectUpdate, ContextRecordType::waiting};
    for (qsizetype i = 0; i < s.contextRecords.size(); ++i) {
        AmbrelContextRecord& r = s.contextRecords[i];
        r.type = kinds[i % std::size(kinds)];
        if (r.type == ContextRecordType::decision) {
            r.body.reset();
            r.reason = QStringLiteral("因为这样做风险更小，也更容易回头修改");
        } else if (r.type == ContextRecordType::waiting) {
            r.body.reset();
            r.waitingFor = QStringLiteral("房东回复押金的事");
        } else if (i % 7 == 0) {
            r.body = QStringLiteral("一段较长的正文，会在列表里折成两行：") + QString(40, QChar(0x8BB0));
        }
    }
    return s;
}

struct Fixture : WindowFixture::Shell {
    std::shared_ptr<MemorySettings> user;
    AmbrelContextRecord newest;
    // Made only for the store benchmarks, after the memory one.
    std::unique_ptr<AmbrelStore> bare;

    explicit Fixture(const PersistenceSnapshot& snapshot)
        : Shell(snapshot), user(StoreFixture::returningUser(snapshot)) {
        const QList<AmbrelContextRecord> records = ContextRecordPresenter::sorted(snapshot.contextRecords);
        if (!records.isEmpty())
            newest = records.first();
    }
};

std::map<int, std::unique_ptr<Fixture>> made;

Fixture& fixture(int tasks) {
    auto& slot = made[tasks];
    if (!slot) {
        slot = std::make_unique<Fixture>(recordMix(DataFileFixture::makeSnapshot(tasks)));
        // The data set made for it is gone: what it leaves free goes back.
        malloc_trim(0);
    }
    return *slot;
}

// A store without a window on a copy of the same file.
AmbrelStore& bareStore(Fixture& f) {
    if (!f.bare) {
        const QString path = f.dir.filePath(QStringLiteral("bare/Ambrel/ambrel-v1.json"));
        QDir().mkpath(QFileInfo(path).path());
        QFile::copy(f.dir.filePath(QStringLiteral("data/Ambrel/ambrel-v1.json")), path);
        f.bare = StoreFixture::liveStore(StoreFixture::services(path, f.user));
        QCoreApplication::sendPostedEvents();
    }
    return *f.bare;
}

bool loaded(benchmark::State& state, Fixture& f) {
    if (f.store().tasks().size() != state.range(0) ||
        f.store().contextRecords().size() != state.range(0) / 5 || f.newest.id.isNull()) {
        state.SkipWithError("the data file did not load");
        return false;
    }
    return true;
}

LazyRowColumn* recordRows(Fixture& f) {
    auto* list = f.application->mainWindow()->findChild<ContextRecordList*>();
    return list ? list->page()->rows() : nullptr;
}

// The event loop runs until the records list has measured every row (its
// work after the first frame) or a minute passes; returns the seconds.
double measureAll(Fixture& f) {
    QElapsedTimer clock;
    clock.start();
    LazyRowColumn* rows = recordRows(f);
    while (rows && !rows->isMeasured() && clock.elapsed() < 60000) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    f.settle();
    return double(clock.nsecsElapsed()) / 1e9;
}

void switchTo(benchmark::State& state, AmbrelSection section) {
    Fixture& f = fixture(int(state.range(0)));
    if (!loaded(state, f))
        return;
    for (auto _ : state) {
        f.show(AmbrelSection::ambrel);
        f.settle();
        state.SetIterationTime(f.show(section));
        f.settle();
    }
}

// First, so that no other section has raised the peak: the process's peak
// is reset on the overview, then Records is shown and every row measured.
void BM_PeakMemory_FirstVisitToRecords(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)));
    if (!loaded(state, f))
        return;
    double before = 0;
    double after = 0;
    double measured = 0;
    for (auto _ : state) {
        f.show(AmbrelSection::ambrel);
        f.settle();
        malloc_trim(0);
        WindowFixture::resetPeakMemory();
        before = WindowFixture::peakKiB();
        f.show(AmbrelSection::records);
        measured = measureAll(f);
        after = WindowFixture::peakKiB();
    }
    state.counters["before_MiB"] = before / 1024;
    state.counters["after_MiB"] = after / 1024;
    state.counters["ratio"] = before > 0 ? after / before : 0;
    state.counters["measured_s"] = measured;
}

void BM_SwitchToRecords_Window(benchmark::State& state) { switchTo(state, AmbrelSection::records); }
void BM_SwitchToAllTodos_Window(benchmark::State& state) { switchTo(state, AmbrelSection::allTasks); }

// The newest record's title changes and changes back, each one write and
// one reload, on the store that shows Records and on the bare one; with
// `window`, each time runs on to the window's next frame. Returns the
// record as last written.
AmbrelContextRecord changeNewest(benchmark::State& state, Fixture& f, AmbrelStore& store, bool window) {
    AmbrelContextRecord record = *std::find_if(store.contextRecords().cbegin(), store.contextRecords().cend(),
                                               [&](const AmbrelContextRecord& r) { return r.id == f.newest.id; });
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        record.title = QStringLiteral("改过的记录 %1").arg(++n);
        record.version += 1;
        AmbrelStoreTestAccess::repository(store).upsert(record);
        store.reload();
        if (window)
            f.nextFrame();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (window)
            f.settle();
    }
    return record;
}

void BM_ChangeOneRecord_Window(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)));
    if (!loaded(state, f))
        return;
    f.show(AmbrelSection::records);
    measureAll(f);
    const AmbrelContextRecord record = changeNewest(state, f, f.store(), true);
    LazyRowColumn* rows = recordRows(f);
    QWidget* row = rows ? rows->rowFor(Ids::text(record.id)) : nullptr;
    if (!row || !row->accessibleName().contains(record.title))
        state.SkipWithError("the changed record's row does not show its new title");
}

void BM_ChangeOneRecord_Store(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)));
    if (!loaded(state, f))
        return;
    AmbrelStore& store = bareStore(f);
    if (store.tasks().size() != state.range(0)) {
        state.SkipWithError("the copy of the data file did not load");
        return;
    }
    changeNewest(state, f, store, false);
}

} // namespace

BENCHMARK(BM_PeakMemory_FirstVisitToRecords)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
// One after the other in one run, so both switches meet the same machine state.
BENCHMARK(BM_SwitchToAllTodos_Window)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SwitchToRecords_Window)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ChangeOneRecord_Store)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ChangeOneRecord_Window)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

AMBREL_BENCHMARK_MAIN_WITH_APPLICATION(made.clear())
