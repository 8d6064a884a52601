#include "repository/DataFileMerger.h"
#include "repository/RecordAccess.h"
#include "repository/HeldTitles.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

using namespace RecordAccess;

using Slot = PersistenceSnapshot::Slot;
using Record = DataFileMerger::Record;

template <typename T> qint64 versionOf(const T& r) {
    if constexpr (requires { r.version; })
        return r.version;
    else
        return 0;
}

// In whole seconds, as the file holds it: a record this run changed holds
// its time to the millisecond in memory only, and the other machine must
// break a tie on the same values.
template <typename T> QDateTime stampOf(const T& r) {
    if constexpr (requires { r.updatedAt; }) {
        if (!r.updatedAt.isValid())
            return r.updatedAt;
        const qint64 ms = r.updatedAt.toMSecsSinceEpoch();
        return QDateTime::fromMSecsSinceEpoch(ms - ((ms % 1000) + 1000) % 1000, Qt::UTC);
    } else {
        return {};
    }
}

template <typename T> bool deletedOnlyIn(const T& a, const T& b) {
    if constexpr (requires { a.deletedAt; })
        return a.deletedAt.has_value() && !b.deletedAt.has_value();
    else
        return false;
}

// Equal as the file holds them: a record this run changed keeps its times
// to the millisecond in memory, the file whole seconds, and this run's own
// record must not read as changed against the version it wrote.
template <typename T> bool same(const T& a, const T& b) {
    return a == b || PersistenceSnapshot::recordBytes(a) == PersistenceSnapshot::recordBytes(b);
}

// A total order on two different records, the same whichever is ours, so
// that two machines break a tie alike.
template <typename T> bool bytesAfter(const T& a, const T& b) {
    return PersistenceSnapshot::recordBytes(a) > PersistenceSnapshot::recordBytes(b);
}

// An order on two different records both machines share: when each was
// made, then their ids.
template <typename T> bool madeBefore(const T& a, const T& b) {
    if (createdOf(a) != createdOf(b))
        return createdOf(a) < createdOf(b);
    return idOf(a) < idOf(b);
}

// `x` is a later version of `y`: it was made from it (or from something
// made from it), so it has seen every change `y` holds.
// A committed capture has no versions but is final: a state of it not yet
// committed, and no later, is one from before its confirm.
template <typename T> bool descends(const T& x, const T& y) {
    if constexpr (std::is_same_v<T, AmbrelCapture>) {
        if (x.status == CaptureStatus::committed && y.status != CaptureStatus::committed)
            return stampOf(x) >= stampOf(y);
    }
    return versionOf(x) > versionOf(y) && stampOf(x) >= stampOf(y);
}

// `x` is `base` or was made from it: a later version, or for a record
// without versions, a later change.
template <typename T> bool madeFrom(const T& x, const T& base) {
    if (same(x, base))
        return true;
    if constexpr (requires { x.version; })
        return x.version > base.version && stampOf(x) >= stampOf(base);
    else
        return stampOf(x) > stampOf(base);
}

// `x` changed apart from `y`: no later version of it, yet changed at
// another time. A program that does not raise versions keeps the times too.
template <typename T> bool madeApart(const T& x, const T& y) {
    if constexpr (requires { x.version; })
        return x.version <= y.version && stampOf(x) != stampOf(y);
    else
        return false;
}

// Which of two changes of one field came later.
template <typename T> bool changedLater(const T& a, const T& b) {
    if (stampOf(a) != stampOf(b))
        return stampOf(a) > stampOf(b);
    if (versionOf(a) != versionOf(b))
        return versionOf(a) > versionOf(b);
    return bytesAfter(a, b);
}

// Which of two versions of a record is the newer one.
template <typename T> bool newer(const T& a, const T& b) {
    if (versionOf(a) != versionOf(b))
        return versionOf(a) > versionOf(b);
    return changedLater(a, b);
}

const QString versionKey = QStringLiteral("version");
const QString deletedKey = QStringLiteral("deletedAt");
const QString updatedKey = QStringLiteral("updatedAt");
const QString titleKey = QStringLiteral("title");
const QStringList stateKeys{QStringLiteral("status"), QStringLiteral("completedAt"), QStringLiteral("endedAt"),
                            QStringLiteral("confirmedAt")};

const QString statusKey = QStringLiteral("status");

