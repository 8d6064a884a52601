/*
 * Maps the process arguments to a run mode by whole-flag lookup, falling back to live.
 */
#include "models/AmbrelLaunchMode.h"

#include <QCoreApplication>

AmbrelLaunchMode AmbrelLaunchMode::current() {
    // Before the application object exists the list is empty, which gives live.
    return fromArguments(QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList());
}

AmbrelLaunchMode AmbrelLaunchMode::fromArguments(const QStringList& arguments) {
    if (arguments.contains(QLatin1String("--synthetic-home")))
        return syntheticHome;
    if (arguments.contains(QLatin1String("--synthetic-empty")))
        return syntheticEmpty;
    return live;
}
