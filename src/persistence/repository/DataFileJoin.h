#pragma once

#include "repository/DataFileMerger.h"

#include <functional>

// Two versions of the data file joined by their histories. Per record, the
// version whose history holds the other's wins whole; versions made apart
// are merged field by field: a field one side changed after seeing the
// other's value takes that change, and two changes made apart go to the
// later one (then by machine and content), the other named as lost. The
// result's history is the union of both, with no count of its own. So the
// join is commutative, associative and idempotent: every machine computes
// the same bytes from the same versions, in any order, any number of times.
//
// A record removed outright leaves a tombstone; a version of it that the
// tombstone's history holds, or that was made apart from the removal, stays
// removed. Only a version made after seeing the removal brings it back.
//
// A record without history (a file an older Ambrel or another program
// wrote) is one version by a machine nobody knows, named by the record's
// bytes. Given the version both sides last shared (`base`), the fields such
// a record holds differently from it count as that machine's changes, and a
// record of it the other side lacks and this side left as it was is
// removed, except a todo (a version without one never held it).
class DataFileJoin {
public:
    // The machine that stands for one record's version without history.
    static QString unknownMachine(const QByteArray& recordBytes);
    // The writer nobody knows of `recordBytes`, a record with history whose
    // fields differ from those its history names (a hand edit, a script):
    // one version more, after that one.
    static QString editorOf(const QByteArray& recordBytes);

    // A change `machine` made to one record: `before` is its version until
    // then (none for a record it adds). The record's count of the machine
    // goes up, and each field that differs becomes that change's; a record
    // without history of its own starts from its unknown version.
    static void noteChange(FileHistory& history, PersistenceSnapshot::Slot slot, const QUuid& id,
                           const QByteArray* before, const QByteArray& after, const QString& machine, qint64 at);
    // The record removed outright by `machine`, leaving its tombstone.
    static void noteRemoval(FileHistory& history, PersistenceSnapshot::Slot slot, const QUuid& id,
                            const QByteArray& before, const QString& machine, const QDateTime& at);

    // The version both sides last shared, read only if a record without
    // history asks for it (reading it costs as much as the file's size).
    using Base = std::function<PersistenceSnapshot()>;
    // `oursBytes`, `theirsBytes`: each side's records as the file holds them
    // (one list per array; a null entry is encoded again), so that a join
    // encodes only what it changes.
    static DataFileMerger::Result join(const PersistenceSnapshot& ours, const PersistenceSnapshot& theirs,
                                       const Base& base = {}, const QList<QByteArray>* oursBytes = nullptr,
                                       const QList<QByteArray>* theirsBytes = nullptr);

    // Whether `file` holds all `copy` does: every record and tombstone of the
    // copy is in the file's history, and no value of the copy lost to one
    // of the file's (a copy that holds a lost value is worth keeping).
    static bool holdsAll(const PersistenceSnapshot& file, const PersistenceSnapshot& copy);
};