// Both sides reached the same state, each at its own time (a todo ticked on
// two machines): the same change, whenever each made it.
bool sameStateReached(const QJsonObject& a, const QJsonObject& b) {
    return a.contains(statusKey) && a.value(statusKey) == b.value(statusKey);
}

// The same values, changed at other times or in other versions: the same
// change made on both sides, nothing lost.
template <typename T> bool sameButWhen(const T& a, const T& b) {
    QJsonObject aj = a.toJson(), bj = b.toJson();
    const bool sameState = sameStateReached(aj, bj);
    for (QJsonObject* object : {&aj, &bj}) {
        object->remove(versionKey);
        object->remove(updatedKey);
        if (sameState)
            for (const QString& key : stateKeys)
                if (key != statusKey)
                    object->remove(key);
    }
    return aj == bj;
}

// `winner` holds the base's value where `loser` holds another: a field
// the loser changed that the winner never did.
// A title the loser holds that the winner replaced earlier is none of it.
template <typename T> bool keepsBaseOver(const T& base, const T& loser, const T& winner, bool titleOlderOfWinner) {
    const QJsonObject bj = base.toJson(), lj = loser.toJson(), wj = winner.toJson();
    for (auto it = lj.begin(); it != lj.end(); ++it)
        if (it.key() != versionKey && it.key() != updatedKey && !(titleOlderOfWinner && it.key() == titleKey) &&
            wj.value(it.key()) != it.value() &&
            wj.value(it.key()) == bj.value(it.key()))
            return true;
    return false;
}

// A title the record held on this side before: one of its older ones.
bool heldTitle(const QSet<size_t>* held, const QString& title) {
    return held && held->contains(heldTitleHash(title));
}

struct Outcome {
    bool tookTheirs = false;
    bool lostOurs = false;
    bool lostTheirs = false;
    bool deletedUnderOurEdit = false;
};

// Which side takes every field: by field, or one side made from the
// other's version. Such a side may still lack a change of the other's that
// it put back to the base (or never saw, when the versions only look that
// way): that change is named.
enum class Winner { byField, theirs, ours };

