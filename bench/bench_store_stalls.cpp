// How long the main thread stops answering while the user works on a large
// data file (50,000 todos, 10,000 records) in the main window, whatever the
// file's write takes. Each is the longest gap between the turns of a 1 ms
// heartbeat, less the 1 ms, from the action until its outcome is shown and
// its writes have settled, beside the same heartbeat on an idle window in
// the same run:
//   EmptyLoop            the idle window (the baseline)
//   Capture              Return in the composer until the capture's split is
//                        shown in the inbox: its row there holds the split
//                        and the window has painted since
//   Confirm              that capture's candidates confirmed
//   Tick                 a todo marked done
//   SaveEdit             a todo's title edited and saved
//   ReportBurst          2,000 report files land in the sync folder, each
//                        the end of a todo's work, until the last is applied
//                        (its todo completed) and the data file written
//   ReportBesideApplied  one report lands beside 18,000 applied ones
//   SearchKey            the first, second or third key of a search whose
//                        first character matches every todo, until the
//                        results list holds all of its hits
// Beside each, cpu_longest_ms: the most processor time the main thread spent
// between two turns, which the preemption of a busy machine does not stretch.
// Target: the user's actions within 16 ms of the baseline, the reports
// within 50 ms. WriteOnWorker compares a change's write on its own thread
// with the repository's own write of the same change (target: 1.2 times).

#include "LiveStoreFixture.h"
#include "WindowFixture.h"

#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "language/AmbrelSearch.h"
#include "repository/AtomicDataFileWriter.h"
#include "support/FocusableSearchField.h"
#include "views/AmbrelRootView.h"
#include "views/AmbrelSearchResultsView.h"
#include "views/capture/CaptureReviewList.h"
#include "views/capture/CaptureReviewRow.h"
#include "views/composer/CaptureComposerView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <time.h>

namespace {

using LiveStoreFixture::SavedFile;
using LiveStoreFixture::savedFile;

// Turns of the heartbeat after the outcome shows: the write it started, and
// what the store does when that write comes back, are measured too.
constexpr qint64 settleMilliseconds = 800;
constexpr qint64 givingUpMilliseconds = 120000;

// With AMBREL_PERF_CONTROL naming the control fifo of a perf record started
// with its events off (perf record -D -1 --control fifo:...), only the
// measured part is recorded.
void perfControl(const char* command) {
    static const QByteArray fifo = qgetenv("AMBREL_PERF_CONTROL");
    if (fifo.isEmpty())
        return;
    QFile control(QString::fromLocal8Bit(fifo));
    if (control.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        control.write(command);
}

using WindowFixture::Stall;

struct Longest {
    double wall = 0;
    double cpu = 0;
    void add(const Stall& stall) {
        wall = std::max(wall, stall.wall);
        cpu = std::max(cpu, stall.cpu);
    }
};

// Runs the event loop until `done`, then `settleMilliseconds` more, and
// gives the longest stall on the way (`action` included); none when `done`
// never came.
std::optional<Stall> longestStall(const std::function<void()>& action, const std::function<bool()>& done) {
    std::optional<qint64> doneAt;
    perfControl("enable\n");
    const Stall stall = WindowFixture::measureStall(action, [&](qint64 at, double) {
        if (!doneAt && done())
            doneAt = at;
        return !((doneAt && at - *doneAt > settleMilliseconds) || at > givingUpMilliseconds);
    });
    perfControl("disable\n");
    if (!doneAt)
        return std::nullopt;
    return stall;
}

QByteArray reportBytes(const QString& key) {
    return "{\"reportVersion\":1,\"reportID\":\"" + key.toUtf8() +
           "\",\"agent\":\"codex\",\"status\":\"in_progress\",\"progress\":40,\"summary\":\"进度说明\"}";
}

// A report that the work on a todo is done: it completes the todo.
QByteArray doneBytes(const QString& key, const QUuid& taskID) {
    return "{\"reportVersion\":1,\"reportID\":\"" + key.toUtf8() + "\",\"taskID\":\"" +
           Ids::text(taskID).toUtf8() +
           "\",\"agent\":\"codex\",\"status\":\"done\",\"progress\":100,\"summary\":\"做完了\"}";
}

// Writes the reports from another thread, as the agent does: the bench's
// own file writes are no stall of the application's. With `tasks`, the
// i-th report says the i-th todo's work is done.
std::thread landReports(const QString& folder, const QString& prefix, int count, QList<QUuid> tasks = {}) {
    return std::thread([folder, prefix, count, tasks] {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1-%2.json").arg(prefix).arg(i);
            QFile part(folder + u'/' + name + QStringLiteral(".part"));
            if (!part.open(QIODevice::WriteOnly))
                continue;
            const QString key = prefix + u'-' + QString::number(i);
            part.write(i < tasks.size() ? doneBytes(key, tasks.at(i)) : reportBytes(key));
            part.close();
            part.rename(folder + u'/' + name);
        }
    });
}

// The returning user's application on a fresh copy of the saved file, its
// main window open on the inbox and settled, with a sync folder.
struct App {
    QTemporaryDir home;
    std::unique_ptr<WindowFixture::PaintCounter> counter = std::make_unique<WindowFixture::PaintCounter>();
    std::unique_ptr<AmbrelApplication> application;
    QString syncFolder;

