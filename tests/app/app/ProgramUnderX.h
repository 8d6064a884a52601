#pragma once

// The built `ambrel` program, and the environment that starts it on the test's
// X screen.
#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

namespace ProgramUnderX {

inline QString program() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../src/app/ambrel"));
}

inline QProcessEnvironment childEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Leak reports from the X and font libraries would only hide the exit code.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
}

} // namespace ProgramUnderX
