#pragma once

#include <QString>
#include <memory>
#include <sys/types.h>

// One writer per data folder. The lock file beside the data file is held
// with flock(2) for the whole run, so the kernel lets go of it when the
// process dies and a dead run's file never blocks a start. It holds the
// holder's pid, name and host on three lines, as QLockFile writes them.
//
// A lock can be lost while the run lasts: the folder deleted and made again,
// the file removed or replaced. stillHeld() tells, so that a writer checks
// before each save; the lock never removes a file that is not its own.
class DataFolderLock {
public:
    enum class Outcome {
        taken,
        // Another live process holds it.
        heldByAnother,
        // The file cannot be made or opened (a read-only folder, none at all).
        unavailable,
    };

    // Takes the lock at `path`; a lock only when the outcome is `taken`.
    static std::unique_ptr<DataFolderLock> take(const QString& path, Outcome* outcome);

    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    // Removes the lock file while it is still this lock's own.
    ~DataFolderLock();

    // Whether the file at the lock's path is still the one this lock holds.
    bool stillHeld() const;

private:
    DataFolderLock(QString path, int fd, dev_t device, ino_t inode);

    QString m_path;
    int m_fd;
    dev_t m_device;
    ino_t m_inode;
};
