#include "repository/PrivateFolder.h"
#include "repository/DataFileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

[[noreturn]] void fail(const QString& path, int error) {
    throw DataFileError(DataFileError::createFolder, path, QString::fromLocal8Bit(std::strerror(error)));
}

bool isFolder(const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

namespace PrivateFolder {

void ensure(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (isFolder(QFile::encodeName(absolute)))
        return;
    // Walk up to the first folder that exists, then create downwards.
    QStringList missing;
    QString current = absolute;
    while (!isFolder(QFile::encodeName(current))) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString& folder : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), 0700) != 0) {
            const int error = errno;
            // Another process may have made it in the meantime.
            if (error == EEXIST && isFolder(native))
                continue;
            fail(folder, error);
        }
        // The umask can only take bits away; make sure the owner keeps all three.
        if (::chmod(native.constData(), 0700) != 0)
            fail(folder, errno);
    }
}

} // namespace PrivateFolder
