#include "RepositoryFixtures.h"
#include "repository/DataFileMerger.h"
#include "repository/HeldTitles.h"

#include "support/FastJson.h"

#include <QRandomGenerator>
#include <QtTest>
#include <functional>

using namespace Fixture;
using Edit = std::function<void(PersistenceSnapshot&)>;
using Theirs = DataFileMerger::Theirs;
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(DataFileMerger::Theirs)

namespace {

// One of each kind the notice names, as both machines last shared them.
PersistenceSnapshot shared() {
    PersistenceSnapshot s;
    s.schemaVersion = FileAmbrelRepository::currentSchemaVersion;
    const AmbrelStage st = stage();
    s.stages = {st};
    s.goals = {goal(st)};
    s.projects = {project(st)};
    s.tasks = {task(st)};
    s.captures = {capture()};
    s.contextRecords = {record()};
    return s;
}

AmbrelTask& theTask(PersistenceSnapshot& s) { return s.tasks.first(); }

void touch(auto& record, int seconds) {
    if constexpr (requires { record.version; })
        ++record.version;
    record.updatedAt = at(seconds);
}

Edit none() {
    return [](PersistenceSnapshot&) {};
}
Edit tick(int seconds) {
    return [=](PersistenceSnapshot& s) {
        theTask(s).status = TaskStatus::completed;
        theTask(s).completedAt = at(seconds);
        touch(theTask(s), seconds);
    };
}
Edit untick(int seconds) {
    return [=](PersistenceSnapshot& s) {
        theTask(s).status = TaskStatus::pending;
        theTask(s).completedAt.reset();
        touch(theTask(s), seconds);
    };
}
Edit cancel(int seconds) {
    return [=](PersistenceSnapshot& s) {
        theTask(s).status = TaskStatus::cancelled;
        touch(theTask(s), seconds);
    };
}
Edit rename(const QString& title, int seconds) {
    return [=](PersistenceSnapshot& s) {
        theTask(s).title = title;
        touch(theTask(s), seconds);
    };
}
Edit trash(int seconds) {
    return [=](PersistenceSnapshot& s) {
        theTask(s).deletedAt = at(seconds);
        touch(theTask(s), seconds);
    };
}
Edit addTask(const QString& title) {
    return [=](PersistenceSnapshot& s) { s.tasks.append(task(s.stages.first(), title)); };
}
Edit removeTask(const QString& title) {
    return [=](PersistenceSnapshot& s) {
        s.tasks.removeIf([&](const AmbrelTask& t) { return t.title == title; });
    };
}
Edit originalTask() {
    return [](PersistenceSnapshot& s) {
        const QUuid id = theTask(s).id;
        theTask(s) = task(s.stages.first());
        theTask(s).id = id;
    };
}
Edit captureStatus(CaptureStatus status, int seconds) {
    return [=](PersistenceSnapshot& s) {
        s.captures.first().status = status;
        s.captures.first().updatedAt = at(seconds);
    };
}
Edit removeCapture() {
    return [](PersistenceSnapshot& s) { s.captures.clear(); };
}
Edit addCapture(const QString& text) {
    return [=](PersistenceSnapshot& s) { s.captures.append(capture(30, text)); };
}
Edit renameProject(const QString& title, int seconds) {
    return [=](PersistenceSnapshot& s) {
        s.projects.first().title = title;
        touch(s.projects.first(), seconds);
    };
}
Edit projectStatus(ProjectStatus status, int seconds) {
    return [=](PersistenceSnapshot& s) {
        s.projects.first().status = status;
        touch(s.projects.first(), seconds);
    };
}
Edit both(Edit a, Edit b) {
    return [=](PersistenceSnapshot& s) {
        a(s);
        b(s);
    };
}

// What the user would see of the data, one line a record, sorted.
QStringList seen(const PersistenceSnapshot& s) {
    QStringList out;
    for (const AmbrelTask& t : s.tasks)
        out.append(QStringLiteral("task %1 %2%3%4")
                       .arg(t.title, t.toJson().value(u"status").toString(),
                            t.completedAt ? QStringLiteral(" done") : QString(),
                            t.deletedAt ? QStringLiteral(" trashed") : QString()));
    for (const AmbrelCapture& c : s.captures)
        out.append(QStringLiteral("capture %1 %2").arg(c.rawText, c.toJson().value(u"status").toString()));
    for (const AmbrelProject& p : s.projects)
        out.append(QStringLiteral("project %1 %2").arg(p.title, p.toJson().value(u"status").toString()));
    for (const AmbrelGoal& g : s.goals)
        out.append(QStringLiteral("goal %1").arg(g.title));
    for (const AmbrelContextRecord& r : s.contextRecords)
        out.append(QStringLiteral("record %1").arg(r.title));
    out.sort();
    return out;
}

QStringList titles(const QList<DataFileMerger::Record>& records) {
    QStringList out;
    for (const auto& r : records)
        out.append(r.title);
    out.sort();
    return out;
}

const QStringList untouched{QStringLiteral("capture 买牛奶 received"), QStringLiteral("goal Ship it"),
                            QStringLiteral("project Move house planned"), QStringLiteral("record Landlord")};

QStringList with(QStringList lines, const QStringList& replaced = {}, const QStringList& added = {}) {
    for (const QString& line : replaced)
        lines.removeAll(line);
    lines.append(added);
    lines.sort();
    return lines;
}

// Data files as two machines make them from one they shared: records
// edited, trashed, removed, replaced by new ones, with changes within a
// second of each other or in the same instant, and titles drawn from a few
// so that both sides often pick the same.
class Generated {
public:
    explicit Generated(quint32 seed) : m_random(seed) {}

