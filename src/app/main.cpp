#include "app/AmbrelApplication.h"
#include "app/AmbrelCommandLine.h"
#include "app/AmbrelMainWindow.h"
#include "app/ScreenshotRenderer.h"
#include "engines/CodexProcessRunner.h"
#include "language/Localization.h"
#include "models/AmbrelLaunchMode.h"
#include "platform/DisplayLoss.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "stores/AmbrelStore.h"
#include "support/ApplicationIcon.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// How long a second launch waits for the first to answer.
constexpr int handOverTimeoutMs = 1000;
// How long quitting waits for cancelled background work, counted from the
// quit's start: a cancelled request ends at once, a cancelled agent at its
// SIGTERM (or SIGKILL, 2 s on); the whole quit stays within 3 s. The store
// waits for its own engine calls as it goes, within the same bound.
constexpr int quitWorkersMs = int(AmbrelStore::engineWorkWait.count());

void say(const QString& line) {
    std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
}

int answer(const AmbrelCommandLine::Request& request) {
    std::fputs(request.text.toLocal8Bit().constData(), request.exitCode == 0 ? stdout : stderr);
    return request.exitCode;
}

// Once the data file's write is done: cancelled requests and agent runs end
// within moments (an agent's run removes its private folder). Work that
// cannot be stopped (a keychain or file read that hangs) is not waited for:
// nothing of it reaches the data file any more. True when nothing runs.
bool stopBackgroundWork(QDeadlineTimer deadline) {
    const bool settled = AmbrelStore::settleWorkers(deadline);
    // An agent whose run has not yet stopped it (its thread may not have had
    // the CPU since the cancel, on a busy machine) must not work on after us.
    CodexProcessRunner::killRunningChildren();
    return settled;
}

QStringList argumentList(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char* argv[]) {
    // Read before anything else: the language setting is found by these names.
    QCoreApplication::setOrganizationName(QStringLiteral("kavrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrel"));
    // --help and --version need no display and touch no file.
    if (const auto request = AmbrelCommandLine::answerFirst(argumentList(argc, argv));
        request.action != AmbrelCommandLine::Action::run)
        return answer(request);
    QApplication application(argc, argv);
    // Qt has taken its own options (-platform, -style…) out of the list.
    if (const auto request = AmbrelCommandLine::check(QCoreApplication::arguments());
        request.action != AmbrelCommandLine::Action::run)
        return answer(request);
    QGuiApplication::setDesktopFileName(ApplicationIcon::desktopFileName());

    // scripts/screenshots: render every window, write PNG files, and leave.
    const QString screenshots = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        AmbrelApplication shell({QCoreApplication::arguments(), nullptr, false, {}});
        const int written =
            ScreenshotRenderer::renderAll(shell, screenshots, qEnvironmentVariable("AMBREL_SCREENSHOT_PREFIX", "ambrel"));
        return written > 0 ? 0 : 1;
    }

    SingleInstance instance;
    // A demo reads and writes no one's data: it opens its own window beside
    // a running Ambrel, and a later launch finds the user's run, not it.
    const bool demo = AmbrelLaunchMode::fromArguments(QCoreApplication::arguments()).isSynthetic();
    switch (demo ? SingleInstance::HandOver::noneRunning : instance.handOverToRunning(handOverTimeoutMs)) {
    case SingleInstance::HandOver::handedOver:
        say(L(QStringLiteral("Ambrel 已在运行，已把它的窗口移到最前。")));
        return 0;
    case SingleInstance::HandOver::noAnswer:
        // It may be stuck or on its way out; its data folder's lock says
        // whether this run may write the file.
        say(L(QStringLiteral("另一个 Ambrel 在 %@ 秒内没有回应，本次单独启动。"),
              {QString::number(handOverTimeoutMs / 1000.0)}));
        break;
    case SingleInstance::HandOver::noneRunning:
        break;
    }
    if (!demo)
        instance.listen();

    // From here a signal ends the start-up at once, and once the window is
    // on its way it quits through the normal path.
    TerminationSignals termination;
    // An agent at work must not outlive a run that a signal ends at once.
    TerminationSignals::setLastAct(&CodexProcessRunner::killRunningChildren);
    const QMetaObject::Connection startUpQuit = QObject::connect(
        &termination, &TerminationSignals::terminationRequested, &application, &QCoreApplication::quit);

    int code = 0;
    QDeadlineTimer workers;
    {
        AmbrelApplication shell({QCoreApplication::arguments(), nullptr, true, {}});
        QObject::connect(&instance, &SingleInstance::raiseRequested, &shell, &AmbrelApplication::raiseMainWindow);
        // Whatever is open (an editor, a sheet, a message box), a signal
        // takes the same quit as Ctrl+Q, without its question.
        QObject::disconnect(startUpQuit);
        QObject::connect(&termination, &TerminationSignals::terminationRequested, &shell,
                         &AmbrelApplication::quitWithoutAsking);
        // The data is open: from the window on, a signal waits for the
        // event loop (it is next) and quits through the normal path, so a
        // signal sent once the window shows never meets the at-once end.
        TerminationSignals::eventLoopStarted();
        shell.openWindow(QStringLiteral("ambrel"));
        // A display that goes ends the run from inside the event loop, by
        // exit(): the same quit, bounded as a signal's is, and no further.
        QTimer::singleShot(0, &application, [&shell, &instance] {
            DisplayLoss::arm([&shell, &instance] {
                TerminationSignals::startGracePeriod();
                const QDeadlineTimer bound(quitWorkersMs);
                qCWarning(AmbrelStore::logger()) << "the display went; quitting";
                instance.close();
                // No window can be closed any more: what the editors hold is
                // noted, as a signal's quit notes it.
                shell.noteOpenEdits();
                shell.store().tearDown();
                stopBackgroundWork(bound);
                std::fflush(nullptr);
                ::_exit(1);
            });
        });
        code = application.exec();
        workers = QDeadlineTimer(quitWorkersMs);
        DisplayLoss::disarm();
        // A launch from now on starts on its own rather than wait for a run
        // that no longer answers.
        instance.close();
    } // The store cancels what is in flight and finishes the data file's write.
    const bool settled = stopBackgroundWork(workers);
    if (!settled) {
        qCWarning(AmbrelStore::logger()) << "background work still running at quit; ending without it";
        std::fflush(nullptr);
        ::_exit(code);
    }
    return code;
}
