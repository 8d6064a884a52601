// The main thread's work for reminders still to come: 50,000 todos, of which
// 20,000 remind in the months and years ahead, in the main window, through
// the real notification centre on a private session bus with a notification
// service of this benchmark's own (on a thread of its own, so that its
// answers are no work of the application's main thread). For each of
//   Start     the application opened on the file
//   Tick      a reminding todo marked done
//   SaveEdit  a reminding todo's title edited and saved
//   Confirm   a capture's candidates confirmed
//   Delete    a reminding todo moved to the Trash
//   Restore   a reminding todo brought back from the Trash
// from the action until its outcome shows and the main thread is idle
// (less than 5 % of a core over half a second, besides the heartbeat's own):
//   cpu_ms          the main thread's processor time, less the heartbeat's
//   idle_after_ms   the wall time from the outcome (Start: the window's
//                   first paint) until idle
//   longest_ms      the longest gap between turns of a 1 ms heartbeat
//   cpu_longest_ms  the most processor time spent in one such gap
//   beat_cpu_us     the heartbeat's own processor time per beat
// A run that is not idle after AMBREL_BENCH_GIVE_UP_SECONDS (120) reports
// what it spent until then, with gave_up 1.
// With AMBREL_BENCH_REMINDERS, fewer reminders (the same todos).
// Target: idle within a second, the longest stall within 16 ms of an idle
// window's.
//
// Runs itself on a private session bus (cmake/run-with-session-bus.sh).

#include "LiveStoreFixture.h"
#include "WindowFixture.h"

#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "views/AmbrelRootView.h"
#include "views/composer/CaptureComposerView.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <cstdio>
#include <time.h>
#include <vector>
#include <unistd.h>

namespace {

constexpr int todoCount = 50000;
// AMBREL_BENCH_REMINDERS sets another number (of at most 20,000).
const int reminderCount = qEnvironmentVariableIntValue("AMBREL_BENCH_REMINDERS") > 0
                              ? std::min(20000, qEnvironmentVariableIntValue("AMBREL_BENCH_REMINDERS"))
                              : 20000;

using WindowFixture::threadCpuMs;

// The desktop's notification service, as far as the centre asks it.
class NotificationService final : public QDBusVirtualObject {
public:
    std::atomic<int> shown{0};

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString method = message.member();
        QVariantList answer;
        if (method == u"Notify")
            answer = {uint(++shown)};
        else if (method == u"GetCapabilities")
            answer = {QVariant(QStringList{QStringLiteral("actions"), QStringLiteral("body")})};
        else if (method == u"GetServerInformation")
            answer = {QStringLiteral("bench"), QStringLiteral("bench"), QStringLiteral("1"), QStringLiteral("1.2")};
        else if (method != u"CloseNotification")
            return false;
        return connection.send(message.createReply(answer));
    }
};

// The service on its own thread and bus connection, for the whole run.
struct ServiceThread {
    QThread thread;
    NotificationService service;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("service"));

    ServiceThread() {
        service.moveToThread(&thread);
        thread.start();
        bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service);
        bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~ServiceThread() {
        thread.quit();
        thread.wait();
    }
};

// The large file, with every other pair of five todos reminding ahead of
// now, an hour apart and on for years.
struct RemindingFile {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QString pristine;
    QUuid owner;
    QUuid stage;
    QList<QUuid> reminding;
};

const RemindingFile& remindingFile() {
    static RemindingFile f = [] {
        RemindingFile f;
        PersistenceSnapshot s = DataFileFixture::makeSnapshot(todoCount);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        int reminders = 0;
        for (int i = 0; i < s.tasks.size() && reminders < reminderCount; ++i) {
            if (i % 5 >= 2)
                continue;
            AmbrelTask& task = s.tasks[i];
            const QDateTime remindAt = now.addSecs(3600 + qint64(reminders) * 3600);
            task.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, remindAt.addSecs(600), std::nullopt,
                                         std::nullopt, remindAt);
            f.reminding.append(task.id);
            ++reminders;
        }
        f.owner = s.tasks.first().ownerID;
        f.stage = s.stages.first().id;
        f.pristine = f.dir->filePath(QStringLiteral("pristine.json"));
        DataFileFixture::writeFile(f.pristine, s);
        return f;
    }();
    return f;
}

