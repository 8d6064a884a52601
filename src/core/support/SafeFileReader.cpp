/*
 * Opens a path, judges the open descriptor and hands out its bytes within a limit. Both ways of
 * opening end in `openNative`, which makes a reader only once its checks pass and otherwise closes
 * the descriptor; the whole-file functions build on it. `read` and `readAt` share one loop,
 * `readUpTo`, where the size from opening only sets the first buffer and the end comes from the
 * file itself. A reader owns its descriptor, and -1 means it has none.
 */
#include "support/SafeFileReader.h"
#include "support/HugePages.h"

#include <QFile>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::optional<QDateTime> modificationTime(const struct stat& st) {
    // Whole milliseconds, the rest dropped: 2 s and 345678901 ns give 2345.
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::nullopt_t refuse(QString* reason, const QString& why) {
    if (reason)
        *reason = why;
    return std::nullopt;
}

} // namespace

std::optional<SafeFileReader> SafeFileReader::open(const QString& path, Rule rule, QString* reason) {
    return openNative(QFile::encodeName(path), rule, reason);
}

std::optional<SafeFileReader> SafeFileReader::openNative(const QByteArray& native, Rule rule, QString* reason,
                                                         int* openError) {
    if (openError)
        *openError = 0;
    if (native.isEmpty())
        return refuse(reason, qt_error_string(ENOENT));
    // O_NOFOLLOW refuses a link only as the last part of the path; links among the parent folders
    // are still followed.
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (rule == Rule::anyRegularFile ? 0 : O_NOFOLLOW);
    int fd;
    do {
        fd = ::open(native.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    // Set only when the open itself fails. A refusal by the checks below leaves it at 0, so a
    // caller can tell the two apart.
    if (fd < 0 && openError)
        *openError = errno;
    // Without O_NOFOLLOW, ELOOP means too many links in a row, so it keeps the system's text.
    if (fd < 0)
        return refuse(reason, errno == ELOOP && rule != Rule::anyRegularFile
                                  ? QStringLiteral("Is a symbolic link")
                                  : qt_error_string(errno));
    struct stat st {};
    QString why;
    if (::fstat(fd, &st) != 0)
        why = qt_error_string(errno);
    else if (S_ISDIR(st.st_mode))
        why = QStringLiteral("Is a directory");
    else if (!S_ISREG(st.st_mode))
        why = QStringLiteral("Not a regular file");
    else if (rule == Rule::ownRegularFileOnly && st.st_uid != ::geteuid())
        why = QStringLiteral("Owned by another user");
    if (!why.isEmpty()) {
        ::close(fd);
        return refuse(reason, why);
    }
    return SafeFileReader(fd, qint64(st.st_size), modificationTime(st), quint32(st.st_uid));
}

std::optional<SafeFileReader::Contents> SafeFileReader::readAll(const QString& path, qint64 maxBytes,
                                                                Rule rule, QString* reason) {
    return readAllNative(QFile::encodeName(path), maxBytes, rule, reason);
}

std::optional<SafeFileReader::Contents> SafeFileReader::readAllNative(const QByteArray& nativePath, qint64 maxBytes,
                                                                      Rule rule, QString* reason, int* openError) {
    auto file = openNative(nativePath, rule, reason, openError);
    if (!file)
        return std::nullopt;
    const QString tooLarge = QStringLiteral("Larger than %1 bytes").arg(maxBytes);
    // Refuses before any buffer is made. A negative cap refuses even an empty file.
    if (file->size() > maxBytes)
        return refuse(reason, tooLarge);
    // The file may grow between fstat and the read: ask for one byte more
    // than the cap so a file that grew past it is refused too. The buffer is
    // sized from the file, not from the cap.
    const auto bytes = file->read(maxBytes + 1);
    if (!bytes)
        return refuse(reason, qt_error_string(errno));
    if (bytes->size() > maxBytes)
        return refuse(reason, tooLarge);
    return Contents{*bytes, file->modifiedAt(), file->ownerUserID()};
}

SafeFileReader::SafeFileReader(SafeFileReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size), m_modifiedAt(std::move(other.m_modifiedAt)),
      m_ownerUserID(other.m_ownerUserID) {}

SafeFileReader& SafeFileReader::operator=(SafeFileReader&& other) noexcept {
    // Without this check a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_modifiedAt = std::move(other.m_modifiedAt);
        m_ownerUserID = other.m_ownerUserID;
    }
    return *this;
}

SafeFileReader::~SafeFileReader() {
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// Reads until `maxBytes` or the end of the file, retrying interrupted calls.
// The buffer starts at what the file held when it was opened (`expected`), one
// byte more to see the end without growing, and grows only for a file that
// has grown since.
template <typename ReadChunk>
std::optional<QByteArray> readUpTo(qint64 maxBytes, qint64 expected, ReadChunk readChunk) {
    constexpr qint64 smallestGrowth = 4096;
    // Spare room past the end, which SIMD parsers read: the caller need
    // not copy the bytes to give them that.
    constexpr qint64 spare = 64;
    QByteArray out;
    out.reserve(qMin(maxBytes, qMax<qint64>(expected, 0) + 1) + spare);
    // With 100 bytes expected and a limit of 1001 the buffer is 101 bytes: the first read can fill
    // 100, and the next has room for one and gives 0 at the end. A negative `expected`, from a
    // start past the end, counts as zero.
    out.resize(qMin(maxBytes, qMax<qint64>(expected, 0) + 1));
    HugePages::advise(out.data(), size_t(out.capacity()));
    qint64 got = 0;
    while (got < maxBytes) {
        // A full buffer below the limit means there may be more than expected: the room doubles,
        // or grows by 4096 if that is more, but not past the limit.
        if (got == out.size())
            out.resize(qMin(maxBytes, got + qMax(got, smallestGrowth)));
        const ssize_t n = readChunk(out.data() + got, size_t(out.size() - got), got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    out.truncate(got);
    return out;
}

} // namespace

std::optional<QByteArray> SafeFileReader::read(qint64 maxBytes) {
    if (m_fd < 0 || maxBytes < 0)
        return std::nullopt;
    // Asks for the position without moving it, to estimate what is left; if that fails, the buffer
    // just starts small. Calls continue where the last one ended: a 10-byte file read by 4 gives
    // 4, 4, 2 and then an empty array, not nullopt.
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    const qint64 expected = position < 0 ? 0 : m_size - qint64(position);
    return readUpTo(maxBytes, expected,
                    [this](char* into, size_t count, qint64) { return ::read(m_fd, into, count); });
}

std::optional<QByteArray> SafeFileReader::readAt(qint64 offset, qint64 maxBytes) {
    if (m_fd < 0 || maxBytes < 0 || offset < 0)
        return std::nullopt;
    // `got` moves each pread on, since pread leaves the file position alone. An offset at or past
    // the end gives an empty array.
    return readUpTo(maxBytes, m_size - offset, [this, offset](char* into, size_t count, qint64 got) {
        return ::pread(m_fd, into, count, off_t(offset + got));
    });
}