    PersistenceSnapshot base() {
        PersistenceSnapshot s;
        s.schemaVersion = FileAmbrelRepository::currentSchemaVersion;
        AmbrelStage st = stage();
        st.id = newId();
        s.stages = {st};
        for (int i = 0; i < 4; ++i)
            s.tasks.append(newTask(s));
        for (int i = 0; i < 2; ++i)
            s.projects.append(newProject(s));
        for (int i = 0; i < 2; ++i)
            s.captures.append(newCapture());
        return s;
    }

    // A few edits, as one machine makes them.
    void edit(PersistenceSnapshot& s) {
        const int edits = int(m_random.bounded(5));
        for (int n = 0; n < edits; ++n) {
            switch (m_random.bounded(9)) {
            case 0:
                if (AmbrelTask* t = pick(s.tasks)) {
                    t->title = title();
                    touch(*t);
                }
                break;
            case 1:
                if (AmbrelTask* t = pick(s.tasks); t && t->status == TaskStatus::pending) {
                    t->status = TaskStatus::completed;
                    t->completedAt = stamp();
                    touch(*t);
                }
                break;
            case 2:
                if (AmbrelTask* t = pick(s.tasks); t && !t->deletedAt) {
                    t->deletedAt = stamp();
                    touch(*t);
                }
                break;
            case 3:
                if (AmbrelProject* p = pick(s.projects)) {
                    p->title = title();
                    touch(*p);
                }
                break;
            case 4:
                if (AmbrelCapture* c = pick(s.captures)) {
                    c->status = CaptureStatus::needsReview;
                    c->updatedAt = stamp();
                }
                break;
            // A record gone, and one made in its place or beside it.
            case 5:
                if (!s.tasks.isEmpty())
                    s.tasks.removeAt(m_random.bounded(int(s.tasks.size())));
                s.tasks.append(newTask(s));
                break;
            case 6:
                if (!s.captures.isEmpty())
                    s.captures.removeAt(m_random.bounded(int(s.captures.size())));
                s.captures.append(newCapture());
                break;
            case 7:
                s.projects.append(newProject(s));
                break;
            default:
                s.tasks.append(newTask(s));
                break;
            }
        }
    }

private:
    QUuid newId() {
        QByteArray bytes(16, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(m_random.bounded(256));
        bytes[6] = char((bytes[6] & 0x0F) | 0x40);
        bytes[8] = char((bytes[8] & 0x3F) | 0x80);
        return QUuid::fromRfc4122(bytes);
    }
    // Within one second, or the very same instant.
    QDateTime stamp() { return at(10).addMSecs(qint64(m_random.bounded(4)) * 300); }
    QString title() {
        static const QStringList titles{QStringLiteral("Call the bank"), QStringLiteral("Pay rent"),
                                        QStringLiteral("Book flights")};
        return titles.at(m_random.bounded(int(titles.size())));
    }
    template <typename T> T* pick(QList<T>& list) {
        return list.isEmpty() ? nullptr : &list[m_random.bounded(int(list.size()))];
    }
    template <typename T> void touch(T& record) {
        ++record.version;
        record.updatedAt = stamp();
    }
    AmbrelTask newTask(const PersistenceSnapshot& s) {
        AmbrelTask t = task(s.stages.first(), title());
        t.id = newId();
        t.createdAt = t.updatedAt = stamp();
        return t;
    }
    AmbrelProject newProject(const PersistenceSnapshot& s) {
        AmbrelProject p = project(s.stages.first());
        p.id = newId();
        p.title = title();
        p.createdAt = p.updatedAt = stamp();
        return p;
    }
    AmbrelCapture newCapture() {
        AmbrelCapture c = capture(10, title());
        c.id = newId();
        c.createdAt = c.updatedAt = stamp();
        return c;
    }

    QRandomGenerator m_random;
};

// What the data file would hold, byte for byte.
QByteArray fileOf(const PersistenceSnapshot& s) {
    return QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact);
}

} // namespace

