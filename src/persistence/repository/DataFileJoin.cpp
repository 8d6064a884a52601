#include "repository/DataFileJoin.h"
#include "repository/RecordAccess.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>

namespace {

using namespace RecordAccess;

using Slot = PersistenceSnapshot::Slot;
namespace VV = VersionVectors;

const QString versionKey = QStringLiteral("version");
const QString updatedKey = QStringLiteral("updatedAt");
const QString deletedKey = QStringLiteral("deletedAt");
const QString statusKey = QStringLiteral("status");
// A state and the time it was reached hold together: one field.
const QStringList stateKeys{statusKey, QStringLiteral("completedAt"), QStringLiteral("endedAt"),
                            QStringLiteral("confirmedAt")};

// In whole seconds, as the file holds it.
qint64 secondsOf(const QJsonValue& time) {
    const QDateTime t = QDateTime::fromString(time.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toSecsSinceEpoch() : 0;
}

qint64 secondsSince(const QDateTime& time) {
    return time.isValid() ? time.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// The fields as merged: each key alone, the state keys as one. A field
// the histories name is one even where neither record holds it: a field
// cleared on both sides keeps who cleared it.
QList<QStringList> fieldsOf(const QJsonObject& a, const QJsonObject& b, const RecordHistory* ha = nullptr,
                            const RecordHistory* hb = nullptr) {
    QSet<QString> keys;
    for (const QJsonObject* object : {&a, &b})
        for (auto it = object->begin(); it != object->end(); ++it)
            keys.insert(it.key());
    for (const RecordHistory* h : {ha, hb}) {
        if (!h)
            continue;
        for (auto it = h->fields.cbegin(); it != h->fields.cend(); ++it)
            keys.insert(it.key());
        for (auto it = h->lost.cbegin(); it != h->lost.cend(); ++it)
            keys.insert(it.key());
    }
    keys.remove(versionKey);
    keys.remove(updatedKey);
    QList<QStringList> out{{}};
    for (const QString& key : stateKeys)
        if (keys.remove(key))
            out.first().append(key);
    if (out.first().isEmpty())
        out.removeFirst();
    QStringList rest(keys.cbegin(), keys.cend());
    rest.sort();
    for (const QString& key : std::as_const(rest))
        out.append(QStringList{key});
    return out;
}

QByteArray valueOf(const QJsonObject& object, const QStringList& field) {
    QJsonArray out;
    for (const QString& key : field)
        out.append(object.contains(key) ? QJsonArray{object.value(key)} : QJsonArray{});
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

// FNV-1a, then mixed: the same on every machine and every Qt, and cheap.
quint64 hashOf(QByteArrayView bytes, quint64 h = 14695981039346656037ull) {
    for (const char c : bytes) {
        h ^= quint8(c);
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// A field's digest: 18 bits of its key, then 18 of its key and value, as
// six characters. Enough to tell an edit from none; no more, since every
// history entry holds one per field.
constexpr int digestChars = 6;
constexpr int digestHalfBits = 18;

quint32 keyBits(const QString& key) {
    return quint32(hashOf(key.toUtf8()) >> (64 - digestHalfBits));
}

quint64 digestOf(const QJsonObject& record, const QString& key) {
    const QByteArray k = key.toUtf8();
    const quint64 value = hashOf(valueOf(record, {key}), hashOf(k + '\0')) >> (64 - digestHalfBits);
    return (quint64(keyBits(key)) << digestHalfBits) | value;
}

const char digestAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

bool isField(const QString& key) {
    return key != versionKey && key != updatedKey;
}

QByteArray fieldDigestsOf(const QJsonObject& record) {
    QByteArray out;
    out.reserve(record.size() * digestChars);
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (!isField(it.key()))
            continue;
        const quint64 bits = digestOf(record, it.key());
        for (int i = digestChars - 1; i >= 0; --i)
            out.append(digestAlphabet[(bits >> (6 * i)) & 63]);
    }
    return out;
}

// The digests as written; none when they do not read.
std::optional<QList<quint64>> digestsIn(const QByteArray& text) {
    if (text.size() % digestChars != 0)
        return std::nullopt;
    QList<quint64> out;
    out.reserve(text.size() / digestChars);
    for (qsizetype at = 0; at < text.size(); at += digestChars) {
        quint64 bits = 0;
        for (int i = 0; i < digestChars; ++i) {
            const char* found = std::strchr(digestAlphabet, text.at(at + i));
            if (!found || !*found)
                return std::nullopt;
            bits = (bits << 6) | quint64(found - digestAlphabet);
        }
        out.append(bits);
    }
    return out;
}

// The optional keys records hold: a field another writer took away is
// found by its name here, since the digests keep no names. One missing
// here makes such an edit read as a change of every field.
const QStringList& optionalKeys() {
    static const QStringList keys{
        QStringLiteral("baseVersion"), QStringLiteral("body"), QStringLiteral("captureID"),
        QStringLiteral("completedAt"), QStringLiteral("confirmedAt"), QStringLiteral("cycleID"),
        QStringLiteral("deletedAt"), QStringLiteral("dueAt"), QStringLiteral("dueOn"), QStringLiteral("endedAt"),
        QStringLiteral("endsOn"), QStringLiteral("entityType"), QStringLiteral("errorCode"),
        QStringLiteral("evidence"), QStringLiteral("followUpAt"), QStringLiteral("goalID"),
        QStringLiteral("modelStatus"), QStringLiteral("nextActionTaskID"), QStringLiteral("note"),
        QStringLiteral("parseRequestID"), QStringLiteral("progress"), QStringLiteral("projectID"),
        QStringLiteral("reason"), QStringLiteral("recurrenceOccurrenceOn"), QStringLiteral("recurrenceRule"),
        QStringLiteral("recurrenceSeriesID"), QStringLiteral("recurrenceTime"), QStringLiteral("remindAt"),
        QStringLiteral("remoteVersion"), QStringLiteral("resolvedAt"), QStringLiteral("routerMode"),
        QStringLiteral("routerVersion"), QStringLiteral("stageID"), QStringLiteral("successCriteria"),
        QStringLiteral("summary"), QStringLiteral("summaryRecordID"), QStringLiteral("taskID"),
        QStringLiteral("timeLabel"), QStringLiteral("waitingFor"), QStringLiteral("waitingRecordID")};
    return keys;
}

// The keys of `record` another writer changed, added or took away since the
// version whose digests are `then`; none when that cannot be told.
std::optional<QSet<QString>> editedKeys(const QByteArray& then, const QJsonObject& record, const RecordHistory& named) {
    const std::optional<QList<quint64>> digests = digestsIn(then);
    if (!digests)
        return std::nullopt;
    QSet<quint64> held(digests->cbegin(), digests->cend());
    QSet<quint32> gone;
    for (const quint64 d : *digests)
        gone.insert(quint32(d >> digestHalfBits));
    QSet<QString> out;
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (!isField(it.key()))
            continue;
        gone.remove(keyBits(it.key()));
        if (!held.contains(digestOf(record, it.key())))
            out.insert(it.key());
    }
    if (gone.isEmpty())
        return out;
    QStringList names = optionalKeys();
    names += named.fields.keys();
    names += named.lost.keys();
    for (const QString& name : std::as_const(names))
        if (!record.contains(name) && gone.remove(keyBits(name)))
            out.insert(name);
    if (!gone.isEmpty())
        return std::nullopt;
    return out;
}

// The one order every machine breaks a tie by: the later change, then the
// machine and its count, then the value.
bool changeAfter(const RecordChange& a, const QByteArray& av, const RecordChange& b, const QByteArray& bv) {
    return std::tie(a.at, a.machine, a.count, av) > std::tie(b.at, b.machine, b.count, bv);
}

bool changeBefore(const RecordChange& a, const RecordChange& b) {
    return std::tie(a.at, a.machine, a.count) < std::tie(b.at, b.machine, b.count);
}

// A change a version saw and then replaced with its own: replaced, not lost
// (unless it had lost there already).
bool replaced(const RecordChange& c, const VersionVector& saw, const RecordChange& own,
              const QList<RecordChange>& ownLost) {
    return VersionVectors::holds(saw, c) && own != c && !ownLost.contains(c);
}

void addLost(QList<RecordChange>& to, const QList<RecordChange>& changes) {
    for (const RecordChange& c : changes)
        if (!c.machine.isEmpty() && !to.contains(c))
            to.append(c);
    std::sort(to.begin(), to.end(), changeBefore);
}

// The same state reached on both sides, or deleted on both: when is no
// one's loss.
bool alike(const QString& key, const QJsonObject& a, const QJsonObject& b) {
    return (key == statusKey && a.value(statusKey) == b.value(statusKey)) ||
           (key == deletedKey && a.contains(deletedKey) && b.contains(deletedKey));
}

// A capture committed is done: what it made is records of their own, and a
// removal made apart from the commit leaves nothing to do, nothing to name.
template <typename T> bool done(const T& record) {
    if constexpr (std::is_same_v<T, AmbrelCapture>)
        return record.status == CaptureStatus::committed;
    else
        return false;
}

using RecordEntry = HistoryEntries<RecordHistory>::Entry;
using TombstoneEntry = HistoryEntries<RecordTombstone>::Entry;

struct Version {
    RecordHistory history;
    // Read from no history of its own.
    bool derived = false;
    // The side's entry it was read from, where it holds this version.
    const RecordEntry* entry = nullptr;
    // Fields another writer changed after the version its entry names:
    // one more version, by a writer nobody knows.
    bool edited = false;
};

// `h`, the history of a version whose record `record` (as `bytes`) another
// writer changed since: that writer's version after it, each field it
// changed that writer's change, as the digests tell. It is no earlier than
// anything the version it was made from holds.
void absorbEdit(RecordHistory& h, const QJsonObject& record, const QByteArray& bytes, const QByteArray& digests) {
    const RecordHistory named = h;
    const QString editor = DataFileJoin::editorOf(bytes);
    const qint64 count = std::max<qint64>(1, h.versions.value(editor));
    h.versions.insert(editor, count);
    qint64 at = secondsOf(record.value(updatedKey));
    for (const RecordChange& c : named.fields)
        at = std::max(at, c.at);
    const RecordChange change{editor, count, at};
    const std::optional<QSet<QString>> edited = editedKeys(named.fieldDigests, record, named);
    QJsonObject gone;
    if (edited)
        for (const QString& key : *edited)
            if (!record.contains(key))
                gone.insert(key, QJsonValue());
    for (const QStringList& field : fieldsOf(record, gone, &named)) {
        bool changed = !edited;
        for (const QString& key : field)
            changed = changed || edited->contains(key);
        if (changed) {
            h.fields.insert(field.first(), change);
            h.lost.remove(field.first());
        }
    }
    h.fieldDigests = digests;
}

struct Join {
    const PersistenceSnapshot& ours;
    const PersistenceSnapshot& theirs;
    // Read when first asked for: only a record without history asks.
    const DataFileJoin::Base* base;
    DataFileMerger::Result& result;
    // Each side's records as the file holds them, where known.
    const QList<QByteArray>* oursBytes;
    const QList<QByteArray>* theirsBytes;

    mutable std::optional<PersistenceSnapshot> baseRead;
    // Each array of the base by id, made on first use: a file without
    // history asks for every record.
    mutable std::array<std::optional<QHash<QUuid, qsizetype>>, PersistenceSnapshot::slotCount> baseIndex;

    template <typename T>
    const T* baseRecord(QList<T> PersistenceSnapshot::*member, Slot slot, const QUuid& id) const {
        if (!base)
            return nullptr;
        if (!baseRead)
            baseRead = (*base)();
        const QList<T>& list = (*baseRead).*member;
        if (list.isEmpty())
            return nullptr;
        if (!baseIndex[size_t(slot)])
            baseIndex[size_t(slot)] = firstPlaces(list);
        const qsizetype at = baseIndex[size_t(slot)]->value(id, -1);
        return at < 0 ? nullptr : &list.at(at);
    }

    // A record's bytes: those the side holds for it, else encoded again.
    template <typename T>
    static QByteArray bytesOf(const QList<QByteArray>* encoded, Slot slot, const QList<T>& list, qsizetype k) {
        if (encoded && encoded[slot].size() == list.size() && !encoded[slot].at(k).isNull())
            return encoded[slot].at(k);
        return PersistenceSnapshot::recordBytes(list.at(k));
    }

    // `fields`: which fields a version without history changed since the
    // base, asked only where the two sides' versions differ (it reads the
    // base).
    template <typename T>
    Version versionOf(const PersistenceSnapshot& side, QList<T> PersistenceSnapshot::*member, Slot slot,
                      const T& record, const QByteArray& bytes, bool fields) const {
        if (const RecordEntry* found = side.history.records[size_t(slot)].find(idOf(record))) {
            Version out;
            out.history = found->value();
            out.entry = found;
            if (!out.history.fieldDigests.isEmpty()) {
                const QJsonObject rj = record.toJson();
                if (const QByteArray d = fieldDigestsOf(rj); d != out.history.fieldDigests) {
                    out.edited = true;
                    out.entry = nullptr;
                    absorbEdit(out.history, rj, bytes, d);
                }
            }
            return out;
        }
        Version out;
        out.derived = true;
        const QString machine = DataFileJoin::unknownMachine(bytes);
        out.history.versions.insert(machine, 1);
        if (const T* was = fields ? baseRecord(member, slot, idOf(record)) : nullptr;
            was && PersistenceSnapshot::recordBytes(*was) != bytes) {
            const QJsonObject rj = record.toJson(), bj = was->toJson();
            const qint64 at = secondsOf(rj.value(updatedKey));
            // A version older than the base was not made from it: a sync
            // tool brought a file that has not seen the base yet.
            if (at < secondsOf(bj.value(updatedKey)))
                return out;
            for (const QStringList& field : fieldsOf(rj, bj))
                if (valueOf(rj, field) != valueOf(bj, field))
                    out.history.fields.insert(field.first(), RecordChange{machine, 1, at});
        }
        return out;
    }

    template <typename T> void note(QList<DataFileMerger::Record>& to, Slot slot, const T& record) {
        to.append(DataFileMerger::Record{slot, idOf(record), titleOf(record)});
    }

    // Whether `l`, a version `w` has seen, holds a value that lost to one
    // of `w`'s: the loss is named whenever that version is met again.
    template <typename T> static bool holdsLostOf(const T& w, const Version& vw, const T& l, const Version& vl) {
        if (vw.history.lost.isEmpty())
            return false;
        const QJsonObject wj = w.toJson(), lj = l.toJson();
        for (const QStringList& field : fieldsOf(wj, lj)) {
            const RecordChange c = vl.history.fields.value(field.first());
            if (c.machine.isEmpty() || !vw.history.lost.value(field.first()).contains(c) ||
                valueOf(wj, field) == valueOf(lj, field))
                continue;
            if (alike(field.first(), wj, lj))
                continue;
            return true;
        }
        return false;
    }

    // Two versions of one record, different in the file.
    template <typename T>
    T record(Slot slot, const T& o, const Version& vo, const T& t, const Version& vt, std::optional<RecordHistory>& h) {
        const VersionVector& Vo = vo.history.versions;
        const VersionVector& Vt = vt.history.versions;
        const bool oHolds = VV::includes(Vo, Vt), tHolds = VV::includes(Vt, Vo);
        if (oHolds && !tHolds) {
            h = vo.derived ? std::nullopt : std::optional(vo.history);
            if (holdsLostOf(o, vo, t, vt))
                note(result.lostTheirs, slot, t);
            return o;
        }
        if (tHolds && !oHolds) {
            h = vt.derived ? std::nullopt : std::optional(vt.history);
            note(result.changed, slot, t);
            if (holdsLostOf(t, vt, o, vo))
                note(result.lostOurs, slot, o);
            return t;
        }
        const QJsonObject oj = o.toJson(), tj = t.toJson();
        RecordHistory out;
        out.versions = VV::joined(Vo, Vt);
        QJsonObject mj;
        bool tookTheirs = false, keptOurs = false, lostOurs = false, lostTheirs = false, tookDeletion = false;
        for (const QStringList& field : fieldsOf(oj, tj, &vo.history, &vt.history)) {
            const QString& key = field.first();
            const QByteArray ov = valueOf(oj, field), tv = valueOf(tj, field);
            const RecordChange co = vo.history.fields.value(key), ct = vt.history.fields.value(key);
            const QList<RecordChange> lo = vo.history.lost.value(key), lt = vt.history.lost.value(key);
            bool takeTheirs = false;
            RecordChange loser;
            if (ov == tv) {
                takeTheirs = changeAfter(ct, tv, co, ov);
            } else {
                const bool oSeen = VV::holds(Vt, co) && co != ct;
                const bool tSeen = VV::holds(Vo, ct) && ct != co;
                const bool alike = ::alike(key, oj, tj);
                if (oSeen != tSeen) {
                    // One side changed the field after seeing the other's
                    // value; a value that lost to it before is still lost.
                    takeTheirs = oSeen;
                    if (takeTheirs && lt.contains(co) && !alike)
                        lostOurs = true;
                    if (!takeTheirs && lo.contains(ct) && !alike)
                        lostTheirs = true;
                } else if (co == ct && co.machine.isEmpty()) {
                    // Neither value has a record of who set it: the later
                    // version's, as the records say when. The other may just
                    // be older: nothing is named.
                    const auto when = [&](const QJsonObject& j) {
                        return secondsOf(j.value(updatedKey));
                    };
                    takeTheirs = std::make_pair(when(tj), tv) > std::make_pair(when(oj), ov);
                } else {
                    takeTheirs = changeAfter(ct, tv, co, ov);
                    loser = takeTheirs ? co : ct;
                    if (!alike)
                        (takeTheirs ? lostOurs : lostTheirs) = true;
                }
                (takeTheirs ? tookTheirs : keptOurs) = true;
                if (takeTheirs && key == deletedKey && tj.contains(deletedKey) && !oj.contains(deletedKey))
                    tookDeletion = true;
            }
            // Still lost: what neither side saw and then changed. A value a
            // side saw and replaced with its own change was replaced, not
            // lost; one that lost to it there is still lost.
            QList<RecordChange> lost;
            for (const QList<RecordChange>& from : {lo, lt, QList<RecordChange>{loser}})
                for (const RecordChange& c : from)
                    if (!c.machine.isEmpty() && !replaced(c, Vo, co, lo) && !replaced(c, Vt, ct, lt))
                        addLost(lost, {c});
            const QJsonObject& from = takeTheirs ? tj : oj;
            for (const QString& k : field)
                if (from.contains(k))
                    mj.insert(k, from.value(k));
            const RecordChange& change = takeTheirs ? ct : co;
            if (!change.machine.isEmpty())
                out.fields.insert(key, change);
            if (!lost.isEmpty())
                out.lost.insert(key, lost);
        }
        // No count of its own: the higher version, the later change.
        for (const QString& key : {versionKey, updatedKey}) {
            const QJsonValue a = oj.value(key), b = tj.value(key);
            if (a.isUndefined() && b.isUndefined())
                continue;
            const bool theirsHigher =
                key == versionKey ? b.toInteger() > a.toInteger()
                                  : std::make_pair(secondsOf(b), b.toString()) > std::make_pair(secondsOf(a), a.toString());
            mj.insert(key, theirsHigher || a.isUndefined() ? b : a);
        }
        std::optional<T> merged;
        try {
            T made = T::fromJson(mj);
            if (valid(made))
                merged = std::move(made);
        } catch (...) {
        }
        if (!merged) {
            // Fields that only hold together came from both sides: the later
            // version whole, the other named.
            const QByteArray ob = PersistenceSnapshot::recordBytes(o), tb = PersistenceSnapshot::recordBytes(t);
            const bool theirsWin = std::make_pair(secondsOf(tj.value(updatedKey)), tb) >
                                   std::make_pair(secondsOf(oj.value(updatedKey)), ob);
            const Version& winner = theirsWin ? vt : vo;
            out.fields = winner.history.fields;
            out.lost = winner.history.lost;
            out.fieldDigests = fieldDigestsOf(theirsWin ? tj : oj);
            h = out;
            if (theirsWin) {
                note(result.changed, slot, t);
                note(result.lostOurs, slot, o);
            } else {
                note(result.lostTheirs, slot, t);
            }
            return theirsWin ? t : o;
        }
        const QByteArray mergedBytes = PersistenceSnapshot::recordBytes(*merged);
        out.fieldDigests = fieldDigestsOf(merged->toJson());
        h = out;
        if (mergedBytes != PersistenceSnapshot::recordBytes(o))
            note(result.changed, slot, *merged);
        if (lostOurs)
            note(result.lostOurs, slot, o);
        if (lostTheirs)
            note(result.lostTheirs, slot, t);
        if (tookDeletion && keptOurs)
            note(result.deletedUnderOurEdit, slot, o);
        return *merged;
    }

    template <typename T> void list(QList<T> PersistenceSnapshot::*member, Slot slot) {
        const QList<T>& o = ours.*member;
        const QList<T>& t = theirs.*member;
        const QHash<QUuid, qsizetype> oi = firstPlaces(o), ti = firstPlaces(t);
        const auto& oDead = ours.history.removed[size_t(slot)];
        const auto& tDead = theirs.history.removed[size_t(slot)];
        QHash<QUuid, RecordTombstone> dead;
        // Per tombstone, a side's entry that holds it as joined: its text is
        // kept, and no tombstone is decoded twice.
        QHash<QUuid, const TombstoneEntry*> deadText;
        for (const TombstoneEntry& e : oDead.entries()) {
            dead.insert(e.id, e.value());
            deadText.insert(e.id, &e);
        }
        for (const TombstoneEntry& e : tDead.entries()) {
            const RecordTombstone theirs = e.value();
            const auto d = dead.find(e.id);
            if (d == dead.end()) {
                dead.insert(e.id, theirs);
                deadText.insert(e.id, &e);
                continue;
            }
            RecordTombstone joined{VV::joined(d->versions, theirs.versions), std::max(d->at, theirs.at)};
            if (joined == theirs)
                deadText.insert(e.id, &e);
            else if (!(joined == *d))
                deadText.remove(e.id);
            *d = std::move(joined);
        }
        QList<T> kept;
        kept.reserve(std::max(o.size(), t.size()));
        // In the order kept; sorted at the end. An entry the join leaves as
        // a side holds it keeps its text.
        QList<RecordEntry> histories;
        histories.reserve(kept.capacity());
        const auto history = [&](const QUuid& id, const RecordHistory& h, const Version* vo, const Version* vt) {
            for (const Version* v : {vt, vo})
                if (v && v->entry && !v->edited && v->history == h) {
                    histories.append(*v->entry);
                    return;
                }
            histories.append(RecordEntry::made(id, h));
        };
        QHash<QUuid, qsizetype> keptAt;
        // `o`, `t`: the sides' versions it was made from, where they hold it.
        const auto keep = [&](const QUuid& id, const T& r, const std::optional<RecordHistory>& h,
                              const VersionVector& versions, const T* o, const Version* vo, const T* t,
                              const Version* vt) {
            if (const auto d = dead.constFind(id); d != dead.constEnd()) {
                // Removed, unless this version was made after seeing the removal.
                if (!VV::includes(versions, d->versions) || versions == d->versions) {
                    // A change the removal never saw goes with it: lost, and
                    // named. (A version without history may just be older.)
                    const auto madeApart = [&](const Version* v, const T* record) {
                        return v && !v->derived && !VV::includes(d->versions, v->history.versions) && !done(*record);
                    };
                    if (madeApart(vo, o))
                        note(result.lostOurs, slot, *o);
                    if (madeApart(vt, t))
                        note(result.lostTheirs, slot, *t);
                    return false;
                }
                dead.erase(d);
            }
            keptAt.insert(id, kept.size());
            kept.append(r);
            if (h)
                history(id, *h, vo, vt);
            return true;
        };
        const auto removedFromBase = [&](const T& r, const QByteArray& bytes) {
            // A todo is only ever marked deleted, and an agent's report only
            // ever added: a version without one never held it.
            if (slot == PersistenceSnapshot::tasksSlot || slot == PersistenceSnapshot::agentProgressRecordsSlot)
                return false;
            const T* was = baseRecord(member, slot, idOf(r));
            return was && PersistenceSnapshot::recordBytes(*was) == bytes;
        };
        for (qsizetype k = 0; k < o.size(); ++k) {
            const QUuid id = idOf(o.at(k));
            if (oi.value(id) != k)
                continue;
            const QByteArray ob = bytesOf(oursBytes, slot, o, k);
            const auto there = ti.constFind(id);
            const QByteArray tb = there != ti.constEnd() ? bytesOf(theirsBytes, slot, t, *there) : QByteArray();
            if (there != ti.constEnd() && ob == tb && !dead.contains(id)) {
                // The same record with the same history: nothing to join
                // (most records of most joins).
                const RecordEntry* oe = ours.history.records[size_t(slot)].find(id);
                const RecordEntry* te = theirs.history.records[size_t(slot)].find(id);
                if (oe && te && oe->text() == te->text()) {
                    keptAt.insert(id, kept.size());
                    kept.append(o.at(k));
                    histories.append(*te);
                    continue;
                }
            }
            const bool differ = there != ti.constEnd() && ob != tb;
            Version vo = versionOf(ours, member, slot, o.at(k), ob, differ);
            if (there != ti.constEnd()) {
                const T& other = t.at(*there);
                Version vt = versionOf(theirs, member, slot, other, tb, differ);
                std::optional<RecordHistory> h;
                T r = o.at(k);
                if (ob == tb) {
                    // The same record: what both histories have seen.
                    if (!vo.derived || !vt.derived) {
                        RecordHistory joined = vo.derived ? vt.history : vo.history;
                        if (joined.fieldDigests.isEmpty() &&
                            (!vo.history.fieldDigests.isEmpty() || !vt.history.fieldDigests.isEmpty()))
                            joined.fieldDigests = fieldDigestsOf(o.at(k).toJson());
                        if (!vo.derived && !vt.derived) {
                            joined.versions = VV::joined(vo.history.versions, vt.history.versions);
                            for (auto f = vt.history.fields.cbegin(); f != vt.history.fields.cend(); ++f) {
                                const RecordChange mine = joined.fields.value(f.key());
                                if (changeAfter(*f, {}, mine, {}))
                                    joined.fields.insert(f.key(), *f);
                            }
                            // Still lost as a join of different bytes reads it.
                            joined.lost.clear();
                            QSet<QString> keys;
                            for (const RecordHistory* side : {&vo.history, &vt.history})
                                for (auto l = side->lost.cbegin(); l != side->lost.cend(); ++l)
                                    keys.insert(l.key());
                            for (const QString& key : std::as_const(keys)) {
                                const QList<RecordChange> lo = vo.history.lost.value(key), lt = vt.history.lost.value(key);
                                const RecordChange co = vo.history.fields.value(key), ct = vt.history.fields.value(key);
                                QList<RecordChange> still;
                                for (const QList<RecordChange>& from : {lo, lt})
                                    for (const RecordChange& c : from)
                                        if (!c.machine.isEmpty() && !replaced(c, vo.history.versions, co, lo) &&
                                            !replaced(c, vt.history.versions, ct, lt))
                                            addLost(still, {c});
                                if (!still.isEmpty())
                                    joined.lost.insert(key, still);
                            }
                        }
                        h = joined;
                    }
                } else {
                    r = record(slot, o.at(k), vo, other, vt, h);
                }
                keep(id, r, h, h ? h->versions : VV::joined(vo.history.versions, vt.history.versions), &o.at(k), &vo,
                     &other, &vt);
            } else if (!(base && vo.derived && !theirs.history.removed[size_t(slot)].contains(id) &&
                         removedFromBase(o.at(k), ob))) {
                keep(id, o.at(k), vo.derived ? std::nullopt : std::optional(vo.history), vo.history.versions, &o.at(k),
                     &vo, nullptr, nullptr);
            }
        }
        for (qsizetype k = 0; k < t.size(); ++k) {
            const QUuid id = idOf(t.at(k));
            if (ti.value(id) != k || oi.contains(id))
                continue;
            const QByteArray tb = bytesOf(theirsBytes, slot, t, k);
            const Version vt = versionOf(theirs, member, slot, t.at(k), tb, false);
            if (base && vt.derived && removedFromBase(t.at(k), tb))
                continue;
            if (keep(id, t.at(k), vt.derived ? std::nullopt : std::optional(vt.history), vt.history.versions, nullptr,
                     nullptr, &t.at(k), &vt))
                note(result.added, slot, t.at(k));
        }
        result.merged.history.records[size_t(slot)].assign(std::move(histories));
        QList<TombstoneEntry> tombstones;
        tombstones.reserve(dead.size());
        for (auto it = dead.cbegin(); it != dead.cend(); ++it) {
            const TombstoneEntry* as = deadText.value(it.key());
            tombstones.append(as ? *as : TombstoneEntry::made(it.key(), *it));
        }
        result.merged.history.removed[size_t(slot)].assign(std::move(tombstones));
        (result.merged.*member) = ordered(o, t, kept, keptAt);
    }

    // One side's order where the other's records come in it alike (each a
    // sub-sequence of it); else when each record was made, then its id. So
    // the order does not hang on which side is which. (Joined in another
    // grouping, records neither side held alike can come in another order:
    // the next join of the two puts them in this one.)
    template <typename T>
    static QList<T> ordered(const QList<T>& o, const QList<T>& t, QList<T> kept, const QHash<QUuid, qsizetype>& keptAt) {
        const auto sequence = [&](const QList<T>& side) {
            QList<qsizetype> out;
            QSet<qsizetype> seen;
            for (const T& r : side)
                if (const qsizetype at = keptAt.value(idOf(r), -1); at >= 0 && !seen.contains(at)) {
                    out.append(at);
                    seen.insert(at);
                }
            return out;
        };
        const QList<qsizetype> os = sequence(o), ts = sequence(t);
        const auto within = [](const QList<qsizetype>& part, const QList<qsizetype>& whole) {
            qsizetype j = 0;
            for (const qsizetype x : part) {
                while (j < whole.size() && whole.at(j) != x)
                    ++j;
                if (j == whole.size())
                    return false;
                ++j;
            }
            return true;
        };
        // Each record once: moved, not copied.
        const auto take = [&](const QList<qsizetype>& order) {
            QList<T> out;
            out.reserve(order.size());
            for (const qsizetype at : order)
                out.append(std::move(kept[at]));
            return out;
        };
        if (os.size() == kept.size() && within(ts, os))
            return take(os);
        if (ts.size() == kept.size() && within(os, ts))
            return take(ts);
        // In whole seconds, as the file keeps times: a record this run made
        // still holds its milliseconds, which the other machine never saw.
        std::stable_sort(kept.begin(), kept.end(), [](const T& a, const T& b) {
            const qint64 ca = secondsSince(createdOf(a)), cb = secondsSince(createdOf(b));
            if (ca != cb)
                return ca < cb;
            return idOf(a) < idOf(b);
        });
        return kept;
    }
};

} // namespace

QString DataFileJoin::editorOf(const QByteArray& recordBytes) {
    return QStringLiteral("~~") +
           QString::fromLatin1(QCryptographicHash::hash(recordBytes, QCryptographicHash::Sha256).toHex().left(12));
}

QString DataFileJoin::unknownMachine(const QByteArray& recordBytes) {
    return u'~' + QString::fromLatin1(QCryptographicHash::hash(recordBytes, QCryptographicHash::Sha256).toHex().left(12));
}

namespace {

QJsonObject objectOf(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// The record's history as it stands, its unknown version when it has none.
RecordHistory historyOf(const FileHistory& history, Slot slot, const QUuid& id, const QByteArray* before) {
    if (std::optional<RecordHistory> h = history.records[size_t(slot)].value(id))
        return *h;
    RecordHistory h;
    if (before)
        h.versions.insert(DataFileJoin::unknownMachine(*before), 1);
    return h;
}

} // namespace

void DataFileJoin::noteChange(FileHistory& history, Slot slot, const QUuid& id, const QByteArray* before,
                              const QByteArray& after, const QString& machine, qint64 at) {
    if (before && *before == after)
        return;
    RecordHistory h = historyOf(history, slot, id, before);
    const QJsonObject bj = before ? objectOf(*before) : QJsonObject(), aj = objectOf(after);
    // Changed by another writer since this history's version (a hand edit
    // read at a start): that writer's version comes first.
    if (before && !h.fieldDigests.isEmpty())
        if (const QByteArray was = fieldDigestsOf(bj); was != h.fieldDigests)
            absorbEdit(h, bj, *before, was);
    h.fieldDigests = fieldDigestsOf(aj);
    // A record added again after its removal has seen the removal.
    if (const std::optional<RecordTombstone> d = history.removed[size_t(slot)].value(id)) {
        h.versions = VV::joined(h.versions, d->versions);
        history.removed[size_t(slot)].remove(id);
    }
    const qint64 count = h.versions.value(machine) + 1;
    h.versions.insert(machine, count);
    if (before) {
        // When the record says it changed, as every machine reads it.
        const RecordChange change{machine, count, aj.contains(updatedKey) ? secondsOf(aj.value(updatedKey)) : at};
        for (const QStringList& field : fieldsOf(bj, aj))
            if (valueOf(bj, field) != valueOf(aj, field)) {
                h.fields.insert(field.first(), change);
                h.lost.remove(field.first());
            }
    }
    history.records[size_t(slot)].insert(id, h);
}

void DataFileJoin::noteRemoval(FileHistory& history, Slot slot, const QUuid& id, const QByteArray& before,
                               const QString& machine, const QDateTime& at) {
    VersionVector versions = historyOf(history, slot, id, &before).versions;
    // A record held twice is removed once.
    if (const std::optional<RecordTombstone> d = history.removed[size_t(slot)].value(id))
        versions = VV::joined(versions, d->versions);
    versions.insert(machine, versions.value(machine) + 1);
    history.records[size_t(slot)].remove(id);
    history.removed[size_t(slot)].insert(id, RecordTombstone{versions, QDateTime::fromSecsSinceEpoch(at.toSecsSinceEpoch(), Qt::UTC)});
}

DataFileMerger::Result DataFileJoin::join(const PersistenceSnapshot& ours, const PersistenceSnapshot& theirs,
                                          const Base& base, const QList<QByteArray>* oursBytes,
                                          const QList<QByteArray>* theirsBytes) {
    DataFileMerger::Result result;
    result.merged.schemaVersion = std::max(ours.schemaVersion, theirs.schemaVersion);
    Join j{ours, theirs, base ? &base : nullptr, result, oursBytes, theirsBytes, {}, {}};
    using S = PersistenceSnapshot;
    j.list(&S::stages, S::stagesSlot);
    j.list(&S::tasks, S::tasksSlot);
    j.list(&S::captures, S::capturesSlot);
    j.list(&S::operations, S::operationsSlot);
    j.list(&S::goals, S::goalsSlot);
    j.list(&S::projects, S::projectsSlot);
    j.list(&S::contextRecords, S::contextRecordsSlot);
    j.list(&S::focusSessions, S::focusSessionsSlot);
    j.list(&S::reviews, S::reviewsSlot);
    j.list(&S::relations, S::relationsSlot);
    j.list(&S::agentProgressRecords, S::agentProgressRecordsSlot);
    j.list(&S::agentTaskLinks, S::agentTaskLinksSlot);
    return result;
}

bool DataFileJoin::holdsAll(const PersistenceSnapshot& file, const PersistenceSnapshot& copy) {
    const DataFileMerger::Result r = join(file, copy);
    return r.lostTheirs.isEmpty() && r.added.isEmpty() && r.changed.isEmpty() &&
           DataFileMerger::sameInFile(r.merged, file) && r.merged.history == file.history;
}
