#pragma once

#include "support/Ids.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <algorithm>

// The records a keyed list shows, by key, and what changed since the last
// list: a list of thousands refreshed for one changed record touches one row.
template <typename T> class KeyedRecords {
public:
    // Takes `records` in the order shown; a repeated id keeps its first
    // place only. Keys whose record is new or differs go to `changed`.
    QStringList take(QList<T> records, QSet<QString>& changed) {
        changed.clear();
        // The store's own list again: nothing changed.
        if (records.isSharedWith(m_records) && records.size() == m_records.size())
            return m_keys;
        // The same records in the same places, some edited: the keys stay
        // (the very same list, which the rows take as unmoved).
        if (records.size() == m_records.size() && m_keys.size() == m_records.size() &&
            std::equal(records.cbegin(), records.cend(), m_records.cbegin(),
                       [](const T& a, const T& b) { return a.id == b.id; })) {
            for (qsizetype at = 0; at < records.size(); ++at)
                if (!(records.at(at) == m_records.at(at)))
                    changed.insert(m_keys.at(at));
            m_records = std::move(records);
            return m_keys;
        }
        QHash<QString, qsizetype> index;
        index.reserve(records.size());
        QStringList keys;
        keys.reserve(records.size());
        for (qsizetype at = 0; at < records.size(); ++at) {
            const T& record = records.at(at);
            QString key = Ids::text(record.id);
            if (index.contains(key))
                continue;
            const auto before = m_index.constFind(key);
            if (before == m_index.cend() || !(m_records.at(*before) == record))
                changed.insert(key);
            index.insert(key, at);
            keys.append(std::move(key));
        }
        m_records = std::move(records);
        m_index = std::move(index);
        m_keys = keys;
        return keys;
    }
    // The record shown under `key`, which the last list held.
    const T& at(const QString& key) const { return m_records.at(m_index.value(key)); }
    bool contains(const QString& key) const { return m_index.contains(key); }

private:
    QList<T> m_records;
    QHash<QString, qsizetype> m_index;
    QStringList m_keys;
};