    explicit App(const SavedFile& f) {
        DataFileFixture::copyIntoDataFolder(f.pristine, home);
        QDir(home.path()).mkpath(QStringLiteral("data"));
        QFile::rename(home.filePath(QStringLiteral("Ambrel")), home.filePath(QStringLiteral("data/Ambrel")));
        StoreFixture::useHome(home);
        syncFolder = home.filePath(QStringLiteral("sync"));
        QDir().mkpath(syncFolder);
        auto settings = std::make_shared<MemorySettings>();
        settings->setValue(QStringLiteral("localOwnerID"), Ids::text(f.owner));
        settings->setValue(QStringLiteral("localStageID"), Ids::text(f.stage));
        settings->setValue(QStringLiteral("localCodexCaptureEnabled"), false);
        settings->setValue(QStringLiteral("customAPICaptureEnabled"), false);
        settings->setValue(QStringLiteral("agentSyncFolderPath"), syncFolder);
        application = std::make_unique<AmbrelApplication>(
            AmbrelApplication::Options{QStringList{QStringLiteral("ambrel")}, settings, false, {}});
        application->openWindow(QStringLiteral("ambrel"));
        qApp->installEventFilter(counter.get());
        store().selectSection(AmbrelSection::inbox);
        idle(1500);
    }
    ~App() {
        application.reset();
        QCoreApplication::sendPostedEvents();
    }

    AmbrelStore& store() const { return application->store(); }

