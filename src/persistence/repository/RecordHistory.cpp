#include "repository/RecordHistory.h"

#include <QJsonArray>

#include <algorithm>
#include <optional>

namespace {

const QString versionsKey = QStringLiteral("v");
const QString fieldsKey = QStringLiteral("f");
const QString lostKey = QStringLiteral("l");
const QString atKey = QStringLiteral("at");
const QString recordsKey = QStringLiteral("records");
const QString removedKey = QStringLiteral("removed");

QJsonObject vectorJson(const VersionVector& v) {
    QJsonObject out;
    for (auto it = v.cbegin(); it != v.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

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

std::optional<RecordChange> changeOf(const QJsonValue& value) {
    const QJsonArray change = value.toArray();
    if (change.size() != 3 || !change.at(0).isString() || change.at(0).toString().isEmpty())
        return std::nullopt;
    return RecordChange{change.at(0).toString(), change.at(1).toInteger(), change.at(2).toInteger()};
}

QUuid idOf(const QString& text) {
    const QUuid id = QUuid::fromString(text);
    return text.size() == 36 ? id : QUuid();
}

} // namespace

bool VersionVectors::includes(const VersionVector& a, const VersionVector& b) {
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (a.value(it.key()) < it.value())
            return false;
    return true;
}

VersionVector VersionVectors::joined(const VersionVector& a, const VersionVector& b) {
    VersionVector out = a;
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        out[it.key()] = std::max(out.value(it.key()), it.value());
    return out;
}

bool VersionVectors::holds(const VersionVector& v, const RecordChange& change) {
    return change.machine.isEmpty() || v.value(change.machine) >= change.count;
}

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
        if (!changes.isEmpty())
            out.lost.insert(it.key(), changes);
    }
    return out;
}

QJsonObject RecordTombstone::toJson() const {
    QJsonObject out;
    out.insert(versionsKey, vectorJson(versions));
    out.insert(atKey, at.toUTC().toString(Qt::ISODate));
    return out;
}

RecordTombstone RecordTombstone::fromJson(const QJsonObject& object) {
    RecordTombstone out;
    out.versions = vectorOf(object.value(versionsKey));
    out.at = QDateTime::fromString(object.value(atKey).toString(), Qt::ISODate).toUTC();
    return out;
}

bool FileHistory::isEmpty() const {
    return std::all_of(records.cbegin(), records.cend(), [](const auto& h) { return h.isEmpty(); }) &&
           std::all_of(removed.cbegin(), removed.cend(), [](const auto& h) { return h.isEmpty(); });
}

QJsonObject FileHistory::toJson(const std::array<QString, arrays>& keys) const {
    const auto section = [&](const auto& perArray) {
        QJsonObject out;
        for (int i = 0; i < arrays; ++i) {
            if (perArray[size_t(i)].isEmpty())
                continue;
            QJsonObject entries;
            for (auto it = perArray[size_t(i)].cbegin(); it != perArray[size_t(i)].cend(); ++it)
                entries.insert(it.key().toString(QUuid::WithoutBraces).toUpper(), it->toJson());
            out.insert(keys[size_t(i)], entries);
        }
        return out;
    };
    QJsonObject out;
    out.insert(recordsKey, section(records));
    out.insert(removedKey, section(removed));
    return out;
}

FileHistory FileHistory::fromJson(const QJsonObject& object, const std::array<QString, arrays>& keys) {
    FileHistory out;
    const QJsonObject r = object.value(recordsKey).toObject(), d = object.value(removedKey).toObject();
    for (int i = 0; i < arrays; ++i) {
        const QJsonObject entries = r.value(keys[size_t(i)]).toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (const QUuid id = idOf(it.key()); !id.isNull() && it.value().isObject())
                out.records[size_t(i)].insert(id, RecordHistory::fromJson(it.value().toObject()));
        const QJsonObject gone = d.value(keys[size_t(i)]).toObject();
        for (auto it = gone.begin(); it != gone.end(); ++it)
            if (const QUuid id = idOf(it.key()); !id.isNull() && it.value().isObject())
                out.removed[size_t(i)].insert(id, RecordTombstone::fromJson(it.value().toObject()));
    }
    return out;
}
