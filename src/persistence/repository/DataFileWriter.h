#pragma once

#include "repository/DataFileWatch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// How the repository puts bytes on disk; tests put a writer in that fails on
// demand.
class DataFileWriter {
public:
    virtual ~DataFileWriter() = default;
    // Replaces the file at `path` with `bytes` so that it holds either the old
    // or the new content at every moment. Throws DataFileError.
    virtual void write(const QString& path, const QByteArray& bytes) = 0;
    // The same, with the bytes given as pieces in order. A writer that can
    // send them as they are spares the repository a file-sized buffer.
    virtual void writePieces(const QString& path, const QList<QByteArrayView>& pieces) {
        QByteArray joined;
        qsizetype size = 0;
        for (const QByteArrayView piece : pieces)
            size += piece.size();
        joined.reserve(size);
        for (const QByteArrayView piece : pieces)
            joined.append(piece);
        write(path, joined);
    }

    // What a write may replace: the version at the path as its owner last
    // read or wrote it (none: nothing), and where another version found in
    // its place is kept instead (`asideStem` plus ".json", or "-2.json", …).
    struct Guard {
        DataFileWatch::Identity expected;
        QString asideStem;
    };
    struct Outcome {
        // The file as the write left it.
        DataFileWatch::Identity written;
        // Other versions that were at the path, each kept under its own name.
        QStringList keptAside;
    };
    // The same as writePieces(), never replacing any version but the one
    // expected. A writer that cannot tell replaces whatever is there.
    virtual Outcome writeGuarded(const QString& path, const QList<QByteArrayView>& pieces, const Guard& guard) {
        Q_UNUSED(guard);
        writePieces(path, pieces);
        return Outcome{DataFileWatch::identityOf(path), {}};
    }
};
