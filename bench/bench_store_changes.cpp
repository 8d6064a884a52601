// The actions a user does most, in the main window on a large data file
// (50,000 todos, 10,000 records, as the application saves it), each until
// the window's next frame, beside what it is measured against in the same
// run:
//   marking a todo done, saving an edit   vs  the repository's own write of
//                                             the same change (file included),
//                                             for the first change after start
//                                             and for a later one
//   the first visit to "All todos"       vs  a plain pass over the tasks with
//   opening a search hit                      the view's membership rule and a
//                                             sort of the kept ones, plus the
//                                             same at 200 todos (the rows in
//                                             view, which any list pays)
//   applying one agent report            vs  the repository's own write of the
//                                             change it makes
// A "first" benchmark opens a fresh application for every iteration (outside
// the timing) and times its first action.
#include "LiveStoreFixture.h"
#include "WindowFixture.h"

#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

namespace {

using LiveStoreFixture::SavedFile;
using LiveStoreFixture::savedFile;

// The application of the returning user on a fresh copy of the saved file,
// its main window open on `section` and settled.
struct App {
    QTemporaryDir home;
    std::unique_ptr<WindowFixture::PaintCounter> counter = std::make_unique<WindowFixture::PaintCounter>();
    std::unique_ptr<AmbrelApplication> application;

    App(const SavedFile& f, AmbrelSection section) {
        DataFileFixture::copyIntoDataFolder(f.pristine, home);
        QDir(home.path()).mkpath(QStringLiteral("data"));
        QFile::rename(home.filePath(QStringLiteral("Ambrel")), home.filePath(QStringLiteral("data/Ambrel")));
        StoreFixture::useHome(home);
        auto settings = std::make_shared<MemorySettings>();
        settings->setValue(QStringLiteral("localOwnerID"), Ids::text(f.owner));
        settings->setValue(QStringLiteral("localStageID"), Ids::text(f.stage));
        settings->setValue(QStringLiteral("localCodexCaptureEnabled"), false);
        settings->setValue(QStringLiteral("customAPICaptureEnabled"), false);
        settings->setValue(QStringLiteral("agentSyncFolderPath"), home.filePath(QStringLiteral("sync")));
        application = std::make_unique<AmbrelApplication>(
            AmbrelApplication::Options{QStringList{QStringLiteral("ambrel")}, settings, false, {}});
        application->openWindow(QStringLiteral("ambrel"));
        qApp->installEventFilter(counter.get());
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        store().selectSection(section);
        nextFrame();
        settle();
        // Then until nothing is left to do, as when the user first looks at
        // the window: the store orders the sections in turns after start.
        for (int turn = 0;
             turn < 1000 && QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
             ++turn) {
        }
    }
    ~App() {
        application.reset();
        QCoreApplication::sendPostedEvents();
    }