class tst_DataFileMerger : public QObject {
    Q_OBJECT

private slots:
    void merge_data() {
        QTest::addColumn<Edit>("baseEdit");
        QTest::addColumn<Edit>("oursEdit");
        QTest::addColumn<Edit>("theirsEdit");
        QTest::addColumn<Theirs>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QStringList>("lostOurs");
        QTest::addColumn<QStringList>("lostTheirs");

        const QString pending = QStringLiteral("task Call the bank pending");
        const QStringList base = with(untouched, {}, {pending});
        const auto tasks = [&](const QStringList& lines) { return with(untouched, {}, lines); };
        const Theirs file = Theirs::madeFromBase;

        QTest::newRow("tick here only") << none() << tick(10) << none() << file
                                        << tasks({"task Call the bank completed done"}) << QStringList()
                                        << QStringList() << QStringList();
        QTest::newRow("rename there only") << none() << none() << rename("Call the bank at 9", 10) << file
                                           << tasks({"task Call the bank at 9 pending"})
                                           << QStringList{"Call the bank at 9"} << QStringList() << QStringList();
        QTest::newRow("tick here, rename there")
            << none() << tick(10) << rename("Call the bank at 9", 12) << file
            << tasks({"task Call the bank at 9 completed done"}) << QStringList{"Call the bank at 9"}
            << QStringList() << QStringList();
        QTest::newRow("rename here, tick there")
            << none() << rename("Call the bank at 9", 12) << tick(10) << file
            << tasks({"task Call the bank at 9 completed done"}) << QStringList{"Call the bank at 9"}
            << QStringList() << QStringList();
        QTest::newRow("both renamed, theirs later")
            << none() << rename("Ours", 10) << rename("Theirs", 20) << file << tasks({"task Theirs pending"})
            << QStringList{"Theirs"} << QStringList{"Ours"} << QStringList();
        QTest::newRow("both renamed, ours later")
            << none() << rename("Ours", 20) << rename("Theirs", 10) << file << tasks({"task Ours pending"})
            << QStringList() << QStringList() << QStringList{"Theirs"};
        QTest::newRow("the same rename on both") << none() << rename("Same", 10) << rename("Same", 10) << file
                                                 << tasks({"task Same pending"}) << QStringList() << QStringList()
                                                 << QStringList();
        // A state and its time are one change: never a cancelled todo with
        // a completion time.
        QTest::newRow("ticked here, cancelled there later")
            << none() << tick(10) << cancel(20) << file << tasks({"task Call the bank cancelled"})
            << QStringList{"Call the bank"} << QStringList{"Call the bank"} << QStringList();
        // Ticked on both machines, each at its own second: one change, made
        // twice; the later time stays and nothing is named.
        QTest::newRow("ticked on both, theirs later")
            << none() << tick(10) << tick(12) << file << tasks({"task Call the bank completed done"})
            << QStringList{"Call the bank"} << QStringList() << QStringList();
        QTest::newRow("ticked on both, ours later")
            << none() << tick(12) << tick(10) << file << tasks({"task Call the bank completed done"})
            << QStringList() << QStringList() << QStringList();
        QTest::newRow("added on both sides")
            << none() << addTask("Pay rent") << addTask("Book flights") << file
            << with(base, {}, {"task Pay rent pending", "task Book flights pending"})
            << QStringList{"Book flights"} << QStringList() << QStringList();
        QTest::newRow("trashed there, unchanged here") << none() << none() << trash(10) << file
                                                       << tasks({"task Call the bank pending trashed"})
                                                       << QStringList{"Call the bank"} << QStringList()
                                                       << QStringList();
        QTest::newRow("trashed here, renamed there")
            << none() << trash(12) << rename("Call the bank at 9", 10) << file
            << tasks({"task Call the bank at 9 pending trashed"}) << QStringList{"Call the bank at 9"}
            << QStringList() << QStringList();
        QTest::newRow("removed here, unchanged there")
            << none() << removeCapture() << none() << file << with(base, {"capture 买牛奶 received"})
            << QStringList() << QStringList() << QStringList();
        QTest::newRow("removed there, changed here")
            << none() << captureStatus(CaptureStatus::needsReview, 10) << removeCapture() << file
            << with(base, {"capture 买牛奶 received"}, {"capture 买牛奶 needs_review"}) << QStringList()
            << QStringList() << QStringList();
        // The lost todo: one machine confirms its capture while the
        // other captures something else.
        QTest::newRow("confirmed here, captured there")
            << none() << both(captureStatus(CaptureStatus::committed, 10), addTask("买牛奶"))
            << addCapture("订机票") << file
            << with(base, {"capture 买牛奶 received"},
                    {"capture 买牛奶 committed", "task 买牛奶 pending", "capture 订机票 received"})
            << QStringList{"订机票"} << QStringList() << QStringList();
        // Their version was made from ours (a higher version, no earlier):
        // they saw the tick and took it back. Two edits there that never saw
        // the tick look the same, so the tick is named.
        QTest::newRow("unticked there after seeing the tick")
            << none() << tick(10) << both(tick(10), untick(20)) << file << base << QStringList{"Call the bank"}
            << QStringList{"Call the bank"} << QStringList();
        QTest::newRow("their later version renamed it again")
            << none() << rename("At 9", 10) << both(rename("At 9", 10), rename("At 10", 20)) << file
            << tasks({"task At 10 pending"}) << QStringList{"At 10"} << QStringList() << QStringList();
        QTest::newRow("project renamed here, its status changed there")
            << none() << renameProject("Move flat", 10) << projectStatus(ProjectStatus::active, 12) << file
            << with(base, {"project Move house planned"}, {"project Move flat active"})
            << QStringList{"Move flat"} << QStringList() << QStringList();
        // A copy older than the version last read takes nothing back and
        // undoes nothing; what it holds was seen by the later version.
        QTest::newRow("stale copy") << rename("Call the bank at 9", 10) << none() << originalTask() << Theirs::copy
                                    << tasks({"task Call the bank at 9 pending"}) << QStringList() << QStringList()
                                    << QStringList();
        QTest::newRow("stale copy of a trashed todo")
            << trash(10) << none() << originalTask() << Theirs::copy << tasks({"task Call the bank pending trashed"})
            << QStringList() << QStringList() << QStringList();
        // A copy as new as the data file but made apart from it: the later
        // wins, and the other's version is named.
        QTest::newRow("copy made apart, as new")
            << rename("Call the bank at 9", 10) << none() << both(originalTask(), rename("Call the bank at 10", 20))
            << Theirs::copy << tasks({"task Call the bank at 10 pending"}) << QStringList{"Call the bank at 10"}
            << QStringList{"Call the bank at 9"} << QStringList();
        QTest::newRow("copy made apart, older")
            << rename("Call the bank at 9", 20) << none() << both(originalTask(), rename("Call the bank at 10", 10))
            << Theirs::copy << tasks({"task Call the bank at 9 pending"}) << QStringList() << QStringList()
            << QStringList{"Call the bank at 10"};
        QTest::newRow("copy made before a todo was added")
            << addTask("Pay rent") << none() << removeTask("Pay rent") << Theirs::copy
            << with(base, {}, {"task Pay rent pending"}) << QStringList() << QStringList() << QStringList();
        // A todo is only ever marked deleted: a file that lacks one was made
        // from a version that never held it (a sync tool's crossing), so it
        // stays.
        QTest::newRow("file that lacks a todo")
            << addTask("Pay rent") << none() << removeTask("Pay rent") << file
            << with(base, {}, {"task Pay rent pending"}) << QStringList() << QStringList() << QStringList();
        // The capture as it was before its confirm: an older state, not a
        // change the file lacks.
        QTest::newRow("copy holding the capture before its confirm")
            << none() << captureStatus(CaptureStatus::committed, 10) << captureStatus(CaptureStatus::needsReview, 5)
            << Theirs::copy << with(base, {"capture 买牛奶 received"}, {"capture 买牛奶 committed"}) << QStringList()
            << QStringList() << QStringList();
        // The version last read put back after this run wrote its merge: the
        // other machine took that write and kept its own values. The newer
        // record wins whole, as it does on that machine.
        QTest::newRow("base put back, its rename later")
            << rename("Theirs", 20) << both(originalTask(), rename("Ours", 10)) << none() << Theirs::putBack
            << tasks({"task Theirs pending"}) << QStringList{"Theirs"} << QStringList{"Ours"} << QStringList();
        QTest::newRow("base put back, our rename later")
            << rename("Theirs", 10) << both(originalTask(), rename("Ours", 20)) << none() << Theirs::putBack
            << tasks({"task Ours pending"}) << QStringList() << QStringList() << QStringList{"Theirs"};
        QTest::newRow("copy holding an earlier tick of the same todo")
            << tick(12) << none() << both(originalTask(), tick(10)) << Theirs::copy
            << tasks({"task Call the bank completed done"}) << QStringList() << QStringList() << QStringList();
        QTest::newRow("copy holding a later tick")
            << none() << none() << tick(10) << Theirs::copy << tasks({"task Call the bank completed done"})
            << QStringList{"Call the bank"} << QStringList() << QStringList();
    }