// Field by field against the base; nothing when the mix is not a valid
// record (two fields that only hold together, such as a status and its
// time, taken from different sides).
template <typename T>
std::optional<T> mergeFields(const T& b, const T& o, const T& t, Winner winner, Outcome& outcome,
                             const QSet<size_t>* held) {
    const QJsonObject bj = b.toJson(), oj = o.toJson(), tj = t.toJson();
    QSet<QString> keys;
    for (const QJsonObject* object : {&bj, &oj, &tj})
        for (auto it = object->begin(); it != object->end(); ++it)
            keys.insert(it.key());
    keys.remove(versionKey);
    keys.remove(updatedKey);
    // A state and the time it was reached hold together: they are taken
    // from one side, never one from each.
    QList<QStringList> groups{{}};
    for (const QString& key : stateKeys)
        if (keys.remove(key))
            groups.first().append(key);
    for (const QString& key : std::as_const(keys))
        groups.append(QStringList{key});
    const auto values = [](const QJsonObject& object, const QStringList& group) {
        QJsonArray out;
        for (const QString& key : group)
            out.append(object.contains(key) ? object.value(key) : QJsonValue());
        // Absent and null differ: a marker tells them apart.
        for (const QString& key : group)
            out.append(object.contains(key));
        return out;
    };
    const bool theirsLater = changedLater(t, o);
    QJsonObject mj = oj;
    Outcome result;
    bool keptOurs = false;
    for (const QStringList& group : std::as_const(groups)) {
        if (group.isEmpty())
            continue;
        const QJsonArray ov = values(oj, group), tv = values(tj, group), bv = values(bj, group);
        if (ov == tv)
            continue;
        bool takeTheirs = false;
        // Their title is one ours had and replaced since: ours has seen it.
        const bool olderOfOurs = winner != Winner::theirs && group == QStringList{titleKey} &&
                                 heldTitle(held, tj.value(titleKey).toString());
        if (olderOfOurs) {
            keptOurs = true;
        } else if (winner == Winner::theirs) {
            takeTheirs = true;
            result.lostOurs = result.lostOurs || (tv == bv);
        } else if (winner == Winner::ours) {
            keptOurs = true;
            result.lostTheirs = result.lostTheirs || (ov == bv);
        } else if (ov == bv) {
            takeTheirs = true;
        } else if (tv == bv) {
            keptOurs = true;
        } else if ((group == QStringList{deletedKey} && oj.contains(deletedKey) && tj.contains(deletedKey)) ||
                   (group.contains(statusKey) && sameStateReached(oj, tj))) {
            // Deleted on both sides, or the same state reached on both: when
            // is no one's loss.
            takeTheirs = theirsLater;
            keptOurs = !theirsLater;
        } else if (theirsLater) {
            takeTheirs = true;
            result.lostOurs = true;
        } else {
            keptOurs = true;
            result.lostTheirs = true;
        }
        if (!takeTheirs)
            continue;
        result.tookTheirs = true;
        for (const QString& key : group) {
            if (tj.contains(key))
                mj.insert(key, tj.value(key));
            else
                mj.remove(key);
        }
    }
    // Their deletion taken over a change of ours: nothing of ours lost, but
    // the edit went to the Trash with the record.
    if (keptOurs && !oj.contains(deletedKey) && tj.contains(deletedKey) && !bj.contains(deletedKey) &&
        result.tookTheirs && mj.contains(deletedKey))
        result.deletedUnderOurEdit = true;
    if (!result.tookTheirs && !keptOurs) {
        // Only their versions or times differ (the same change made on both
        // sides): the newer one, whichever side is ours.
        outcome = result;
        return newer(t, o) ? t : o;
    }
    if (!result.tookTheirs) {
        outcome = result;
        return o;
    }
    if (!keptOurs) {
        outcome = result;
        return t;
    }
    // Neither side's version: one past both, at the later change.
    if (oj.contains(versionKey)) {
        const qint64 top = std::max(versionOf(o), versionOf(t));
        mj.insert(versionKey, top == std::numeric_limits<qint64>::max() ? top : top + 1);
    }
    if (oj.contains(updatedKey))
        mj.insert(updatedKey, (stampOf(t) > stampOf(o) ? tj : oj).value(updatedKey));
    try {
        T merged = T::fromJson(mj);
        if (!valid(merged))
            return std::nullopt;
        outcome = result;
        return merged;
    } catch (...) {
        return std::nullopt;
    }
}

struct Merge {
    const PersistenceSnapshot& base;
    const PersistenceSnapshot& ours;
    const PersistenceSnapshot& theirs;
    DataFileMerger::Result& result;
    // Whether a record theirs lacks may have been removed there, or only not
    // yet made when their version was.
    bool theirsRemoves;
    // Their version is the base put back: no base or earlier state of ours
    // decides a record, only which is newer.
    bool putBack;
    const DataFileMerger::Held* oursHeld;
    const DataFileMerger::Written& oursWritten;

    template <typename T> static const T* find(const QList<T>& list, const QHash<QUuid, qsizetype>& at, const QUuid& id) {
        const auto it = at.constFind(id);
        return it == at.constEnd() ? nullptr : &list.at(*it);
    }

    template <typename T> void note(QList<Record>& to, Slot slot, const T& record) {
        to.append(Record{slot, idOf(record), titleOf(record)});
    }

