/*
 * Compares and joins version vectors, and carries record histories and tombstones between memory
 * and the data file. The JSON readers here drop malformed parts instead of failing, so a damaged
 * history reads as a smaller one. FileHistory is filled either from a parsed object or from spans
 * of the file's bytes, and is written either as an object or as a run of byte views. Both written
 * forms key each entry by its id in upper case, the form HistoryText builds and checks.
 */
#include "repository/RecordHistory.h"

#include <QJsonArray>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <optional>

namespace {

// These keys are shared by the writers and readers below; a changed key makes histories already
// written read as if that part were absent.
const QString versionsKey = QStringLiteral("v");
const QString fieldsKey = QStringLiteral("f");
const QString lostKey = QStringLiteral("l");
const QString digestsKey = QStringLiteral("h");
const QString atKey = QStringLiteral("at");
const QString recordsKey = QStringLiteral("records");
const QString removedKey = QStringLiteral("removed");

QJsonObject vectorJson(const VersionVector& v) {
    QJsonObject out;
    for (auto it = v.cbegin(); it != v.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Keeps only named, whole, positive counts: `{"a":3,"b":0,"c":"x"}` reads as a vector holding just
// a = 3.
VersionVector vectorOf(const QJsonValue& value) {
    VersionVector out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.key().isEmpty() && it.value().isDouble() && it.value().toInteger() > 0)
            out.insert(it.key(), it.value().toInteger());
    return out;
}

QJsonArray changeJson(const RecordChange& c) {
    return QJsonArray{c.machine, c.count, c.at};
}

// Needs three elements and a machine name; a count or time that is not a whole number reads as 0
// and does not reject the change.
std::optional<RecordChange> changeOf(const QJsonValue& value) {
    const QJsonArray change = value.toArray();
    if (change.size() != 3 || !change.at(0).isString() || change.at(0).toString().isEmpty())
        return std::nullopt;
    return RecordChange{change.at(0).toString(), change.at(1).toInteger(), change.at(2).toInteger()};
}

// The length test admits only the 36-character form without braces; anything else gives the null
// id, which callers treat as unreadable.
QUuid idOf(const QString& text) {
    const QUuid id = QUuid::fromString(text);
    return text.size() == 36 ? id : QUuid();
}

} // namespace

// A machine missing from `a` counts as 0, so {m:3} does not include {m:2, n:1}, while every vector
// includes the empty one. Two vectors can each fail to include the other.
bool VersionVectors::includes(const VersionVector& a, const VersionVector& b) {
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (a.value(it.key()) < it.value())
            return false;
    return true;
}

// Takes the higher count per machine: {m:3} and {m:2, n:1} give {m:3, n:1}, which includes both.
VersionVector VersionVectors::joined(const VersionVector& a, const VersionVector& b) {
    VersionVector out = a;
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        out[it.key()] = std::max(out.value(it.key()), it.value());
    return out;
}

// A change without a machine counts as held by every vector.
bool VersionVectors::holds(const VersionVector& v, const RecordChange& change) {
    return change.machine.isEmpty() || v.value(change.machine) >= change.count;
}

// The versions are written even when empty; the other three parts appear only when they have
// content.
QJsonObject RecordHistory::toJson() const {
    QJsonObject out;
    out.insert(versionsKey, vectorJson(versions));
    if (!fields.isEmpty()) {
        QJsonObject f;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            f.insert(it.key(), changeJson(*it));
        out.insert(fieldsKey, f);
    }
    if (!lost.isEmpty()) {
        QJsonObject l;
        for (auto it = lost.cbegin(); it != lost.cend(); ++it) {
            QJsonArray changes;
            for (const RecordChange& c : *it)
                changes.append(changeJson(c));
            l.insert(it.key(), changes);
        }
        out.insert(lostKey, l);
    }
    if (!fieldDigests.isEmpty())
        out.insert(digestsKey, QString::fromLatin1(fieldDigests));
    return out;
}

RecordHistory RecordHistory::fromJson(const QJsonObject& object) {
    RecordHistory out;
    out.versions = vectorOf(object.value(versionsKey));
    const QJsonObject f = object.value(fieldsKey).toObject();
    for (auto it = f.begin(); it != f.end(); ++it)
        if (const auto change = changeOf(it.value()))
            out.fields.insert(it.key(), *change);
    const QJsonObject l = object.value(lostKey).toObject();
    for (auto it = l.begin(); it != l.end(); ++it) {
        QList<RecordChange> changes;
        for (const QJsonValue& value : it.value().toArray())
            if (const auto change = changeOf(value))
                changes.append(*change);
        // A name whose changes were all unreadable is left out, so reading adds no empty list.
        if (!changes.isEmpty())
            out.lost.insert(it.key(), changes);
    }
    if (const QJsonValue d = object.value(digestsKey); d.isString())
        out.fieldDigests = d.toString().toLatin1();
    return out;
}

QJsonObject RecordTombstone::toJson() const {
    QJsonObject out;
    out.insert(versionsKey, vectorJson(versions));
    // This format stops at whole seconds, so milliseconds do not survive a write and a read.
    out.insert(atKey, at.toUTC().toString(Qt::ISODate));
    return out;
}

RecordTombstone RecordTombstone::fromJson(const QJsonObject& object) {
    RecordTombstone out;
    out.versions = vectorOf(object.value(versionsKey));
    // A missing or unreadable time leaves `at` invalid; the tombstone itself is still returned.
    out.at = QDateTime::fromString(object.value(atKey).toString(), Qt::ISODate).toUTC();
    return out;
}

// Compares the three numeric parts, then the last eight bytes unsigned, which is the order of the
// ids' upper-case text.
bool HistoryText::idBefore(const QUuid& a, const QUuid& b) {
    return std::tie(a.data1, a.data2, a.data3) < std::tie(b.data1, b.data2, b.data3) ||
           (std::tie(a.data1, a.data2, a.data3) == std::tie(b.data1, b.data2, b.data3) &&
            std::memcmp(a.data4, b.data4, sizeof a.data4) < 0);
}

QByteArray HistoryText::keyOf(const QUuid& id) {
    return '"' + id.toByteArray(QUuid::WithoutBraces).toUpper() + "\":";
}

// The bytes are wrapped without a copy, as they are needed only during the parse. Text that is not
// a JSON object gives an empty object.
QJsonObject HistoryText::objectOf(QByteArrayView json) {
    return QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size())).object();
}

