#pragma once

#include "repository/DataFileWriter.h"

#include <functional>
#include <memory>

class DataFileError;

// Passes each write on to another writer and tells its owner how it went, so
// the store learns from the saves themselves whether its folder can be
// written: it may refuse a write before it starts (by throwing), and hears of
// each outcome (no error: written). The owner says what the write may
// replace, and hears what it found there instead.
class ReportingDataFileWriter final : public DataFileWriter {
public:
    struct Hooks {
        std::function<Guard()> before;
        // The outcome is given for a write that was made.
        std::function<void(const DataFileError*, const Outcome*)> after;
    };

    ReportingDataFileWriter(std::shared_ptr<DataFileWriter> inner, Hooks hooks);

    void write(const QString& path, const QByteArray& bytes) override;
    void writePieces(const QString& path, const QList<QByteArrayView>& pieces) override;

    // For a write made on another thread with inner(): the owner hears of
    // it before (which may refuse it) and after, on its own thread.
    Guard before() const;
    void after(const DataFileError* failure, const Outcome* outcome = nullptr) const;
    const std::shared_ptr<DataFileWriter>& inner() const { return m_inner; }

private:
    void run(const QList<QByteArrayView>& pieces, const QString& path);

    std::shared_ptr<DataFileWriter> m_inner;
    Hooks m_hooks;
};