struct Measured {
    double cpu = 0;
    double idleAfter = 0;
    double longest = 0;
    double cpuLongest = 0;
    bool gaveUp = false;
};

// The heartbeat's own processor time per beat on a thread with nothing else
// to do, measured before any application stands. On a virtual machine under
// load, waking every millisecond alone takes 5-15 % of a core: counted as
// work, a fixed share would see an idle window as busy for minutes.
double idleBeatCpuMs() {
    static const double cost = [] {
        int beats = 0;
        const double from = threadCpuMs();
        WindowFixture::measureStall({}, [&](qint64 at, double) {
            ++beats;
            return at < 1000;
        });
        return (threadCpuMs() - from) / std::max(1, beats);
    }();
    return cost;
}

// Runs the event loop with a 1 ms heartbeat until `done` and then until the
// main thread is idle; `from` is the thread's processor time the count
// starts at.
Measured untilIdle(const std::function<void()>& action, const std::function<bool()>& done, double from) {
    static const qint64 givingUp = qEnvironmentVariableIntValue("AMBREL_BENCH_GIVE_UP_SECONDS") > 0
                                       ? qEnvironmentVariableIntValue("AMBREL_BENCH_GIVE_UP_SECONDS") * 1000LL
                                       : 120000;
    constexpr qint64 window = 500;
    constexpr double idleShare = 0.05;
    Measured m;
    const double beatCpu = idleBeatCpuMs();
    // Each turn's wall time, the thread's processor time then and the beats
    // before it.
    struct Turn {
        qint64 at;
        double cpu;
        qint64 beat;
    };
    std::deque<Turn> turns;
    qint64 beats = 0;
    std::optional<qint64> doneAt;
    const WindowFixture::Stall stall = WindowFixture::measureStall(action, [&](qint64 at, double cpu) {
        turns.push_back({at, cpu, ++beats});
        while (turns.size() > 1 && turns.front().at < at - window)
            turns.pop_front();
        if (!doneAt && done())
            doneAt = at;
        const double work = cpu - turns.front().cpu - double(beats - turns.front().beat) * beatCpu;
        const bool quiet = at - turns.front().at >= window - 5 && work < idleShare * window;
        if (doneAt && quiet && at - *doneAt >= window) {
            m.cpu = std::max(0.0, turns.front().cpu - from - double(turns.front().beat) * beatCpu);
            m.idleAfter = double(std::max<qint64>(0, turns.front().at - *doneAt));
            return false;
        }
        if (at > givingUp) {
            m.cpu = std::max(0.0, cpu - from - double(beats) * beatCpu);
            m.idleAfter = double(at - doneAt.value_or(0));
            m.gaveUp = true;
            return false;
        }
        return true;
    });
    m.longest = stall.wall;
    m.cpuLongest = stall.cpu;
    return m;
}

void report(benchmark::State& state, const Measured& m) {
    state.counters["cpu_ms"] = m.cpu;
    state.counters["idle_after_ms"] = m.idleAfter;
    state.counters["longest_ms"] = m.longest;
    state.counters["cpu_longest_ms"] = m.cpuLongest;
    state.counters["gave_up"] = m.gaveUp ? 1 : 0;
    state.counters["beat_cpu_us"] = idleBeatCpuMs() * 1000;
    state.SetIterationTime(m.cpu / 1000);
}

// The returning user's application on a fresh copy of the file; opened by
// open(), which is what Start measures.
struct App {
    QTemporaryDir home;
    std::unique_ptr<WindowFixture::PaintCounter> counter = std::make_unique<WindowFixture::PaintCounter>();
    std::unique_ptr<AmbrelApplication> application;