    // One record both sides hold, differently.
    template <typename T> T record(Slot slot, const T* b, const T& o, const T& t) {
        Outcome outcome;
        std::optional<T> merged;
        const QSet<size_t>* heldHere = nullptr;
        if (putBack)
            b = nullptr;
        else if (oursHeld) {
            const auto held = oursHeld->constFind(idOf(o));
            if (held != oursHeld->constEnd() && held->contains(qHash(PersistenceSnapshot::recordBytes(t))))
                return o;
            if (held != oursHeld->constEnd())
                heldHere = &*held;
        }
        // The data file another program wrote changes what ours left as it
        // was, whatever its versions say (not every program raises them),
        // unless it is an older version the base was made from (a server's
        // version sent back over ours); a copy may be older than the base,
        // so it must be a later version.
        if (b && theirsRemoves && same(o, *b) && !descends(*b, t) && !madeApart(t, *b)) {
            merged = t, outcome.tookTheirs = true;
        } else if (b && theirsRemoves && same(t, *b)) {
            merged = o;
        } else if (b && madeFrom(o, *b) && madeFrom(t, *b)) {
            if (same(o, *b))
                merged = t, outcome.tookTheirs = true;
            else if (same(t, *b))
                merged = o;
            else
                merged = mergeFields(*b, o, t,
                                     descends(t, o)   ? Winner::theirs
                                     : descends(o, t) ? Winner::ours
                                                      : Winner::byField,
                                     outcome, heldHere);
        }
        if (!merged) {
            // No shared base to merge by field (a copy older than the base,
            // or a record added on both sides): the newer version wins, and
            // what the other held is named unless the winner was made from
            // it. A tie (the same version and second) goes by content, the
            // same way on both machines.
            const bool theirsWin = newer(t, o);
            const T& winner = theirsWin ? t : o;
            const T& loser = theirsWin ? o : t;
            // A later version made from the base has seen only the base:
            // one that stands beside the base, neither made from it nor one
            // it was made from (a value that won over the base's in an
            // earlier merge, at the same version), it never saw, and where
            // the winner still holds the base's value, that value of the
            // other's is lost.
            const bool sawOnlyBase = b && madeFrom(winner, *b) && !madeFrom(loser, *b) && !madeFrom(*b, loser) &&
                                     keepsBaseOver(*b, loser, winner,
                                                   !theirsWin && heldTitle(heldHere, titleOf(loser)));
            const bool named = (!descends(winner, loser) || sawOnlyBase) && !sameButWhen(winner, loser);
            merged = winner;
            outcome = Outcome{theirsWin, theirsWin && named, !theirsWin && named};
        }
        if (outcome.tookTheirs)
            note(result.changed, slot, *merged);
        if (outcome.lostOurs)
            note(result.lostOurs, slot, o);
        if (outcome.lostTheirs) {
            // Their deletion that lost names the record as this run shows
            // it: the title their version kept may be an older one of ours,
            // which lost nothing.
            if (deletedOnlyIn(t, *merged))
                note(result.lostTheirs, slot, *merged);
            else
                note(result.lostTheirs, slot, t);
        }
        if (outcome.deletedUnderOurEdit)
            note(result.deletedUnderOurEdit, slot, o);
        return *merged;
    }

    template <typename T> void list(QList<T> PersistenceSnapshot::*member, Slot slot) {
        const QList<T>& b = base.*member;
        const QList<T>& o = ours.*member;
        const QList<T>& t = theirs.*member;
        QList<T>& out = result.merged.*member;
        if (o.constData() == t.constData() && o.size() == t.size()) {
            out = o;
            return;
        }
        const QHash<QUuid, qsizetype> bi = firstPlaces(b), oi = firstPlaces(o), ti = firstPlaces(t);
        // The merged records, by id, in no order yet.
        QList<T> kept;
        QHash<QUuid, qsizetype> keptAt;
        kept.reserve(std::max(o.size(), t.size()));
        keptAt.reserve(std::max(o.size(), t.size()));
        const auto keep = [&](const QUuid& id, const T& record) {
            keptAt.insert(id, kept.size());
            kept.append(record);
        };
        for (qsizetype k = 0; k < t.size(); ++k) {
            const T& other = t.at(k);
            const QUuid id = idOf(other);
            if (ti.value(id) != k)
                continue;
            const T* was = find(b, bi, id);
            const T* mine = find(o, oi, id);
            if (!mine) {
                // Removed here and unchanged there: removed. Changed there
                // (kept) or added there.
                if (was && same(*was, other) && slot != PersistenceSnapshot::tasksSlot)
                    continue;
                keep(id, other);
                note(was ? result.changed : result.added, slot, other);
            } else if (same(*mine, other)) {
                keep(id, other);
            } else {
                // A later version of what this run last wrote was made from
                // it, not from the older base: its values are changes, also
                // one that puts back the base's.
                if (theirsRemoves && !putBack && oursWritten && descends(other, *mine) && oursWritten(slot, id))
                    was = mine;
                keep(id, record(slot, was, *mine, other));
            }
        }
        for (qsizetype k = 0; k < o.size(); ++k) {
            const T& mine = o.at(k);
            const QUuid id = idOf(mine);
            if (ti.contains(id) || oi.value(id) != k)
                continue;
            // Removed there and unchanged here: removed. Changed here, or
            // added here: kept. A todo is never removed from the file (a
            // deleted one is marked so): a version that lacks one never
            // held it, whatever a version read between says.
            const T* was = find(b, bi, id);
            if (theirsRemoves && was && same(*was, mine) && slot != PersistenceSnapshot::tasksSlot)
                continue;
            keep(id, mine);
        }
        out = ordered(o, t, oi, ti, kept, keptAt);
    }

