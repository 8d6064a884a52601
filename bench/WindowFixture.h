#pragma once

// The application on a data file with its main window open, a count of what
// it paints, waits for its next frame, the process's peak memory, the main
// thread's stalls, and the main() of the window benchmarks, shared by them.

#include "StoreFixture.h"
#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "views/AmbrelRootView.h"
#include "views/composer/CaptureComposerView.h"
#include "stores/AmbrelStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <time.h>

namespace WindowFixture {

// Counts the application's paint events: a frame is done when they stop.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the event loop until the window has painted its next frame.
inline void nextFrame(const PaintCounter& counter) {
    const int before = counter.paints;
    for (int turn = 0; turn < 100000 && counter.paints == before; ++turn)
        QCoreApplication::processEvents();
}

// Then on until a turn paints nothing: long lists finish their layout in
// slices after the first frame. Returns the seconds that took.
inline double settle(const PaintCounter& counter) {
    QElapsedTimer clock;
    clock.start();
    for (int turn = 0; turn < 100000; ++turn) {
        const int seen = counter.paints;
        QCoreApplication::processEvents();
        if (counter.paints == seen)
            break;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// The main thread's processor time in ms.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest gap between two turns of a heartbeat, less the heartbeat's own
// interval; and the most processor time the main thread spent in one gap,
// which what a busy machine's preemption adds to a gap leaves out.
struct Stall {
    double wall = 0;
    double cpu = 0;
};

// Runs `action`, then the event loop with a 1 ms heartbeat until `beat`
// (given the ms since the start and the thread's processor time in ms, at
// each turn) says to stop; gives the longest stall on the way. With
// AMBREL_STALL_LOG set, each gap over 10 ms is logged with its times on the
// monotonic clock (to cut a profile recorded with perf record -k
// CLOCK_MONOTONIC), and the stall at the end.
inline Stall measureStall(const std::function<void()>& action, const std::function<bool(qint64, double)>& beat) {
    constexpr int heartbeatMilliseconds = 1;
    static const bool logStalls = qEnvironmentVariableIsSet("AMBREL_STALL_LOG");
    QElapsedTimer sinceLast, sinceStart;
    qint64 longest = 0;
    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(heartbeatMilliseconds);
    double lastCpu = threadCpuMs(), longestCpu = 0, totalCpu = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        const double cpu = threadCpuMs();
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        totalCpu += cpu - lastCpu;
        lastCpu = cpu;
        if (logStalls && sinceLast.nsecsElapsed() > 10'000'000) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const double end = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
            fprintf(stderr, "stall %.6f %.6f\n", end - double(sinceLast.nsecsElapsed()) / 1e9, end);
        }
        longest = std::max(longest, sinceLast.nsecsElapsed());
        sinceLast.restart();
        if (!beat(sinceStart.elapsed(), cpu))
            loop.quit();
    });
    heartbeat.start();
    sinceStart.start();
    sinceLast.start();
    if (action) {
        QElapsedTimer took;
        took.start();
        action();
        if (logStalls)
            fprintf(stderr, "action %.2f ms\n", double(took.nsecsElapsed()) / 1e6);
    }
    loop.exec();
    const Stall stall{std::max(0.0, double(longest) / 1e6 - heartbeatMilliseconds), longestCpu};
    if (logStalls)
        fprintf(stderr, "longest %.2f ms cpu longest %.2f ms total %.1f ms\n", stall.wall, stall.cpu, totalCpu);
    return stall;
}

// This process's peak resident memory in KiB, and its reset to what is
// resident now (Linux keeps the peak; writing 5 to clear_refs resets it).
inline double peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble();
    return 0;
}

inline void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The application of the returning user whose data file holds `snapshot`,
// with `home` as its home folder and the file in it, its main window open
// and its first turns of the event loop run, `counter` counting from then.
inline std::unique_ptr<AmbrelApplication> openOn(const QTemporaryDir& home, const PersistenceSnapshot& snapshot,
                                                 PaintCounter* counter) {
    DataFileFixture::writeFile(home.filePath(QStringLiteral("data/Ambrel/ambrel-v1.json")), snapshot);
    StoreFixture::useHome(home);
    auto application = std::make_unique<AmbrelApplication>(AmbrelApplication::Options{
        QStringList{QStringLiteral("ambrel")}, StoreFixture::returningUser(snapshot), false, {}});
    application->openWindow(QStringLiteral("ambrel"));
    qApp->installEventFilter(counter);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    return application;
}

// That application in a home folder of its own, with its paint count; a
// benchmark's fixture adds what it compares the window with.
struct Shell {
    QTemporaryDir dir;
    // Outlives the application it watches.
    std::unique_ptr<PaintCounter> counter = std::make_unique<PaintCounter>();
    std::unique_ptr<AmbrelApplication> application;

    explicit Shell(const PersistenceSnapshot& snapshot) : application(openOn(dir, snapshot, counter.get())) {}
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    AmbrelStore& store() const { return application->store(); }
    void nextFrame() const { WindowFixture::nextFrame(*counter); }
    double settle() const { return WindowFixture::settle(*counter); }
    // Shows `section` and runs until the window's next frame; returns the
    // seconds that took.
    double show(AmbrelSection section) const {
        QElapsedTimer clock;
        clock.start();
        store().selectSection(section);
        nextFrame();
        return double(clock.nsecsElapsed()) / 1e9;
    }
};

// Return in the composer's field with `text` typed, as the user captures.
inline void captureByReturn(AmbrelApplication& application, const QString& text) {
    auto* composer = application.mainWindow()->rootView()->findChild<CaptureComposerView*>();
    QWidget* field = composer->field();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(field))
        edit->setPlainText(text);
    else if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setText(text);
    field->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(field, &press);
    QCoreApplication::sendEvent(field, &release);
}

} // namespace WindowFixture

// main() of a benchmark with windows, offscreen unless a platform is named;
// `teardown` runs while the QApplication still stands.
#define AMBREL_BENCHMARK_MAIN_WITH_APPLICATION(teardown)                                                    \
    int main(int argc, char** argv) {                                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        QApplication application(argc, argv);                                                                \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        teardown;                                                                                            \
        return 0;                                                                                            \
    }
