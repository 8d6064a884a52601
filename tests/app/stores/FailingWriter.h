/*
 * Stands in for the disk writer in store tests: both kinds of write pass through one gate, which
 * either throws a "disk full" error or lets the real atomic writer go on.
 */
#pragma once

#include "repository/AtomicDataFileWriter.h"
#include "repository/DataFileError.h"

// Lets `passBefore` writes through, fails the next `failCount`, then writes
// again; counts every write.
class FailingWriter final : public DataFileWriter {
public:
    void write(const QString& path, const QByteArray& bytes) override {
        admit(path);
        AtomicDataFileWriter().write(path, bytes);
    }
    Outcome writeGuarded(const QString& path, const QList<QByteArrayView>& pieces, const Guard& guard) override {
        admit(path);
        return AtomicDataFileWriter().writeGuarded(path, pieces, guard);
    }
    void failNext(int pass, int fail) {
        passBefore = pass;
        failCount = fail;
    }
    void admit(const QString& path) {
        // Counted before the outcome is known, so failed writes count too. After failNext(2, 1),
        // two writes pass, the third throws and the fourth passes.
        ++writes;
        if (passBefore > 0) {
            --passBefore;
        } else if (failCount > 0) {
            --failCount;
            throw DataFileError(DataFileError::write, path, QStringLiteral("disk full"));
        }
    }
    int passBefore = 0;
    int failCount = 0;
    int writes = 0;
};
