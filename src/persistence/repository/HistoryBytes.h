#pragma once

#include "repository/RecordHistory.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <array>
#include <utility>

// The file's "revisions" member kept as bytes entry by entry: a write
// encodes only the entries that changed since the last one, not the history
// of every record it holds. The bytes are those of
// PersistenceSnapshot::revisionsMember(history).
class HistoryBytes {
public:
    // The history was replaced whole (a read or a merge): every entry is
    // encoded again at the next member().
    void forgetAll() {
        m_whole = true;
        m_dirty.clear();
    }
    // The entries of `id` in array `slot` (its history, its tombstone) may
    // have changed.
    void changed(int slot, const QUuid& id) {
        if (!m_whole)
            m_dirty.insert({slot, id});
    }
    QByteArray member(const FileHistory& history);

private:
    using Entries = QMap<QByteArray, QByteArray>;
    std::array<Entries, FileHistory::arrays> m_records;
    std::array<Entries, FileHistory::arrays> m_removed;
    QSet<std::pair<int, QUuid>> m_dirty;
    bool m_whole = true;
};