    AmbrelStore& store() const { return application->store(); }
    void nextFrame() const { WindowFixture::nextFrame(*counter); }
    double settle() const { return WindowFixture::settle(*counter); }
    bool loaded(const SavedFile& f) const { return store().tasks().size() == f.taskIDs.size(); }
};

double seconds(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e9; }

// With AMBREL_PERF_CONTROL naming the control fifo of a perf record started
// with its events off (perf record -D -1 --control fifo:...), only the timed
// part of a first change, first visit or opened hit is recorded: its
// profile without the start-up.
void perfControl(const char* command) {
    static const QByteArray fifo = qgetenv("AMBREL_PERF_CONTROL");
    if (fifo.isEmpty())
        return;
    QFile control(QString::fromLocal8Bit(fifo));
    if (control.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        control.write(command);
}

// The changes measured: one toggles a todo done and open again, the other
// saves an edit of its title.
enum Change { markDone = 0, saveEdit = 1 };

TaskUpdatePatch editOf(const AmbrelTask& task, int n) {
    return TaskUpdatePatch(QStringLiteral("改过的标题 %1").arg(n), task.note, task.domain, task.priority,
                           task.schedule, task.projectID, task.recurrenceRule, task.recurrenceTime,
                           task.recurrenceSeriesID, task.recurrenceOccurrenceOn);
}

// The repository's own write of the change the store makes for `change`.
void repositoryChange(FileAmbrelRepository& repository, AmbrelTask& task, Change change, int n) {
    const qint64 base = task.version;
    std::optional<TaskUpdatePatch> patch;
    OperationAction action = OperationAction::update;
    if (change == markDone) {
        const bool done = task.status == TaskStatus::pending;
        task.status = done ? TaskStatus::completed : TaskStatus::pending;
        task.completedAt = done ? std::optional(DataFileFixture::at(n)) : std::nullopt;
        action = done ? OperationAction::complete : OperationAction::undoComplete;
    } else {
        patch = editOf(task, n);
        task.title = patch->title;
    }
    task.updatedAt = DataFileFixture::at(n);
    task.version += 1;
    repository.applyTaskMutation(task, PendingOperation(task.id, OperationEntityType::task, action, base, patch,
                                                        std::nullopt));
}

void storeChange(AmbrelStore& store, const QUuid& id, Change change, int n) {
    if (change == saveEdit) {
        const auto it = std::find_if(store.tasks().cbegin(), store.tasks().cend(),
                                     [&](const AmbrelTask& t) { return t.id == id; });
        store.editTask(id, editOf(*it, n));
    } else if (n % 2)
        store.completeTask(id);
    else
        store.undoCompleteTask(id);
}

// The change made by the repository alone; range(1): 0 the first change of a
// freshly opened repository, 1 a later one.
void BM_Repository(benchmark::State& state, Change change) {
    const SavedFile& f = savedFile(int(state.range(0)));
    const bool first = state.range(1) == 0;
    QTemporaryDir dir;
    std::unique_ptr<FileAmbrelRepository> repository;
    AmbrelTask task = f.firstTask;
    int n = 0;
    for (auto _ : state) {
        if (first || !repository) {
            repository.reset();
            const QString path = LiveStoreFixture::copyOf(f, dir);
            repository = std::make_unique<FileAmbrelRepository>(path);
            task = repository->fetchTasks().first();
            if (!first)
                repositoryChange(*repository, task, change, ++n);
        }
        QElapsedTimer clock;
        clock.start();
        repositoryChange(*repository, task, change, ++n);
        state.SetIterationTime(seconds(clock));
    }
}

// The same change by the store of the application showing "All todos".
void BM_Window(benchmark::State& state, Change change) {
    const SavedFile& f = savedFile(int(state.range(0)));
    const bool first = state.range(1) == 0;
    std::unique_ptr<App> app;
    QUuid id;
    int n = 0;
    double settled = 0;
    for (auto _ : state) {
        if (first || !app) {
            app.reset();
            app = std::make_unique<App>(f, AmbrelSection::allTasks);
            if (!app->loaded(f)) {
                state.SkipWithError("the data file did not load");
                return;
            }
            id = app->store().tasks(AmbrelSection::allTasks).first().id;
            n = 0;
            if (!first) {
                storeChange(app->store(), id, change, ++n);
                app->nextFrame();
                app->settle();
            }
        }
        if (first)
            perfControl("enable\n");
        QElapsedTimer clock;
        clock.start();
        storeChange(app->store(), id, change, ++n);
        app->nextFrame();
        state.SetIterationTime(seconds(clock));
        if (first)
            perfControl("disable\n");
        settled += seconds(clock) + app->settle();
        // Saved, whatever the reminders say (offscreen, nobody allows them).
        const auto saved = std::find_if(app->store().tasks().cbegin(), app->store().tasks().cend(),
                                        [&](const AmbrelTask& t) { return t.id == id; });
        if (saved == app->store().tasks().cend() ||
            (change == saveEdit && saved->title != QStringLiteral("改过的标题 %1").arg(n))) {
            state.SkipWithError("the change was not saved");
            return;
        }
    }
    state.counters["settled_ms"] = settled / double(state.iterations()) * 1000;
}

void BM_Repository_MarkDone(benchmark::State& state) { BM_Repository(state, markDone); }
void BM_Repository_SaveEdit(benchmark::State& state) { BM_Repository(state, saveEdit); }
void BM_Window_MarkDone(benchmark::State& state) { BM_Window(state, markDone); }
void BM_Window_SaveEdit(benchmark::State& state) { BM_Window(state, saveEdit); }

// A pass over the tasks with the rule of "All todos" (open, of the stage,
// not deleted) and a sort of the kept ones by the instant the view sorts by.
double allTodosPass(const QList<AmbrelTask>& tasks, const QUuid& stage) {
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<qint64, qsizetype>> kept;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const AmbrelTask& task = tasks.at(i);
        if (task.stageID == stage && !task.deletedAt && task.status == TaskStatus::pending)
            kept.emplace_back(task.schedule.dueAt ? task.schedule.dueAt->toMSecsSinceEpoch()
                                                  : task.updatedAt.toMSecsSinceEpoch(),
                              i);
    }
    std::sort(kept.begin(), kept.end());
    benchmark::DoNotOptimize(kept);
    return seconds(clock);
}

// The pass again and again in one application: the tasks and the memory
// it writes are warm.
void BM_AllTodosBaseline(benchmark::State& state) {
    const SavedFile& f = savedFile(int(state.range(0)));
    App app(f, AmbrelSection::ambrel);
    for (auto _ : state)
        state.SetIterationTime(allTodosPass(app.store().tasks(), f.stage));
}

// The pass once in a fresh application, where the first visit to "All
// todos" makes its own: the tasks are read and the memory written for the
// first time since the window opened, as by the visit.
void BM_AllTodosBaselineFirstPass(benchmark::State& state) {
    const SavedFile& f = savedFile(int(state.range(0)));
    for (auto _ : state) {
        auto app = std::make_unique<App>(f, AmbrelSection::ambrel);
        state.SetIterationTime(allTodosPass(app->store().tasks(), f.stage));
    }
}

// From the overview to "All todos", the first visit of a fresh application.
void BM_Window_FirstVisitAllTodos(benchmark::State& state) {
    const SavedFile& f = savedFile(int(state.range(0)));
    for (auto _ : state) {
        auto app = std::make_unique<App>(f, AmbrelSection::ambrel);
        perfControl("enable\n");
        QElapsedTimer clock;
        clock.start();
        app->store().selectSection(AmbrelSection::allTasks);
        app->nextFrame();
        state.SetIterationTime(seconds(clock));
        perfControl("disable\n");
    }
}

// Notes a paint of the task list's viewport that draws rows: one with the
// first row laid out when it comes.
class RowsPainted final : public QObject {
public:
    explicit RowsPainted(QListView* view) : m_view(view) { view->viewport()->installEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_view->indexAt(QPoint(m_view->viewport()->width() / 2, 1)).isValid())
            seen = true;
        return false;
    }

private:
    QListView* m_view;
};