    App() {
        const RemindingFile& f = remindingFile();
        DataFileFixture::copyIntoDataFolder(f.pristine, home);
        QDir(home.path()).mkpath(QStringLiteral("data"));
        QFile::rename(home.filePath(QStringLiteral("Ambrel")), home.filePath(QStringLiteral("data/Ambrel")));
        StoreFixture::useHome(home);
    }
    ~App() {
        application.reset();
        QCoreApplication::sendPostedEvents();
    }

    void open() {
        const RemindingFile& f = remindingFile();
        auto settings = std::make_shared<MemorySettings>();
        settings->setValue(QStringLiteral("localOwnerID"), Ids::text(f.owner));
        settings->setValue(QStringLiteral("localStageID"), Ids::text(f.stage));
        settings->setValue(QStringLiteral("localCodexCaptureEnabled"), false);
        settings->setValue(QStringLiteral("customAPICaptureEnabled"), false);
        application = std::make_unique<AmbrelApplication>(
            AmbrelApplication::Options{QStringList{QStringLiteral("ambrel")}, settings, false, {}});
        qApp->installEventFilter(counter.get());
        application->openWindow(QStringLiteral("ambrel"));
    }

    AmbrelStore& store() const { return application->store(); }

    const AmbrelTask* task(const QUuid& id) const {
        const auto& tasks = store().tasks();
        const auto it = std::find_if(tasks.cbegin(), tasks.cend(), [&](const AmbrelTask& t) { return t.id == id; });
        return it == tasks.cend() ? nullptr : &*it;
    }

    std::optional<AmbrelCapture> capture(const QString& text) const {
        for (const AmbrelCapture& capture : store().captures())
            if (capture.rawText == text)
                return capture;
        return std::nullopt;
    }

    void captureByReturn(const QString& text) const { WindowFixture::captureByReturn(*application, text); }
};

ServiceThread& service() {
    static ServiceThread s;
    return s;
}

// From the application's construction: the first paint is when the user
// sees the window, and the reminders it then files are what the start costs.
void BM_Reminders_Start(benchmark::State& state) {
    idleBeatCpuMs();
    service();
    remindingFile();
    Measured measured;
    for (auto _ : state) {
        // Once is enough to know it never went idle.
        if (measured.gaveUp)
            continue;
        App app;
        const double from = threadCpuMs();
        app.open();
        // The construction ran before the heartbeat; the first paint comes after it.
        measured = untilIdle({}, [&] { return app.counter->paints > 0; }, from);
    }
    report(state, measured);
}

enum Action { tick = 0, saveEdit = 1, confirm = 2, remove = 3, restore = 4 };

