#include "RepositoryFixtures.h"
#include "repository/DataFileJoin.h"
#include "repository/RecordAccess.h"

#include "support/FastJson.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QtTest>

using namespace Fixture;
using S = PersistenceSnapshot;

namespace {

QByteArray fileOf(const S& s) {
    return QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact);
}

// The file with each list in the order of its ids.
QByteArray unordered(S s) {
    const auto byId = [](auto& list) {
        std::sort(list.begin(), list.end(),
                  [](const auto& x, const auto& y) { return RecordAccess::idOf(x) < RecordAccess::idOf(y); });
    };
    byId(s.stages), byId(s.tasks), byId(s.captures), byId(s.operations), byId(s.goals), byId(s.projects);
    byId(s.contextRecords), byId(s.focusSessions), byId(s.reviews), byId(s.relations);
    byId(s.agentProgressRecords), byId(s.agentTaskLinks);
    return fileOf(s);
}

S join(const S& a, const S& b) {
    return DataFileJoin::join(a, b).merged;
}

// The first todo, or todo history entry, that two files hold differently:
// what a failed law shows.
QByteArray firstDifference(const S& x, const S& y) {
    const QJsonObject xo = x.toJson(), yo = y.toJson();
    const auto byId = [](const QJsonArray& list) {
        QMap<QString, QJsonValue> out;
        for (const QJsonValue& v : list)
            out.insert(v.toObject().value(QStringLiteral("id")).toString(), v);
        return out;
    };
    const auto entries = [](const QJsonObject& o) {
        return o.value(QStringLiteral("revisions")).toObject().value(QStringLiteral("records")).toObject()
            .value(QStringLiteral("tasks")).toObject();
    };
    const QMap<QString, QJsonValue> xt = byId(xo.value(QStringLiteral("tasks")).toArray());
    const QMap<QString, QJsonValue> yt = byId(yo.value(QStringLiteral("tasks")).toArray());
    const QJsonObject xh = entries(xo), yh = entries(yo);
    QStringList ids = xt.keys() + yt.keys();
    ids.removeDuplicates();
    for (const QString& id : std::as_const(ids))
        if (xt.value(id) != yt.value(id) || xh.value(id) != yh.value(id))
            return (id + u'\n' + QJsonDocument(QJsonArray{xt.value(id), xh.value(id)}).toJson(QJsonDocument::Compact) +
                    u'\n' + QJsonDocument(QJsonArray{yt.value(id), yh.value(id)}).toJson(QJsonDocument::Compact))
                .toUtf8();
    return QByteArrayLiteral("(elsewhere than the todos)");
}

// One machine's own version of the file, changed as the repository does:
// each change counted in the record's history.
struct Machine {
    QString name;
    S file;

    void changeTask(qsizetype i, const std::function<void(AmbrelTask&)>& change, int seconds) {
        AmbrelTask& t = file.tasks[i];
        const QByteArray before = S::recordBytes(t);
        change(t);
        ++t.version;
        t.updatedAt = at(seconds);
        DataFileJoin::noteChange(file.history, S::tasksSlot, t.id, &before, S::recordBytes(t), name,
                                 at(seconds).toSecsSinceEpoch());
    }
    void addTask(const AmbrelTask& t) {
        file.tasks.append(t);
        DataFileJoin::noteChange(file.history, S::tasksSlot, t.id, nullptr, S::recordBytes(t), name,
                                 t.updatedAt.toSecsSinceEpoch());
    }
    void addCapture(const AmbrelCapture& c) {
        file.captures.append(c);
        DataFileJoin::noteChange(file.history, S::capturesSlot, c.id, nullptr, S::recordBytes(c), name,
                                 c.updatedAt.toSecsSinceEpoch());
    }
    void removeCapture(qsizetype i, int seconds) {
        const AmbrelCapture c = file.captures.takeAt(i);
        DataFileJoin::noteRemoval(file.history, S::capturesSlot, c.id, S::recordBytes(c), name, at(seconds));
    }
    // Another program's edit: the bytes change, the history does not.
    void editTaskByHand(qsizetype i, const std::function<void(AmbrelTask&)>& change) { change(file.tasks[i]); }
    void take(const S& other) { file = join(file, other); }
};

