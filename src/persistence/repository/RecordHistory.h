#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <array>
#include <optional>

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
    // Of each field of the record as this version wrote it (its key and its
    // value, in a few characters each): fields that differ are a version
    // some other writer made from this one (a hand edit, a script), and
    // they tell on their own which fields that writer changed. Empty in
    // entries older Ambrels wrote: they tell nothing.
    QByteArray fieldDigests;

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

// Where a piece of text lies in the bytes it was read from.
struct TextSpan {
    qsizetype offset;
    qsizetype size;
};

namespace HistoryText {
// Ids in the order of the text the file writes them in (upper-case hex):
// the order of their bytes. (QUuid's own order puts the variant first.)
bool idBefore(const QUuid& a, const QUuid& b);
// `"ID":` as the file writes an entry's key.
QByteArray keyOf(const QUuid& id);
inline constexpr qsizetype keySize = 39;
QJsonObject objectOf(QByteArrayView json);
// The id of an entry's text, when it starts with a key as written.
std::optional<QUuid> writtenId(QByteArrayView entry);
// An entry (`"key":{…}`) whose key is an id written some other way, with the
// key as the file writes it.
std::optional<QByteArray> rewritten(QByteArrayView entry);
} // namespace HistoryText

// One array's entries of the file's history, sorted by id as the file
// writes them. Each is kept as the text it stands in the file with
// (`"ID":{…}`), lent from the bytes it was read from, and decoded only when
// asked: a start decodes none, and a write encodes only what changed.
template <typename T> class HistoryEntries {
public:
    struct Entry {
        QUuid id;
        // Holds the bytes the text lies in.
        QByteArray source;
        qsizetype offset = 0;
        qsizetype size = 0;

        QByteArrayView text() const { return QByteArrayView(source).sliced(offset, size); }
        QByteArrayView valueText() const { return text().sliced(HistoryText::keySize); }
        T value() const { return T::fromJson(HistoryText::objectOf(valueText())); }
        static Entry made(const QUuid& id, const T& value) { return made(id, value.toJson()); }
        // The entry's text as the file writes it.
        static Entry made(const QUuid& id, const QJsonObject& json) {
            Entry e;
            e.id = id;
            e.source = HistoryText::keyOf(id) + QJsonDocument(json).toJson(QJsonDocument::Compact);
            e.size = e.source.size();
            return e;
        }
    };

    const Entry* find(const QUuid& id) const {
        const auto it = lowerBound(id);
        return it != m_entries.cend() && it->id == id ? &*it : nullptr;
    }
    std::optional<T> value(const QUuid& id) const {
        const Entry* e = find(id);
        return e ? std::optional<T>(e->value()) : std::nullopt;
    }
    bool contains(const QUuid& id) const { return find(id) != nullptr; }
    void insert(const QUuid& id, const T& value) { put(Entry::made(id, value)); }
    void put(Entry entry) {
        if (m_entries.isEmpty() || HistoryText::idBefore(m_entries.constLast().id, entry.id)) {
            m_entries.append(std::move(entry));
            return;
        }
        const qsizetype at = lowerBound(entry.id) - m_entries.cbegin();
        if (at < m_entries.size() && m_entries.at(at).id == entry.id)
            m_entries[at] = std::move(entry);
        else
            m_entries.insert(at, std::move(entry));
    }
    void remove(const QUuid& id) {
        const auto it = lowerBound(id);
        if (it != m_entries.cend() && it->id == id)
            m_entries.removeAt(it - m_entries.cbegin());
    }
    // Entries in any order, the later of two with one id kept.
    void assign(QList<Entry> entries) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return HistoryText::idBefore(a.id, b.id); });
        qsizetype kept = 0;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (kept > 0 && entries.at(kept - 1).id == entries.at(i).id)
                --kept;
            if (kept != i)
                entries[kept] = std::move(entries[i]);
            ++kept;
        }
        entries.resize(kept);
        m_entries = std::move(entries);
    }
    // Entries out of `source`, each span an entry's text as written.
    void lend(const QByteArray& source, const QList<TextSpan>& spans) {
        QList<Entry> entries;
        entries.reserve(spans.size());
        bool sorted = true;
        for (const TextSpan& span : spans) {
            const auto text = QByteArrayView(source).sliced(span.offset, span.size);
            Entry e;
            if (const std::optional<QUuid> id = HistoryText::writtenId(text)) {
                e = Entry{*id, source, span.offset, span.size};
            } else if (const std::optional<QByteArray> own = HistoryText::rewritten(text)) {
                // Another way to write the id: the entry in the written one.
                e.id = *HistoryText::writtenId(*own);
                e.source = *own;
                e.size = own->size();
            } else {
                continue;
            }
            sorted = sorted && (entries.isEmpty() || HistoryText::idBefore(entries.constLast().id, e.id));
            entries.append(std::move(e));
        }
        if (sorted)
            m_entries = std::move(entries);
        else
            assign(std::move(entries));
    }
    void detach() { m_entries.detach(); }

    const QList<Entry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // The same entries, each of the same text or the same value.
    friend bool operator==(const HistoryEntries& a, const HistoryEntries& b) {
        if (a.m_entries.constData() == b.m_entries.constData())
            return a.m_entries.size() == b.m_entries.size();
        if (a.m_entries.size() != b.m_entries.size())
            return false;
        for (qsizetype i = 0; i < a.m_entries.size(); ++i) {
            const Entry &x = a.m_entries.at(i), &y = b.m_entries.at(i);
            if (x.id != y.id || (x.text() != y.text() && !(x.value() == y.value())))
                return false;
        }
        return true;
    }

private:
    typename QList<Entry>::const_iterator lowerBound(const QUuid& id) const {
        return std::lower_bound(m_entries.cbegin(), m_entries.cend(), id,
                                [](const Entry& e, const QUuid& key) { return HistoryText::idBefore(e.id, key); });
    }
    QList<Entry> m_entries;
};

// The history of a whole file, kept under one key of its own ("revisions")
// that older readers skip: per array, the history of each record that has
// one, and the tombstones of records removed from it.
struct FileHistory {
    static constexpr int arrays = 12;
    std::array<HistoryEntries<RecordHistory>, arrays> records;
    std::array<HistoryEntries<RecordTombstone>, arrays> removed;

    bool isEmpty() const;
    // Keys sorted, ids as the file writes them. `keys` names the arrays.
    QJsonObject toJson(const std::array<QString, arrays>& keys) const;
    // Lenient: an entry that does not read is skipped (its record then reads
    // as one version of an unknown machine), never the file.
    static FileHistory fromJson(const QJsonObject& object, const std::array<QString, arrays>& keys);
    // The entries of a file in the written form, lent from its bytes: per
    // array, the spans of each entry's text.
    struct Spans {
        std::array<QList<TextSpan>, arrays> records;
        std::array<QList<TextSpan>, arrays> removed;
    };
    static FileHistory lent(const QByteArray& source, const Spans& spans);
    // `,"revisions":{…}` as the file holds it, in pieces that point into the
    // entries and constants (valid while the history stays as it is); none
    // while the history is empty. `keys` names the arrays.
    void appendPieces(const std::array<QString, arrays>& keys, QList<QByteArrayView>& pieces) const;
    qsizetype pieceCount() const;
    void detach();
    friend bool operator==(const FileHistory&, const FileHistory&) = default;
};
