#pragma once

// For the tests of a data folder a run cannot use or write: the run's own
// home as an ordinary user (root writes through every mode bit), a data file
// as an earlier run left it, and what the user sees of the application.

#include "app/AmbrelApplication.h"
#include "repository/FileAmbrelRepository.h"
#include "support/Ids.h"
#include "views/MenuBarAmbrelView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <grp.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Started as root, the process first mounts a small tmpfs (a disk to fill)
// at `fullDiskMountPoint`, in a private mount namespace that goes away with
// it, then drops root. Returns the tmpfs's folder (empty: none could be
// made, or the process did not run as root), or nothing when root could
// not be dropped.
inline std::optional<QString> runAsOrdinaryUser(const QByteArray& fullDiskMountPoint) {
    constexpr uid_t ordinaryUser = 65534;
    if (::geteuid() != 0)
        return QString();
    QString fullDisk;
    if (!fullDiskMountPoint.isEmpty() && ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        (::mkdir(fullDiskMountPoint.constData(), 0700) == 0 || errno == EEXIST) &&
        ::mount("tmpfs", fullDiskMountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=512k,mode=0700,uid=65534,gid=65534") == 0)
        fullDisk = QFile::decodeName(fullDiskMountPoint);
    if (::setgroups(0, nullptr) != 0 || ::setgid(ordinaryUser) != 0 || ::setuid(ordinaryUser) != 0) {
        std::perror("dropping root");
        return std::nullopt;
    }
    // Keeps the leak checker able to inspect the process.
    ::prctl(PR_SET_DUMPABLE, 1);
    return fullDisk;
}

// Undoes what a test did to keep `folder` from taking writes: its mode, and
// the filler and data left on the full disk (if there is one).
inline void makeWritableAgain(const QString& folder, const QString& fullDisk) {
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    if (!fullDisk.isEmpty()) {
        QFile::remove(fullDisk + QStringLiteral("/filler"));
        QDir(fullDisk + QStringLiteral("/Ambrel")).removeRecursively();
    }
}

// HOME and the XDG folders of the run in `home`, which the user running it
// owns (the ones CTest made may be root's). False when `home` could not be
// made.
inline bool useOwnHome(const QTemporaryDir& home) {
    if (!home.isValid())
        return false;
    for (const char* name : {"config", "data", "cache", "state", "runtime"})
        QDir().mkpath(home.filePath(QString::fromLatin1(name)));
    ::chmod(QFile::encodeName(home.filePath(QStringLiteral("runtime"))).constData(), 0700);
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("runtime"))));
    return true;
}

// A data file with one task, as an earlier run left it.
inline void writeOneTaskDataFile(const QString& path) {
    FileAmbrelRepository repository(path);
    const AmbrelStage stage(Ids::newId(), QStringLiteral("stage"),
                            QDateTime::fromString(QStringLiteral("2026-01-01T00:00:00Z"), Qt::ISODate));
    repository.upsert(stage);
    AmbrelTask task;
    task.ownerID = Ids::newId();
    task.stageID = stage.id;
    task.title = QStringLiteral("Renew the passport");
    task.createdAt = task.updatedAt = stage.startsOn;
    repository.upsert(task);
}

inline QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QList<QMessageBox*> visibleBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.append(box);
    return boxes;
}

// The tray menu's own quit item.
inline void quitFromTray(AmbrelApplication& shell) {
    for (QAction* action : shell.trayMenu()->actions())
        if (action->text() == QStringLiteral("退出Ambrel"))
            return action->trigger();
    QFAIL("no quit item");
}
