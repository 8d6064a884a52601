#pragma once

#include "repository/PersistenceSnapshot.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>

// Three versions of the data file in, one out: `base` is the version both
// sides are known to share, `ours` what this run holds, `theirs` another
// program's version (a sync tool's file or its conflict copy). Records are
// matched by id and merged field by field:
// - a field changed on one side only takes that side's value;
// - a record added on either side is kept;
// - a record removed on one side and unchanged on the other is removed,
//   except a todo, which is only ever marked deleted: a side without one
//   never held it;
// - a field changed on both sides to different values takes the later
//   change (`updatedAt`); the value that lost is named in the result;
// - a side whose record is a later version of the other's (a higher
//   `version`, no earlier `updatedAt`) has already seen the other's change,
//   and wins that record whole; but one made from the base has not seen a
//   record that stands beside the base (neither made from it nor older),
//   so where it still holds the base's value, the other's is named lost;
// - a side whose record is older than the base's (a stale copy) cannot be
//   merged by field: the later of the two wins the record, and what the
//   other held differently is named.
// Ties go the same way whichever side is ours, and the records come in an
// order both sides derive alike, so that two machines merging each other's
// versions end with the same file, byte for byte.
class DataFileMerger {
public:
    struct Record {
        PersistenceSnapshot::Slot slot;
        QUuid id;
        QString title;
        friend bool operator==(const Record&, const Record&) = default;
    };

    struct Result {
        PersistenceSnapshot merged;
        // Records theirs added that ours did not hold.
        QList<Record> added;
        // Records ours held whose merge took a value of theirs.
        QList<Record> changed;
        // Records where a value of ours lost to one of theirs.
        QList<Record> lostOurs;
        // Records where a value of theirs lost to one of ours: what their
        // version holds that the merge does not.
        QList<Record> lostTheirs;
        // Records ours changed that their deletion took to the Trash, our
        // change with them.
        QList<Record> deletedUnderOurEdit;

        // Whether the merge holds anything of theirs that ours did not.
        bool takesTheirs() const { return !added.isEmpty() || !changed.isEmpty(); }
    };

    // What their version is: a later version of the base (the data file
    // another program wrote), or a copy that may be older than it (a sync
    // tool's conflict copy), whose lack of a record removes nothing; or the
    // base itself put back at the path after this run merged it and wrote
    // more (another machine that took our write and kept its own values):
    // every record both sides hold differently goes whole to the newer one,
    // whatever the base says, as it goes on that machine.
    enum class Theirs { madeFromBase, copy, putBack };

    // Hashes (qHash of recordBytes) of earlier versions of ours' records, by
    // id: their record equal to one of them is one ours was made from, and
    // ours wins it whole. It tells apart what the base cannot: a record this
    // run made and changed after the base was read.
    using Held = QHash<QUuid, QSet<size_t>>;

    // Whether ours' record of that id is as the file held it before their
    // version replaced it (this run wrote it, or took it, and has not changed
    // it since). Their later version of such a record was made from it: the
    // record's own base is ours, whatever base the version was read against.
    using Written = std::function<bool(PersistenceSnapshot::Slot, const QUuid&)>;

    // Whether the two write the same file: equal records, or records whose
    // times differ only within the second the file keeps.
    static bool sameInFile(const PersistenceSnapshot& a, const PersistenceSnapshot& b);

    static Result merge(const PersistenceSnapshot& base, const PersistenceSnapshot& ours,
                        const PersistenceSnapshot& theirs, Theirs kind = Theirs::madeFromBase,
                        const Held* oursHeld = nullptr, const Written& oursWritten = {});
};