QListView* taskListView() {
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == QStringLiteral("taskList"))
            return qobject_cast<QListView*>(widget);
    return nullptr;
}

// The same until the window has painted the list's rows, not only its
// first frame.
void BM_Window_FirstVisitAllTodosRowsShown(benchmark::State& state) {
    const SavedFile& f = savedFile(int(state.range(0)));
    for (auto _ : state) {
        auto app = std::make_unique<App>(f, AmbrelSection::ambrel);
        QListView* view = taskListView();
        if (!view) {
            state.SkipWithError("no task list");
            return;
        }
        RowsPainted rows(view);
        perfControl("enable\n");
        QElapsedTimer clock;
        clock.start();
        app->store().selectSection(AmbrelSection::allTasks);
        for (int frame = 0; frame < 100000 && !rows.seen; ++frame)
            app->nextFrame();
        state.SetIterationTime(seconds(clock));
        perfControl("disable\n");
    }
}

// A todo found by search opened in a fresh application: the results are up,
// the hit is picked, until the next frame (its section's first visit), or
// until the window has painted the rows around the hit.
void openSearchHit(benchmark::State& state, bool untilRowsShown) {
    const SavedFile& f = savedFile(int(state.range(0)));
    for (auto _ : state) {
        auto app = std::make_unique<App>(f, AmbrelSection::ambrel);
        // A todo a quarter down the list at 50,000 todos; in the middle of a short one.
        app->store().setSearchText(QStringLiteral("押金 %1").arg(qMin(12345, int(state.range(0)) / 2)));
        app->nextFrame();
        app->settle();
        const QList<AmbrelSearchResult> hits = AmbrelSearchIndex::search(app->store().searchText(), app->store().tasks(), app->store().projects(), app->store().contextRecords(), QLocale::system());
        QListView* view = taskListView();
        if (hits.isEmpty() || !view) {
            state.SkipWithError("no hit");
            return;
        }
        RowsPainted rows(view);
        perfControl("enable\n");
        QElapsedTimer clock;
        clock.start();
        app->store().openSearchResult(hits.first());
        app->nextFrame();
        for (int frame = 0; untilRowsShown && frame < 100000 && !rows.seen; ++frame)
            app->nextFrame();
        state.SetIterationTime(seconds(clock));
        perfControl("disable\n");
    }
}

void BM_Window_OpenSearchHit(benchmark::State& state) {
    openSearchHit(state, false);
}
void BM_Window_OpenSearchHitRowsShown(benchmark::State& state) {
    openSearchHit(state, true);
}

