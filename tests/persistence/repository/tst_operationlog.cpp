/*
 * Checks a repository that keeps records together with an ordered log of local operations, and how
 * the two affect one another when remote copies arrive. Each test builds its own repository,
 * mostly through World, so no state passes from one test to the next. A typical test logs
 * operations or writes records, makes one change, then compares whole fetched lists, which fixes
 * order as well as content. Position in the log matters: marking or accepting an operation looks
 * at what was logged after it. Several tests make a batch fail on purpose, to show that later
 * writes still find the right record once changes are taken back.
 */
#include "RepositoryFixtures.h"

#include <QtTest>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace Fixture;

namespace {

using S = OperationState;

// Members are initialised in declaration order, so stage has to stay above the tasks and the
// project, whose initialisers read it.
struct World {
    FileAmbrelRepository repo;
    AmbrelStage stage = Fixture::stage();
    AmbrelTask task = Fixture::task(stage);
    AmbrelTask otherTask = Fixture::task(stage, u"Other"_s);
    AmbrelProject project = Fixture::project(stage);

    // The stage is stored first because the tasks and the project are built from it. The order of
    // the two tasks is relied on later: tests read fetchTasks().first() as task and expect
    // otherTask behind it.
    World() {
        repo.upsert(stage);
        repo.upsert(task);
        repo.upsert(otherTask);
        repo.upsert(project);
    }

    // Returns the operation so that a test can log it and keep it for comparison in one
    // expression. A refused append ends the run through qFatal, because QVERIFY leaves with a
    // plain return and cannot be used in a function that returns a value.
    PendingOperation log(PendingOperation op) {
        if (!repo.enqueue(op))
            qFatal("operation already logged");
        return op;
    }
};

// Runs `body` in a batch that fails after it: every change in it is taken back.
template <typename Body> void rolledBack(FileAmbrelRepository& repo, Body&& body) {
    try {
        repo.performBatch([&] {
            // A QVERIFY or QCOMPARE that fails inside the body returns from the body alone. The
            // throw below still runs, so the batch is taken back either way and the failure stays
            // recorded.
            body();
            throw std::runtime_error("rolled back");
        });
    } catch (const std::runtime_error&) {
    }
}

// Keeps log order, so an expected list can be read position by position against the operations as
// they were logged.
QList<S> states(const QList<PendingOperation>& ops) {
    QList<S> out;
    for (const PendingOperation& op : ops)
        out.append(op.state);
    return out;
}

} // namespace

class OperationLogTest : public QObject {
    Q_OBJECT

private slots:
    // Logs two pending operations and one in each other state, then checks which of the six each
    // query returns. Pending, conflict and rejected count as needing resolution, while applied and
    // duplicate do not.
    void queries() {
        World w;
        // This operation carries no entity type. The typed queries below must count it as a task
        // operation and leave it out of the project ones.
        const PendingOperation untyped = w.log(PendingOperation(
            w.task.id, std::nullopt, OperationAction::complete, 1, std::nullopt, std::nullopt));
        const PendingOperation projectPending = w.log(projectOp(w.project.id));
        PendingOperation conflict = taskOp(w.task.id);
        conflict.state = S::conflict;
        PendingOperation applied = taskOp(w.task.id);
        applied.state = S::applied;
        PendingOperation duplicate = taskOp(w.task.id);
        duplicate.state = S::duplicate;
        PendingOperation rejected = projectOp(w.project.id);
        rejected.state = S::rejected;
        for (const PendingOperation& op : {conflict, applied, duplicate, rejected})
            w.log(op);

        QCOMPARE(w.repo.fetchOperations().size(), 6);
        QCOMPARE(w.repo.fetchPendingOperations(), (QList<PendingOperation>{untyped, projectPending}));
        QCOMPARE(w.repo.fetchPendingOperations(OperationEntityType::task), QList<PendingOperation>{untyped});
        QCOMPARE(w.repo.fetchPendingOperations(OperationEntityType::project),
                 QList<PendingOperation>{projectPending});
        QCOMPARE(w.repo.fetchOperationsNeedingResolution(),
                 (QList<PendingOperation>{untyped, projectPending, conflict, rejected}));

        // Appending is once per identifier; replacing needs a known one.
        PendingOperation again = untyped;
        again.state = S::applied;
        QVERIFY(!w.repo.enqueue(again));
        QCOMPARE(w.repo.fetchOperations().size(), 6);
        w.repo.replaceOperation(again);
        QCOMPARE(w.repo.fetchOperations().first(), again);
        // A fresh operation has an identifier the log does not know, so replacing it must neither
        // append it nor fail: the size stays 6.
        w.repo.replaceOperation(taskOp(w.task.id));
        QCOMPARE(w.repo.fetchOperations().size(), 6);
    }

