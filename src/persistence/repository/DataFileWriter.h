#pragma once

#include <QByteArray>
#include <QString>

// How the repository puts bytes on disk; tests put a writer in that fails on
// demand.
class DataFileWriter {
public:
    virtual ~DataFileWriter() = default;
    // Replaces the file at `path` with `bytes` so that it holds either the old
    // or the new content at every moment. Throws DataFileError.
    virtual void write(const QString& path, const QByteArray& bytes) = 0;
};
