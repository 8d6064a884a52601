#include "repository/FileAmbrelRepositoryPrivate.h"
#include "repository/AtomicDataFileWriter.h"
#include "repository/DataFileError.h"
#include "repository/DataFileLayout.h"
#include "repository/PrivateFolder.h"
#include "support/Json.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

// Opening and upgrading the data file, and writing it.

namespace {

QByteArray readDataFile(const QString& path) {
    const QFileInfo info(path);
    // Only a regular file: a folder or a pipe in its place is not our data.
    if (!info.isFile())
        throw DataFileError(DataFileError::read, path,
                            info.isDir() ? QStringLiteral("Is a directory")
                                         : QStringLiteral("Not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataFileError(DataFileError::read, path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DataFileError(DataFileError::read, path, file.errorString());
    return bytes;
}

} // namespace

FileAmbrelRepository::FileAmbrelRepository(std::optional<QString> fileURL,
                                           std::shared_ptr<DataFileWriter> writer)
    : m_fileURL(std::move(fileURL)),
      m_writer(writer ? std::move(writer) : std::make_shared<AtomicDataFileWriter>()) {
    m_state.snapshot.schemaVersion = currentSchemaVersion;
    if (!m_fileURL || !QFileInfo::exists(*m_fileURL))
        return;

    QByteArray bytes = readDataFile(*m_fileURL);
    PersistenceSnapshot::Canonical canonical;
    PersistenceSnapshot snapshot = PersistenceSnapshot::fromJson(Json::parseObject(bytes), &canonical);
    if (snapshot.schemaVersion < 1 || snapshot.schemaVersion > currentSchemaVersion)
        throw PersistenceError::schemaVersion(snapshot.schemaVersion);
    m_state.snapshot = std::move(snapshot);
    // A file already in the written form lends each record its bytes; any
    // other record is encoded on the first write. Opening only decodes.
    std::optional<DataFileLayout> layout;
    if (m_state.snapshot.schemaVersion == currentSchemaVersion)
        layout = DataFileLayout::scan(bytes);
    for (int i = 0; i < PersistenceSnapshot::slotCount; ++i) {
        const QList<bool>& plain = canonical[i];
        QList<QByteArray>& encoded = m_state.encoded[i];
        encoded.resize(plain.size());
        if (!layout || layout->records[i].size() != plain.size())
            continue;
        for (qsizetype k = 0; k < plain.size(); ++k)
            if (plain.at(k)) {
                const DataFileLayout::Span span = layout->records[i].at(k);
                encoded[k] = QByteArray::fromRawData(bytes.constData() + span.offset, span.size);
            }
    }
    m_state.source = std::move(bytes);
    if (m_state.snapshot.schemaVersion < currentSchemaVersion) {
        m_state.snapshot.schemaVersion = currentSchemaVersion;
        persist();
    }
}

// MARK: Writing

void FileAmbrelRepository::persist() {
    if (m_batchDepth != 0) {
        m_batchPersistenceRequested = true;
        return;
    }
    persistImmediately();
}

void FileAmbrelRepository::persistImmediately() {
    if (!m_fileURL)
        return;
    PrivateFolder::ensure(QFileInfo(*m_fileURL).absolutePath());
    for (int i = 0; i < PersistenceSnapshot::slotCount; ++i)
        m_state.snapshot.encodeMissing(Slot(i), m_state.encoded[i]);
    m_writer->write(*m_fileURL,
                    PersistenceSnapshot::document(m_state.snapshot.schemaVersion, m_state.encoded));
}