// One agent report that says a todo is done, from its hand-over to the
// store until the window's next frame; a different todo each time.
void BM_Window_AgentReport(benchmark::State& state) {
    const SavedFile& f = savedFile(int(state.range(0)));
    App app(f, AmbrelSection::allTasks);
    int n = 0;
    for (auto _ : state) {
        const qsizetype before = app.store().agentProgressRecords().size();
        const QList<AgentProgressReport> report{AgentProgressReport(
            QStringLiteral("bench-report-%1").arg(n), QStringLiteral("codex"), f.taskIDs.at(100 + n),
            AgentWorkStatus::done, 100, QStringLiteral("已完成"), std::nullopt, DataFileFixture::at(n))};
        ++n;
        QElapsedTimer clock;
        clock.start();
        app.store().ingestAgentProgressReports(report);
        while (app.store().agentProgressRecords().size() == before && !app.store().errorMessage())
            QCoreApplication::processEvents();
        app.nextFrame();
        state.SetIterationTime(seconds(clock));
        app.settle();
    }
}

// The repository's write of what one such report changes: the todo done
// with its operation and the progress record, in one batch.
void BM_Repository_AgentReport(benchmark::State& state) {
    const SavedFile& f = savedFile(int(state.range(0)));
    QTemporaryDir dir;
    FileAmbrelRepository repository(LiveStoreFixture::copyOf(f, dir));
    const QList<AmbrelTask> tasks = repository.fetchTasks();
    repository.upsert(tasks.first());
    int n = 0;
    for (auto _ : state) {
        AmbrelTask task = tasks.at(100 + n);
        const AgentProgressRecord record(
            AgentProgressReport(QStringLiteral("bench-report-%1").arg(n), QStringLiteral("codex"), task.id,
                                AgentWorkStatus::done, 100, QStringLiteral("已完成"), std::nullopt,
                                DataFileFixture::at(n)),
            DataFileFixture::at(n));
        ++n;
        QElapsedTimer clock;
        clock.start();
        repository.performBatch([&] {
            const qint64 base = task.version;
            task.status = TaskStatus::completed;
            task.completedAt = task.updatedAt = DataFileFixture::at(n);
            task.version += 1;
            repository.applyTaskMutation(task, PendingOperation(task.id, OperationEntityType::task,
                                                                OperationAction::complete, base, std::nullopt,
                                                                std::nullopt));
            repository.append(record);
        });
        state.SetIterationTime(seconds(clock));
    }
}

#define TIMED ->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Repository_MarkDone)->Args({50000, 0})->Iterations(5) TIMED;
BENCHMARK(BM_Window_MarkDone)->Args({50000, 0})->Iterations(5) TIMED;
BENCHMARK(BM_Repository_MarkDone)->Args({50000, 1})->Iterations(20) TIMED;
BENCHMARK(BM_Window_MarkDone)->Args({50000, 1})->Iterations(20) TIMED;
BENCHMARK(BM_Repository_SaveEdit)->Args({50000, 0})->Iterations(5) TIMED;
BENCHMARK(BM_Window_SaveEdit)->Args({50000, 0})->Iterations(5) TIMED;
BENCHMARK(BM_Repository_SaveEdit)->Args({50000, 1})->Iterations(20) TIMED;
BENCHMARK(BM_Window_SaveEdit)->Args({50000, 1})->Iterations(20) TIMED;
BENCHMARK(BM_AllTodosBaseline)->Arg(50000)->Iterations(20) TIMED;
BENCHMARK(BM_AllTodosBaselineFirstPass)->Arg(50000)->Iterations(10) TIMED;
BENCHMARK(BM_Window_FirstVisitAllTodos)->Arg(50000)->Iterations(10) TIMED;
// At 200 todos: what the rows in view cost to show, the part of the first
// visit and the opened hit that does not grow with the list.
BENCHMARK(BM_Window_FirstVisitAllTodosRowsShown)->Arg(200)->Arg(50000)->Iterations(10) TIMED;
BENCHMARK(BM_Window_OpenSearchHit)->Arg(50000)->Iterations(10) TIMED;
BENCHMARK(BM_Window_OpenSearchHitRowsShown)->Arg(200)->Arg(50000)->Iterations(10) TIMED;
BENCHMARK(BM_Repository_AgentReport)->Arg(10000)->Arg(50000)->Iterations(10) TIMED;
BENCHMARK(BM_Window_AgentReport)->Arg(10000)->Arg(50000)->Iterations(10) TIMED;

} // namespace

AMBREL_BENCHMARK_MAIN_WITH_APPLICATION((void)0)
