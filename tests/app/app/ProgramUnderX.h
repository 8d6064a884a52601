#pragma once

// The built `ambrel` program, and the environment that starts it on the test's
// X screen.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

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

// A run of the program at home in `home`: its data, settings and cache
// there, and on PATH none of the machine's own agent tools (one the test
// puts in ~/.local/bin is still found).
inline QProcessEnvironment environmentIn(const QTemporaryDir& home) {
    QProcessEnvironment environment = childEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    return environment;
}

// The data file of a run at home in `home`.
inline QString dataFileIn(const QTemporaryDir& home) {
    return home.filePath(QStringLiteral("data/Ambrel/ambrel-v1.json"));
}

// Starts the program with no arguments, its output passed on to the test's;
// true once it runs.
[[nodiscard]] inline bool launch(QProcess& ambrel, const QProcessEnvironment& environment) {
    ambrel.setProcessEnvironment(environment);
    ambrel.setProcessChannelMode(QProcess::ForwardedChannels);
    ambrel.start(program(), {});
    return ambrel.waitForStarted();
}

// The X window id of the program's main window once it is mapped at its
// full size, else empty.
// Ambrel's main windows the screen shows, by id.
inline QStringList mainWindowIDs() {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    xwininfo.waitForFinished(5000);
    const QString tree = QString::fromUtf8(xwininfo.readAllStandardOutput());
    const QRegularExpression line(QStringLiteral(R"((0x[0-9a-f]+) "Ambrel": \("ambrel" "Ambrel"\)\s+(\d+)x(\d+))"));
    QStringList out;
    for (auto it = line.globalMatch(tree); it.hasNext();)
        if (const auto match = it.next(); match.captured(2).toInt() > 100)
            out.append(match.captured(1));
    return out;
}

inline QString mainWindowID() {
    const QStringList ids = mainWindowIDs();
    return ids.isEmpty() ? QString() : ids.first();
}

} // namespace ProgramUnderX