    // Both sides' orders woven into one, the same whichever side is ours: a
    // record only one side holds stays where that side has it, before the
    // next record both hold; where both sides have a record of their own at
    // the same place (or hold two shared ones in opposite orders) the
    // earlier made goes first, then the lower id. A side whose records the
    // other holds in the same order comes out as the other's order itself,
    // so merging the result again changes nothing.
    template <typename T>
    static QList<T> ordered(const QList<T>& o, const QList<T>& t, const QHash<QUuid, qsizetype>& oi,
                            const QHash<QUuid, qsizetype>& ti, const QList<T>& kept,
                            const QHash<QUuid, qsizetype>& keptAt) {
        QList<T> out;
        out.reserve(kept.size());
        std::vector<bool> placed(std::size_t(kept.size()), false);
        const auto next = [&](const QList<T>& list, qsizetype& k) -> qsizetype {
            for (; k < list.size(); ++k) {
                const qsizetype at = keptAt.value(idOf(list.at(k)), -1);
                if (at >= 0 && !placed[std::size_t(at)])
                    return at;
            }
            return -1;
        };
        qsizetype i = 0, j = 0;
        for (;;) {
            const qsizetype x = next(o, i), y = next(t, j);
            if (x < 0 && y < 0)
                break;
            qsizetype take = x < 0 ? y : x;
            if (x >= 0 && y >= 0 && x != y) {
                const bool xOnlyOurs = !ti.contains(idOf(kept.at(x)));
                const bool yOnlyTheirs = !oi.contains(idOf(kept.at(y)));
                if (xOnlyOurs != yOnlyTheirs)
                    take = xOnlyOurs ? x : y;
                else
                    take = madeBefore(kept.at(x), kept.at(y)) ? x : y;
            }
            placed[std::size_t(take)] = true;
            out.append(kept.at(take));
        }
        return out;
    }
};

} // namespace

bool DataFileMerger::sameInFile(const PersistenceSnapshot& a, const PersistenceSnapshot& b) {
    if (a.schemaVersion != b.schemaVersion)
        return false;
    const auto alike = [&](auto member) {
        const auto& x = a.*member;
        const auto& y = b.*member;
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!same(x.at(i), y.at(i)))
                return false;
        return true;
    };
    using S = PersistenceSnapshot;
    return alike(&S::stages) && alike(&S::tasks) && alike(&S::captures) && alike(&S::operations) &&
           alike(&S::goals) && alike(&S::projects) && alike(&S::contextRecords) && alike(&S::focusSessions) &&
           alike(&S::reviews) && alike(&S::relations) && alike(&S::agentProgressRecords) &&
           alike(&S::agentTaskLinks);
}

DataFileMerger::Result DataFileMerger::merge(const PersistenceSnapshot& base, const PersistenceSnapshot& ours,
                                             const PersistenceSnapshot& theirs, Theirs kind, const Held* oursHeld,
                                             const Written& oursWritten) {
    Result result;
    result.merged.schemaVersion = std::max(ours.schemaVersion, theirs.schemaVersion);
    Merge m{base, ours, theirs, result, kind != Theirs::copy, kind == Theirs::putBack, oursHeld, oursWritten};
    using S = PersistenceSnapshot;
    m.list(&S::stages, S::stagesSlot);
    m.list(&S::tasks, S::tasksSlot);
    m.list(&S::captures, S::capturesSlot);
    m.list(&S::operations, S::operationsSlot);
    m.list(&S::goals, S::goalsSlot);
    m.list(&S::projects, S::projectsSlot);
    m.list(&S::contextRecords, S::contextRecordsSlot);
    m.list(&S::focusSessions, S::focusSessionsSlot);
    m.list(&S::reviews, S::reviewsSlot);
    m.list(&S::relations, S::relationsSlot);
    m.list(&S::agentProgressRecords, S::agentProgressRecordsSlot);
    m.list(&S::agentTaskLinks, S::agentTaskLinksSlot);
    return result;
}
