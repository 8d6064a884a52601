#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>

// One child process to run: what to start, with what, and within which limits.
struct CodexProcessInvocation {
    // Absolute path of the program; it is never looked up in PATH.
    QString executablePath;
    QStringList arguments;
    // Written to the child's standard input, which is then closed.
    QByteArray standardInput;
    // The child's whole environment; nothing of ours is inherited.
    QMap<QString, QString> environment;
    QString currentDirectoryPath;
    // The engine's own limit unless the caller sets another; counted from
    // the launch, so a child that never reads its input still meets it.
    static constexpr std::chrono::milliseconds defaultTimeout{45000};
    std::chrono::milliseconds timeout = defaultTimeout;
    qint64 maximumStandardOutputBytes = 524288;
    qint64 maximumStandardErrorBytes = 65536;
};
