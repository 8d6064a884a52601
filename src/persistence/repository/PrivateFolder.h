#pragma once

#include <QString>

// Folders the application makes for its own data: only the user may enter
// them.
namespace PrivateFolder {

// Creates `path` and any missing parents, each new one with mode 0700, and
// makes sure `path` is a folder of the user's own, not a symlink (see
// PrivateFiles::makeFolder). Throws DataFileError.
void ensure(const QString& path);

} // namespace PrivateFolder
