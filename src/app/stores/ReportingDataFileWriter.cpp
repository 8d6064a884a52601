/*
 * Wraps another writer and calls the owner's hooks around each write. Both write forms meet in
 * run(), which asks for a guard, writes through the inner writer and reports the outcome or the
 * DataFileError.
 */
#include "stores/ReportingDataFileWriter.h"

#include "repository/DataFileError.h"

ReportingDataFileWriter::ReportingDataFileWriter(std::shared_ptr<DataFileWriter> inner, Hooks hooks)
    : m_inner(std::move(inner)), m_hooks(std::move(hooks)) {}

void ReportingDataFileWriter::write(const QString& path, const QByteArray& bytes) {
    run(QList<QByteArrayView>{QByteArrayView(bytes)}, path);
}

void ReportingDataFileWriter::writePieces(const QString& path, const QList<QByteArrayView>& pieces) {
    run(pieces, path);
}

DataFileWriter::Guard ReportingDataFileWriter::before() const {
    return m_hooks.before ? m_hooks.before() : Guard{};
}

void ReportingDataFileWriter::after(const DataFileError* failure, const Outcome* outcome) const {
    if (m_hooks.after)
        m_hooks.after(failure, outcome);
}

void ReportingDataFileWriter::run(const QList<QByteArrayView>& pieces, const QString& path) {
    Outcome outcome;
    try {
        // The hook is called inside the try, so a DataFileError it throws to refuse the write is
        // reported too.
        if (m_hooks.before) {
            const Guard guard = m_hooks.before();
            outcome = m_inner->writeGuarded(path, pieces, guard);
        } else {
            m_inner->writePieces(path, pieces);
            // An unguarded write returns no outcome, so the file's identity is read from the path
            // afterwards.
            outcome.written = DataFileWatch::identityOf(path);
        }
    } catch (const DataFileError& error) {
        after(&error);
        throw;
    }
    after(nullptr, &outcome);
}