    // Each operation is logged once, also around an append taken back.
    void loggedOnceAroundARollback() {
        World w;
        const PendingOperation first = w.log(taskOp(w.task.id));
        const PendingOperation takenBack = taskOp(w.task.id);
        // Inside the batch the first append is already visible, so the second one is refused. Once
        // the batch fails, the identifier must be free again, or the append further down would be
        // refused too.
        rolledBack(w.repo, [&] {
            QVERIFY(w.repo.enqueue(takenBack));
            QVERIFY(!w.repo.enqueue(takenBack));
        });
        const PendingOperation next = w.log(taskOp(w.otherTask.id));
        QVERIFY(!w.repo.enqueue(first));
        QVERIFY(!w.repo.enqueue(next));
        QVERIFY(w.repo.enqueue(takenBack));
        QCOMPARE(w.repo.fetchOperations(), (QList<PendingOperation>{first, next, takenBack}));
        // The operation stood at index 1 within the failed batch and now stands at index 2, behind
        // next. Marking it must reach the new place; a remembered index 1 would change next
        // instead.
        w.repo.markOperation(takenBack.operationID, S::applied);
        QCOMPARE(states(w.repo.fetchOperations()), (QList<S>{S::pending, S::pending, S::applied}));
    }

    // Marking the first operation as a conflict rejects the later ones for the same record and
    // kind. Of the five logged, index 0 becomes conflict and 1 and 4 become rejected. Index 2
    // belongs to another task and index 3 to a project that shares the identifier, so both stay
    // pending.
    void markRejectsLaterChangesOfTheRecord() {
        World w;
        const PendingOperation first = w.log(taskOp(w.task.id));
        w.log(taskOp(w.task.id));
        w.log(taskOp(w.otherTask.id));
        w.log(projectOp(w.task.id)); // same identifier, other kind
        w.log(taskOp(w.task.id));
        w.repo.markOperation(first.operationID, S::conflict);
        QCOMPARE(states(w.repo.fetchOperations()),
                 (QList<S>{S::conflict, S::rejected, S::pending, S::pending, S::rejected}));
        const QList<PendingOperation> before = w.repo.fetchOperations();
        // Marking an identifier that is not in the log does nothing, and raises no error.
        w.repo.markOperation(Ids::newId(), S::applied);
        QCOMPARE(w.repo.fetchOperations(), before);
    }

    // A remote copy is taken only when no unresolved local change of the
    // same record (same kind) is logged.
    void remoteUpsertUnlessLocallyModified() {
        World w;
        AmbrelTask remote = w.task;
        remote.title = u"From elsewhere"_s;
        // A rejected operation still counts as unresolved, so it holds the remote copy back just
        // as a pending one would.
        PendingOperation rejected = taskOp(w.task.id);
        rejected.state = S::rejected;
        w.log(rejected);
        w.log(projectOp(w.otherTask.id));
        QVERIFY(!w.repo.upsertRemoteTaskUnlessLocallyModified(remote));
        QCOMPARE(w.repo.fetchTasks().first(), w.task);

        // Marking the operation as applied resolves it, and the same remote copy is then taken.
        w.repo.markOperation(rejected.operationID, S::applied);
        QVERIFY(w.repo.upsertRemoteTaskUnlessLocallyModified(remote));
        QCOMPARE(w.repo.fetchTasks().first(), remote);

        // A project operation does not block a task with that identifier.
        AmbrelTask other = w.otherTask;
        other.title = u"Also remote"_s;
        QVERIFY(w.repo.upsertRemoteTaskUnlessLocallyModified(other));

        AmbrelProject project = w.project;
        project.title = u"Remote project"_s;
        QVERIFY(w.repo.upsertRemoteProjectUnlessLocallyModified(project));
        // The project's remote copy was taken while its log held nothing for it. With a pending
        // project operation added, the next copy is refused, and the title stored before must
        // remain.
        w.log(projectOp(w.project.id));
        QVERIFY(!w.repo.upsertRemoteProjectUnlessLocallyModified(w.project));
        QCOMPARE(w.repo.fetchProjects().first(), project);
    }