    void merge() {
        QFETCH(Edit, baseEdit);
        QFETCH(Edit, oursEdit);
        QFETCH(Edit, theirsEdit);
        QFETCH(Theirs, kind);
        QFETCH(QStringList, expected);
        PersistenceSnapshot base = shared();
        baseEdit(base);
        PersistenceSnapshot ours = base, theirs = base;
        oursEdit(ours);
        theirsEdit(theirs);

        const DataFileMerger::Result result = DataFileMerger::merge(base, ours, theirs, kind);
        QCOMPARE(seen(result.merged), expected);
        QStringList taken = titles(result.added) + titles(result.changed);
        taken.sort();
        QTEST(taken, "taken");
        QTEST(titles(result.lostOurs), "lostOurs");
        QTEST(titles(result.lostTheirs), "lostTheirs");
        // Every merged record is one the repository would store.
        for (const AmbrelTask& t : result.merged.tasks)
            t.validate();
        // The other machine, merging the same two versions from its side,
        // ends with the same data; and merging the result changes nothing
        // more, so the two stop writing.
        if (kind == Theirs::madeFromBase) {
            QCOMPARE(seen(DataFileMerger::merge(base, theirs, ours).merged), expected);
            const DataFileMerger::Result again = DataFileMerger::merge(theirs, theirs, result.merged);
            QCOMPARE(again.merged, result.merged);
            QCOMPARE(DataFileMerger::merge(ours, ours, result.merged).merged, result.merged);
        }
    }