// What every machine starts from: a file today's Ambrel wrote, no history.
S makeOlder() {
    S s;
    s.schemaVersion = FileAmbrelRepository::currentSchemaVersion;
    // Ids fixed, so that a seed makes the same versions in every run.
    const auto id = [](int n) { return QUuid::createUuidV5(QUuid(), QStringLiteral("older/%1").arg(n)); };
    AmbrelStage st = stage();
    st.id = id(0);
    s.stages = {st};
    for (int i = 0; i < 4; ++i) {
        s.tasks.append(task(st, QStringLiteral("todo %1").arg(i)));
        s.tasks.last().id = id(1 + i);
    }
    s.captures = {capture(6, QStringLiteral("买牛奶")), capture(7, QStringLiteral("call mum"))};
    s.captures[0].id = id(5);
    s.captures[1].id = id(6);
    return s;
}

const S& older() {
    static const S made = makeOlder();
    return made;
}

QUuid seededId(quint32 seed, int n) {
    return QUuid::createUuidV5(QUuid(), QStringLiteral("%1/%2").arg(seed).arg(n));
}

// Machines changing and syncing at random; every version any of them held.
QList<S> generated(quint32 seed, QList<Machine>* end = nullptr) {
    QRandomGenerator rng(seed);
    QList<Machine> machines;
    for (const char* name : {"aaaa", "bbbb", "cccc"})
        machines.append(Machine{QString::fromLatin1(name), older()});
    QList<S> seen{older()};
    for (int step = 0; step < 60; ++step) {
        Machine& m = machines[rng.bounded(int(machines.size()))];
        // Several changes a second, so that ties are common.
        const int seconds = 100 + step / 3;
        const qsizetype i = rng.bounded(int(m.file.tasks.size()));
        switch (rng.bounded(12)) {
        case 0:
        case 1:
            m.changeTask(i, [&](AmbrelTask& t) { t.title = QStringLiteral("%1 %2").arg(m.name).arg(step); }, seconds);
            break;
        case 2:
            m.changeTask(i,
                         [&](AmbrelTask& t) {
                             const bool done = t.status == TaskStatus::completed;
                             t.status = done ? TaskStatus::pending : TaskStatus::completed;
                             t.completedAt = done ? std::nullopt : std::optional(at(seconds));
                         },
                         seconds);
            break;
        case 3:
            m.changeTask(i, [&](AmbrelTask& t) { t.note = QStringLiteral("note %1").arg(step); }, seconds);
            break;
        case 4:
            if (!m.file.tasks.at(i).deletedAt)
                m.changeTask(i, [&](AmbrelTask& t) { t.deletedAt = at(seconds); }, seconds);
            break;
        case 5: {
            AmbrelTask t = task(m.file.stages.first(), QStringLiteral("new %1").arg(step));
            t.id = seededId(seed, step);
            t.createdAt = t.updatedAt = at(seconds);
            m.addTask(t);
            break;
        }
        case 6:
            if (!m.file.captures.isEmpty() && rng.bounded(2) == 0) {
                m.removeCapture(rng.bounded(int(m.file.captures.size())), seconds);
            } else {
                AmbrelCapture c = capture(seconds, QStringLiteral("capture %1").arg(step));
                c.id = seededId(seed, 1000 + step);
                m.addCapture(c);
            }
            break;
        case 8:
            // Cleared: a restore, or a note taken away.
            if (m.file.tasks.at(i).deletedAt)
                m.changeTask(i, [&](AmbrelTask& t) { t.deletedAt.reset(); }, seconds);
            else if (m.file.tasks.at(i).note)
                m.changeTask(i, [&](AmbrelTask& t) { t.note.reset(); }, seconds);
            break;
        case 9:
            if (rng.bounded(2) == 0)
                m.editTaskByHand(i, [&](AmbrelTask& t) { t.title = QStringLiteral("by hand %1").arg(step); });
            else
                m.editTaskByHand(i, [&](AmbrelTask& t) {
                    t.note = QStringLiteral("hand note %1").arg(step);
                    t.updatedAt = at(seconds);
                });
            break;
        case 10:
            // A stale copy carried back: an earlier version of anyone's.
            m.take(seen.at(rng.bounded(int(seen.size()))));
            break;
        default:
            m.take(machines.at(rng.bounded(int(machines.size()))).file);
        }
        seen.append(m.file);
    }
    if (end)
        *end = machines;
    return seen;
}

