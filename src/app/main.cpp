#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "app/ScreenshotRenderer.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "support/ApplicationIcon.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kavrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrel"));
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
