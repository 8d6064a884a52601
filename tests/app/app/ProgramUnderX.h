#pragma once

// The built `ambrel` program, and the environment that starts it on the test's
// X screen.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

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

// The X window id of the program's main window once it is mapped at its
// full size, else empty.
inline QString mainWindowID() {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    xwininfo.waitForFinished(5000);
    const QString tree = QString::fromUtf8(xwininfo.readAllStandardOutput());
    const QRegularExpression line(QStringLiteral(R"((0x[0-9a-f]+) "Ambrel": \("ambrel" "Ambrel"\)\s+(\d+)x(\d+))"));
    const auto match = line.match(tree);
    return match.hasMatch() && match.captured(2).toInt() > 100 ? match.captured(1) : QString();
}

} // namespace ProgramUnderX
