#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// Reads files that outside programs put in folders we watch or scan. Only
// regular files are read: the path is opened without blocking (a FIFO or a
// device cannot stall the reader) and then checked with fstat, so the check
// and the read see the same file. Nothing is memory-mapped, since a file
// truncated under a mapping would crash the process.
class SafeFileReader {
public:
    struct Contents {
        QByteArray bytes;
        // The content modification time, when the platform tells it.
        std::optional<QDateTime> modifiedAt;
    };

    // The whole file, or nothing when it is no regular file, cannot be read
    // or holds more than `maxBytes`.
    static std::optional<Contents> readAll(const QString& path, qint64 maxBytes);

    // Opens a regular file for windowed reads; nothing when it is no regular file.
    static std::optional<SafeFileReader> open(const QString& path);

    SafeFileReader(SafeFileReader&& other) noexcept;
    SafeFileReader& operator=(SafeFileReader&& other) noexcept;
    SafeFileReader(const SafeFileReader&) = delete;
    SafeFileReader& operator=(const SafeFileReader&) = delete;
    ~SafeFileReader();

    // The size when the file was opened.
    qint64 size() const { return m_size; }
    std::optional<QDateTime> modifiedAt() const { return m_modifiedAt; }
    // Up to `maxBytes` from the current position; fewer at the end of the
    // file, nothing on a read error.
    std::optional<QByteArray> read(qint64 maxBytes);
    // Up to `maxBytes` from `offset`; the current position is not used.
    std::optional<QByteArray> readAt(qint64 offset, qint64 maxBytes);

private:
    SafeFileReader(int fd, qint64 size, std::optional<QDateTime> modifiedAt)
        : m_fd(fd), m_size(size), m_modifiedAt(std::move(modifiedAt)) {}

    int m_fd = -1;
    qint64 m_size = 0;
    std::optional<QDateTime> m_modifiedAt;
};
