// Typing in the main window's search field on a data file of 10,000 and of
// 50,000 tasks:
// one iteration is one keystroke (press and release) plus everything until
// the window's next frame is painted. A cycle types a query and erases it
// again; the first character of the query matches every task, the worst case
// for the results list.
#include "WindowFixture.h"

#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "stores/AmbrelStore.h"
#include "support/FocusableSearchField.h"
#include "views/AmbrelRootView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// This thread's processor time: on a busy machine the wall clock also counts
// other programs' turns.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void key(QWidget* field, int code, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QCoreApplication::sendEvent(field, &release);
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// Built on first use, torn down before the QApplication goes.
std::unique_ptr<WindowFixture::Shell> shell;

void BM_SearchKeystroke(benchmark::State& state) {
    if (!shell || shell->store().tasks().size() != state.range(0)) {
        shell.reset();
        shell = std::make_unique<WindowFixture::Shell>(DataFileFixture::makeSnapshot(int(state.range(0))));
    }
    if (shell->store().tasks().size() != state.range(0)) {
        state.SkipWithError("the data file did not load");
        return;
    }
    FocusableSearchField* field = shell->application->mainWindow()->rootView()->searchField();
    field->setFocus();
    // "给" matches every task title of the data set; the rest narrows it down.
    const QString query = QStringLiteral("给房东打电话确认押金 12");
    qsizetype typed = 0;
    bool erasing = false;
    double worst = 0;
    double worstCpu = 0;
    double matchAll = 0;
    double matchAllCpu = 0;
    int matchAllCount = 0;
    double clear = 0;
    double clearCpu = 0;
    int clearCount = 0;
    double firstKey = -1;
    std::vector<double> times, cpuTimes;
    const int paintsBefore = shell->counter->paints;
    for (auto _ : state) {
        const bool first = !erasing && typed == 0;
        const bool last = erasing && typed == 1;
        const double cpuStart = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        if (!erasing)
            key(field, Qt::Key_unknown, query.mid(typed++, 1));
        else
            key(field, Qt::Key_Backspace, QString());
        // The frame the keystroke caused: layout and paint of what changed.
        QCoreApplication::processEvents();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuStart;
        // The very first keystroke also builds what the results list shows for
        // the first time (glyphs, layouts); it is reported on its own.
        if (firstKey < 0) {
            firstKey = seconds;
        } else {
            times.push_back(seconds);
            cpuTimes.push_back(cpu);
            worst = std::max(worst, seconds);
            worstCpu = std::max(worstCpu, cpu);
        }
        if (first) {
            matchAll += seconds;
            matchAllCpu += cpu;
            ++matchAllCount;
        }
        if (last) {
            clear += seconds;
            clearCpu += cpu;
            ++clearCount;
        }
        state.SetIterationTime(seconds);
        if (!erasing && typed == query.size())
            erasing = true;
        else if (erasing && --typed == 0)
            erasing = false;
    }
    state.counters["first_key_ms"] = firstKey * 1000;
    state.counters["worst_ms"] = worst * 1000;
    state.counters["p50_ms"] = percentile(times, 0.5) * 1000;
    state.counters["p95_ms"] = percentile(times, 0.95) * 1000;
    state.counters["p95_cpu_ms"] = percentile(cpuTimes, 0.95) * 1000;
    // The keystroke from nothing to every task matching.
    state.counters["match_all_ms"] = matchAllCount ? matchAll / matchAllCount * 1000 : 0;
    state.counters["match_all_cpu_ms"] = matchAllCount ? matchAllCpu / matchAllCount * 1000 : 0;
    // The keystroke that empties the field and brings the section back.
    state.counters["clear_ms"] = clearCount ? clear / clearCount * 1000 : 0;
    state.counters["clear_cpu_ms"] = clearCount ? clearCpu / clearCount * 1000 : 0;
    state.counters["worst_cpu_ms"] = worstCpu * 1000;
    state.counters["paints_per_key"] =
        benchmark::Counter(double(shell->counter->paints - paintsBefore) / double(state.iterations()));
}

} // namespace

BENCHMARK(BM_SearchKeystroke)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

AMBREL_BENCHMARK_MAIN_WITH_APPLICATION(shell.reset())
