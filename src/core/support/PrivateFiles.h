#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

// Folders and files the application keeps for the user alone: folders 0700,
// files 0600 and replaced atomically. A failure comes back as the system's
// reason, so that each caller raises its own error (or none).
namespace PrivateFiles {

struct Failure {
    // The path that failed, which may be a parent of the one asked for.
    QString path;
    QString reason;
};

// Creates `path` and any missing parents, each new one with mode 0700.
// Folders that exist keep their mode, but `path` itself must be a folder the
// user owns and no symlink: a folder another user controls could have the
// user's files swapped under it.
[[nodiscard]] std::optional<Failure> makeFolder(const QString& path);

// Replaces `path` with `bytes` through a temporary file in the same folder,
// made 0600 before any byte is in it, flushed and synced before it takes the
// name; the folder is synced after the rename. A symlink at `path` has its
// target replaced.
[[nodiscard]] std::optional<Failure> writeFile(const QString& path, const QByteArray& bytes);
// The same, with the file's bytes given as pieces in order; they are sent as
// they are, never joined into one buffer.
[[nodiscard]] std::optional<Failure> writeFile(const QString& path, const QList<QByteArrayView>& pieces);

// Sends every piece to `fd`, going on after a partial write or an
// interrupted call. Gives 0 or the system's error.
int writeAll(int fd, const QList<QByteArrayView>& pieces);

} // namespace PrivateFiles
