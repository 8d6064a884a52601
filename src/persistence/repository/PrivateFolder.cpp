/*
 * Turns a failure reported by PrivateFiles::makeFolder into a thrown DataFileError carrying the
 * failing path and its reason.
 */
#include "repository/PrivateFolder.h"
#include "repository/DataFileError.h"
#include "support/PrivateFiles.h"

namespace PrivateFolder {

void ensure(const QString& path) {
    if (const auto failure = PrivateFiles::makeFolder(path))
        throw DataFileError(DataFileError::createFolder, failure->path, failure->reason);
}

} // namespace PrivateFolder
