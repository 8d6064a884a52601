#include "repository/AtomicDataFileWriter.h"
#include "repository/DataFileError.h"
#include "support/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void AtomicDataFileWriter::write(const QString& path, const QByteArray& bytes) {
    if (const auto failure = PrivateFiles::writeFile(path, bytes))
        throw DataFileError(DataFileError::write, failure->path, failure->reason);
}

void AtomicDataFileWriter::writePieces(const QString& path, const QList<QByteArrayView>& pieces) {
    if (const auto failure = PrivateFiles::writeFile(path, pieces))
        throw DataFileError(DataFileError::write, failure->path, failure->reason);
}

namespace {

using Identity = DataFileWatch::Identity;

bool sameVersion(const Identity& known, const struct stat& st) {
    return known.sameVersionAs(DataFileWatch::identityOf(st));
}

// Six letters, mixed so that they never read as a word: with the names
// below, that of a temporary copy that the next start removes when a save
// was cut short.
QByteArray temporarySuffix() {
    QRandomGenerator* random = QRandomGenerator::global();
    QByteArray out(6, 'a');
    for (char& c : out)
        c = char((random->bounded(2) ? 'a' : 'A') + random->bounded(26));
    out[0] = char('a' + random->bounded(26));
    out[1 + random->bounded(5)] = char('A' + random->bounded(26));
    return out;
}

// Gives `from` the name `to` unless something has it: 0, EEXIST, or the
// system's error.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without it: a second name cannot replace either.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

void syncFolder(const QString& file) {
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Another program's version, taken from `from`, under the first free name
// from the stem (beside the file it was, when the stem lies on another
// file system). Where it cannot be moved it stays at `from`.
QString keepAside(const QByteArray& from, const QString& target, const QString& stem) {
    for (const QString& base :
         {stem, QFileInfo(target).absolutePath() + u'/' + QFileInfo(stem).fileName()}) {
        for (int n = 1; n < 1000; ++n) {
            const QString name = base + (n == 1 ? QString() : u'-' + QString::number(n)) + QStringLiteral(".json");
            const int error = renameNoReplace(from, QFile::encodeName(name));
            if (error == 0) {
                syncFolder(name);
                return name;
            }
            if (error != EEXIST)
                break;
        }
    }
    return QFile::decodeName(from);
}

} // namespace

DataFileWriter::Outcome AtomicDataFileWriter::writeGuarded(const QString& path, const QList<QByteArrayView>& pieces,
                                                           const Guard& guard) {
    // A linked data file keeps its link: its target is replaced.
    QString target = path;
    if (QFileInfo(path).isSymLink()) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        target = canonical.isEmpty() ? QFileInfo(path).symLinkTarget() : canonical;
    }
    const QByteArray to = QFile::encodeName(target);
    const auto fail = [&](int error) -> DataFileError {
        return DataFileError(DataFileError::write, path, qt_error_string(error));
    };
    // A file made read-only keeps its content, as a save in place would.
    if (const QFileInfo existing(target); existing.exists() && !existing.isWritable())
        throw DataFileError(DataFileError::write, path,
                            QStringLiteral("Existing file %1 is not writable").arg(target));

    // The data folder is often kept in step by a sync tool, which must not
    // carry a write's temporary copy to other machines (nor one a killed
    // write left, until the next start removes it).
    // "~syncthing~<file>.<letters>.tmp" is a name Syncthing takes for its own
    // temporary file and Nextcloud and Dropbox skip as one ("~*.tmp").
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = folder + "/~syncthing~" + name + '.' + temporarySuffix() + ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            throw fail(errno);
    }
    if (fd < 0)
        throw fail(EEXIST);
    // Private before any byte is in it, whatever the umask.
    int error = ::fchmod(fd, 0600) != 0 ? errno : PrivateFiles::writeAll(fd, pieces);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    struct stat written {};
    if (!error && ::fstat(fd, &written) != 0)
        error = errno;
    if (error) {
        ::close(fd);
        ::unlink(temp.constData());
        throw fail(error);
    }

    Outcome outcome;
    // Until the new file has the name, only the temporary copy is ours to
    // remove; after an exchange it holds what was at the path.
    bool expectFile = guard.expected.exists;
    bool exchange = m_renames == Renames::exchange;
    bool placed = false;
    for (int attempt = 0; !placed && attempt < 100; ++attempt) {
        struct stat there {};
        const bool exists = ::lstat(to.constData(), &there) == 0;
        // A folder or a pipe in its place stays, and the write fails on it.
        if (exists && !S_ISREG(there.st_mode)) {
            error = ::rename(temp.constData(), to.constData()) == 0 ? 0 : errno;
            placed = error == 0;
            break;
        }
        if (!exists || !expectFile) {
            error = renameNoReplace(temp, to);
            if (error == 0) {
                placed = true;
                break;
            }
            if (error != EEXIST)
                break;
            expectFile = false;
        }
        if (exchange &&
            ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
            placed = true;
            struct stat out {};
            if (::lstat(temp.constData(), &out) == 0 && expectFile && sameVersion(guard.expected, out))
                ::unlink(temp.constData());
            else
                outcome.keptAside.append(keepAside(temp, target, guard.asideStem));
            break;
        }
        if (exchange) {
            error = errno;
            // Gone meanwhile: put in place as a new file.
            if (error == ENOENT) {
                expectFile = false;
                continue;
            }
            if (error != EINVAL && error != ENOSYS)
                break;
            exchange = false;
        }
        // No exchange here: checked right before a plain rename, another
        // version first moved aside.
        if (::lstat(to.constData(), &there) != 0) {
            expectFile = false;
            continue;
        }
        if (expectFile && sameVersion(guard.expected, there)) {
            error = ::rename(temp.constData(), to.constData()) == 0 ? 0 : errno;
            placed = error == 0;
            break;
        }
        const QString aside = keepAside(to, target, guard.asideStem);
        if (aside == target) {
            error = EIO;
            break;
        }
        outcome.keptAside.append(aside);
        expectFile = false;
    }
    if (!placed) {
        ::close(fd);
        ::unlink(temp.constData());
        throw fail(error ? error : EAGAIN);
    }
    // As it stands at the path now, its change time moved by the rename.
    if (::fstat(fd, &written) == 0)
        outcome.written = DataFileWatch::identityOf(written);
    ::close(fd);
    syncFolder(target);
    return outcome;
}
