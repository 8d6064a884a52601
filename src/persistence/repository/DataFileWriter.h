#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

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
};
