#include "RepositoryFixtures.h"
#include "domain/DomainValidationError.h"
#include "support/Json.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Fixture;
Q_DECLARE_METATYPE(AtomicDataFileWriter::Renames)

namespace {

// A stored world with one of everything an operation below can change.
struct World {
    std::shared_ptr<ControlledWriter> writer = std::make_shared<ControlledWriter>();
    std::unique_ptr<FileAmbrelRepository> repo;
    AmbrelStage stage = Fixture::stage();
    AmbrelProject project = Fixture::project(stage);
    AmbrelTask task = Fixture::task(stage);
    AmbrelCapture capture = Fixture::capture();
    AgentTaskLink link{task.id, u"codex"_s, u"ext"_s, u"Import"_s, AgentWorkStatus::inProgress,
                       1,       at(0),      at(0)};
    PendingOperation logged = taskOp(task.id);

    explicit World(const QString& path) {
        repo = std::make_unique<FileAmbrelRepository>(path, writer);
        repo->upsert(stage);
        repo->upsert(project);
        repo->upsert(task);
        repo->upsert(capture);
        repo->upsertAgentTaskLink(link);
        QVERIFY(repo->enqueue(logged));
    }
};

// Several records at once, after one alone.
void appendProgressRecords(World& w) {
    const auto record = [](int i) {
        return AgentProgressRecord(u"k-%1"_s.arg(i), u"codex"_s, std::nullopt, AgentWorkStatus::inProgress, i,
                                   std::nullopt, std::nullopt, at(i), at(i));
    };
    QList<AgentProgressRecord> records;
    QList<QByteArray> bytes;
    for (int i = 1; i <= 3; ++i) {
        records.append(record(i));
        bytes.append(PersistenceSnapshot::recordBytes(records.last()));
    }
    w.repo->performBatch([&] {
        w.repo->append(record(0));
        w.repo->append(records, bytes);
    });
}

struct Change {
    QString name;
    // Whether memory keeps the change when its write fails.
    bool keepsChange;
    std::function<void(World&)> run;
};

QList<Change> changes() {
    return {
        {u"stage"_s, true, [](World& w) { w.repo->upsert(stage(u"另一个"_s)); }},
        {u"task"_s, true, [](World& w) { w.repo->upsert(task(w.stage, u"Another"_s)); }},
        {u"capture"_s, true, [](World& w) { w.repo->upsert(capture(7)); }},
        {u"delete capture"_s, true, [](World& w) { w.repo->deleteCapture(w.capture.id); }},
        {u"soft delete without log"_s, true, [](World& w) { w.repo->softDeleteTask(w.task.id, at(90)); }},
        {u"progress record"_s, true,
         [](World& w) {
             w.repo->append(AgentProgressRecord(u"k"_s, u"codex"_s, std::nullopt, AgentWorkStatus::done,
                                                std::nullopt, std::nullopt, std::nullopt, at(1), at(1)));
         }},
        {u"progress records"_s, false, [](World& w) { appendProgressRecords(w); }},
        {u"task link"_s, true,
         [](World& w) {
             AgentTaskLink l = w.link;
             l.progress = 80;
             w.repo->upsertAgentTaskLink(l);
         }},
        {u"enqueue"_s, true, [](World& w) { w.repo->enqueue(taskOp(w.task.id)); }},
        {u"replace operation"_s, true,
         [](World& w) {
             PendingOperation op = w.logged;
             op.state = OperationState::duplicate;
             w.repo->replaceOperation(op);
         }},
        {u"task mutation"_s, false,
         [](World& w) {
             AmbrelTask t = w.task;
             t.status = TaskStatus::completed;
             t.version = 2;
             w.repo->applyTaskMutation(t, taskOp(t.id));
         }},
        {u"task soft delete"_s, false,
         [](World& w) {
             w.repo->softDeleteTask(w.task.id, at(90), taskOp(w.task.id, OperationAction::remove));
         }},
        {u"project mutation"_s, false,
         [](World& w) {
             AmbrelProject p = w.project;
             p.status = ProjectStatus::archived;
             w.repo->applyProjectMutation(p, projectOp(p.id, OperationAction::archive));
         }},
        {u"project soft delete"_s, false,
         [](World& w) {
             w.repo->softDeleteProject(w.project.id, at(90),
                                       projectOp(w.project.id, OperationAction::remove));
         }},
        {u"mark operation"_s, false,
         [](World& w) { w.repo->markOperation(w.logged.operationID, OperationState::conflict); }},
        {u"accept remote task"_s, false,
         [](World& w) {
             AmbrelTask t = w.task;
             t.title = u"Remote"_s;
             w.repo->acceptRemoteTask(t, w.logged.operationID);
         }},
        {u"batch"_s, false,
         [](World& w) {
             w.repo->performBatch([&] {
                 w.repo->upsert(stage(u"批次"_s));
                 w.repo->deleteCapture(w.capture.id);
             });
         }},
    };
}

} // namespace

class RepositoryWritesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name + u"/Ambrel/ambrel-v1.json"_s); }

private slots:
    // A plain store keeps its change in memory when the write fails; a logged
    // change, a mark, an acceptance and a batch put the snapshot back. The
    // file keeps its previous content either way.
    // Also from a file read in another form, whose records have no bytes
    // until the next write: what is put back must get them again.
    void failedWrite_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("indented");
        const QList<Change> all = changes();
        for (const bool indented : {false, true})
            for (int i = 0; i < all.size(); ++i)
                QTest::addRow("%s%s", qPrintable(all.at(i).name), indented ? ", indented file" : "")
                    << i << indented;
    }
    void failedWrite() {
        QFETCH(int, index);
        QFETCH(bool, indented);
        const Change change = changes().at(index);
        const QString file = path(u"failed-%1-%2"_s.arg(index).arg(indented));
        World w(file);
        if (indented) {
            writeAll(file, QJsonDocument::fromJson(readAll(file)).toJson(QJsonDocument::Indented));
            w.repo = std::make_unique<FileAmbrelRepository>(file, w.writer);
        }
        const QJsonObject before = dump(*w.repo);
        const QByteArray bytes = readAll(file);

        w.writer->failing = true;
        QVERIFY_THROWS_EXCEPTION(DataFileError, change.run(w));
        QCOMPARE(w.writer->failures, 1);
        QCOMPARE(readAll(file), bytes);
        const QJsonObject after = dump(*w.repo);
        QCOMPARE(after != before, change.keepsChange);

        // The next successful write takes whatever memory holds.
        w.writer->failing = false;
        const AmbrelStage later = stage(u"之后"_s);
        w.repo->upsert(later);
        FileAmbrelRepository reopened(file);
        QCOMPARE(dump(reopened), dump(*w.repo));
    }

    // A folder that cannot be made is a write failure like any other: here
    // the data folder is a symlink that leads nowhere, which is not followed.
    void folderCannotBeCreated() {
        const QString folder = m_dir.filePath(u"dangling/Ambrel"_s);
        QVERIFY(QDir().mkpath(m_dir.filePath(u"dangling"_s)));
        QVERIFY(QFile::link(m_dir.filePath(u"nowhere"_s), folder));
        FileAmbrelRepository repo(folder + u"/ambrel-v1.json"_s);
        try {
            repo.upsert(stage());
            QFAIL("written");
        } catch (const DataFileError& e) {
            QCOMPARE(e.kind(), DataFileError::createFolder);
        }
        QCOMPARE(repo.fetchStages().size(), 1);
        QVERIFY(!QFileInfo::exists(m_dir.filePath(u"nowhere"_s)));
    }

    // A record that JSON cannot hold never enters memory: kept there, it
    // would make every later write fail.
    void unencodableRecordIsRefused() {
        const QString file = path(u"unencodable"_s);
        World w(file);
        AmbrelCapture broken = capture(9);
        broken.routeCandidates = {CaptureRouteCandidate(CaptureCandidateType::note, u"Note"_s, std::nullopt,
                                                        std::nullopt, std::nullopt, std::nullopt,
                                                        std::numeric_limits<double>::quiet_NaN(), u"e"_s)};
        QVERIFY_THROWS_EXCEPTION(JsonEncodeError, w.repo->upsert(broken));
        QCOMPARE(w.repo->fetchCaptures(), QList<AmbrelCapture>{w.capture});
        w.repo->upsert(stage(u"之后"_s));
        QCOMPARE(dump(FileAmbrelRepository(file)), dump(*w.repo));
    }

    // Records appended unwritten wait for the next write, whoever makes it;
    // a failed write keeps them waiting, a discard takes back only those not
    // yet in the file, and a reload of another program's file keeps them
    // after its records.
    void unwrittenRecords() {
        const QString file = path(u"unwritten"_s);
        World w(file);
        const auto records = [](std::initializer_list<int> ids) {
            QList<AgentProgressRecord> out;
            for (const int i : ids)
                out.append(AgentProgressRecord(u"k-%1"_s.arg(i), u"codex"_s, std::nullopt,
                                               AgentWorkStatus::inProgress, i, std::nullopt, std::nullopt,
                                               at(i), at(i)));
            return out;
        };
        const auto bytes = [](const QList<AgentProgressRecord>& list) {
            QList<QByteArray> out;
            for (const AgentProgressRecord& record : list)
                out.append(PersistenceSnapshot::recordBytes(record));
            return out;
        };
        const auto keys = [](const QList<AgentProgressRecord>& list) {
            QStringList out;
            for (const AgentProgressRecord& record : list)
                out.append(record.reportKey);
            return out;
        };
        const int writes = w.writer->writes;
        const QList<AgentProgressRecord> first = records({1, 2});
        w.repo->appendUnwritten(first, bytes(first));
        QCOMPARE(w.writer->writes, writes);
        QVERIFY(w.repo->hasUnwrittenRecords());
        QVERIFY(FileAmbrelRepository(file).fetchAgentProgressRecords().isEmpty());

        // Another change's write takes them along.
        w.repo->upsert(stage(u"之后"_s));
        QVERIFY(!w.repo->hasUnwrittenRecords());
        QCOMPARE(keys(FileAmbrelRepository(file).fetchAgentProgressRecords()),
                 (QStringList{u"k-1"_s, u"k-2"_s}));

        // A failed write leaves them waiting; a discard takes back only them.
        const QList<AgentProgressRecord> second = records({3, 4});
        w.repo->appendUnwritten(second, bytes(second));
        w.writer->failing = true;
        QVERIFY_THROWS_EXCEPTION(DataFileError, w.repo->writeNow());
        QVERIFY(w.repo->hasUnwrittenRecords());
        w.repo->discardUnwrittenRecords();
        QVERIFY(!w.repo->hasUnwrittenRecords());
        w.writer->failing = false;
        QCOMPARE(dump(*w.repo), dump(FileAmbrelRepository(file)));

        // Another program's file comes in under records still unwritten: the
        // file's records first, then ours that it does not hold.
        const QList<AgentProgressRecord> third = records({5, 6});
        w.repo->appendUnwritten(third, bytes(third));
        {
            FileAmbrelRepository other(file);
            other.upsert(task(w.stage, u"From elsewhere"_s));
            other.append(records({6}).first());
        }
        QVERIFY(w.repo->reloadFromFile());
        QCOMPARE(w.repo->fetchTasks().last().title, u"From elsewhere"_s);
        QCOMPARE(keys(w.repo->fetchAgentProgressRecords()),
                 (QStringList{u"k-1"_s, u"k-2"_s, u"k-6"_s, u"k-5"_s}));
        QVERIFY(w.repo->hasUnwrittenRecords());
        w.repo->writeNow();
        QCOMPARE(dump(FileAmbrelRepository(file)), dump(*w.repo));
        // Nothing left unwritten: a reload of the same file changes nothing.
        QVERIFY(!w.repo->hasUnwrittenRecords());
        QVERIFY(!w.repo->reloadFromFile());
    }

    // A key lookup is answered from an index kept beside the list: whatever
    // takes records back or replaces the list must not leave it answering
    // for records that are gone, nor miss those that came.
    void agentKeyLookupFollowsTheList_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("one rolled back")
            << u"rollbackOne"_s << QStringList{u"k-1"_s} << QStringList{u"k-2"_s};
        QTest::newRow("several rolled back")
            << u"rollbackMany"_s << QStringList{u"k-1"_s} << QStringList{u"k-2"_s, u"k-3"_s};
        QTest::newRow("unwritten discarded")
            << u"discard"_s << QStringList{u"k-1"_s} << QStringList{u"k-2"_s};
        QTest::newRow("older file reloaded")
            << u"reloadOlder"_s << QStringList{u"k-1"_s, u"k-9"_s} << QStringList{u"k-2"_s};
    }
    void agentKeyLookupFollowsTheList() {
        QFETCH(QString, step);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString file = path(u"keys-"_s + step);
        World w(file);
        const auto record = [](const QString& key) {
            return AgentProgressRecord(key, u"codex"_s, std::nullopt, AgentWorkStatus::inProgress, 1,
                                       std::nullopt, std::nullopt, at(1), at(1));
        };
        const auto recordsOf = [&](const QStringList& keys) {
            QList<AgentProgressRecord> records;
            QList<QByteArray> bytes;
            for (const QString& key : keys) {
                records.append(record(key));
                bytes.append(PersistenceSnapshot::recordBytes(records.last()));
            }
            return std::pair(records, bytes);
        };
        w.repo->append(record(u"k-1"_s));
        QVERIFY(w.repo->containsAgentProgressReportKey(u"k-1"_s));
        const QByteArray older = readAll(file);

        struct Failed {};
        if (step == u"rollbackOne"_s || step == u"rollbackMany"_s) {
            try {
                w.repo->performBatch([&] {
                    if (step == u"rollbackOne"_s) {
                        w.repo->append(record(u"k-2"_s));
                    } else {
                        auto [records, bytes] = recordsOf({u"k-2"_s, u"k-3"_s});
                        w.repo->append(records, bytes);
                    }
                    QVERIFY(w.repo->containsAgentProgressReportKey(u"k-2"_s));
                    throw Failed{};
                });
            } catch (const Failed&) {
            }
        } else if (step == u"discard"_s) {
            auto [records, bytes] = recordsOf({u"k-2"_s});
            w.repo->appendUnwritten(records, bytes);
            QVERIFY(w.repo->containsAgentProgressReportKey(u"k-2"_s));
            w.repo->discardUnwrittenRecords();
        } else {
            w.repo->append(record(u"k-2"_s));
            QVERIFY(w.repo->containsAgentProgressReportKey(u"k-2"_s));
            // Another program puts back a file from before k-2, with one of its own.
            writeAll(file, older);
            FileAmbrelRepository(file).append(record(u"k-9"_s));
            QVERIFY(w.repo->reloadFromFile());
        }
        // Records that come after are found too.
        w.repo->append(record(u"k-5"_s));
        for (const QString& key : present + QStringList{u"k-5"_s})
            QVERIFY2(w.repo->containsAgentProgressReportKey(key), qPrintable(key));
        for (const QString& key : absent)
            QVERIFY2(!w.repo->containsAgentProgressReportKey(key), qPrintable(key));
    }

    // A batch of records that outgrows the list moves the stored ones to a
    // larger block: a list read before (the store shares it) keeps its own.
    void recordsOutgrowTheList_data() {
        QTest::addColumn<bool>("readerHolds");
        QTest::newRow("list shared with a reader") << true;
        QTest::newRow("list of its own") << false;
    }
    void recordsOutgrowTheList() {
        QFETCH(bool, readerHolds);
        const QString file = path(readerHolds ? u"outgrow-shared"_s : u"outgrow-own"_s);
        World w(file);
        const auto keys = [](const QList<AgentProgressRecord>& list) {
            QStringList out;
            for (const AgentProgressRecord& record : list)
                out.append(record.reportKey);
            return out;
        };
        QStringList expected;
        for (int round = 0, size = 1; round < 5; ++round, size *= 3) {
            QList<AgentProgressRecord> records;
            QList<QByteArray> bytes;
            for (int i = 0; i < size; ++i) {
                const QString key = u"k-%1-%2"_s.arg(round).arg(i);
                records.append(AgentProgressRecord(key, u"codex"_s, std::nullopt, AgentWorkStatus::inProgress, i,
                                                   std::nullopt, std::nullopt, at(i), at(i)));
                bytes.append(PersistenceSnapshot::recordBytes(records.last()));
                expected.append(key);
            }
            const QList<AgentProgressRecord> read =
                readerHolds ? w.repo->fetchAgentProgressRecords() : QList<AgentProgressRecord>();
            const QStringList readKeys = keys(read);
            w.repo->append(records, bytes);
            QCOMPARE(keys(read), readKeys);
            QCOMPARE(keys(w.repo->fetchAgentProgressRecords()), expected);
        }
        QCOMPARE(dump(FileAmbrelRepository(file)), dump(*w.repo));
    }

    void batches() {
        World w(path(u"batches"_s));
        const int start = w.writer->writes;

        // Nested batches write once, at the end of the outer one.
        const AmbrelStage a = stage(u"A"_s), b = stage(u"B"_s), c = stage(u"C"_s);
        int writesInside = -1;
        const int result = w.repo->performBatch([&] {
            w.repo->upsert(a);
            w.repo->performBatch([&] { w.repo->upsert(b); });
            writesInside = w.writer->writes;
            return 42;
        });
        QCOMPARE(writesInside, start);
        QCOMPARE(result, 42);
        QCOMPARE(w.writer->writes, start + 1);
        QCOMPARE(FileAmbrelRepository(path(u"batches"_s)).fetchStages().mid(1), (QList<AmbrelStage>{a, b}));

        // A failed inner batch is undone; the outer one goes on and writes.
        w.repo->performBatch([&] {
            w.repo->upsert(c);
            try {
                w.repo->performBatch([&] {
                    w.repo->deleteCapture(w.capture.id);
                    AmbrelTask t = w.task;
                    t.version = 2;
                    QVERIFY(w.repo->applyTaskMutation(t, taskOp(t.id)));
                    w.repo->upsert(task(w.stage, QString()));
                });
                QFAIL("inner batch succeeded");
            } catch (const DomainValidationError&) {
            }
        });
        QCOMPARE(w.writer->writes, start + 2);
        QCOMPARE(w.repo->fetchStages().last(), c);
        QCOMPARE(w.repo->fetchCaptures().size(), 1);
        QCOMPARE(w.repo->fetchOperations().size(), 1);
        QCOMPARE(dump(FileAmbrelRepository(path(u"batches"_s))), dump(*w.repo));

        // A batch that changes nothing writes nothing.
        w.repo->performBatch([&] { return w.repo->fetchTasks(); });
        QCOMPARE(w.writer->writes, start + 2);
    }

    // The same logged change handed in twice applies once and writes once.
    void loggedChangeAppliesOnce() {
        World w(path(u"once"_s));
        AmbrelTask done = w.task;
        done.status = TaskStatus::completed;
        done.version = 2;
        const PendingOperation op = taskOp(done.id, OperationAction::complete, 1);
        QVERIFY(w.repo->applyTaskMutation(done, op));
        const int writes = w.writer->writes;
        AmbrelTask other = done;
        other.title = u"Changed again"_s;
        QVERIFY(!w.repo->applyTaskMutation(other, op));
        QCOMPARE(w.writer->writes, writes);
        QCOMPARE(w.repo->fetchTasks(), QList<AmbrelTask>{done});

        // A task that breaks its rules is not stored and its operation not logged.
        AmbrelTask invalid = done;
        invalid.title.clear();
        QVERIFY_THROWS_EXCEPTION(DomainValidationError, w.repo->applyTaskMutation(invalid, taskOp(done.id)));
        QCOMPARE(w.writer->writes, writes);
        QCOMPARE(w.repo->fetchOperations().size(), 2);
    }

    void softDeletion() {
        World w(path(u"soft"_s));
        AmbrelTask t = w.task;
        t.version = 3;
        w.repo->upsert(t);
        const PendingOperation del = taskOp(t.id, OperationAction::remove, 3);
        QVERIFY(w.repo->softDeleteTask(t.id, at(100), del));
        QVERIFY(w.repo->fetchTasks().isEmpty());
        AmbrelTask deleted = w.repo->fetchTasks(true).first();
        QCOMPARE(deleted.version, 4);
        QCOMPARE(deleted.deletedAt, at(100));
        QCOMPARE(deleted.updatedAt, at(100));
        QCOMPARE(w.repo->fetchOperations().last(), del);
        QCOMPARE(w.repo->fetchOperations().last().baseVersion, 3);

        QVERIFY(w.repo->softDeleteTask(t.id, at(200), taskOp(t.id, OperationAction::remove, 4)));
        QCOMPARE(w.repo->fetchTasks(true).first().version, 5);
        QVERIFY(!w.repo->softDeleteTask(Ids::newId(), at(200), taskOp(t.id, OperationAction::remove)));
        QCOMPARE(w.repo->fetchOperations().size(), 3);

        // Projects: only project operations, only stored projects.
        QVERIFY(
            !w.repo->softDeleteProject(w.project.id, at(5), taskOp(w.project.id, OperationAction::remove)));
        QVERIFY(!w.repo->softDeleteProject(Ids::newId(), at(5),
                                           projectOp(w.project.id, OperationAction::remove)));
        QCOMPARE(w.repo->fetchOperations().size(), 3);
        QVERIFY(
            w.repo->softDeleteProject(w.project.id, at(5), projectOp(w.project.id, OperationAction::remove)));
        QVERIFY(w.repo->fetchProjects().isEmpty());
        QCOMPARE(w.repo->fetchProjects(true).first().version, 2);
    }

    // Every write to a place in the task list is told to a reader that
    // follows the list place by place: changes, additions, soft deletions and
    // the rollback of each; a refused change writes nothing. A revision the
    // log no longer reaches, or another repository's, gets no places.
    void taskPlacesFollowEveryWrite() {
        const AmbrelStage s = stage();
        FileAmbrelRepository repo;
        const auto since = [&](quint64 revision) {
            const auto places = repo.taskPlacesWrittenSince(revision);
            return places ? QList<qsizetype>(places->cbegin(), places->cend()) : QList<qsizetype>{-1};
        };
        quint64 r = repo.taskRevision();
        QCOMPARE(since(r), QList<qsizetype>{});
        AmbrelTask a = task(s, u"A"_s), b = task(s, u"B"_s);
        repo.upsert(a);
        repo.upsert(b);
        QCOMPARE(since(r), (QList<qsizetype>{0, 1}));

        r = repo.taskRevision();
        b.title = u"B changed"_s;
        b.version = 2;
        QVERIFY(repo.applyTaskMutation(b, taskOp(b.id, OperationAction::update, 1)));
        QVERIFY(repo.softDeleteTask(a.id, at(50), taskOp(a.id, OperationAction::remove, 1)));
        QCOMPARE(since(r), (QList<qsizetype>{1, 0}));

        r = repo.taskRevision();
        AmbrelTask invalid = b;
        invalid.title.clear();
        QVERIFY_THROWS_EXCEPTION(DomainValidationError, repo.upsert(invalid));
        QCOMPARE(since(r), QList<qsizetype>{});

        // A failed batch: the change and the addition, then their rollback.
        QVERIFY_THROWS_EXCEPTION(DomainValidationError, repo.performBatch([&] {
                                     b.title = u"B again"_s;
                                     repo.upsert(b);
                                     repo.upsert(task(s, u"C"_s));
                                     repo.upsert(task(s, QString()));
                                 }));
        QCOMPARE(since(r), (QList<qsizetype>{1, 2, 2, 1}));
        QCOMPARE(repo.fetchTasks(true).size(), 2);

        // The log reaches at least 4,096 writes back, however many came
        // before: a reader that follows after each burst never reads whole.
        const quint64 old = repo.taskRevision();
        for (int i = 0; i < 6000; ++i)
            repo.upsert(b);
        const quint64 recent = repo.taskRevision();
        for (int i = 0; i < 3000; ++i)
            repo.upsert(b);
        QCOMPARE(since(old), QList<qsizetype>{-1});
        QCOMPARE(since(recent), QList<qsizetype>(3000, 1));
        QCOMPARE(since(repo.taskRevision()), QList<qsizetype>{});

        FileAmbrelRepository other;
        other.upsert(task(s));
        QVERIFY(!other.taskPlacesWrittenSince(repo.taskRevision()));
        QVERIFY(!repo.taskPlacesWrittenSince(other.taskRevision()));
    }

    // A record at the largest version cannot be deleted: it is refused and
    // nothing changes, in memory or on disk.
    void softDeleteAtLargestVersion_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("task") << 0;
        QTest::newRow("logged task") << 1;
        QTest::newRow("logged project") << 2;
    }
    void softDeleteAtLargestVersion() {
        QFETCH(int, which);
        const QString file = path(u"largest-%1"_s.arg(which));
        World w(file);
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        AmbrelTask t = w.task;
        t.version = largest;
        w.repo->upsert(t);
        AmbrelProject p = w.project;
        p.version = largest;
        w.repo->upsert(p);
        const QJsonObject before = dump(*w.repo);
        const QByteArray bytes = readAll(file);

        try {
            if (which == 0)
                w.repo->softDeleteTask(t.id, at(90));
            else if (which == 1)
                w.repo->softDeleteTask(t.id, at(90), taskOp(t.id, OperationAction::remove, largest));
            else
                w.repo->softDeleteProject(p.id, at(90), projectOp(p.id, OperationAction::remove, largest));
            QFAIL("deleted");
        } catch (const DomainValidationError& e) {
            QCOMPARE(e.code(), DomainValidationError::invalidVersion);
        }
        QCOMPARE(dump(*w.repo), before);
        QCOMPARE(readAll(file), bytes);
    }

    // SIGKILL while the data file is being rewritten leaves the previous or
    // the next complete file, never a broken one. The child reports each
    // finished save through a pipe, so the file must hold the last reported
    // save or the one after it.
    void killedInTheMiddleOfASave() {
        const QString file = path(u"killed"_s);
        AmbrelStage s = stage(u"0"_s);
        QElapsedTimer timer;
        {
            FileAmbrelRepository repo(file);
            repo.performBatch([&] {
                repo.upsert(s);
                for (int i = 0; i < 1500; ++i)
                    repo.upsert(task(s, u"Task %1"_s.arg(i)));
            });
            timer.start();
            repo.upsert(s);
        }
        const qint64 saveMs = std::max<qint64>(1, timer.elapsed());

        int reached = 0;
        for (int round = 0; round < 10; ++round) {
            int fds[2];
            QCOMPARE(::pipe(fds), 0);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::close(fds[0]);
                try {
                    FileAmbrelRepository repo(file);
                    AmbrelStage changing = repo.fetchStages().first();
                    for (int n = changing.name.toInt() + 1;; ++n) {
                        changing.name = QString::number(n);
                        repo.upsert(changing);
                        if (::write(fds[1], &n, sizeof n) != sizeof n)
                            break;
                    }
                } catch (...) {
                }
                ::_exit(3);
            }
            ::close(fds[1]);
            int saved = reached;
            QCOMPARE(::read(fds[0], &saved, sizeof saved), ssize_t(sizeof saved));
            ::usleep(useconds_t(QRandomGenerator::global()->bounded(3 * saveMs * 1000)));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            QVERIFY(WIFSIGNALED(status));
            int n = 0;
            while (::read(fds[0], &n, sizeof n) == sizeof n)
                saved = n;
            ::close(fds[0]);

            FileAmbrelRepository reopened(file);
            QCOMPARE(reopened.fetchTasks().size(), 1500);
            reached = reopened.fetchStages().first().name.toInt();
            QVERIFY2(reached == saved || reached == saved + 1,
                     qPrintable(u"saved %1, file holds %2"_s.arg(saved).arg(reached)));
        }
    }
    // The file this run last wrote is known as its own while it holds those
    // very bytes, whether the write was made at once or from a save on
    // another thread (while memory changed meanwhile); other bytes of the
    // same length or one byte more are another version, and the same bytes
    // put back are not.
    void ownVersionIsKnownByItsBytes_data() {
        QTest::addColumn<bool>("onThread");
        QTest::addColumn<QString>("then");
        for (const auto& [onThread, how] :
             {std::pair{false, "written at once"}, std::pair{true, "saved on a thread"}}) {
            QTest::addRow("%s, as written", how) << onThread << u"as written"_s;
            QTest::addRow("%s, one byte other", how) << onThread << u"one byte other"_s;
            QTest::addRow("%s, one byte more", how) << onThread << u"one byte more"_s;
            QTest::addRow("%s, put back", how) << onThread << u"put back"_s;
        }
    }
    void ownVersionIsKnownByItsBytes() {
        QFETCH(bool, onThread);
        QFETCH(QString, then);
        const QString file = path(u"own"_s);
        World w(file);
        for (int i = 0; i < 300; ++i)
            w.repo->upsert(task(w.stage, u"Task %1"_s.arg(i)));
        AmbrelTask changed = w.task;
        changed.title = u"Saved title"_s;
        if (onThread) {
            w.repo->setWriteDeferral([] { return true; });
            w.repo->upsert(changed);
            std::optional<FileAmbrelRepository::Save> save = w.repo->prepareSave();
            QVERIFY(save);
            changed.title = u"Changed while saving"_s;
            w.repo->upsert(changed);
            std::thread([&] {
                save->unshare();
                AtomicDataFileWriter writer;
                save->write(writer);
                save->release();
            }).join();
            w.repo->saveWritten(*save);
            QVERIFY(w.repo->hasUnsavedChanges());
            QVERIFY(readAll(file).contains("Saved title"));
            QVERIFY(!readAll(file).contains("Changed while saving"));
        } else {
            w.repo->upsert(changed);
        }
        const QByteArray ours = readAll(file);
        if (then == u"one byte other") {
            QByteArray other = ours;
            other[other.indexOf("Task 150")] = 'M';
            writeAll(file, other);
        } else if (then == u"one byte more") {
            writeAll(file, ours + ' ');
        } else if (then == u"put back") {
            writeAll(file, "{}");
            QVERIFY(!w.repo->fileHoldsBase());
            writeAll(file, ours);
        }
        QCOMPARE(w.repo->fileHoldsBase(), then == u"as written" || then == u"put back");
    }

    // A version another program put at the path after the writer's owner
    // last looked is kept aside, whether the file system swaps names in one
    // step or only renames; the version expected goes, and no temporary
    // file stays.
    void guardedWriteKeepsAnotherVersion_data() {
        QTest::addColumn<AtomicDataFileWriter::Renames>("renames");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("keptAside");
        for (const auto& [renames, name] : {std::pair{AtomicDataFileWriter::Renames::exchange, "exchange"},
                                           std::pair{AtomicDataFileWriter::Renames::plainOnly, "rename"}}) {
            QTest::addRow("%s, nothing came", name) << renames << u"nothing"_s << false;
            QTest::addRow("%s, renamed over it", name) << renames << u"renamed over"_s << true;
            QTest::addRow("%s, rewritten in place", name) << renames << u"rewritten"_s << true;
            QTest::addRow("%s, came where none was", name) << renames << u"came"_s << true;
            QTest::addRow("%s, removed", name) << renames << u"removed"_s << false;
        }
    }
    void guardedWriteKeepsAnotherVersion() {
        QFETCH(AtomicDataFileWriter::Renames, renames);
        QFETCH(QString, meanwhile);
        QFETCH(bool, keptAside);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"ambrel-v1.json"_s);
        const QByteArray theirs = "{\"theirs\":\"a version from another machine\"}";
        if (meanwhile != u"came")
            writeAll(file, "{\"known\":1}");
        DataFileWriter::Guard guard;
        guard.expected = DataFileWatch::identityOf(file);
        guard.asideStem = dir.filePath(u"ambrel-v1.conflict-20261215-101500"_s);
        if (meanwhile == u"renamed over" || meanwhile == u"came") {
            writeAll(dir.filePath(u".sync.tmp"_s), theirs);
            QCOMPARE(std::rename(QFile::encodeName(dir.filePath(u".sync.tmp"_s)).constData(),
                                 QFile::encodeName(file).constData()),
                     0);
        } else if (meanwhile == u"rewritten") {
            writeAll(file, theirs);
        } else if (meanwhile == u"removed") {
            QVERIFY(QFile::remove(file));
        }

        const QByteArray ours = "{\"ours\":\"this run's version\"}";
        const DataFileWriter::Outcome outcome =
            AtomicDataFileWriter(renames).writeGuarded(file, {QByteArrayView(ours)}, guard);
        QCOMPARE(readAll(file), ours);
        QCOMPARE(outcome.written, DataFileWatch::identityOf(file));
        QStringList expected{u"ambrel-v1.json"_s};
        if (keptAside) {
            QCOMPARE(outcome.keptAside, QStringList{guard.asideStem + u".json"_s});
            QCOMPARE(readAll(outcome.keptAside.first()), theirs);
            expected.prepend(u"ambrel-v1.conflict-20261215-101500.json"_s);
        } else {
            QCOMPARE(outcome.keptAside, QStringList());
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }
};

QTEST_APPLESS_MAIN(RepositoryWritesTest)
#include "tst_repositorywrites.moc"