    void acceptRemoteRecord() {
        World w;
        const PendingOperation earlier = w.log(taskOp(w.task.id));
        const PendingOperation accepted = w.log(taskOp(w.task.id));
        AmbrelTask remote = w.task;
        remote.title = u"Remote"_s;

        // An earlier pending change does not hold the remote copy back.
        w.repo.acceptRemoteTask(remote, accepted.operationID);
        QCOMPARE(w.repo.fetchTasks().first(), remote);
        QCOMPARE(states(w.repo.fetchOperations()), (QList<S>{S::pending, S::applied}));

        // A later local change wins, and the operation is applied anyway.
        w.log(taskOp(w.task.id));
        AmbrelTask newer = remote;
        newer.title = u"Newer remote"_s;
        w.repo.acceptRemoteTask(newer, earlier.operationID);
        QCOMPARE(w.repo.fetchTasks().first(), remote);
        QCOMPARE(states(w.repo.fetchOperations()), (QList<S>{S::applied, S::applied, S::pending}));

        // An unknown identifier changes nothing.
        const QList<PendingOperation> log = w.repo.fetchOperations();
        w.repo.acceptRemoteTask(newer, Ids::newId());
        QCOMPARE(w.repo.fetchOperations(), log);
        QCOMPARE(w.repo.fetchTasks().first(), remote);
    }

    // The remote project points to a goal of another owner, which makes accepting it throw. The
    // operation must not be marked applied when the record was not stored, so both the log and the
    // project are compared with their earlier state.
    void acceptRemoteProjectThatFailsItsChecks() {
        World w;
        const AmbrelGoal foreign = goal(w.stage, GoalStatus::planned, otherOwner);
        w.repo.upsert(foreign);
        const PendingOperation op = w.log(projectOp(w.project.id));
        AmbrelProject remote = w.project;
        remote.goalID = foreign.id;
        try {
            w.repo.acceptRemoteProject(remote, op.operationID);
            QFAIL("accepted");
        } catch (const PersistenceError& e) {
            QCOMPARE(e, PersistenceError::related(PersistenceError::relatedObjectOwnerMismatch,
                                                  AmbrelObjectReference(AmbrelObjectType::goal, foreign.id)));
        }
        QCOMPARE(w.repo.fetchOperations().first().state, S::pending);
        QCOMPARE(w.repo.fetchProjects().first(), w.project);
    }

    void projectMutations() {
        World w;
        AmbrelProject edited = w.project;
        edited.title = u"Renamed"_s;
        edited.version = 2;
        // Without an entity type the operation is refused for a project, matching the queries that
        // count an untyped operation as a task one. The refusal comes back as false, and neither
        // the project nor the log changes.
        PendingOperation untyped = projectOp(w.project.id);
        untyped.entityType.reset();
        QVERIFY(!w.repo.applyProjectMutation(edited, untyped));
        QVERIFY(w.repo.fetchOperations().isEmpty());

        const PendingOperation op = projectOp(w.project.id);
        QVERIFY(w.repo.applyProjectMutation(edited, op));
        // The operation is already logged, so a second mutation under the same identifier returns
        // false and its title is dropped. This makes repeating a mutation harmless.
        AmbrelProject again = edited;
        again.title = u"Third"_s;
        QVERIFY(!w.repo.applyProjectMutation(again, op));
        QCOMPARE(w.repo.fetchProjects(), QList<AmbrelProject>{edited});

        // A project that fails a check leaves projects and log unchanged.
        AmbrelProject broken = edited;
        // The operation passed with this project is a new one, so the failure comes from the check
        // of the project and not from a repeated identifier. Unlike the refusals above, it is
        // reported by an exception.
        broken.nextActionTaskID = w.task.id;
        QVERIFY_THROWS_EXCEPTION(PersistenceError, w.repo.applyProjectMutation(broken, projectOp(broken.id)));
        QCOMPARE(w.repo.fetchProjects(), QList<AmbrelProject>{edited});
        QCOMPARE(w.repo.fetchOperations(), QList<PendingOperation>{op});
    }

