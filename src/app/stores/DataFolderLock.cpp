#include "stores/DataFolderLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<DataFolderLock> DataFolderLock::take(const QString& folder, Outcome* outcome) {
    const QByteArray name = QFile::encodeName(folder);
    *outcome = Outcome::unavailable;
    // A linked folder (a data folder kept inside a synced one) is locked
    // where it lies.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            *outcome = Outcome::heldByAnother;
        ::close(fd);
        return nullptr;
    }
    struct stat opened {};
    // A folder that cannot take a save holds no lock: the lock is taken
    // before the first save once it can. Another run holding it was still
    // told above.
    if (::fstat(fd, &opened) != 0 || ::access(name.constData(), W_OK) != 0) {
        ::close(fd);
        return nullptr;
    }
    *outcome = Outcome::taken;
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(folder, fd, opened.st_dev, opened.st_ino));
}

DataFolderLock::DataFolderLock(QString path, int fd, dev_t device, ino_t inode)
    : m_path(std::move(path)), m_fd(fd), m_device(device), m_inode(inode) {}

DataFolderLock::~DataFolderLock() {
    ::close(m_fd);
}

bool DataFolderLock::stillHeld() const {
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return false;
    return st.st_dev == m_device && st.st_ino == m_inode;
}
