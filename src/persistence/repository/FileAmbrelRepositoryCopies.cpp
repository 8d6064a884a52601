// Copies beside the data file judged against memory.
#include "repository/CopyBesideFile.h"
#include "repository/FileAmbrelRepository.h"

bool FileAmbrelRepository::holdsAllOf(const QString& path) const {
    return CopyBesideFile::holdsNothing(m_state.snapshot, readState(path, true).snapshot);
}
