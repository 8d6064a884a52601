#pragma once

#include "repository/PersistenceSnapshot.h"

#include <QList>
#include <QString>
#include <QUuid>

// What a merge of two versions of the data file gives (DataFileJoin makes
// it): the merged version, and the records named in notices.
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

    // Whether the two write the same file: equal records, or records whose
    // times differ only within the second the file keeps.
    static bool sameInFile(const PersistenceSnapshot& a, const PersistenceSnapshot& b);
};
