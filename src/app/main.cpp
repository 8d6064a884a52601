#include "app/AmbrelApplication.h"
#include "app/AmbrelCommandLine.h"
#include "app/AmbrelMainWindow.h"
#include "app/ScreenshotRenderer.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "support/ApplicationIcon.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

int answer(const AmbrelCommandLine::Request& request) {
    std::fputs(request.text.toLocal8Bit().constData(), request.exitCode == 0 ? stdout : stderr);
    return request.exitCode;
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
    if (instance.handOverToRunning())
        return 0;
    instance.listen();

    // From here a signal ends the start-up at once, and once the event loop
    // runs it quits through the normal path.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application, &QCoreApplication::quit);
    QTimer::singleShot(0, &application, &TerminationSignals::eventLoopStarted);

    AmbrelApplication shell({QCoreApplication::arguments(), nullptr, true, {}});
    QObject::connect(&instance, &SingleInstance::raiseRequested, &shell, &AmbrelApplication::raiseMainWindow);
    shell.openWindow(QStringLiteral("ambrel"));
    return application.exec();
}
