#include "support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::optional<PrivateFiles::Failure> systemFailure(const QString& path, int error) {
    return PrivateFiles::Failure{path, qt_error_string(error)};
}

// A folder the application may keep private things in: a real folder, not a
// symlink, owned by the user.
std::optional<PrivateFiles::Failure> checkOwnFolder(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return systemFailure(path, errno);
    if (S_ISLNK(st.st_mode))
        return PrivateFiles::Failure{path, QStringLiteral("Is a symbolic link")};
    if (!S_ISDIR(st.st_mode))
        return systemFailure(path, ENOTDIR);
    if (st.st_uid != ::geteuid())
        return PrivateFiles::Failure{path, QStringLiteral("Owned by another user")};
    return std::nullopt;
}

bool isFolder(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

namespace PrivateFiles {

// As many pieces at a time as one call takes.
int writeAll(int fd, const QList<QByteArrayView>& pieces) {
    std::vector<iovec> parts;
    parts.reserve(size_t(pieces.size()));
    for (const QByteArrayView piece : pieces)
        if (!piece.isEmpty())
            parts.push_back({const_cast<char*>(piece.data()), size_t(piece.size())});
    size_t next = 0;
    while (next < parts.size()) {
        const int count = int(std::min<size_t>(parts.size() - next, IOV_MAX));
        const ssize_t written = ::writev(fd, parts.data() + next, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        size_t left = size_t(written);
        while (next < parts.size() && left >= parts[next].iov_len)
            left -= parts[next++].iov_len;
        if (left > 0) {
            parts[next].iov_base = static_cast<char*>(parts[next].iov_base) + left;
            parts[next].iov_len -= left;
        }
    }
    return 0;
}

std::optional<Failure> makeFolder(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Walk up to the first folder that exists, then create downwards.
    QStringList missing;
    struct stat st {};
    if (::lstat(QFile::encodeName(absolute).constData(), &st) != 0) {
        if (errno != ENOENT)
            return systemFailure(absolute, errno);
        for (QString current = absolute; !isFolder(current);) {
            missing.prepend(current);
            const QString parent = QFileInfo(current).path();
            if (parent == current)
                break;
            current = parent;
        }
    }
    for (const QString& folder : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), 0700) != 0) {
            const int error = errno;
            if (error != EEXIST)
                return systemFailure(folder, error);
            // Made by someone else in the meantime: only a folder of our own will do.
            if (auto refused = checkOwnFolder(folder))
                return refused;
            continue;
        }
        // The umask can only take bits away; make sure the owner keeps all three.
        if (::chmod(native.constData(), 0700) != 0)
            return systemFailure(folder, errno);
    }
    return checkOwnFolder(absolute);
}

std::optional<Failure> writeFile(const QString& path, const QByteArray& bytes) {
    return writeFile(path, QList<QByteArrayView>{QByteArrayView(bytes)});
}

std::optional<Failure> writeFile(const QString& path, const QList<QByteArrayView>& pieces) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{path, file.errorString()};
    const auto cancel = [&file, &path](const QString& reason) {
        file.cancelWriting();
        return Failure{path, reason};
    };
    // Private before any byte is in it, and before it takes the target's name.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return cancel(file.errorString());
    // Straight to the descriptor: nothing goes through the file's own buffer.
    if (const int error = PrivateFiles::writeAll(file.handle(), pieces))
        return cancel(qt_error_string(error));
    if (::fsync(file.handle()) != 0)
        return cancel(qt_error_string(errno));
    if (!file.commit())
        return Failure{path, file.errorString()};
    // The rename reaches the disk only with its folder: the one the file
    // went to, which for a symlink is its target's.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QByteArray folder =
        QFile::encodeName(QFileInfo(canonical.isEmpty() ? path : canonical).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return std::nullopt;
}

} // namespace PrivateFiles