    // A replaced record keeps its place; only new ones are appended.
    void replaceKeepsPosition() {
        World w;
        AmbrelTask first = w.task;
        first.title = u"Changed"_s;
        w.repo.upsert(first);
        QCOMPARE(w.repo.fetchTasks(), (QList<AmbrelTask>{first, w.otherTask}));
        // A soft delete hides the task from the default fetch but keeps the record in its place,
        // so passing true still returns it first.
        w.repo.softDeleteTask(w.task.id, at(10));
        QCOMPARE(w.repo.fetchTasks(), QList<AmbrelTask>{w.otherTask});
        QCOMPARE(w.repo.fetchTasks(true).first().id, w.task.id);
    }

    // Progress records are appended without regard to their key, so the same one can be stored
    // twice, while links are replaced or added. Lookups by key or by agent and identifier compare
    // exactly: a trailing space or a change of case does not match.
    void agentRecords() {
        World w;
        QVERIFY(!w.repo.containsAgentProgressReportKey(u"k"_s));
        const AgentProgressRecord record(u"k"_s, u"codex"_s, w.task.id, AgentWorkStatus::done, 100,
                                         std::nullopt, std::nullopt, at(1), at(2));
        w.repo.append(record);
        w.repo.append(record);
        QCOMPARE(w.repo.fetchAgentProgressRecords().size(), 2);
        QVERIFY(w.repo.containsAgentProgressReportKey(u"k"_s));
        QVERIFY(!w.repo.containsAgentProgressReportKey(u"k "_s));
        QVERIFY(!w.repo.containsAgentProgressReportKey(u"K"_s));

        const AgentTaskLink a(w.task.id, u"codex"_s, u"x1"_s, u"One"_s, AgentWorkStatus::inProgress, 10,
                              at(1), at(1));
        const AgentTaskLink b(w.otherTask.id, u"claude"_s, u"x2"_s, u"Two"_s, AgentWorkStatus::inProgress,
                              std::nullopt, at(1), at(1));
        w.repo.upsertAgentTaskLink(a);
        w.repo.upsertAgentTaskLink(b);
        AgentTaskLink updated = a;
        updated.progress = 90;
        w.repo.upsertAgentTaskLink(updated);
        QCOMPARE(w.repo.fetchAgentTaskLinks(), (QList<AgentTaskLink>{updated, b}));
        // The twin shares task, agent and identifier x1 with the first link, yet it is stored as a
        // third one. Those values therefore do not decide which link an upsert replaces.
        const AgentTaskLink twin(w.task.id, u"codex"_s, u"x1"_s, u"One"_s, AgentWorkStatus::done, 100, at(3),
                                 at(3));
        w.repo.upsertAgentTaskLink(twin);
        QCOMPARE(w.repo.fetchAgentTaskLinks().size(), 3);
        QVERIFY(w.repo.containsAgentTaskLink(u"codex"_s, u"x1"_s));
        // Both values occur in stored links, but x2 belongs to the claude link. The pair has to
        // match within one link.
        QVERIFY(!w.repo.containsAgentTaskLink(u"codex"_s, u"x2"_s));
        QVERIFY(!w.repo.containsAgentTaskLink(u"Codex"_s, u"x1"_s));
    }

