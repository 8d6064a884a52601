#pragma once

// The application on a data file with its main window open, a count of what
// it paints, waits for its next frame, the process's peak memory, and the
// main() of the window benchmarks, shared by them.

#include "StoreFixture.h"
#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "views/AmbrelRootView.h"
#include "views/composer/CaptureComposerView.h"
#include "stores/AmbrelStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <memory>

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