    // The data file put back to a version the base was made from (a
    // server's version sent back over a later one): no change of theirs,
    // so the later version stays and nothing is named.
    void anOlderFileUndoesNothing() {
        PersistenceSnapshot base = shared();
        rename("Call the bank at 9", 10)(base);
        PersistenceSnapshot theirs = base;
        originalTask()(theirs);
        const DataFileMerger::Result result = DataFileMerger::merge(base, base, theirs);
        QCOMPARE(seen(result.merged), with(untouched, {}, {"task Call the bank at 9 pending"}));
        QVERIFY(result.changed.isEmpty() && result.lostOurs.isEmpty() && result.lostTheirs.isEmpty());
    }

    // A todo trashed there while renamed here goes to the Trash with the
    // new title; only the side whose edit went there is told.
    void trashedUnderAnEditIsNamed() {
        const PersistenceSnapshot base = shared();
        PersistenceSnapshot ours = base, theirs = base;
        rename("Call the bank at 9", 10)(ours);
        trash(12)(theirs);
        const DataFileMerger::Result here = DataFileMerger::merge(base, ours, theirs);
        QCOMPARE(seen(here.merged), with(untouched, {}, {"task Call the bank at 9 pending trashed"}));
        QCOMPARE(titles(here.deletedUnderOurEdit), QStringList{"Call the bank at 9"});
        QCOMPARE(titles(here.lostOurs), QStringList());
        QCOMPARE(titles(DataFileMerger::merge(base, theirs, ours).deletedUnderOurEdit), QStringList());
    }

