#include "repository/CopyBesideFile.h"
#include "repository/DataFileJoin.h"

bool CopyBesideFile::holdsNothing(const PersistenceSnapshot& file, const PersistenceSnapshot& copy) {
    constexpr auto stages = size_t(PersistenceSnapshot::stagesSlot);
    // The lists are shared, not copied: only the cycle is replaced.
    PersistenceSnapshot judged = copy;
    judged.stages = file.stages;
    judged.history.records[stages] = file.history.records[stages];
    judged.history.removed[stages] = file.history.removed[stages];
    return DataFileJoin::holdsAll(file, judged);
}
