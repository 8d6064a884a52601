/*
 * Produces the text of the file's revisions member from cached entries, encoding again only what
 * was reported as changed. member() first brings the two caches, histories and tombstones, in line
 * with the given history, then joins them in sorted order. An entry changed without a call to
 * changed() or forgetAll() would keep its old bytes.
 */
#include "repository/HistoryBytes.h"
#include "repository/PersistenceSnapshot.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

// QUuid writes lower case, so the text is raised to upper case. These bytes are also the map's
// sort key.
QByteArray keyOf(const QUuid& id) {
    return id.toByteArray(QUuid::WithoutBraces).toUpper();
}

template <typename Entry> QByteArray bytesOf(const Entry& entry) {
    return QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact);
}

// The arrays in the order of their keys, as the document sorts them.
const std::array<int, FileHistory::arrays>& keyOrder() {
    // Holds slot numbers, not names, and is sorted once per process.
    static const auto order = [] {
        std::array<int, FileHistory::arrays> out;
        for (int i = 0; i < FileHistory::arrays; ++i)
            out[size_t(i)] = i;
        const auto& keys = PersistenceSnapshot::keys();
        std::sort(out.begin(), out.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        return out;
    }();
    return order;
}

template <typename Map, typename Entries> void encodeAll(const Map& from, Entries& to) {
    to.clear();
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        to.insert(keyOf(it.key()), bytesOf(*it));
}

template <typename Map, typename Entries> void encodeOne(const Map& from, Entries& to, const QUuid& id) {
    const auto found = from.constFind(id);
    // An entry gone from the history must leave the cache as well, or it would still be written.
    if (found == from.cend())
        to.remove(keyOf(id));
    else
        to.insert(keyOf(id), bytesOf(*found));
}

template <typename Entries>
void section(QByteArray& out, const char* name, const std::array<Entries, FileHistory::arrays>& perArray) {
    out += '"';
    out += name;
    out += "\":{";
    bool firstArray = true;
    for (const int i : keyOrder()) {
        const Entries& entries = perArray[size_t(i)];
        // An array without entries is left out entirely, name included, so the comma depends on
        // what was written and not on the position.
        if (entries.isEmpty())
            continue;
        if (!firstArray)
            out += ',';
        firstArray = false;
        out += '"' + PersistenceSnapshot::keys()[size_t(i)].toLatin1() + "\":{";
        bool first = true;
        // QMap walks its keys in ascending order, which gives the sorted output without a sort
        // here.
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (!first)
                out += ',';
            first = false;
            out += '"' + it.key() + "\":" + it.value();
        }
        out += '}';
    }
    out += '}';
}

} // namespace

QByteArray HistoryBytes::member(const FileHistory& history) {
    if (m_whole) {
        for (int i = 0; i < FileHistory::arrays; ++i) {
            encodeAll(history.records[size_t(i)], m_records[size_t(i)]);
            encodeAll(history.removed[size_t(i)], m_removed[size_t(i)]);
        }
        m_whole = false;
    } else {
        for (const auto& [slot, id] : std::as_const(m_dirty)) {
            encodeOne(history.records[size_t(slot)], m_records[size_t(slot)], id);
            encodeOne(history.removed[size_t(slot)], m_removed[size_t(slot)], id);
        }
    }
    // Cleared before the empty test: the caches are up to date by now even if there is nothing to
    // write.
    m_dirty.clear();
    if (history.isEmpty())
        return {};
    // An estimate for reserve. The 4 extra bytes per entry are two quotes, a colon and a comma.
    qsizetype size = 64;
    for (int i = 0; i < FileHistory::arrays; ++i)
        for (const Entries* entries : {&m_records[size_t(i)], &m_removed[size_t(i)]})
            for (auto it = entries->cbegin(); it != entries->cend(); ++it)
                size += it.key().size() + it.value().size() + 4;
    QByteArray out;
    out.reserve(size);
    // Starts with a comma because it is placed after another member of the document; an empty
    // history gives no text at all, so no stray comma.
    out += ",\"revisions\":{";
    section(out, "records", m_records);
    out += ',';
    section(out, "removed", m_removed);
    out += '}';
    return out;
}
