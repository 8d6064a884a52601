// The store's derived views and one task command on a large data file, each
// next to a plain baseline over the same lists: the view's tasks copied out
// and sorted by one field, a caseless substring scan for search, and the
// repository's own one-change write for the command.
#include "StoreFixture.h"
#include "repository/FileAmbrelRepository.h"

#include <QTemporaryDir>
#include <map>
#include <memory>

namespace {

// The same instant feeds the store's clock and every date in the generated data, so how a task's
// schedule lies relative to the present does not depend on the day of the run.
const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T02:00:00Z"), Qt::ISODate);
// The order matters to the searches below: a task title joins two of these, and only "Report"
// (index 4) followed by "复盘" (index 3) gives the text they look for.
const QStringList words{QStringLiteral("周报"), QStringLiteral("会议"),   QStringLiteral("预算"),
                        QStringLiteral("复盘"), QStringLiteral("Report"), QStringLiteral("budget"),
                        QStringLiteral("合同"), QStringLiteral("体检")};

// The store works on a file inside the directory, so the directory is declared first: members are
// destroyed in reverse order, and the folder outlives the store.
struct Fixture {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<AmbrelStore> store;
    // Stays null when the store lists no pending task.
    QUuid firstPending;
};

// A live store on a data file with `tasks` tasks; projects, goals and context
// records in proportion (as in the repository benchmark).
Fixture& fixture(int tasks) {
    // Built once per size and kept for the whole process, since the benchmark library may call a
    // function several times while it settles on an iteration count. All benchmarks of one size
    // therefore share one store, and what one of them changes the next one sees.
    static std::map<int, Fixture> made;
    auto it = made.find(tasks);
    if (it != made.end())
        return it->second;
    // References into a std::map survive later insertions, so the one returned here stays good
    // when another size is built.
    Fixture& f = made[tasks];
    const QString path = f.dir->filePath(QStringLiteral("Ambrel/ambrel-v1.json"));
    AmbrelStoreServices services =
        StoreFixture::services(path, std::make_shared<MemorySettings>(), std::make_shared<FixedClock>(now));
    // A first store makes the file and keeps its identities in the settings;
    // the data goes into that file and a second store opens it.
    { AmbrelStore first(nullptr, AmbrelLaunchMode::live, nullptr, services); }
    // Both optionals are dereferenced unchecked, so the first store must have run and put its
    // identities into the shared settings by now. The generated items carry these IDs as their
    // owner and stage.
    const QUuid owner = *Ids::parse(*services.settings->string(QStringLiteral("localOwnerID")));
    const QUuid stage = *Ids::parse(*services.settings->string(QStringLiteral("localStageID")));
    FileAmbrelRepository repository(path);
    // Projects go in first, because tasks and records pick their project from the list of IDs
    // gathered here.
    repository.performBatch([&] {
        QList<QUuid> projects;
        // At least one project even for a tiny size, or the `% projects.size()` below would divide
        // by zero. 10,000 tasks give 200 projects.
        for (int i = 0; i < std::max(1, tasks / 50); ++i) {
            AmbrelProject p;
            p.ownerID = owner;
            p.cycleID = stage;
            p.title = words[i % words.size()] + QString::number(i);
            p.outcome = QStringLiteral("项目要交付的成果");
            // The first match wins: project 35 is divisible by both 7 and 5 and becomes blocked,
            // project 5 waiting, project 1 active.
            p.status = i % 7 == 0   ? ProjectStatus::blocked
                       : i % 5 == 0 ? ProjectStatus::waiting
                                    : ProjectStatus::active;
            // The minus binds before the `%`, and the remainder keeps its sign: project 61 gives
            // -61 % 60 = -1, one day before `now`. The range is 0 to 59 days back.
            p.createdAt = p.updatedAt = now.addDays(-i % 60);
            repository.upsert(p);
            projects.append(p.id);
        }
        for (int i = 0; i < tasks; ++i) {
            AmbrelTask t;
            t.ownerID = owner;
            t.stageID = stage;
            // The word pairs repeat every 64 tasks. Task 28 takes words[4] and words[3] and
            // becomes "Report复盘28"; 92 and 156 are the next with that pair.
            t.title = words[i % words.size()] + words[(i / 8) % words.size()] + QString::number(i);
            // Of every ten tasks seven are pending, two completed and one cancelled.
            t.status = i % 10 < 7   ? TaskStatus::pending
                       : i % 10 < 9 ? TaskStatus::completed
                                    : TaskStatus::cancelled;
            if (t.status == TaskStatus::completed)
                t.completedAt = now;
            // Every third task has an exact time, from 100 hours before `now` (task 0) to 299
            // hours after it (task 399), so both past and coming ones occur.
            if (i % 3 == 0)
                t.schedule =
                    TaskSchedule(TimePrecision::exact, TimeRelation::at, now.addSecs((i % 400 - 100) * 3600));
            // Only even tasks get a project. With an even number of projects the index is even
            // too, so every second project has no task at all.
            if (i % 2 == 0)
                t.projectID = projects.at(i % projects.size());
            // Multiples of 25 end in 0 or 5, so each deleted task has the pending status.
            if (i % 25 == 0)
                t.deletedAt = now;
            t.createdAt = t.updatedAt = now.addSecs(-(i % 5000) * 60);
            repository.upsert(t);
        }
        for (int i = 0; i < tasks / 5; ++i) {
            AmbrelContextRecord r;
            r.ownerID = owner;
            r.projectID = projects.at(i % projects.size());
            r.type = i % 3 == 0   ? ContextRecordType::projectUpdate
                     : i % 3 == 1 ? ContextRecordType::waiting
                                  : ContextRecordType::note;
            r.title = QStringLiteral("记录 %1").arg(i);
            r.body = QStringLiteral("一段说明性的正文，记下当时的想法。");
            if (r.type == ContextRecordType::waiting)
                r.waitingFor = QStringLiteral("供应商回复");
            // One second apart, so no two records share a time.
            r.occurredAt = r.createdAt = r.updatedAt = now.addSecs(-i);
            repository.upsert(r);
        }
    });
    f.store = StoreFixture::liveStore(services);
    for (const AmbrelTask& task : f.store->tasks())
        if (task.status == TaskStatus::pending) {
            f.firstPending = task.id;
            break;
        }
    return f;
}

// The benchmarks' second argument is an index into this array; a section added here runs only once
// its index is also in both ArgsProduct lists below.
const AmbrelSection sections[] = {AmbrelSection::today,     AmbrelSection::nextSevenDays,
                                  AmbrelSection::allTasks,  AmbrelSection::unscheduled,
                                  AmbrelSection::completed, AmbrelSection::cancelled,
                                  AmbrelSection::trash};

void BM_SectionList(benchmark::State& state) {
    AmbrelStore& store = *fixture(int(state.range(0))).store;
    const AmbrelSection section = sections[state.range(1)];
    for (auto _ : state)
        benchmark::DoNotOptimize(store.tasks(section));
    state.SetLabel(AmbrelSection(section).rawValue().toStdString());
}

// The tasks the section keeps, copied out and sorted by their change time.
void BM_SectionListBaseline(benchmark::State& state) {
    AmbrelStore& store = *fixture(int(state.range(0))).store;
    const AmbrelSection section = sections[state.range(1)];
    // For the trash the scan also covers the deleted tasks, which the store keeps in a list of
    // their own.
    const QList<AmbrelTask> input =
        section == AmbrelSection::trash ? store.tasks() + store.deletedTasks() : store.tasks();
    // The IDs are gathered before the timed loop, so the baseline pays for lookup, copying and
    // sorting but not for deciding which tasks belong.
    QSet<QUuid> kept;
    for (const AmbrelTask& task : store.tasks(section))
        kept.insert(task.id);
    for (auto _ : state) {
        QList<AmbrelTask> out;
        for (const AmbrelTask& task : input)
            if (kept.contains(task.id))
                out.append(task);
        std::sort(out.begin(), out.end(),
                  [](const AmbrelTask& a, const AmbrelTask& b) { return a.updatedAt < b.updatedAt; });
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(AmbrelSection(section).rawValue().toStdString());
}

void BM_TodayCount(benchmark::State& state) {
    AmbrelStore& store = *fixture(int(state.range(0))).store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.todayTaskCount());
}

void BM_ProjectPresentations(benchmark::State& state) {
    AmbrelStore& store = *fixture(int(state.range(0))).store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.allProjectPresentations());
}

