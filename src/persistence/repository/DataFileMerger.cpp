#include "repository/DataFileMerger.h"

namespace {

// Equal as the file holds them: a record this run changed keeps its times
// to the millisecond in memory, the file whole seconds, and this run's own
// record must not read as changed against the version it wrote.
template <typename T> bool same(const T& a, const T& b) {
    return a == b || PersistenceSnapshot::recordBytes(a) == PersistenceSnapshot::recordBytes(b);
}

} // namespace

bool DataFileMerger::sameInFile(const PersistenceSnapshot& a, const PersistenceSnapshot& b) {
    if (a.schemaVersion != b.schemaVersion)
        return false;
    const auto alike = [&](auto member) {
        const auto& x = a.*member;
        const auto& y = b.*member;
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!same(x.at(i), y.at(i)))
                return false;
        return true;
    };
    using S = PersistenceSnapshot;
    return alike(&S::stages) && alike(&S::tasks) && alike(&S::captures) && alike(&S::operations) &&
           alike(&S::goals) && alike(&S::projects) && alike(&S::contextRecords) && alike(&S::focusSessions) &&
           alike(&S::reviews) && alike(&S::relations) && alike(&S::agentProgressRecords) &&
           alike(&S::agentTaskLinks);
}
