#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// Reads files that may not be what their name promises: the data file, and
// what outside programs put in folders we watch or scan. Only regular files
// are read: the path is opened without blocking (a FIFO or a device cannot
// stall the reader) and then checked with fstat, so the check and the read
// see the same file. Nothing is memory-mapped, since a file truncated under a
// mapping would crash the process.
class SafeFileReader {
public:
    enum class Rule {
        // A symlink is followed to the regular file it leads to.
        anyRegularFile,
        // Neither a symlink nor a file of another user: for folders that
        // others may be able to put entries in.
        ownRegularFileOnly,
    };

    struct Contents {
        QByteArray bytes;
        // The content modification time, when the platform tells it.
        std::optional<QDateTime> modifiedAt;
        // The owner of the file that was read (not of whatever the path names later).
        quint32 ownerUserID = 0;
    };

    // The whole file, or nothing when it breaks `rule`, cannot be read or
    // holds more than `maxBytes`; then `reason`, when given, says why.
    static std::optional<Contents> readAll(const QString& path, qint64 maxBytes,
                                           Rule rule = Rule::anyRegularFile, QString* reason = nullptr);
    // The same by the bytes of the path, for names that are not valid text;
    // `openError`, when given, gets the errno of a failed open (else 0).
    static std::optional<Contents> readAllNative(const QByteArray& nativePath, qint64 maxBytes, Rule rule,
                                                 QString* reason = nullptr, int* openError = nullptr);

    // Opens a regular file for windowed reads; nothing when it breaks `rule`.
    static std::optional<SafeFileReader> open(const QString& path, Rule rule = Rule::anyRegularFile,
                                              QString* reason = nullptr);
    static std::optional<SafeFileReader> openNative(const QByteArray& nativePath, Rule rule,
                                                    QString* reason = nullptr, int* openError = nullptr);

    SafeFileReader(SafeFileReader&& other) noexcept;
    SafeFileReader& operator=(SafeFileReader&& other) noexcept;
    SafeFileReader(const SafeFileReader&) = delete;
    SafeFileReader& operator=(const SafeFileReader&) = delete;
    ~SafeFileReader();

    // The size when the file was opened.
    qint64 size() const { return m_size; }
    std::optional<QDateTime> modifiedAt() const { return m_modifiedAt; }
    quint32 ownerUserID() const { return m_ownerUserID; }
    // Up to `maxBytes` from the current position; fewer at the end of the
    // file, nothing on a read error.
    std::optional<QByteArray> read(qint64 maxBytes);
    // Up to `maxBytes` from `offset`; the current position is not used.
    std::optional<QByteArray> readAt(qint64 offset, qint64 maxBytes);

private:
    SafeFileReader(int fd, qint64 size, std::optional<QDateTime> modifiedAt, quint32 ownerUserID)
        : m_fd(fd), m_size(size), m_modifiedAt(std::move(modifiedAt)), m_ownerUserID(ownerUserID) {}

    int m_fd = -1;
    qint64 m_size = 0;
    std::optional<QDateTime> m_modifiedAt;
    quint32 m_ownerUserID = 0;
};