S readCase(const QString& folder, const char* name) {
    QFile file(QStringLiteral(AMBREL_TEST_DATA_DIR "/crossing-merges/%1/%2.json").arg(folder, QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("%s", qPrintable(file.fileName()));
    QByteArray bytes = file.readAll();
    bytes.reserve(bytes.size() + Json::FastDocument::padding);
    return S::fromBytes(bytes);
}

} // namespace

class tst_DataFileJoin : public QObject {
    Q_OBJECT

private slots:
    // Any versions, joined in any order, any number of times, give the
    // same bytes.
    void joinIsALattice_data() {
        QTest::addColumn<quint32>("seed");
        // JOIN_SEEDS=n runs seeds 1 to n, for a longer look.
        const quint32 seeds = qEnvironmentVariableIntValue("JOIN_SEEDS") > 0 ? quint32(qEnvironmentVariableIntValue("JOIN_SEEDS")) : 24;
        for (quint32 seed = 1; seed <= seeds; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void joinIsALattice() {
        QFETCH(quint32, seed);
        const QList<S> seen = generated(seed);
        QRandomGenerator rng(seed * 7919u);
        for (int n = 0; n < 15; ++n) {
            const S& a = seen.at(rng.bounded(int(seen.size())));
            const S& b = seen.at(rng.bounded(int(seen.size())));
            const S& c = seen.at(rng.bounded(int(seen.size())));
            const S ab = join(a, b);
            QCOMPARE(fileOf(join(b, a)), fileOf(ab));
            // Idempotent once joined: a version read with an outside edit
            // in it is one version more than itself.
            QCOMPARE(fileOf(join(a, a)), fileOf(a));
            QCOMPARE(fileOf(join(ab, ab)), fileOf(ab));
            QVERIFY2(fileOf(join(ab, b)) == fileOf(ab), firstDifference(join(ab, b), ab).constData());
            // The same records and histories; records neither side held
            // alike may come in another order, which the next join settles.
            const S left = join(ab, c), right = join(a, join(b, c));
            QVERIFY2(unordered(left) == unordered(right), firstDifference(left, right).constData());
        }
    }

    // Once every machine has taken every other's version, all hold the
    // same bytes, and no further join changes them.
    void machinesSettle() {
        for (quint32 seed = 1; seed <= 6; ++seed) {
            QList<Machine> machines;
            generated(seed, &machines);
            for (Machine& m : machines)
                for (const Machine& other : std::as_const(machines))
                    m.take(other.file);
            for (Machine& m : machines)
                for (const Machine& other : std::as_const(machines))
                    m.take(other.file);
            for (const Machine& m : std::as_const(machines))
                QCOMPARE(fileOf(m.file), fileOf(machines.first().file));
        }
    }

    // Two machines rename one todo apart: both name the same loser, and a
    // third that joins both later names it too; a copy holding it is worth
    // keeping until that field changes again.
    void aLossIsNamedAlikeEverywhere() {
        Machine a{QStringLiteral("aaaa"), older()}, b{QStringLiteral("bbbb"), older()};
        a.changeTask(0, [](AmbrelTask& t) { t.title = QStringLiteral("from a"); }, 100);
        b.changeTask(0, [](AmbrelTask& t) { t.title = QStringLiteral("from b"); }, 101);
        b.changeTask(1, [](AmbrelTask& t) { t.note = QStringLiteral("only b"); }, 101);
        const DataFileMerger::Result onA = DataFileJoin::join(a.file, b.file);
        const DataFileMerger::Result onB = DataFileJoin::join(b.file, a.file);
        QCOMPARE(fileOf(onA.merged), fileOf(onB.merged));
        QCOMPARE(onA.merged.tasks.at(0).title, QStringLiteral("from b"));
        QCOMPARE(onA.merged.tasks.at(1).note, std::optional<QString>(QStringLiteral("only b")));
        QCOMPARE(onA.lostOurs.size(), 1);
        QCOMPARE(onA.lostOurs.first().title, QStringLiteral("from a"));
        QVERIFY(onA.lostTheirs.isEmpty());
        QCOMPARE(onB.lostTheirs.size(), 1);
        QCOMPARE(onB.lostTheirs.first().title, QStringLiteral("from a"));
        // A's version kept beside the file still holds the lost title.
        const DataFileMerger::Result again = DataFileJoin::join(onB.merged, a.file);
        QCOMPARE(fileOf(again.merged), fileOf(onB.merged));
        QCOMPARE(again.lostTheirs.size(), 1);
        QVERIFY(!DataFileJoin::holdsAll(onB.merged, a.file));
        QVERIFY(DataFileJoin::holdsAll(onB.merged, b.file));
        QVERIFY(DataFileJoin::holdsAll(onB.merged, older()));
        // Renamed again after the merge: the loss is the user's choice now.
        Machine c{QStringLiteral("cccc"), onB.merged};
        c.changeTask(0, [](AmbrelTask& t) { t.title = QStringLiteral("settled"); }, 200);
        QVERIFY(DataFileJoin::holdsAll(c.file, a.file));
        QVERIFY(DataFileJoin::join(c.file, a.file).lostTheirs.isEmpty());
    }

    // One deletes a todo, a second restores it from there, a third renames
    // the version before the delete, a fourth notes on the deleted one:
    // every grouping keeps it restored, renamed and noted.
    void aRestoreHoldsInAnyGrouping() {
        Machine del{QStringLiteral("aaaa"), older()}, ren{QStringLiteral("cccc"), older()};
        del.changeTask(0, [](AmbrelTask& t) { t.deletedAt = at(100); }, 100);
        Machine res{QStringLiteral("bbbb"), del.file}, note{QStringLiteral("dddd"), del.file};
        res.changeTask(0, [](AmbrelTask& t) { t.deletedAt.reset(); }, 110);
        ren.changeTask(0, [](AmbrelTask& t) { t.title = QStringLiteral("renamed"); }, 105);
        note.changeTask(0, [](AmbrelTask& t) { t.note = QStringLiteral("noted"); }, 108);
        const S one = join(join(res.file, ren.file), note.file);
        const S two = join(res.file, join(ren.file, note.file));
        const S three = join(join(note.file, res.file), ren.file);
        QCOMPARE(fileOf(two), fileOf(one));
        QCOMPARE(fileOf(three), fileOf(one));
        const AmbrelTask& t = one.tasks.at(0);
        QVERIFY(!t.deletedAt);
        QCOMPARE(t.title, QStringLiteral("renamed"));
        QCOMPARE(t.note, std::optional<QString>(QStringLiteral("noted")));
        QVERIFY(DataFileJoin::join(join(res.file, ren.file), note.file).lostOurs.isEmpty());
    }

    // Another program's edit of a record with history is a version of its
    // own, made after the one its history names: it wins over that one,
    // meets other machines' changes field by field, and a copy holding it
    // is never judged to hold nothing.
    void anOutsideEditIsAVersion_data() {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("named");
        QTest::newRow("nothing elsewhere") << QString() << QStringLiteral("by hand") << QString() << false;
        QTest::newRow("a note elsewhere, later") << QStringLiteral("note") << QStringLiteral("by hand")
                                                 << QStringLiteral("from b") << false;
        // The edit tells which fields it changed: two renames made apart.
        QTest::newRow("a rename elsewhere, later") << QStringLiteral("title") << QStringLiteral("from b") << QString()
                                                   << true;
        QTest::newRow("a rename elsewhere, earlier") << QStringLiteral("title-early") << QStringLiteral("by hand")
                                                     << QString() << true;
    }
    void anOutsideEditIsAVersion() {
        QFETCH(QString, elsewhere);
        QFETCH(QString, title);
        QFETCH(QString, note);
        QFETCH(bool, named);
        // Both hold a's change of todo 0; the hand edit is made at 150.
        Machine a{QStringLiteral("aaaa"), older()};
        a.changeTask(0, [](AmbrelTask& t) { t.title = QStringLiteral("from a"); }, 100);
        Machine b{QStringLiteral("bbbb"), a.file};
        const S named0 = a.file;
        a.editTaskByHand(0, [](AmbrelTask& t) {
            t.title = QStringLiteral("by hand");
            t.updatedAt = at(150);
        });
        if (elsewhere == QLatin1String("note"))
            b.changeTask(0, [](AmbrelTask& t) { t.note = QStringLiteral("from b"); }, 200);
        else if (elsewhere == QLatin1String("title"))
            b.changeTask(0, [](AmbrelTask& t) { t.title = QStringLiteral("from b"); }, 200);
        else if (elsewhere == QLatin1String("title-early"))
            b.changeTask(0, [](AmbrelTask& t) { t.title = QStringLiteral("from b"); }, 120);
        // With or without the version both last shared: the edit alone
        // tells what it changed.
        const DataFileJoin::Base base = [&] { return named0; };
        for (const DataFileMerger::Result& r :
             {DataFileJoin::join(b.file, a.file, base), DataFileJoin::join(a.file, b.file, base),
              DataFileJoin::join(b.file, a.file), DataFileJoin::join(a.file, b.file)}) {
            const AmbrelTask& t = r.merged.tasks.at(0);
            QCOMPARE(t.title, title);
            QCOMPARE(t.note.value_or(QString()), note);
            QCOMPARE(!(r.lostOurs + r.lostTheirs).isEmpty(), named);
        }
        const S merged = DataFileJoin::join(b.file, a.file, base).merged;
        QCOMPARE(fileOf(DataFileJoin::join(a.file, b.file, base).merged), fileOf(merged));
        QCOMPARE(fileOf(join(a.file, b.file)), fileOf(merged));
        // Taken in, the edit is one version: the version it was made from
        // brings nothing back, and the file read again is the same.
        QCOMPARE(fileOf(join(merged, named0)), fileOf(merged));
        QCOMPARE(fileOf(join(merged, merged)), fileOf(merged));
        // Where the edit won, a copy of the version before it holds nothing
        // more; the edited copy itself was worth keeping until taken in.
        QVERIFY(!DataFileJoin::holdsAll(b.file, a.file));
        if (title == QLatin1String("by hand"))
            QVERIFY(DataFileJoin::holdsAll(merged, a.file));
    }

    // Two machines' hand edits of one todo, each of another field, one a
    // field taken away that was set before the todo had history: both hold,
    // in any grouping with a version neither edited, and nothing is named.
    void handEditsMadeApartBothHold() {
        S start = older();
        start.tasks[0].note = QStringLiteral("old note");
        Machine a{QStringLiteral("aaaa"), start};
        a.changeTask(0, [](AmbrelTask& t) { t.title = QStringLiteral("from a"); }, 100);
        Machine b{QStringLiteral("bbbb"), a.file}, c{QStringLiteral("cccc"), a.file};
        a.editTaskByHand(0, [](AmbrelTask& t) { t.title = QStringLiteral("by hand"); });
        b.editTaskByHand(0, [](AmbrelTask& t) {
            t.note.reset();
            t.updatedAt = at(90);
        });
        c.changeTask(0, [](AmbrelTask& t) { t.priority = TaskPriority::high; }, 95);
        const QList<S> joins{join(join(a.file, b.file), c.file), join(a.file, join(b.file, c.file)),
                             join(join(c.file, a.file), b.file), join(join(b.file, c.file), a.file)};
        for (const S& j : joins) {
            QCOMPARE(unordered(j), unordered(joins.first()));
            const AmbrelTask& t = j.tasks.at(0);
            QCOMPARE(t.title, QStringLiteral("by hand"));
            QVERIFY(!t.note);
            QCOMPARE(t.priority, TaskPriority::high);
        }
        const DataFileMerger::Result r = DataFileJoin::join(join(a.file, b.file), c.file);
        QVERIFY((r.lostOurs + r.lostTheirs).isEmpty());
        // Each edited copy is held whole once joined.
        QVERIFY(DataFileJoin::holdsAll(r.merged, a.file));
        QVERIFY(DataFileJoin::holdsAll(r.merged, b.file));
    }

    // An edit read at a start, then changed here in another field: the
    // edit still wins over the version it was made from.
    void anOutsideEditChangedAgainStaysAVersion() {
        Machine a{QStringLiteral("aaaa"), older()};
        a.changeTask(0, [](AmbrelTask& t) { t.title = QStringLiteral("from a"); }, 100);
        const S named0 = a.file;
        a.editTaskByHand(0, [](AmbrelTask& t) { t.title = QStringLiteral("by hand"); });
        a.changeTask(0, [](AmbrelTask& t) { t.note = QStringLiteral("then a note"); }, 300);
        for (const S& merged : {join(a.file, named0), join(named0, a.file)}) {
            QCOMPARE(merged.tasks.at(0).title, QStringLiteral("by hand"));
            QCOMPARE(merged.tasks.at(0).note, std::optional<QString>(QStringLiteral("then a note")));
        }
        // Renamed apart from the edit on a machine that had the note too
        // little: the edit meets it as a change made apart.
        Machine b{QStringLiteral("bbbb"), named0};
        b.changeTask(0, [](AmbrelTask& t) { t.note = QStringLiteral("b's note"); }, 200);
        const DataFileMerger::Result r = DataFileJoin::join(b.file, a.file);
        QCOMPARE(r.merged.tasks.at(0).title, QStringLiteral("by hand"));
        QCOMPARE(fileOf(join(a.file, b.file)), fileOf(r.merged));
    }

    // A ticked on two machines, each at its own second, is one change.
    void theSameStateReachedIsNoLoss() {
        Machine a{QStringLiteral("aaaa"), older()}, b{QStringLiteral("bbbb"), older()};
        const auto tick = [](int s) {
            return [s](AmbrelTask& t) {
                t.status = TaskStatus::completed;
                t.completedAt = at(s);
            };
        };
        a.changeTask(0, tick(100), 100);
        b.changeTask(0, tick(105), 105);
        const DataFileMerger::Result r = DataFileJoin::join(a.file, b.file);
        QVERIFY(r.lostOurs.isEmpty());
        QVERIFY(r.lostTheirs.isEmpty());
        QCOMPARE(r.merged.tasks.at(0).status, TaskStatus::completed);
    }

    // A capture confirmed on one machine and deleted on another stays
    // removed, and no older version brings it back.
    void aRemovedRecordStaysRemoved() {
        Machine a{QStringLiteral("aaaa"), older()}, b{QStringLiteral("bbbb"), older()};
        const S before = a.file;
        a.removeCapture(0, 100);
        b.removeCapture(0, 101);
        const S ab = join(a.file, b.file);
        QCOMPARE(ab.captures.size(), 1);
        QCOMPARE(fileOf(join(b.file, a.file)), fileOf(ab));
        QCOMPARE(fileOf(join(ab, before)), fileOf(ab));
        QVERIFY(DataFileJoin::holdsAll(ab, before));
        // One side removed it, the other changed it apart: still removed.
        Machine c{QStringLiteral("cccc"), older()};
        AmbrelCapture& edited = c.file.captures[0];
        const QByteArray was = S::recordBytes(edited);
        edited.rawText = QStringLiteral("买牛奶和面包");
        DataFileJoin::noteChange(c.file.history, S::capturesSlot, edited.id, &was, S::recordBytes(edited),
                                 c.name, 102);
        QCOMPARE(join(ab, c.file).captures.size(), 1);
        QCOMPARE(fileOf(join(ab, c.file)), fileOf(join(c.file, ab)));
        // The edit went with it: named as lost on both sides, by its text.
        const QString editedText = edited.rawText;
        const auto named = [&](const QList<DataFileMerger::Record>& records) {
            return std::any_of(records.cbegin(), records.cend(),
                               [&](const DataFileMerger::Record& r) { return r.title == editedText; });
        };
        QVERIFY(named(DataFileJoin::join(ab, c.file).lostTheirs));
        QVERIFY(named(DataFileJoin::join(c.file, ab).lostOurs));
        QVERIFY(!DataFileJoin::holdsAll(ab, c.file));
        // Committed apart from the removal (confirmed into a todo there):
        // done, so nothing is named and a copy of it holds nothing.
        Machine e{QStringLiteral("eeee"), older()};
        AmbrelCapture& confirmed = e.file.captures[0];
        const QByteArray received = S::recordBytes(confirmed);
        confirmed.status = CaptureStatus::committed;
        DataFileJoin::noteChange(e.file.history, S::capturesSlot, confirmed.id, &received, S::recordBytes(confirmed),
                                 e.name, 102);
        QCOMPARE(join(ab, e.file).captures.size(), 1);
        QVERIFY(DataFileJoin::join(ab, e.file).lostTheirs.isEmpty());
        QVERIFY(DataFileJoin::join(e.file, ab).lostOurs.isEmpty());
        QVERIFY(DataFileJoin::holdsAll(ab, e.file));
        // An older version without history of its own is no edit: nothing named.
        QVERIFY(DataFileJoin::join(ab, before).lostTheirs.isEmpty());
        // Added again after the removal was seen: back.
        Machine d{QStringLiteral("dddd"), ab};
        d.addCapture(before.captures.at(0));
        QCOMPARE(join(d.file, ab).captures.size(), 2);
        QCOMPARE(join(ab, d.file).captures.size(), 2);
    }

    // A file without history reads as it is; the first change adds history,
    // which reads back the same, and a copy without history that the file
    // has since changed from holds nothing more.
    void historyIsAddedByTheFirstWrite() {
        const S old = older();
        QVERIFY(!fileOf(old).contains("revisions"));
        Machine a{QStringLiteral("aaaa"), old};
        a.changeTask(2, [](AmbrelTask& t) { t.title = QStringLiteral("changed"); }, 100);
        a.removeCapture(1, 100);
        const QByteArray bytes = fileOf(a.file);
        QVERIFY(bytes.contains("\"revisions\":"));
        QByteArray padded = bytes;
        padded.reserve(padded.size() + Json::FastDocument::padding);
        const S back = S::fromBytes(padded);
        QCOMPARE(back.history, a.file.history);
        QCOMPARE(fileOf(back), bytes);
        QCOMPARE(S::fromJson(QJsonDocument::fromJson(bytes).object()).history, a.file.history);
        QCOMPARE(fileOf(join(back, old)), bytes);
        QVERIFY(DataFileJoin::holdsAll(back, old));
        // An entry that does not read leaves its record without history, and
        // the file readable.
        QByteArray damaged = bytes;
        damaged.replace("\"v\":{\"", "\"v\":7,\"x\":{\"");
        QCOMPARE(S::fromJson(QJsonDocument::fromJson(damaged).object()).tasks.size(), old.tasks.size());
    }

    // Versions without history, merged against the one both last shared,
    // give the same records whichever machine merges them, and merging
    // the result again changes nothing.
    void versionsWithoutHistoryJoinAlike_data() {
        QTest::addColumn<QString>("folder");
        for (const char* folder : {"same-second-rename", "same-second-add", "version-only", "title-created-updated",
                                   "operation-title-created", "created-updated"})
            QTest::newRow(folder) << QString::fromLatin1(folder);
    }
    void versionsWithoutHistoryJoinAlike() {
        QFETCH(QString, folder);
        const S ours = readCase(folder, "ours"), theirs = readCase(folder, "theirs");
        const DataFileJoin::Base base = [&] { return readCase(folder, "base"); };
        const S here = DataFileJoin::join(ours, theirs, base).merged;
        const S there = DataFileJoin::join(theirs, ours, base).merged;
        QCOMPARE(fileOf(there), fileOf(here));
        QCOMPARE(fileOf(DataFileJoin::join(here, ours, base).merged), fileOf(here));
        QCOMPARE(fileOf(DataFileJoin::join(theirs, here, base).merged), fileOf(here));
        QCOMPARE(fileOf(join(here, there)), fileOf(here));
    }
};

QTEST_GUILESS_MAIN(tst_DataFileJoin)
#include "tst_datafilejoin.moc"