    void capturesNewestFirstAndDeleted() {
        World w;
        const AmbrelCapture old = capture(10, u"old"_s), fresh = capture(30, u"new"_s), mid = capture(20);
        for (const AmbrelCapture& c : {old, fresh, mid})
            w.repo.upsert(c);
        QCOMPARE(w.repo.fetchCaptures(), (QList<AmbrelCapture>{fresh, mid, old}));
        w.repo.deleteCapture(mid.id);
        QCOMPARE(w.repo.fetchCaptures(), (QList<AmbrelCapture>{fresh, old}));
    }

    // The order is kept between reads and mended by each write: every
    // change is made after a first read, and the read after it must give
    // what sorting the stored captures afresh gives.
    void captureOrderFollowsWrites_data() {
        // The row name doubles as the value that picks a branch in the test, so a name changed
        // here has to be changed there as well. A name without a branch would run the test with no
        // change made.
        QTest::addColumn<QString>("change");
        for (const char* change : {"appended", "appended at a tie", "changed in place", "moved by its time",
                                   "a change rolled back", "an append rolled back", "deleted",
                                   "a deletion rolled back", "many appended"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    void captureOrderFollowsWrites() {
        QFETCH(QString, change);
        World w;
        // Mirrors the repository's captures in the order they were written, not in the order they
        // are read. The times 10, 30, 20, 30, 40 include a tie at 30, between indexes 1 and 3.
        QList<AmbrelCapture> stored;
        for (const int seconds : {10, 30, 20, 30, 40}) {
            stored.append(capture(seconds, u"c%1"_s.arg(stored.size())));
            w.repo.upsert(stored.last());
        }
        QCOMPARE(w.repo.fetchCaptures().size(), stored.size());
        // Index 2 is the capture at 20 seconds, which is read fourth of five. Given the time 60,
        // it has to move to the front.
        AmbrelCapture changed = stored.at(2);
        changed.rawText = u"changed"_s;
        if (change == "appended") {
            stored.append(capture(50, u"new"_s));
            w.repo.upsert(stored.last());
        } else if (change == "appended at a tie") {
            // A third capture at 30 has to be read after the two earlier ones, giving 40, 30, 30,
            // 30, 20, 10 with the new one fourth.
            stored.append(capture(30, u"tie"_s));
            w.repo.upsert(stored.last());
        } else if (change == "changed in place") {
            stored[2] = changed;
            w.repo.upsert(changed);
        } else if (change == "moved by its time") {
            changed.createdAt = at(60);
            stored[2] = changed;
            w.repo.upsert(changed);
        } else if (change == "a change rolled back") {
            changed.createdAt = at(60);
            rolledBack(w.repo, [&] {
                // The read inside the batch makes the repository order the changed captures before
                // the failure, so the rollback has to undo that order too and not just the
                // records.
                w.repo.upsert(changed);
                QCOMPARE(w.repo.fetchCaptures().first(), changed);
            });
        } else if (change == "an append rolled back") {
            rolledBack(w.repo, [&] {
                w.repo.upsert(capture(5, u"gone"_s));
                QCOMPARE(w.repo.fetchCaptures().size(), stored.size() + 1);
            });
        } else if (change == "deleted") {
            // Removes one of the two captures at 30, so the deletion has to pick by identifier and
            // leave the other one at that time in place.
            w.repo.deleteCapture(stored.at(1).id);
            stored.removeAt(1);
        } else if (change == "many appended") {
            // Past the few written ids that are compared one by one.
            for (int i = 0; i < 12; ++i) {
                // The times run through 15, 20, 25 and 30 three times, so new captures tie with
                // each other and with stored ones at 20 and 30. The total becomes 17.
                stored.append(capture(15 + 5 * (i % 4), u"n%1"_s.arg(i)));
                w.repo.upsert(stored.last());
            }
            // Writes an old, unchanged capture after the new ones, so the order has to be mended
            // for a mix of replaced and appended captures.
            w.repo.upsert(stored.first());
        } else if (change == "a deletion rolled back") {
            rolledBack(w.repo, [&] {
                w.repo.deleteCapture(stored.at(1).id);
                QCOMPARE(w.repo.fetchCaptures().size(), stored.size() - 1);
            });
        }
        // Newest first, with ties left in write order. The sort has to be stable: a plain sort
        // could swap the captures at 30 and make the comparison fail at random.
        std::stable_sort(stored.begin(), stored.end(),
                         [](const AmbrelCapture& a, const AmbrelCapture& b) { return a.createdAt > b.createdAt; });
        QCOMPARE(w.repo.fetchCaptures(), stored);
        // Read again unchanged, the order is the same.
        QCOMPARE(w.repo.fetchCaptures(), stored);
        // Each write after it finds the capture it replaces: none is added twice.
        for (AmbrelCapture c : std::as_const(stored)) {
            // A write that missed its capture would append a copy and raise the count, and one
            // that replaced the wrong capture would leave a text without the suffix. The two
            // checks after the loop cover both cases.
            c.rawText += u" again"_s;
            w.repo.upsert(c);
        }
        const QList<AmbrelCapture> again = w.repo.fetchCaptures();
        QCOMPARE(again.size(), stored.size());
        for (const AmbrelCapture& c : again)
            QVERIFY(c.rawText.endsWith(u" again"_s));
    }

    // A todo's write finds the todo it replaces through every kind of change
    // before it, a place taken back and given to another todo included.
    void taskWritesFindTheirTask() {
        World w;
        const AmbrelTask gone = Fixture::task(w.stage, u"Taken back"_s);
        // In the batch this task takes index 2, behind the two from World. After the rollback, the
        // next new task gets index 2 and this one lands at index 3. Were the old place still
        // remembered, writing it again would overwrite its neighbour.
        rolledBack(w.repo, [&] {
            w.repo.upsert(gone);
            w.repo.upsert(gone); // found in its place before the batch fails
        });
        const AmbrelTask inItsPlace = Fixture::task(w.stage, u"In its place"_s);
        w.repo.upsert(inItsPlace);
        w.repo.upsert(gone);
        AmbrelTask renamed = w.task;
        renamed.title = u"Renamed"_s;
        // This change is taken back, so the first title expected below is the original one.
        rolledBack(w.repo, [&] { w.repo.upsert(renamed); });
        w.repo.softDeleteTask(w.otherTask.id, at(5));
        const auto titles = [&] {
            QStringList out;
            for (const AmbrelTask& t : w.repo.fetchTasks(true))
                out.append(t.title);
            return out;
        };
        QCOMPARE(titles(), (QStringList{w.task.title, u"Other"_s, u"In its place"_s, u"Taken back"_s}));
        // Deleted tasks are included, so the soft-deleted one is written again as well. Each title
        // must gain the suffix once and the order must hold, which shows that every write reached
        // its own task.
        for (AmbrelTask t : w.repo.fetchTasks(true)) {
            t.title += u" again"_s;
            w.repo.upsert(t);
        }
        QCOMPARE(titles(), (QStringList{w.task.title + u" again"_s, u"Other again"_s, u"In its place again"_s,
                                        u"Taken back again"_s}));
    }

    // The repository shares the writer with the test, which reads the count afterwards. One write
    // in total means that opening the repository on a missing file writes nothing, and that the
    // deletion writes even though it removes nothing.
    void deletingAnUnknownCaptureStillWrites() {
        QTemporaryDir dir;
        const auto writer = std::make_shared<ControlledWriter>();
        FileAmbrelRepository repo(dir.filePath(u"ambrel-v1.json"_s), writer);
        repo.deleteCapture(Ids::newId());
        QCOMPARE(writer->writes, 1);
    }

    void mergeRemoteCapture() {
        World w;
        const QUuid given = Ids::newId();

        // No local twin: stored under the given stage.
        AmbrelCapture arriving = capture(5, u"remote only"_s);
        // The remote side brings a stage identifier of its own, which must give way to the one
        // passed in. That one belongs to no stored stage, so merging does not depend on the stage
        // being present.
        arriving.stageID = Ids::newId();
        QCOMPARE(w.repo.mergeRemoteCapture(arriving, given).stageID, given);
        QCOMPARE(w.repo.fetchCaptures().first().stageID, given);

        // A twin that waits for clarification stays as it is.
        AmbrelCapture waiting = capture(6, u"local"_s);
        waiting.status = CaptureStatus::needsClarification;
        w.repo.upsert(waiting);
        AmbrelCapture remote = waiting;
        remote.rawText = u"remote text"_s;
        remote.status = CaptureStatus::committed;
        QCOMPARE(w.repo.mergeRemoteCapture(remote, given), waiting);
        QVERIFY(w.repo.fetchCaptures().contains(waiting));

        // A plain twin takes the remote text and state, keeps its stage,
        // operation identifiers and, when the remote has none, its questions.
        AmbrelCapture plain = capture(7, u"plain"_s);
        plain.stageID = w.stage.id;
        plain.clarificationQuestions = {CaptureClarificationQuestion(u"q1"_s, u"When?"_s, u"No date"_s)};
        plain.clarificationAnswers = {{u"q1"_s, u"Friday"_s}};
        plain.clarificationRound = 1;
        plain.modelStatus = u"ok"_s;
        w.repo.upsert(plain);
        // This first capture serves as a source of remote operation identifiers. The next
        // statement reads them into a capture that has the twin's id, so that the merge finds it.
        AmbrelCapture incoming =
            AmbrelCapture::received(std::nullopt, u"remote plain"_s, TaskSource::import, at(7), at(8));
        // Leaves model status, questions and answers empty and the round at 0, so the local values
        // must survive the merge. The router mode is set and replaces the local one. The empty
        // candidate list and the edit flag set to true must not be carried over.
        incoming = AmbrelCapture(plain.id, std::nullopt, u"remote plain"_s, TaskSource::import,
                                 CaptureStatus::committed, std::nullopt, std::nullopt, {}, std::nullopt,
                                 u"remote_mode"_s, std::nullopt, {}, {}, CaptureRoutingStatus::committed,
                                 incoming.remoteCreateOperationID, incoming.remoteRouteOperationID,
                                 incoming.remoteCommitOperationID, incoming.remoteClientRouteOperationID,
                                 incoming.remoteCommitPlanOperationID, 3, QList<CaptureRouteCandidate>{},
                                 true, {}, {}, 0, at(7), at(8));
        const AmbrelCapture merged = w.repo.mergeRemoteCapture(incoming, given);
        QCOMPARE(merged.rawText, u"remote plain"_s);
        QCOMPARE(merged.status, CaptureStatus::committed);
        QCOMPARE(merged.stageID, std::optional<QUuid>(w.stage.id));
        QCOMPARE(merged.remoteCommitOperationID, plain.remoteCommitOperationID);
        QCOMPARE(merged.remoteCreateOperationID, plain.remoteCreateOperationID);
        QVERIFY(!merged.pendingCommitCandidates.has_value());
        QVERIFY(!merged.hasLocalCandidateEdits);
        QCOMPARE(merged.routerMode, std::optional<QString>(u"remote_mode"_s));
        QCOMPARE(merged.modelStatus, std::optional<QString>(u"ok"_s));
        QCOMPARE(merged.clarificationQuestions, plain.clarificationQuestions);
        QCOMPARE(merged.clarificationAnswers, plain.clarificationAnswers);
        QCOMPARE(merged.clarificationRound, 1);
        QVERIFY(w.repo.fetchCaptures().contains(merged));

        // Asked to keep local editing, nothing is merged.
        AmbrelCapture ignored = merged;
        // The edited copy has the same id as the stored capture. With the last argument true, the
        // call returns the stored one and the new text is dropped.
        ignored.rawText = u"ignored"_s;
        QCOMPARE(w.repo.mergeRemoteCapture(ignored, given, true), merged);
    }
};

// Runs the tests without an application object, so nothing in them may rely on an event loop. The
// moc include that follows is needed because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(OperationLogTest)
#include "tst_operationlog.moc"