    // A title this run gave and changed since is an older state of its
    // own, never another version's lost value; and their deletion that
    // lost is named by the title the todo has here.
    void anOlderTitleOfOursIsNoLoss() {
        const PersistenceSnapshot base = shared();
        PersistenceSnapshot ours = base, theirs = base;
        both(rename("At 9", 10), rename("At 10", 20))(ours);
        both(rename("At 9", 10), trash(15))(theirs);
        DataFileMerger::Held held;
        held[theTask(ours).id].insert(heldTitleHash(QStringLiteral("At 9")));
        const DataFileMerger::Result result = DataFileMerger::merge(base, ours, theirs, Theirs::madeFromBase, &held);
        QCOMPARE(seen(result.merged), with(untouched, {}, {"task At 10 pending trashed"}));
        QCOMPARE(titles(result.lostTheirs), QStringList());
        QCOMPARE(titles(result.deletedUnderOurEdit), QStringList{"At 10"});

        // A copy made apart, deleted later than our rename: its deletion
        // loses to our later version, and is named by our title.
        PersistenceSnapshot read = base;
        rename("At 9", 10)(read);
        PersistenceSnapshot copy = base;
        trash(25)(copy);
        const DataFileMerger::Result fromCopy = DataFileMerger::merge(read, ours, copy, Theirs::copy);
        QCOMPARE(seen(fromCopy.merged), with(untouched, {}, {"task At 10 pending"}));
        QCOMPARE(titles(fromCopy.lostTheirs), QStringList{"At 10"});

        // A copy that stands beside the base (trashed in its second and
        // version) under a title ours gave and replaced, and ours past both
        // with the base's title and the trash: the title lost nothing of
        // theirs. One ours never held is named.
        PersistenceSnapshot beside = read;
        theTask(beside).title = QStringLiteral("At 8");
        theTask(beside).deletedAt = at(10);
        PersistenceSnapshot pastBoth = beside;
        theTask(pastBoth).title = theTask(read).title;
        ++theTask(pastBoth).version;
        for (const bool heldHere : {true, false}) {
            DataFileMerger::Held gave;
            if (heldHere)
                gave[theTask(ours).id].insert(heldTitleHash(QStringLiteral("At 8")));
            const DataFileMerger::Result result = DataFileMerger::merge(read, pastBoth, beside, Theirs::copy, &gave);
            QCOMPARE(seen(result.merged), with(untouched, {}, {"task At 9 pending trashed"}));
            QCOMPARE(titles(result.lostTheirs), heldHere ? QStringList() : QStringList{"At 8"});
        }
    }

    // Our later rename kept over theirs at the same version, then their
    // trash made from their rename: a higher version, but made from the
    // base alone, so the title it drops is named on both machines; a
    // version made from ours that renames it again drops nothing, also when
    // it renames it back to the base's title.
    void aLaterVersionOfTheBaseAloneNeverSawOurs() {
        PersistenceSnapshot base = shared();
        PersistenceSnapshot ours = base;
        rename("At 9", 10)(base);
        rename("At 10", 20)(ours);
        PersistenceSnapshot theirs = base;
        trash(30)(theirs);
        for (const Theirs kind : {Theirs::madeFromBase, Theirs::copy}) {
            const DataFileMerger::Result here = DataFileMerger::merge(base, ours, theirs, kind);
            QCOMPARE(seen(here.merged), with(untouched, {}, {"task At 9 pending trashed"}));
            QCOMPARE(titles(here.lostOurs), QStringList{"At 10"});
            QCOMPARE(titles(DataFileMerger::merge(base, theirs, ours, kind).lostTheirs), QStringList{"At 10"});
        }
        PersistenceSnapshot later = ours;
        rename("At 11", 30)(later);
        const DataFileMerger::Result seenHere = DataFileMerger::merge(base, ours, later, Theirs::copy);
        QCOMPARE(seen(seenHere.merged), with(untouched, {}, {"task At 11 pending"}));
        QVERIFY(seenHere.lostOurs.isEmpty() && seenHere.lostTheirs.isEmpty());

        // The other machine took our written title and put its own back: a
        // later version made from the file this run wrote, which puts back
        // the base's title as a change. Only while ours is as written is
        // that known; a record changed here since may be what it never saw.
        PersistenceSnapshot putBack = ours;
        rename("At 9", 30)(putBack);
        for (const bool asWritten : {true, false}) {
            const DataFileMerger::Written written = [&](PersistenceSnapshot::Slot, const QUuid&) { return asWritten; };
            const DataFileMerger::Result result =
                DataFileMerger::merge(base, ours, putBack, Theirs::madeFromBase, nullptr, written);
            QCOMPARE(seen(result.merged), with(untouched, {}, {"task At 9 pending"}));
            QCOMPARE(titles(result.lostOurs), asWritten ? QStringList() : QStringList{"At 10"});
            // A copy may have been made from anything.
            QCOMPARE(titles(DataFileMerger::merge(base, ours, putBack, Theirs::copy, nullptr, written).lostOurs),
                     QStringList{"At 10"});
        }
    }

