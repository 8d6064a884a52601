#pragma once

#include "repository/PersistenceSnapshot.h"

// Whether a copy of the data file kept beside it (Ambrel's own, or a sync
// tool's conflict copy) still holds anything: only then is it worth keeping.
namespace CopyBesideFile {

// True when joining `copy` into `file` would change nothing and no value of
// the copy lost to one of the file's: every record and tombstone of the copy
// is in the file or in its history. A record without history counts only
// when the file holds it byte for byte or its history names that very
// version; anything else keeps the copy. The cycle is Ambrel's own record,
// named and dated by each start, so a difference there alone keeps nothing.
bool holdsNothing(const PersistenceSnapshot& file, const PersistenceSnapshot& copy);

} // namespace CopyBesideFile