std::optional<QUuid> HistoryText::writtenId(QByteArrayView entry) {
    // `"` 36 characters `":{`, the characters as the file writes them.
    if (entry.size() < keySize + 2 || entry[0] != '"' || entry[37] != '"' || entry[38] != ':' ||
        entry[keySize] != '{')
        return std::nullopt;
    // Read here, digit by digit: QUuid's parser goes through UTF-16, and a
    // start reads one id per record.
    uchar bytes[16];
    int n = 0;
    // `i` stands on the first digit of each pair. The opening quote shifts the dashes by one, so
    // the first, after eight digits, is at 9. A pair such as `A3` becomes 10 * 16 + 3 = 163.
    // Lower-case digits are refused, because only the written form may pass.
    for (qsizetype i = 1; i < 37; i += 2) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (entry[i] != '-')
                return std::nullopt;
            ++i;
        }
        const auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        const int high = digit(entry[i]), low = digit(entry[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[n++] = uchar(high * 16 + low);
    }
    const QUuid id = QUuid::fromRfc4122(QByteArrayView(bytes, 16));
    if (id.isNull())
        return std::nullopt;
    return id;
}

// Replaces the key with its upper-case written form and keeps the value's bytes from `{` onward
// untouched. An entry with a lower-case id, which writtenId refuses, comes out in the form it
// accepts.
std::optional<QByteArray> HistoryText::rewritten(QByteArrayView entry) {
    // Keys in the written form hold no escapes: the key ends at the next quote.
    const qsizetype end = entry.indexOf('"', 1);
    if (entry.isEmpty() || entry[0] != '"' || end < 0 || end + 2 >= entry.size() || entry[end + 1] != ':' ||
        entry[end + 2] != '{')
        return std::nullopt;
    const QUuid id = idOf(QString::fromUtf8(entry.sliced(1, end - 1)));
    if (id.isNull())
        return std::nullopt;
    return keyOf(id) + entry.sliced(end + 2).toByteArray();
}

bool FileHistory::isEmpty() const {
    return std::all_of(records.cbegin(), records.cend(), [](const auto& h) { return h.isEmpty(); }) &&
           std::all_of(removed.cbegin(), removed.cend(), [](const auto& h) { return h.isEmpty(); });
}

// Both sections are present even when empty, but an array without entries gets no key inside them.
QJsonObject FileHistory::toJson(const std::array<QString, arrays>& keys) const {
    const auto section = [&](const auto& perArray) {
        QJsonObject out;
        for (int i = 0; i < arrays; ++i) {
            if (perArray[size_t(i)].isEmpty())
                continue;
            QJsonObject entries;
            for (const auto& e : perArray[size_t(i)].entries())
                entries.insert(e.id.toString(QUuid::WithoutBraces).toUpper(), HistoryText::objectOf(e.valueText()));
            out.insert(keys[size_t(i)], entries);
        }
        return out;
    };
    QJsonObject out;
    out.insert(recordsKey, section(records));
    out.insert(removedKey, section(removed));
    return out;
}

