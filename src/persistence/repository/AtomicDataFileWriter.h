#pragma once

#include "repository/DataFileWriter.h"

// Writes through a temporary file in the same folder that is made private
// (0600), flushed and synced to disk, then renamed over the target; the
// folder is synced after the rename.
class AtomicDataFileWriter final : public DataFileWriter {
public:
    void write(const QString& path, const QByteArray& bytes) override;
    void writePieces(const QString& path, const QList<QByteArrayView>& pieces) override;
};