// One copy of every project with one scan of the tasks and of the records.
void BM_ProjectPresentationsBaseline(benchmark::State& state) {
    AmbrelStore& store = *fixture(int(state.range(0))).store;
    for (auto _ : state) {
        // Inserting again replaces the entry, so each project ends up with its last task in list
        // order. The values point into the store's list, which must not change until they are
        // copied below.
        QHash<QUuid, const AmbrelTask*> byProject;
        for (const AmbrelTask& task : store.tasks())
            if (task.projectID)
                byProject.insert(*task.projectID, &task);
        QHash<QUuid, const AmbrelContextRecord*> records;
        for (const AmbrelContextRecord& record : store.contextRecords())
            if (record.projectID)
                records.insert(*record.projectID, &record);
        QList<ProjectPresentation> out;
        for (const AmbrelProject& project : store.projects()) {
            const AmbrelTask* task = byProject.value(project.id);
            const AmbrelContextRecord* record = records.value(project.id);
            // A project without a task or record gets an empty optional.
            out.append(ProjectPresentation{project, task ? std::optional(*task) : std::nullopt,
                                           record ? std::optional(*record) : std::nullopt});
        }
        benchmark::DoNotOptimize(out);
    }
}

void BM_WaitingItems(benchmark::State& state) {
    AmbrelStore& store = *fixture(int(state.range(0))).store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.waitingItems());
}

