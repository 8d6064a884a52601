#include "repository/AtomicDataFileWriter.h"
#include "repository/DataFileError.h"
#include "repository/FileAmbrelRepositoryPrivate.h"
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
    std::fill(std::begin(m_state.encodedValid), std::end(m_state.encodedValid), true);
    if (!m_fileURL || !QFileInfo::exists(*m_fileURL))
        return;

    PersistenceSnapshot snapshot = PersistenceSnapshot::fromJson(Json::parseObject(readDataFile(*m_fileURL)));
    if (snapshot.schemaVersion < 1 || snapshot.schemaVersion > currentSchemaVersion)
        throw PersistenceError::schemaVersion(snapshot.schemaVersion);
    // The arrays are encoded on the first write: opening only decodes.
    m_state.snapshot = std::move(snapshot);
    std::fill(std::begin(m_state.encodedValid), std::end(m_state.encodedValid), false);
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
        if (!m_state.encodedValid[i]) {
            m_state.encoded[i] = m_state.snapshot.encodedArray(Slot(i));
            m_state.encodedValid[i] = true;
        }
    m_writer->write(*m_fileURL,
                    PersistenceSnapshot::document(m_state.snapshot.schemaVersion, m_state.encoded));
}
