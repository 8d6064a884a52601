#include "stores/DataFolderLock.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

std::optional<qint64> DataFolderLock::holder(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return std::nullopt;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF": pid, then device
    // (major:minor in hex) and inode. A waiter's line starts with "->".
    static const QRegularExpression line(
        QStringLiteral(R"(^\d+:\s+FLOCK\s+\S+\s+WRITE\s+(\d+)\s+([0-9a-f]+):([0-9a-f]+):(\d+)\s)"));
    const QString wanted = QStringLiteral("%1:%2:%3")
                               .arg(QString::number(major(st.st_dev), 16), QString::number(minor(st.st_dev), 16),
                                    QString::number(st.st_ino));
    const QStringList lines = QString::fromLatin1(locks.readAll()).split(u'\n');
    for (const QString& text : lines) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        const QString where = QStringLiteral("%1:%2:%3")
                                  .arg(QString::number(match.captured(2).toUInt(nullptr, 16), 16),
                                       QString::number(match.captured(3).toUInt(nullptr, 16), 16), match.captured(4));
        if (where == wanted)
            return match.captured(1).toLongLong();
    }
    return std::nullopt;
}
