/*
 * Opens a path, checks it through the open descriptor, and hands back a move-only owner of that
 * descriptor. Size and modification time are taken once at opening and are not refreshed. readAll
 * builds on open and repeated read calls, while readAt leaves alone the position that read
 * advances. Both readers retry calls interrupted by a signal, return short data at the end of the
 * file and nothing on an error.
 */
#include "agent/SafeFileReader.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::optional<QDateTime> modificationTime(const struct stat& st) {
    // The fraction is cut, not rounded: 5 s and 250999999 ns give 5250 ms.
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace

std::optional<SafeFileReader> SafeFileReader::open(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return std::nullopt;
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY stops a
        // terminal from becoming the controlling one.
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return SafeFileReader(fd, qint64(st.st_size), modificationTime(st));
}

std::optional<SafeFileReader::Contents> SafeFileReader::readAll(const QString& path, qint64 maxBytes) {
    auto file = open(path);
    if (!file || file->size() > maxBytes)
        return std::nullopt;
    // The file may grow between fstat and the read: ask for one byte more
    // than the cap so a file that grew past it is refused too.
    QByteArray bytes;
    for (;;) {
        // Reads at most 1 MiB at a time. With a cap of 10 and 10 bytes held, one more byte is
        // asked for: an empty answer means the end, a byte means too large.
        auto chunk = file->read(qMin<qint64>(maxBytes + 1 - bytes.size(), 1 << 20));
        if (!chunk)
            return std::nullopt;
        if (chunk->isEmpty())
            break;
        bytes.append(*chunk);
        if (bytes.size() > maxBytes)
            return std::nullopt;
    }
    return Contents{bytes, file->modifiedAt()};
}

// The source is left with -1, so its destructor does not close the descriptor now held here.
SafeFileReader::SafeFileReader(SafeFileReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size), m_modifiedAt(std::move(other.m_modifiedAt)) {
}

SafeFileReader& SafeFileReader::operator=(SafeFileReader&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_modifiedAt = std::move(other.m_modifiedAt);
    }
    return *this;
}

SafeFileReader::~SafeFileReader() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<QByteArray> SafeFileReader::read(qint64 maxBytes) {
    if (m_fd < 0 || maxBytes < 0)
        return std::nullopt;
    QByteArray out(maxBytes, Qt::Uninitialized);
    qint64 got = 0;
    while (got < maxBytes) {
        const ssize_t n = ::read(m_fd, out.data() + got, size_t(maxBytes - got));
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

std::optional<QByteArray> SafeFileReader::readAt(qint64 offset, qint64 maxBytes) {
    if (m_fd < 0 || maxBytes < 0 || offset < 0)
        return std::nullopt;
    QByteArray out(maxBytes, Qt::Uninitialized);
    qint64 got = 0;
    while (got < maxBytes) {
        // pread takes its own offset; `got` is added so that a short read goes on where it
        // stopped.
        const ssize_t n = ::pread(m_fd, out.data() + got, size_t(maxBytes - got), off_t(offset + got));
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
