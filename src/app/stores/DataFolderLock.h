#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <sys/types.h>

// One writer per data folder on this machine. The lock is a flock(2) on the
// folder itself, held for the whole run: the kernel lets go of it when the
// process dies, and, unlike a lock file beside the data, it is nothing a
// sync tool can carry to another machine, replace with another machine's
// copy or make conflict copies of.
//
// A lock can be lost while the run lasts: the folder deleted or moved and
// another made at its path. stillHeld() tells, so that a writer checks
// before each save.
class DataFolderLock {
public:
    enum class Outcome {
        taken,
        // Another live process holds it.
        heldByAnother,
        // The folder cannot be opened, or cannot take a save.
        unavailable,
    };

    // Takes the lock on the folder at `folder`; a lock only when the outcome
    // is `taken`.
    static std::unique_ptr<DataFolderLock> take(const QString& folder, Outcome* outcome);

    // The process that holds the lock on `folder`, as the kernel lists it
    // (/proc/locks); empty when it cannot be told.
    static std::optional<qint64> holder(const QString& folder);

    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    ~DataFolderLock();

    // Whether the folder at the lock's path is still the one this lock holds.
    bool stillHeld() const;

private:
    DataFolderLock(QString path, int fd, dev_t device, ino_t inode);

    QString m_path;
    int m_fd;
    dev_t m_device;
    ino_t m_inode;
};
