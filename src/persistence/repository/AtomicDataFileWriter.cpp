#include "repository/AtomicDataFileWriter.h"
#include "repository/DataFileError.h"
#include "support/PrivateFiles.h"

void AtomicDataFileWriter::write(const QString& path, const QByteArray& bytes) {
    if (const auto failure = PrivateFiles::writeFile(path, bytes))
        throw DataFileError(DataFileError::write, failure->path, failure->reason);
}

void AtomicDataFileWriter::writePieces(const QString& path, const QList<QByteArrayView>& pieces) {
    if (const auto failure = PrivateFiles::writeFile(path, pieces))
        throw DataFileError(DataFileError::write, failure->path, failure->reason);
}