void BM_Reminders_Action(benchmark::State& state) {
    const Action action = Action(state.range(0));
    idleBeatCpuMs();
    service();
    const RemindingFile& f = remindingFile();
    App app;
    app.open();
    if (untilIdle({}, [] { return true; }, threadCpuMs()).gaveUp) {
        state.SkipWithError("the start never went idle");
        return;
    }
    Measured longest;
    int n = 0;
    for (auto _ : state) {
        if (longest.gaveUp)
            continue;
        ++n;
        std::function<void()> act;
        std::function<bool()> done;
        if (action == confirm) {
            const QString text = QStringLiteral("明天下午三点给客户发报价 %1，然后整理合同").arg(n);
            state.PauseTiming();
            app.captureByReturn(text);
            const auto split = [&app, text] {
                const auto c = app.capture(text);
                return c && c->status != CaptureStatus::received && c->status != CaptureStatus::parsing;
            };
            if (untilIdle({}, split, threadCpuMs()).gaveUp) {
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
            const QUuid id = f.reminding.at(1000 + n);
            const AmbrelTask* task = app.task(id);
            if (!task) {
                state.SkipWithError("no such todo");
                return;
            }
            const auto inTrash = [&app, id] {
                const auto& deleted = app.store().deletedTasks();
                return std::any_of(deleted.cbegin(), deleted.cend(), [&](const AmbrelTask& t) { return t.id == id; });
            };
            if (action == restore) {
                // Deleted first, unmeasured: the todo restored is one the Trash got this run.
                state.PauseTiming();
                app.store().softDeleteTask(id);
                if (untilIdle({}, inTrash, threadCpuMs()).gaveUp) {
                    state.SkipWithError("the todo was not deleted");
                    return;
                }
                state.ResumeTiming();
                act = [&app, id] { app.store().restoreDeletedTask(id); };
                done = [&app, id] { return app.task(id) != nullptr; };
            } else if (action == remove) {
                act = [&app, id] { app.store().softDeleteTask(id); };
                done = [&app, id, inTrash] { return !app.task(id) && inTrash(); };
            } else if (action == tick) {
                act = [&app, id] { app.store().completeTask(id); };
                done = [&app, id] {
                    const AmbrelTask* t = app.task(id);
                    return t && t->status == TaskStatus::completed;
                };
            } else {
                const QString title = QStringLiteral("改过的标题 %1").arg(n);
                const TaskUpdatePatch patch(title, task->note, task->domain, task->priority, task->schedule,
                                            task->projectID, task->recurrenceRule, task->recurrenceTime,
                                            task->recurrenceSeriesID, task->recurrenceOccurrenceOn);
                act = [&app, id, patch] { app.store().editTask(id, patch); };
                done = [&app, id, title] {
                    const AmbrelTask* t = app.task(id);
                    return t && t->title == title;
                };
            }
        }
        const Measured m = untilIdle(act, done, threadCpuMs());
        longest.cpu = std::max(longest.cpu, m.cpu);
        longest.idleAfter = std::max(longest.idleAfter, m.idleAfter);
        longest.longest = std::max(longest.longest, m.longest);
        longest.cpuLongest = std::max(longest.cpuLongest, m.cpuLongest);
        longest.gaveUp = longest.gaveUp || m.gaveUp;
    }
    report(state, longest);
}

// An idle window: what the heartbeat shows without any action.
void BM_Reminders_EmptyLoop(benchmark::State& state) {
    idleBeatCpuMs();
    service();
    App app;
    app.open();
    untilIdle({}, [] { return true; }, threadCpuMs());
    Measured longest;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const Measured m = untilIdle({}, [&] { return clock.elapsed() > 1000; }, threadCpuMs());
        longest.longest = std::max(longest.longest, m.longest);
        longest.cpuLongest = std::max(longest.cpuLongest, m.cpuLongest);
        longest.cpu = std::max(longest.cpu, m.cpu);
    }
    report(state, longest);
}

#define MEASURED ->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Reminders_EmptyLoop)->Iterations(2) MEASURED;
BENCHMARK(BM_Reminders_Start)->Iterations(2) MEASURED;
BENCHMARK(BM_Reminders_Action)->ArgName("action")->Arg(tick)->Iterations(3) MEASURED;
BENCHMARK(BM_Reminders_Action)->ArgName("action")->Arg(saveEdit)->Iterations(3) MEASURED;
BENCHMARK(BM_Reminders_Action)->ArgName("action")->Arg(confirm)->Iterations(3) MEASURED;
BENCHMARK(BM_Reminders_Action)->ArgName("action")->Arg(remove)->Iterations(3) MEASURED;
BENCHMARK(BM_Reminders_Action)->ArgName("action")->Arg(restore)->Iterations(3) MEASURED;

} // namespace

int main(int argc, char** argv) {
    // On a private bus, where nothing else answers for notifications.
    if (qEnvironmentVariable("AMBREL_INSIDE_BUS") != u"1") {
        // The runner starts the program by name, in a shell of its own.
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            return 1;
        std::vector<char*> arguments{const_cast<char*>(AMBREL_SESSION_BUS_RUNNER), self};
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        execv(AMBREL_SESSION_BUS_RUNNER, arguments.data());
        perror("session bus runner");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
