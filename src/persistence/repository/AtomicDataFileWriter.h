#pragma once

#include "repository/DataFileWriter.h"

// Writes through a temporary file in the same folder that is made private
// (0600), flushed and synced to disk, then renamed over the target; the
// folder is synced after the rename.
class AtomicDataFileWriter final : public DataFileWriter {
public:
    // How the guarded write puts its file in place; tests choose the way a
    // file system that refuses an exchange of names leaves.
    enum class Renames { exchange, plainOnly };
    explicit AtomicDataFileWriter(Renames renames = Renames::exchange) : m_renames(renames) {}

    void write(const QString& path, const QByteArray& bytes) override;
    void writePieces(const QString& path, const QList<QByteArrayView>& pieces) override;
    // The new file swaps names with whatever is at the path in one step, so
    // nothing another program put there in the meantime is overwritten: what
    // comes out is deleted when it is the version expected, else kept aside.
    // Where the file system cannot swap, the path is checked right before a
    // plain rename.
    Outcome writeGuarded(const QString& path, const QList<QByteArrayView>& pieces, const Guard& guard) override;

private:
    Renames m_renames;
};