namespace {

// An entry as the object holds it: kept as it stands, read when asked.
template <typename T> void readEntries(const QJsonObject& entries, HistoryEntries<T>& to) {
    QList<typename HistoryEntries<T>::Entry> made;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QUuid id = idOf(it.key());
        // One bad key or value costs only its own entry; the rest of the array is still read.
        if (id.isNull() || !it.value().isObject())
            continue;
        made.append(HistoryEntries<T>::Entry::made(id, it.value().toObject()));
    }
    to.assign(std::move(made));
}

} // namespace

// A missing or mistyped section, or array within it, reads as an empty object and so yields no
// entries.
FileHistory FileHistory::fromJson(const QJsonObject& object, const std::array<QString, arrays>& keys) {
    FileHistory out;
    const QJsonObject r = object.value(recordsKey).toObject(), d = object.value(removedKey).toObject();
    for (int i = 0; i < arrays; ++i) {
        readEntries(r.value(keys[size_t(i)]).toObject(), out.records[size_t(i)]);
        readEntries(d.value(keys[size_t(i)]).toObject(), out.removed[size_t(i)]);
    }
    return out;
}

// Each array gets the whole source with its own spans, matched by index; no JSON is parsed in this
// function.
FileHistory FileHistory::lent(const QByteArray& source, const Spans& spans) {
    FileHistory out;
    for (int i = 0; i < arrays; ++i) {
        out.records[size_t(i)].lend(source, spans.records[size_t(i)]);
        out.removed[size_t(i)].lend(source, spans.removed[size_t(i)]);
    }
    return out;
}

namespace {

// Text and order that stay the same between writes, kept so that the pieces can point into them.
struct Heads {
    // The arrays in the order of their keys, as the document sorts them.
    std::array<int, FileHistory::arrays> order;
    // Indexed by array number, not by place in `order`; each holds a quoted key followed by `:{`.
    std::array<QByteArray, FileHistory::arrays> heads;
};

// Built once, from the keys of the first call; later calls get the same result whatever keys they
// pass, so all callers must use one set. The static lifetime keeps views into the heads valid
// after the call.
const Heads& headsFor(const std::array<QString, FileHistory::arrays>& keys) {
    static const Heads made = [&] {
        Heads h;
        for (int i = 0; i < FileHistory::arrays; ++i) {
            h.order[size_t(i)] = i;
            h.heads[size_t(i)] = '"' + keys[size_t(i)].toLatin1() + "\":{";
        }
        // Sorts array numbers by their keys: keys "b", "a" at 0 and 1 give the order 1, 0.
        std::sort(h.order.begin(), h.order.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        return h;
    }();
    return made;
}

template <typename Entries>
void appendSection(QList<QByteArrayView>& pieces, const Heads& heads, const std::array<Entries, FileHistory::arrays>& perArray) {
    bool firstArray = true;
    for (const int i : heads.order) {
        const Entries& entries = perArray[size_t(i)];
        if (entries.isEmpty())
            continue;
        // The comma goes before each written array but the first, so skipped empty arrays leave no
        // stray comma.
        if (!firstArray)
            pieces.append(",");
        firstArray = false;
        pieces.append(heads.heads[size_t(i)]);
        bool first = true;
        for (const auto& e : entries.entries()) {
            if (!first)
                pieces.append(",");
            first = false;
            pieces.append(e.text());
        }
        pieces.append("}");
    }
}

} // namespace

// Starts with a comma, so it must follow another member of the enclosing object. An empty history
// appends nothing, which keeps the key out of the file. The entry views point into this history,
// which must stay unchanged until they are written.
void FileHistory::appendPieces(const std::array<QString, arrays>& keys, QList<QByteArrayView>& pieces) const {
    if (isEmpty())
        return;
    const Heads& heads = headsFor(keys);
    pieces.append(",\"revisions\":{\"records\":{");
    appendSection(pieces, heads, records);
    pieces.append("},\"removed\":{");
    appendSection(pieces, heads, removed);
    pieces.append("}}");
}

// An upper bound, fit for reserving memory. An array of n entries needs at most 2n + 2 pieces: a
// comma, its head, n texts, n - 1 commas and the closing brace. With 3 records and 1 removed that
// is 8 + 4 = 12, within the 14 allowed here.
qsizetype FileHistory::pieceCount() const {
    qsizetype n = 8;
    for (int i = 0; i < arrays; ++i)
        n += 2 * (records[size_t(i)].size() + removed[size_t(i)].size()) + 6;
    return n;
}

void FileHistory::detach() {
    // Taken by reference, so that the stored arrays are detached and not copies of them.
    for (auto& r : records)
        r.detach();
    for (auto& d : removed)
        d.detach();
}
