#include "stores/ReportingDataFileWriter.h"

#include "repository/DataFileError.h"

ReportingDataFileWriter::ReportingDataFileWriter(std::shared_ptr<DataFileWriter> inner, Hooks hooks)
    : m_inner(std::move(inner)), m_hooks(std::move(hooks)) {}

void ReportingDataFileWriter::write(const QString& path, const QByteArray& bytes) {
    run([&] { m_inner->write(path, bytes); });
}

void ReportingDataFileWriter::writePieces(const QString& path, const QList<QByteArrayView>& pieces) {
    run([&] { m_inner->writePieces(path, pieces); });
}

void ReportingDataFileWriter::before() const {
    if (m_hooks.before)
        m_hooks.before();
}

void ReportingDataFileWriter::after(const DataFileError* failure) const {
    if (m_hooks.after)
        m_hooks.after(failure);
}

void ReportingDataFileWriter::run(const std::function<void()>& write) {
    try {
        if (m_hooks.before)
            m_hooks.before();
        write();
    } catch (const DataFileError& error) {
        if (m_hooks.after)
            m_hooks.after(&error);
        throw;
    }
    if (m_hooks.after)
        m_hooks.after(nullptr);
}