    // Two machines merging each other's versions hold the same file, byte
    // for byte, records in the same order; merging it into either side's
    // version again changes nothing, so the two stop writing.
    void bothMachinesWriteTheSameFile() {
        Generated generated(20261215);
        for (int n = 0; n < 500; ++n) {
            const PersistenceSnapshot base = generated.base();
            PersistenceSnapshot ours = base, theirs = base;
            generated.edit(ours);
            generated.edit(theirs);
            const PersistenceSnapshot here = DataFileMerger::merge(base, ours, theirs).merged;
            const QByteArray file = fileOf(here);
            QVERIFY2(fileOf(DataFileMerger::merge(base, theirs, ours).merged) == file, qPrintable(QString::number(n)));
            QVERIFY2(fileOf(DataFileMerger::merge(base, ours, here).merged) == file, qPrintable(QString::number(n)));
            QVERIFY2(fileOf(DataFileMerger::merge(base, theirs, here).merged) == file, qPrintable(QString::number(n)));
            QVERIFY2(fileOf(DataFileMerger::merge(theirs, here, theirs).merged) == file,
                     qPrintable(QString::number(n)));
        }
    }

    // Versions two machines met with, each merging the other's: the same
    // file comes out on both, and merging it again changes nothing. Both
    // retitled one todo in the same second without raising its version (its
    // stage's start an hour apart), or both added it so (their base's todo
    // list did not read).
    void crossingVersionsMergeAlike_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("same-second rename") << QStringLiteral("same-second-rename");
        QTest::newRow("same-second add") << QStringLiteral("same-second-add");
    }
    void crossingVersionsMergeAlike() {
        QFETCH(QString, folder);
        const auto read = [&](const char* name) {
            QFile file(QStringLiteral(AMBREL_TEST_DATA_DIR "/crossing-merges/%1/%2.json").arg(folder, QLatin1String(name)));
            if (!file.open(QIODevice::ReadOnly))
                qFatal("%s", qPrintable(file.fileName()));
            QByteArray bytes = file.readAll();
            bytes.reserve(bytes.size() + Json::FastDocument::padding);
            return PersistenceSnapshot::fromBytes(bytes);
        };
        const PersistenceSnapshot base = read("base"), ours = read("ours"), theirs = read("theirs");
        const PersistenceSnapshot here = DataFileMerger::merge(base, ours, theirs).merged;
        const PersistenceSnapshot there = DataFileMerger::merge(base, theirs, ours).merged;
        QCOMPARE(fileOf(there), fileOf(here));
        QCOMPARE(fileOf(DataFileMerger::merge(ours, here, there).merged), fileOf(here));
        QCOMPARE(fileOf(DataFileMerger::merge(theirs, there, here).merged), fileOf(here));
    }

    // The same field changed on both machines: the change of the later
    // second wins on both; within one second (the file holds whole seconds,
    // so the other machine cannot see the milliseconds) it goes the same way
    // on both.
    void tiesGoTheSameWayOnBothMachines_data() {
        QTest::addColumn<int>("oursMs");
        QTest::addColumn<int>("theirsMs");
        QTest::addColumn<QString>("winner");
        QTest::newRow("same instant") << 400 << 400 << QString();
        QTest::newRow("300 ms apart in one second") << 400 << 700 << QString();
        QTest::newRow("theirs in the later second") << 900 << 1100 << QStringLiteral("Theirs");
        QTest::newRow("ours in the later second") << 1100 << 900 << QStringLiteral("Ours");
    }
    void tiesGoTheSameWayOnBothMachines() {
        QFETCH(int, oursMs);
        QFETCH(int, theirsMs);
        QFETCH(QString, winner);
        const PersistenceSnapshot base = shared();
        PersistenceSnapshot ours = base, theirs = base;
        for (auto [s, title, ms] : {std::tuple{&ours, QStringLiteral("Ours"), oursMs},
                                    std::tuple{&theirs, QStringLiteral("Theirs"), theirsMs}}) {
            theTask(*s).title = title;
            ++theTask(*s).version;
            theTask(*s).updatedAt = at(10).addMSecs(ms);
        }
        const AmbrelTask here = DataFileMerger::merge(base, ours, theirs).merged.tasks.first();
        const AmbrelTask there = DataFileMerger::merge(base, theirs, ours).merged.tasks.first();
        QCOMPARE(here, there);
        if (!winner.isEmpty())
            QCOMPARE(here.title, winner);
    }

    // A capture made here after the base was read, then confirmed here: the
    // other side's copy of it, an earlier version this run held, undoes
    // nothing, though the base cannot tell (and the clock did not move).
    void aVersionThisRunHeldIsOlder() {
        const PersistenceSnapshot base = shared();
        PersistenceSnapshot theirs = base;
        AmbrelCapture made = capture(10, QStringLiteral("订机票"));
        made.status = CaptureStatus::needsReview;
        theirs.captures.append(made);
        PersistenceSnapshot ours = theirs;
        ours.captures.last().status = CaptureStatus::committed;
        addTask(QStringLiteral("订机票"))(ours);

        DataFileMerger::Held held;
        held[made.id].insert(qHash(PersistenceSnapshot::recordBytes(made)));
        const DataFileMerger::Result result =
            DataFileMerger::merge(base, ours, theirs, Theirs::madeFromBase, &held);
        QCOMPARE(seen(result.merged).filter(u"订机票"),
                 (QStringList{"capture 订机票 committed", "task 订机票 pending"}));
        QVERIFY(result.lostOurs.isEmpty() && result.lostTheirs.isEmpty() && !result.takesTheirs());
    }

    // The data file's version of a record this run wrote and left as it was
    // replaces it whole, also from a program that raises no version; but one
    // changed apart from it (no higher version, another second) was made
    // elsewhere from an earlier one and never saw ours: the later change
    // wins, and the value that lost is named.
    void aFileMadeApartFromOursIsNoLaterVersion_data() {
        QTest::addColumn<bool>("fromOurs");
        QTest::addColumn<Edit>("theirsEdit");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("lostOurs");
        QTest::addColumn<QStringList>("lostTheirs");
        QTest::newRow("made apart, earlier") << false << rename("At 11", 15) << QStringLiteral("task At 10 pending")
                                             << QStringList() << QStringList{"At 11"};
        QTest::newRow("made apart, later") << false << rename("At 11", 25) << QStringLiteral("task At 11 pending")
                                           << QStringList{"At 10"} << QStringList();
        QTest::newRow("edited by hand")
            << true << Edit([](PersistenceSnapshot& s) { theTask(s).title = QStringLiteral("At 11"); })
            << QStringLiteral("task At 11 pending") << QStringList() << QStringList();
    }
    void aFileMadeApartFromOursIsNoLaterVersion() {
        QFETCH(bool, fromOurs);
        QFETCH(Edit, theirsEdit);
        QFETCH(QString, expected);
        PersistenceSnapshot held = shared();
        rename("At 9", 10)(held);
        PersistenceSnapshot ours = held;
        rename("At 10", 20)(ours);
        PersistenceSnapshot theirs = fromOurs ? ours : held;
        theirsEdit(theirs);
        const DataFileMerger::Result result = DataFileMerger::merge(ours, ours, theirs);
        QCOMPARE(seen(result.merged), with(untouched, {}, {expected}));
        QTEST(titles(result.lostOurs), "lostOurs");
        QTEST(titles(result.lostTheirs), "lostTheirs");
        // The other machine, merging ours into its own as written, ends alike.
        if (!fromOurs)
            QCOMPARE(seen(DataFileMerger::merge(theirs, theirs, ours).merged), with(untouched, {}, {expected}));
    }

    // A record both sides changed by field is a version past both, so the
    // side that sees it next takes it whole.
    void aMixIsALaterVersionOfBoth() {
        const PersistenceSnapshot base = shared();
        PersistenceSnapshot ours = base, theirs = base;
        tick(10)(ours);
        rename("Call the bank at 9", 12)(theirs);
        const AmbrelTask merged = DataFileMerger::merge(base, ours, theirs).merged.tasks.first();
        QCOMPARE(merged.version, 3);
        QCOMPARE(merged.updatedAt, at(12));
        QCOMPARE(merged.id, theirs.tasks.first().id);
    }
};

QTEST_GUILESS_MAIN(tst_DataFileMerger)
#include "tst_datafilemerger.moc"
