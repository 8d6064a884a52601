/*
 * Checks when a copy lying beside the data file holds nothing that the file lacks. The rows pair
 * two snapshots derived from one common base: the helpers change it as a machine would, noting
 * each change in the history through DataFileJoin, while other rows edit the records directly and
 * leave no history. The verdict depends on the records of both sides and on what their histories
 * remember.
 */
#include "RepositoryFixtures.h"
#include "repository/CopyBesideFile.h"
#include "repository/DataFileJoin.h"

#include <QtTest>

using namespace Fixture;
using S = PersistenceSnapshot;

Q_DECLARE_METATYPE(PersistenceSnapshot)

namespace {

// A file an older Ambrel wrote: no history.
S plain() {
    // Built once, so each call returns a copy of the same records with the same ids. The rows rely
    // on that to have two versions of one record instead of two unrelated ones.
    static const S made = [] {
        S s;
        s.schemaVersion = FileAmbrelRepository::currentSchemaVersion;
        s.stages = {stage()};
        for (int i = 0; i < 3; ++i)
            s.tasks.append(task(s.stages.first(), QStringLiteral("todo %1").arg(i)));
        s.captures = {capture(6, QStringLiteral("买牛奶")), capture(7, QStringLiteral("call mum"))};
        return s;
    }();
    return made;
}

// `s` with todo `i` renamed by `machine` at `seconds`, counted in its
// history as the repository counts a change.
S renamed(S s, const QString& machine, qsizetype i, const QString& title, int seconds) {
    AmbrelTask& t = s.tasks[i];
    // The old bytes must be taken before the edits below, since t is changed in place and the
    // history needs both versions.
    const QByteArray before = S::recordBytes(t);
    t.title = title;
    ++t.version;
    t.updatedAt = at(seconds);
    DataFileJoin::noteChange(s.history, S::tasksSlot, t.id, &before, S::recordBytes(t), machine, seconds);
    return s;
}

S captureRemoved(S s, const QString& machine, qsizetype i) {
    // Taking the capture out also returns it, so its last bytes are still at hand for the removal
    // note.
    const AmbrelCapture c = s.captures.takeAt(i);
    DataFileJoin::noteRemoval(s.history, S::capturesSlot, c.id, S::recordBytes(c), machine, at(100));
    return s;
}

} // namespace

class tst_CopyBesideFile : public QObject {
    Q_OBJECT

private slots:
    void holdsNothing_data() {
        QTest::addColumn<S>("file");
        QTest::addColumn<S>("copy");
        QTest::addColumn<bool>("holdsNothing");
        const QString a = QStringLiteral("aaaa"), b = QStringLiteral("bbbb"), c = QStringLiteral("cccc");

        QTest::newRow("the same records, no history") << plain() << plain() << true;
        S more = plain();
        more.tasks.append(task(more.stages.first(), QStringLiteral("typed on the other machine")));
        QTest::newRow("a todo the file lacks") << plain() << more << false;
        // The question is one-sided: what the file has beyond the copy does not matter, as the
        // same pair the other way round shows.
        QTest::newRow("the file holds more") << more << plain() << true;

        // Without history an older version cannot be told from one made
        // apart: it stays.
        S changedByHand = plain();
        // Only the title is touched; the version, the time and the history stay as they were.
        changedByHand.tasks[0].title = QStringLiteral("renamed by another program");
        QTest::newRow("another version, no history") << changedByHand << plain() << false;
        QTest::newRow("a version the file's history holds") << renamed(plain(), a, 0, QStringLiteral("later"), 100)
                                                            << plain() << true;
        QTest::newRow("a later version of the copy's own") << plain() << renamed(plain(), a, 0, QStringLiteral("later"), 100)
                                                           << false;

        // Renamed apart on two machines: the later title won, the other
        // lost and stays in its copy until the title changes again.
        const S onA = renamed(plain(), a, 0, QStringLiteral("from a"), 100);
        // Both renames start from the same base and raise the version by one. This one is a second
        // later, 101 against 100, so "from b" wins the join.
        const S onB = renamed(plain(), b, 0, QStringLiteral("from b"), 101);
        const S joined = DataFileJoin::join(onA, onB).merged;
        QTest::newRow("a value that lost") << joined << onA << false;
        QTest::newRow("the version that won") << joined << onB << true;
        QTest::newRow("a lost value replaced since") << renamed(joined, c, 0, QStringLiteral("settled"), 200) << onA
                                                     << true;

        // A capture confirmed away: its tombstone holds the copy's version.
        QTest::newRow("a capture the file removed") << captureRemoved(plain(), a, 0) << plain() << true;
        S gone = plain();
        gone.captures.removeFirst();
        // With no tombstone in the file, nothing shows that the capture was removed on purpose, so
        // the copy still counts.
        QTest::newRow("a capture gone without a trace") << gone << plain() << false;
        // The copy has one capture fewer, yet its removal note is news to the file.
        QTest::newRow("a removal the file lacks") << plain() << captureRemoved(plain(), a, 0) << false;

        S otherCycle = plain();
        otherCycle.stages[0].name = QStringLiteral("Current cycle");
        // A different stage name alone does not make a copy worth keeping.
        QTest::newRow("only the cycle differs") << plain() << otherCycle << true;
    }
    void holdsNothing() {
        QFETCH(S, file);
        QFETCH(S, copy);
        QFETCH(bool, holdsNothing);
        // The order of the arguments matters: the file first, then the copy.
        QCOMPARE(CopyBesideFile::holdsNothing(file, copy), holdsNothing);
    }
};

QTEST_GUILESS_MAIN(tst_CopyBesideFile)
#include "tst_copybesidefile.moc"
