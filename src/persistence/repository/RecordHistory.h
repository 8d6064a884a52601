#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>

#include <array>

// One machine's change of a record: the machine, its count of changes to
// that record, and when (seconds since the epoch, as the file keeps times).
// The empty machine stands for a value set before the record had history:
// every history holds it.
struct RecordChange {
    QString machine;
    qint64 count = 0;
    qint64 at = 0;
    friend bool operator==(const RecordChange&, const RecordChange&) = default;
};

// Counters per machine: how many changes of each a version has seen.
using VersionVector = QMap<QString, qint64>;

namespace VersionVectors {
// Every count of `b` is at most `a`'s.
bool includes(const VersionVector& a, const VersionVector& b);
// The pointwise maximum.
VersionVector joined(const VersionVector& a, const VersionVector& b);
bool holds(const VersionVector& v, const RecordChange& change);
} // namespace VersionVectors

// What a record's version has seen (its version vector) and which change
// set each of its fields (by field key; a field absent here was set before
// the record had history).
struct RecordHistory {
    VersionVector versions;
    QMap<QString, RecordChange> fields;
    // Per field, the changes made apart from its value that lost to it,
    // sorted: a copy that still holds one holds a value the file lacks. They
    // go when the field changes again.
    QMap<QString, QList<RecordChange>> lost;

    QJsonObject toJson() const;
    static RecordHistory fromJson(const QJsonObject& object);
    friend bool operator==(const RecordHistory&, const RecordHistory&) = default;
};

// A record removed outright: what its last version had seen, and when.
struct RecordTombstone {
    VersionVector versions;
    QDateTime at;

    QJsonObject toJson() const;
    static RecordTombstone fromJson(const QJsonObject& object);
    friend bool operator==(const RecordTombstone&, const RecordTombstone&) = default;
};

// The history of a whole file, kept under one key of its own ("revisions")
// that older readers skip: per array, the history of each record that has
// one, and the tombstones of records removed from it.
struct FileHistory {
    static constexpr int arrays = 12;
    std::array<QHash<QUuid, RecordHistory>, arrays> records;
    std::array<QHash<QUuid, RecordTombstone>, arrays> removed;

    bool isEmpty() const;
    // Keys sorted, ids as the file writes them. `keys` names the arrays.
    QJsonObject toJson(const std::array<QString, arrays>& keys) const;
    // Lenient: an entry that does not read is skipped (its record then reads
    // as one version of an unknown machine), never the file.
    static FileHistory fromJson(const QJsonObject& object, const std::array<QString, arrays>& keys);
    friend bool operator==(const FileHistory&, const FileHistory&) = default;
};
