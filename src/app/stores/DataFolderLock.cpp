#include "stores/DataFolderLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void writeHolder(int fd) {
    const QByteArray name = QCoreApplication::applicationName().isEmpty()
                                ? QByteArrayLiteral("Ambrel")
                                : QCoreApplication::applicationName().toUtf8();
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n' + name + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n';
    // What it says is for people and older runs; the flock is the lock.
    [[maybe_unused]] const bool written =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size();
}

} // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::take(const QString& path, Outcome* outcome) {
    const QByteArray name = QFile::encodeName(path);
    // The file at the path can change between opening and locking it (another
    // run removes a file it thinks stale); a few tries settle that.
    // A folder that cannot take a save holds no lock: its lock file may
    // still be writable, yet no data file can be written beside it.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const bool folderWritable = ::access(folder.constData(), W_OK) == 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        bool writable = folderWritable;
        int fd =
            folderWritable ? ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600) : -1;
        if (fd < 0 && (!folderWritable || errno == EACCES || errno == EROFS || errno == EPERM)) {
            // A folder we may not write: a lock file left there still tells
            // whether another run holds the folder.
            writable = false;
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (fd < 0) {
            *outcome = Outcome::unavailable;
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            *outcome = busy ? Outcome::heldByAnother : Outcome::unavailable;
            return nullptr;
        }
        struct stat opened {
        }, atPath{};
        if (::fstat(fd, &opened) != 0) {
            ::close(fd);
            *outcome = Outcome::unavailable;
            return nullptr;
        }
        if (::lstat(name.constData(), &atPath) != 0 || !sameFile(opened, atPath)) {
            ::close(fd);
            continue;
        }
        if (!writable) {
            // Nothing can be saved there; the lock is taken before the first
            // save once the folder can be written.
            ::close(fd);
            *outcome = Outcome::unavailable;
            return nullptr;
        }
        writeHolder(fd);
        *outcome = Outcome::taken;
        return std::unique_ptr<DataFolderLock>(new DataFolderLock(path, fd, opened.st_dev, opened.st_ino));
    }
    *outcome = Outcome::unavailable;
    return nullptr;
}

DataFolderLock::DataFolderLock(QString path, int fd, dev_t device, ino_t inode)
    : m_path(std::move(path)), m_fd(fd), m_device(device), m_inode(inode) {}

DataFolderLock::~DataFolderLock() {
    if (stillHeld())
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

bool DataFolderLock::stillHeld() const {
    struct stat st {};
    if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0)
        return false;
    return st.st_dev == m_device && st.st_ino == m_inode;
}