    // Runs the event loop for a while: start-up work and writes settle.
    static void idle(int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    void captureByReturn(const QString& text) const { WindowFixture::captureByReturn(*application, text); }

    // Whether the inbox's row of `capture` shows it as it is now.
    bool showsInInbox(const AmbrelCapture& capture) const {
        const auto* list = application->mainWindow()->rootView()->findChild<CaptureReviewList*>();
        const CaptureReviewRow* row = list ? list->rowFor(capture.id) : nullptr;
        return row && row->isVisible() && row->capture() == capture;
    }

    std::optional<AmbrelCapture> capture(const QString& text) const {
        for (const AmbrelCapture& capture : store().captures())
            if (capture.rawText == text)
                return capture;
        return std::nullopt;
    }
};

const AmbrelTask* taskWithID(const AmbrelStore& store, const QUuid& id) {
    const auto it = std::find_if(store.tasks().cbegin(), store.tasks().cend(),
                                 [&](const AmbrelTask& task) { return task.id == id; });
    return it == store.tasks().cend() ? nullptr : &*it;
}

void report(benchmark::State& state, const Longest& longest) {
    state.counters["longest_ms"] = benchmark::Counter(longest.wall);
    state.counters["cpu_longest_ms"] = benchmark::Counter(longest.cpu);
}

void BM_Stall_EmptyLoop(benchmark::State& state) {
    App app(savedFile(int(state.range(0))));
    Longest longest;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const auto stall = longestStall({}, [&] { return clock.elapsed() > 1000; });
        longest.add(stall.value_or(Stall{}));
        state.SetIterationTime(stall.value_or(Stall{}).wall / 1000);
    }
    report(state, longest);
}

// The user's actions, one after the other in one application: a capture by
// Return, its candidates confirmed, a todo ticked, a todo's edit saved.
enum Action { capture = 0, confirm = 1, tick = 2, saveEdit = 3 };

void BM_Stall_Action(benchmark::State& state) {
    const Action action = Action(state.range(1));
    const SavedFile& f = savedFile(int(state.range(0)));
    App app(f);
    Longest longest;
    int n = 0;
    for (auto _ : state) {
        ++n;
        const QString text = QStringLiteral("明天下午三点给客户发报价 %1，然后整理合同").arg(n);
        std::function<void()> act;
        std::function<bool()> done;
        if (action == capture || action == confirm) {
            const auto split = [&app, text] {
                const auto c = app.capture(text);
                return c && c->status != CaptureStatus::received && c->status != CaptureStatus::parsing;
            };
            if (action == confirm) {
                state.PauseTiming();
                app.captureByReturn(text);
                if (!longestStall({}, split)) {
                    state.SkipWithError("the capture was not split");
                    return;
                }
                state.ResumeTiming();
                const QUuid id = app.capture(text)->id;
                act = [&app, id] { app.store().confirm(id); };
                done = [&app, text] {
                    const auto c = app.capture(text);
                    return !c || c->status == CaptureStatus::committed;
                };
            } else {
                // The split is shown once the capture's row holds it and
                // the window has painted since.
                act = [&app, text] { app.captureByReturn(text); };
                done = [&app, text, split, paintsAtSplit = std::optional<int>()]() mutable {
                    if (!paintsAtSplit) {
                        const auto c = app.capture(text);
                        if (!split() || !app.showsInInbox(*c))
                            return false;
                        paintsAtSplit = app.counter->paints;
                    }
                    return app.counter->paints > *paintsAtSplit;
                };
            }
        } else {
            const QUuid id = f.taskIDs.at(200 + n);
            const AmbrelTask* task = taskWithID(app.store(), id);
            if (!task) {
                state.SkipWithError("no such todo");
                return;
            }
            if (action == tick) {
                act = [&app, id] { app.store().completeTask(id); };
                done = [&app, id] {
                    const AmbrelTask* t = taskWithID(app.store(), id);
                    return t && t->status == TaskStatus::completed;
                };
            } else {
                const QString title = QStringLiteral("改过的标题 %1").arg(n);
                const TaskUpdatePatch patch(title, task->note, task->domain, task->priority, task->schedule,
                                            task->projectID, task->recurrenceRule, task->recurrenceTime,
                                            task->recurrenceSeriesID, task->recurrenceOccurrenceOn);
                act = [&app, id, patch] { app.store().editTask(id, patch); };
                done = [&app, id, title] {
                    const AmbrelTask* t = taskWithID(app.store(), id);
                    return t && t->title == title;
                };
            }
        }
        // Offscreen, no notification service answers: the reminders' own
        // message may show, the outcome is what counts.
        const auto stall = longestStall(act, done);
        if (!stall) {
            state.SkipWithError("the action did not show its outcome");
            return;
        }
        longest.add(*stall);
        state.SetIterationTime(stall->wall / 1000);
    }
    report(state, longest);
}

// 2,000 report files land at once, each completing a todo of its own.
void BM_Stall_ReportBurst(benchmark::State& state) {
    constexpr int burst = 2000;
    const SavedFile& f = savedFile(int(state.range(0)));
    App app(f);
    Longest longest;
    int round = 0;
    for (auto _ : state) {
        const qsizetype before = app.store().agentProgressRecords().size();
        const QString prefix = QStringLiteral("burst%1").arg(++round);
        // Todos no other benchmark touches, a fresh set each round.
        const QList<QUuid> tasks = f.taskIDs.mid(1000 + round * burst, burst);
        if (tasks.size() < burst) {
            state.SkipWithError("too few todos for the burst");
            return;
        }
        const QUuid last = tasks.last();
        std::thread agent;
        const auto stall = longestStall(
            [&] { agent = landReports(app.syncFolder, prefix, burst, tasks); },
            [&] {
                if (app.store().agentProgressRecords().size() < before + burst || app.store().saving())
                    return false;
                const AmbrelTask* t = taskWithID(app.store(), last);
                return t && t->status == TaskStatus::completed;
            });
        agent.join();
        if (!stall) {
            state.SkipWithError("the burst was not applied");
            return;
        }
        longest.add(*stall);
        state.SetIterationTime(stall->wall / 1000);
    }
    report(state, longest);
}

// One report lands in a folder of 18,000 applied ones.
void BM_Stall_ReportBesideApplied(benchmark::State& state) {
    App app(savedFile(int(state.range(0))));
    landReports(app.syncFolder, QStringLiteral("applied"), 18000).join();
    if (!longestStall({}, [&] { return app.store().agentProgressRecords().size() >= 18000; })) {
        state.SkipWithError("the applied reports were not taken");
        return;
    }
    App::idle(2000);
    Longest longest;
    int round = 0;
    for (auto _ : state) {
        const qsizetype before = app.store().agentProgressRecords().size();
        const QString prefix = QStringLiteral("single%1").arg(++round);
        std::thread agent;
        const auto stall = longestStall([&] { agent = landReports(app.syncFolder, prefix, 1); },
                                        [&] { return app.store().agentProgressRecords().size() > before; });
        agent.join();
        if (!stall) {
            state.SkipWithError("the report was not applied");
            return;
        }
        longest.add(*stall);
        state.SetIterationTime(stall->wall / 1000);
    }
    report(state, longest);
}

// One key of a search typed into the field, as the keyboard sends it.
void typeKey(QWidget* field, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QCoreApplication::sendEvent(field, &release);
}

// The `range(1)`th key of "给房东" (each matches every todo), the keys
// before it typed and settled first; each round starts from an empty field.
// The first round is the first search of the run.
void BM_Stall_SearchKey(benchmark::State& state) {
    const int keyNumber = int(state.range(1));
    App app(savedFile(int(state.range(0))));
    AmbrelRootView* root = app.application->mainWindow()->rootView();
    FocusableSearchField* field = root->searchField();
    const QString query = QStringLiteral("给房东");
    // Every hit in the list, with a heading per kind.
    const auto listed = [&](const QString& text) {
        const QList<AmbrelSearchResult> hits = AmbrelSearchIndex::search(
            text, app.store().tasks(), app.store().projects(), app.store().contextRecords(), QLocale::system());
        std::set<int> kinds;
        for (const AmbrelSearchResult& hit : hits)
            kinds.insert(int(hit.kind));
        const int rows = int(hits.size() + kinds.size());
        return [root, rows, text, &app] {
            return app.store().searchText() == text && root->showsSearchResults() &&
                   root->searchResults()->list()->model()->rowCount() == rows && !root->searchResults()->searching();
        };
    };
    Longest longest;
    for (auto _ : state) {
        field->setFocus();
        field->clear();
        app.store().setSearchText(QString());
        App::idle(300);
        for (int k = 1; k < keyNumber; ++k) {
            if (!longestStall([&] { typeKey(field, query.mid(k - 1, 1)); }, listed(query.left(k)))) {
                state.SkipWithError("the search did not show its hits");
                return;
            }
        }
        const auto done = listed(query.left(keyNumber));
        const auto stall = longestStall([&] { typeKey(field, query.mid(keyNumber - 1, 1)); }, done);
        if (!stall) {
            state.SkipWithError("the search did not show its hits");
            return;
        }
        longest.add(*stall);
        state.SetIterationTime(stall->wall / 1000);
    }
    report(state, longest);
}

#ifndef AMBREL_BENCH_WITHOUT_DEFERRAL
// One changed todo written: by the repository itself (change and write), and
// from a save of the same change on a thread of its own (the write alone).
void BM_Write(benchmark::State& state) {
    const bool onWorker = state.range(1) != 0;
    const SavedFile& f = savedFile(int(state.range(0)));
    QTemporaryDir dir;
    FileAmbrelRepository repository(LiveStoreFixture::copyOf(f, dir));
    if (onWorker)
        repository.setWriteDeferral([] { return true; });
    AmbrelTask task = f.firstTask;
    AtomicDataFileWriter writer;
    // The first saves of a process also pay for fresh memory pages.
    for (int warm = 0; warm < 2; ++warm) {
        repository.upsert(task);
        if (onWorker)
            repository.prepareSave()->write(writer);
    }
    int n = 0;
    for (auto _ : state) {
        task.title = QStringLiteral("改过的标题 %1").arg(++n);
        if (!onWorker) {
            QElapsedTimer clock;
            clock.start();
            repository.upsert(task);
            state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
            continue;
        }
        repository.upsert(task);
        std::optional<FileAmbrelRepository::Save> save = repository.prepareSave();
        double seconds = 0;
        std::thread([&] {
            QElapsedTimer clock;
            clock.start();
            save->write(writer);
            seconds = double(clock.nsecsElapsed()) / 1e9;
        }).join();
        repository.saveWritten(*save);
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_Write)->ArgNames({"todos", "worker"})->Args({50000, 0})->Args({50000, 1})->Iterations(20)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

#define STALL ->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Stall_EmptyLoop)->Arg(50000)->Iterations(3) STALL;
// A capture and a confirmation also at a small size: what they cost there
// is what does not grow with the data.
BENCHMARK(BM_Stall_Action)->ArgNames({"todos", "action"})->Args({1000, capture})->Args({50000, capture})
    ->Iterations(5) STALL;
BENCHMARK(BM_Stall_Action)->ArgNames({"todos", "action"})->Args({1000, confirm})->Args({50000, confirm})
    ->Iterations(5) STALL;
BENCHMARK(BM_Stall_Action)->ArgNames({"todos", "action"})->Args({50000, tick})->Iterations(5) STALL;
BENCHMARK(BM_Stall_Action)->ArgNames({"todos", "action"})->Args({50000, saveEdit})->Iterations(5) STALL;
BENCHMARK(BM_Stall_SearchKey)->ArgNames({"todos", "key"})->Args({50000, 1})->Args({50000, 2})->Args({50000, 3})
    ->Iterations(3) STALL;
BENCHMARK(BM_Stall_ReportBurst)->Arg(50000)->Iterations(3) STALL;
BENCHMARK(BM_Stall_ReportBesideApplied)->Arg(50000)->Iterations(3) STALL;

} // namespace

AMBREL_BENCHMARK_MAIN_WITH_APPLICATION((void)0)