void BM_FocusCandidate(benchmark::State& state) {
    AmbrelStore& store = *fixture(int(state.range(0))).store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.focusCandidate());
}

void BM_Search(benchmark::State& state) {
    AmbrelStore& store = *fixture(int(state.range(0))).store;
    // As the results view searches: folded texts kept between keystrokes.
    AmbrelSearchIndex::Cache cache;
    // The lower-case "report" meets "Report" in the titles, so a hit depends on caseless matching.
    const QString query = QStringLiteral("report复盘");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cache.search(query, store.tasks(), store.projects(), store.contextRecords(), QLocale::system()));
}

// Qt's caseless substring test over the same fields.
void BM_SearchBaseline(benchmark::State& state) {
    AmbrelStore& store = *fixture(int(state.range(0))).store;
    const QString query = QStringLiteral("report复盘");
    for (auto _ : state) {
        // An item counts once at most: `||` skips the second field when the first matches. Using
        // the sum afterwards keeps the compiler from dropping the scans.
        int hits = 0;
        for (const AmbrelTask& task : store.tasks())
            hits += task.title.contains(query, Qt::CaseInsensitive) ||
                    task.note.value_or(QString()).contains(query, Qt::CaseInsensitive);
        for (const AmbrelProject& project : store.projects())
            hits += project.title.contains(query, Qt::CaseInsensitive) ||
                    project.outcome.contains(query, Qt::CaseInsensitive);
        for (const AmbrelContextRecord& record : store.contextRecords())
            hits += record.title.contains(query, Qt::CaseInsensitive) ||
                    record.body.value_or(QString()).contains(query, Qt::CaseInsensitive);
        benchmark::DoNotOptimize(hits);
    }
}

// Complete, then undo: each is a mutation, a whole-file write and a reload.
void BM_TaskCommand(benchmark::State& state) {
    // The two commands take turns on one task, starting with completion, so the reported time is
    // an average over both.
    Fixture& f = fixture(int(state.range(0)));
    bool complete = true;
    for (auto _ : state) {
        if (complete)
            f.store->completeTask(f.firstPending);
        else
            f.store->undoCompleteTask(f.firstPending);
        complete = !complete;
        state.PauseTiming();
        // The reminder reconciliation each command asks for runs outside the timing.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

#define SIZES ->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)
// Two sizes times seven sections make 14 runs; the baseline below uses the same grid, so each run
// has its counterpart.
BENCHMARK(BM_SectionList)
    ->ArgsProduct({{10000, 50000}, {0, 1, 2, 3, 4, 5, 6}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionListBaseline)
    ->ArgsProduct({{10000, 50000}, {0, 1, 2, 3, 4, 5, 6}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TodayCount) SIZES;
BENCHMARK(BM_ProjectPresentations) SIZES;
BENCHMARK(BM_ProjectPresentationsBaseline) SIZES;
BENCHMARK(BM_WaitingItems) SIZES;
BENCHMARK(BM_FocusCandidate) SIZES;
BENCHMARK(BM_Search) SIZES;
BENCHMARK(BM_SearchBaseline) SIZES;
// Registered last because it changes the store that the benchmarks above share with it; in the
// library's default order they have finished by then.
BENCHMARK(BM_TaskCommand) SIZES;

} // namespace

AMBREL_BENCHMARK_MAIN_WITH_CORE_APPLICATION()
