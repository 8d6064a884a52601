/*
 * Checks which references between records a repository accepts when a record is stored, along with
 * two limits on active records and the order in which validation runs. The reference rules form a
 * table: cases() pairs a function that stores something into a World with one that gives the
 * expected error, and references_data() makes a row of each pair. references() builds a World,
 * asks for the expected error, runs the store and compares the outcome. The other tests spell out
 * their stores one after another, because there the earlier ones decide whether a later one is
 * accepted. No state passes between tests: each builds its own World.
 */
#include "RepositoryFixtures.h"
#include "domain/DomainValidationError.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Fixture;

namespace {

using E = PersistenceError;
using T = AmbrelObjectType;

// Two stages and, in them, records of the owner and of another owner.
struct World {
    FileAmbrelRepository repo;
    // Members are initialised in declaration order, so both stages must stay above the records
    // built from them. The calls need the Fixture:: prefix because inside this struct the members
    // hide the functions of the same name.
    AmbrelStage stage = Fixture::stage();
    AmbrelStage otherStage = Fixture::stage(u"下一阶段"_s);
    AmbrelGoal goal = Fixture::goal(stage);
    // Differs from goal in its owner alone, as laterGoal does in its stage alone, so that a case
    // using one of them breaks a single rule. The projects below follow the same pattern.
    AmbrelGoal foreignGoal = Fixture::goal(stage, GoalStatus::active, otherOwner);
    AmbrelGoal laterGoal = Fixture::goal(otherStage);
    AmbrelGoal deletedGoal = Fixture::goal(stage);
    AmbrelProject project = Fixture::project(stage);
    AmbrelProject foreignProject = Fixture::project(stage, std::nullopt, otherOwner);
    AmbrelProject laterProject = Fixture::project(otherStage);
    AmbrelProject deletedProject = Fixture::project(stage);
    AmbrelContextRecord waiting = Fixture::record(ContextRecordType::waiting);
    AmbrelContextRecord note = Fixture::record(ContextRecordType::note);
    AmbrelContextRecord foreignWaiting = Fixture::record(ContextRecordType::waiting, otherOwner);
    AmbrelTask task = Fixture::task(stage);
    AmbrelTask foreignTask = Fixture::task(stage, u"Theirs"_s, otherOwner);
    AmbrelCapture capture = Fixture::capture();

    World() {
        // Only marked as deleted: the goal and project are still stored, and the cases expect
        // references to them to be accepted.
        deletedGoal.deletedAt = at(50);
        deletedProject.deletedAt = at(50);
        // The stages go in first, since a goal or project whose cycle is not stored is refused and
        // the constructor would throw.
        repo.upsert(stage);
        repo.upsert(otherStage);
        for (const AmbrelGoal& g : {goal, foreignGoal, laterGoal, deletedGoal})
            repo.upsert(g);
        for (const AmbrelProject& p : {project, foreignProject, laterProject, deletedProject})
            repo.upsert(p);
        for (const AmbrelContextRecord& r : {waiting, note, foreignWaiting})
            repo.upsert(r);
        repo.upsert(task);
        repo.upsert(foreignTask);
        repo.upsert(capture);
    }
};

// One row of the table. Both functions are given the World of the running test, so the ids in the
// expected error are those of the records the store refers to.
struct Case {
    QString name;
    std::function<void(World&)> store;
    // Absent: stored.
    std::function<std::optional<E>(const World&)> expected;
};

// Builds an error that also names the refused record. The reference is compared as well as the
// code, which tells apart two failures of the same kind, such as a missing goal and a missing
// project.
E related(E::Code code, T type, const QUuid& id) {
    return E::related(code, AmbrelObjectReference(type, id));
}

// Called once to name the rows and again for each row that runs, so it must return the same
// entries in the same order each time. The functions run after this call has returned, hence they
// capture the local ids and helpers by value.
QList<Case> cases() {
    const QUuid missing = Ids::parse(u"00000000-0000-4000-8000-00000000DEAD").value();
    // A second unknown id lets a case break two references at once; the id in the reported error
    // then shows which check ran first.
    const QUuid missing2 = Ids::parse(u"00000000-0000-4000-8000-00000000BEEF").value();
    const auto stored = [](const World&) -> std::optional<E> { return std::nullopt; };
    // Takes a task that would be accepted, lets the case change it, and stores it. Whatever is
    // refused is therefore due to the change. withProject and withRecord do the same for their
    // types.
    const auto withTask = [](auto change) {
        return [change](World& w) {
            AmbrelTask t = task(w.stage, u"New"_s);
            change(w, t);
            w.repo.upsert(t);
        };
    };
    const auto withProject = [](auto change) {
        return [change](World& w) {
            AmbrelProject p = project(w.stage);
            change(w, p);
            w.repo.upsert(p);
        };
    };
    const auto withRecord = [](auto change) {
        return [change](World& w) {
            AmbrelContextRecord r = record();
            change(w, r);
            w.repo.upsert(r);
        };
    };
    return {
        // Tasks: goal, then project, then waiting record; owner before cycle.
        {u"task: goal of another owner"_s,
         withTask([](World& w, AmbrelTask& t) { t.goalID = w.foreignGoal.id; }),
         [](const World& w) -> std::optional<E> {
             return related(E::relatedObjectOwnerMismatch, T::goal, w.foreignGoal.id);
         }},
        {u"task: goal and project missing"_s, withTask([=](World&, AmbrelTask& t) {
             // Both references are unknown, yet the error must name the goal: the project is not
             // looked at once the goal has failed.
             t.goalID = missing;
             t.projectID = missing2;
         }),
         [=](const World&) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::goal, missing);
         }},
        {u"task: goal of another stage"_s,
         withTask([](World& w, AmbrelTask& t) { t.goalID = w.laterGoal.id; }),
         [](const World& w) -> std::optional<E> {
             // The new task is in w.stage while laterGoal is in w.otherStage; the owner is the
             // same, so the stage is the only conflict.
             return related(E::relatedObjectCycleMismatch, T::goal, w.laterGoal.id);
         }},
        {u"task: project of another stage"_s,
         withTask([](World& w, AmbrelTask& t) { t.projectID = w.laterProject.id; }),
         [](const World& w) -> std::optional<E> {
             return related(E::relatedObjectCycleMismatch, T::project, w.laterProject.id);
         }},
        {u"task: project of another owner"_s,
         withTask([](World& w, AmbrelTask& t) { t.projectID = w.foreignProject.id; }),
         [](const World& w) -> std::optional<E> {
             return related(E::relatedObjectOwnerMismatch, T::project, w.foreignProject.id);
         }},
        {u"task: waiting record is a note"_s,
         withTask([](World& w, AmbrelTask& t) { t.waitingRecordID = w.note.id; }),
         [](const World&) -> std::optional<E> { return E(E::nextActionProjectMismatch); }},
        {u"task: waiting record of another owner"_s,
         withTask([](World& w, AmbrelTask& t) { t.waitingRecordID = w.foreignWaiting.id; }),
         [](const World& w) -> std::optional<E> {
             return related(E::relatedObjectOwnerMismatch, T::contextRecord, w.foreignWaiting.id);
         }},
        {u"task: waiting record missing"_s,
         withTask([=](World&, AmbrelTask& t) { t.waitingRecordID = missing; }),
         [=](const World&) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::contextRecord, missing);
         }},
        {u"task: deleted goal and project of its stage"_s, withTask([](World& w, AmbrelTask& t) {
             // All three references are set together, so this also shows that a task may have a
             // goal, a project and a waiting record at the same time.
             t.goalID = w.deletedGoal.id;
             t.projectID = w.deletedProject.id;
             t.waitingRecordID = w.waiting.id;
         }),
         stored},
        {u"task: stage not stored"_s, withTask([=](World&, AmbrelTask& t) { t.stageID = missing; }), stored},

        // Goals: the cycle first.
        {u"goal: cycle missing"_s,
         [=](World& w) {
             // Planned, so the limit on active goals plays no part in this case.
             AmbrelGoal g = goal(w.stage, GoalStatus::planned);
             g.cycleID = missing;
             w.repo.upsert(g);
         },
         [=](const World&) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::cycle, missing);
         }},

        // Projects: cycle, goal (owner before cycle), next action.
        {u"project: cycle missing before goal"_s, withProject([=](World&, AmbrelProject& p) {
             p.cycleID = missing;
             p.goalID = missing2;
         }),
         [=](const World&) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::cycle, missing);
         }},
        {u"project: goal of another owner and stage"_s, withProject([](World& w, AmbrelProject& p) {
             // Two rules are broken at once: the goal has another owner, and it belongs to w.stage
             // while the project is put into w.otherStage. Expecting the owner mismatch fixes the
             // order of the two checks.
             AmbrelGoal g = w.foreignGoal;
             p.goalID = g.id;
             p.cycleID = w.otherStage.id;
         }),
         [](const World& w) -> std::optional<E> {
             return related(E::relatedObjectOwnerMismatch, T::goal, w.foreignGoal.id);
         }},
        {u"project: goal of another stage"_s,
         withProject([](World& w, AmbrelProject& p) { p.goalID = w.laterGoal.id; }),
         [](const World& w) -> std::optional<E> {
             return related(E::relatedObjectCycleMismatch, T::goal, w.laterGoal.id);
         }},
        {u"project: deleted goal"_s,
         withProject([](World& w, AmbrelProject& p) { p.goalID = w.deletedGoal.id; }), stored},
        {u"project: next action missing"_s,
         withProject([=](World&, AmbrelProject& p) { p.nextActionTaskID = missing; }),
         [=](const World&) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::task, missing);
         }},
        {u"project: next action of another owner"_s,
         withProject([](World& w, AmbrelProject& p) { p.nextActionTaskID = w.foreignTask.id; }),
         [](const World& w) -> std::optional<E> {
             // foreignTask cannot belong to the project just made either, so this case also places
             // the owner check before the check that the task is part of the project.
             return related(E::relatedObjectOwnerMismatch, T::task, w.foreignTask.id);
         }},
        {u"project: next action without project"_s,
         withProject([](World& w, AmbrelProject& p) { p.nextActionTaskID = w.task.id; }),
         [](const World&) -> std::optional<E> { return E(E::nextActionProjectMismatch); }},
        {u"project: next action of this project"_s,
         [](World& w) {
             // Task and project point at each other, so they cannot be completed in one step.
             // World has stored the project without a next action; the task is then stored with
             // its projectID, and only after that can the project name it. With the last two
             // stores swapped, the stored task would still lack the project and the project would
             // be refused.
             AmbrelTask t = w.task;
             t.projectID = w.project.id;
             w.repo.upsert(t);
             AmbrelProject p = w.project;
             p.nextActionTaskID = t.id;
             w.repo.upsert(p);
         },
         stored},

        // Context records: a foreign record counts as missing.
        {u"record: goal of another owner"_s,
         withRecord([](World& w, AmbrelContextRecord& r) { r.goalID = w.foreignGoal.id; }),
         [](const World& w) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::goal, w.foreignGoal.id);
         }},
        {u"record: goal and project missing"_s, withRecord([=](World&, AmbrelContextRecord& r) {
             r.goalID = missing;
             r.projectID = missing2;
         }),
         [=](const World&) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::goal, missing);
         }},
        {u"record: deleted project"_s,
         withRecord([](World& w, AmbrelContextRecord& r) { r.projectID = w.deletedProject.id; }), stored},
        {u"record: capture deleted for good"_s,
         [](World& w) {
             // The same record is stored twice. The first store finds the capture; after
             // deleteCapture() the unchanged captureID leads nowhere and the second is refused. A
             // record is thus checked again on each store, even if it was accepted before.
             AmbrelContextRecord r = record();
             r.source = ContextRecordSource::capture;
             r.captureID = w.capture.id;
             w.repo.upsert(r);
             w.repo.deleteCapture(w.capture.id);
             w.repo.upsert(r);
         },
         [](const World& w) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::capture, w.capture.id);
         }},

        // Focus sessions.
        {u"focus: summary record of another owner"_s,
         [](World& w) {
             AmbrelFocusSession f = focus(w.task.id);
             f.summaryRecordID = w.foreignWaiting.id;
             w.repo.upsert(f);
         },
         [](const World& w) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::contextRecord, w.foreignWaiting.id);
         }},
        {u"focus: task of another owner"_s, [](World& w) { w.repo.upsert(focus(w.foreignTask.id)); },
         [](const World& w) -> std::optional<E> {
             // Without a second argument focus() does not give the session the other owner. With
             // otherOwner passed, as in oneActiveFocusPerOwner(), a session for this same task is
             // accepted.
             return related(E::relatedObjectNotFound, T::task, w.foreignTask.id);
         }},

        // Reviews: only a given cycle is looked up.
        {u"review: without cycle"_s,
         [](World& w) {
             w.repo.upsert(AmbrelReview(otherOwner, std::nullopt, ReviewScope::weekly, at(0), at(0),
                                        std::nullopt, at(0), at(0)));
         },
         stored},
        {u"review: cycle missing"_s,
         [=](World& w) {
             w.repo.upsert(
                 AmbrelReview(owner, missing, ReviewScope::cycle, at(0), at(0), std::nullopt, at(0), at(0)));
         },
         [=](const World&) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::cycle, missing);
         }},

        // Relations: existence alone for stages and captures, ownership for
        // the rest; the source first.
        {u"relation: capture to stage"_s,
         [](World& w) {
             // A stage is referred to by the type T::cycle, here as in the errors about a missing
             // cycle.
             w.repo.upsert(AmbrelRelation(otherOwner, AmbrelObjectReference(T::capture, w.capture.id),
                                          AmbrelObjectReference(T::cycle, w.stage.id),
                                          RelationType::references, at(0), at(0)));
         },
         stored},
        {u"relation: target of another owner"_s,
         [](World& w) {
             // The source is a valid task of the same owner, so the check gets as far as the
             // target.
             w.repo.upsert(AmbrelRelation(owner, AmbrelObjectReference(T::task, w.task.id),
                                          AmbrelObjectReference(T::project, w.foreignProject.id),
                                          RelationType::supports, at(0), at(0)));
         },
         [](const World& w) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::project, w.foreignProject.id);
         }},
        {u"relation: both ends missing"_s,
         [=](World& w) {
             // World stores neither reviews nor focus sessions, so both lookups fail and the error
             // names the source.
             w.repo.upsert(AmbrelRelation(owner, AmbrelObjectReference(T::review, missing),
                                          AmbrelObjectReference(T::focusSession, missing2),
                                          RelationType::blocks, at(0), at(0)));
         },
         [=](const World&) -> std::optional<E> {
             return related(E::relatedObjectNotFound, T::review, missing);
         }},
    };
}

} // namespace

class RepositoryChecksTest : public QObject {
    Q_OBJECT

private slots:
    // Every check of a record against the stored records, with the error
    // and reference it reports; a refused record changes nothing.
    void references_data() {
        // A row holds just the position of its case; references() calls cases() again and picks
        // the entry at that position.
        QTest::addColumn<int>("index");
        const QList<Case> all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).name.toUtf8().constData()) << i;
    }
    void references() {
        QFETCH(int, index);
        World w;
        const Case c = cases().at(index);
        // Must use the same World as the store below, since the ids in the error are read from its
        // records.
        const std::optional<E> expected = c.expected(w);
        // Nothing is compared for an accepted record: an exception leaving store() is what would
        // fail the row.
        if (!expected) {
            c.store(w);
            return;
        }
        // Passing true includes the soft-deleted records, so a change to one of those would be
        // noticed too.
        const QList<AmbrelTask> tasks = w.repo.fetchTasks(true);
        const QList<AmbrelProject> projects = w.repo.fetchProjects(true);
        const QList<AmbrelContextRecord> records = w.repo.fetchContextRecords(true);
        // Only a PersistenceError is caught. An exception of another type, such as a
        // DomainValidationError, leaves the function and fails the row.
        try {
            c.store(w);
            QFAIL("stored");
        } catch (const PersistenceError& e) {
            QCOMPARE(e.code(), expected->code());
            QCOMPARE(e.reference(), expected->reference());
        }
        QCOMPARE(w.repo.fetchTasks(true), tasks);
        QCOMPARE(w.repo.fetchProjects(true), projects);
        // In this case the first of its two stores succeeds, so the list is rightly one record
        // longer than before.
        if (c.name != u"record: capture deleted for good")
            QCOMPARE(w.repo.fetchContextRecords(true), records);
    }
    // Five active live goals per owner and cycle; the goal's own stored copy,
    // other owners, cycles, states and deleted goals do not count.
    void activeGoalLimit() {
        // World already holds one active goal that counts for this owner and stage. The four added
        // below bring the number to five, the most allowed.
        World w;
        QList<AmbrelGoal> five;
        for (int i = 0; i < 4; ++i) {
            five.append(goal(w.stage));
            w.repo.upsert(five.last());
        }
        five.prepend(w.goal); // already stored, active
        AmbrelGoal deleted = goal(w.stage);
        deleted.deletedAt = at(9);
        w.repo.upsert(deleted); // active but deleted: skips the limit
        w.repo.upsert(goal(w.stage, GoalStatus::paused));
        w.repo.upsert(goal(w.otherStage));

        const AmbrelGoal sixth = goal(w.stage);
        try {
            w.repo.upsert(sixth);
            QFAIL("stored");
        } catch (const PersistenceError& e) {
            QCOMPARE(e, PersistenceError(PersistenceError::activeGoalLimitExceeded));
        }
        // Looks among deleted goals as well: the refused goal must not be in memory in any form.
        QVERIFY(!w.repo.fetchGoals(true).contains(sixth));
        // Same id and stage as the refused goal. Only the status differs, so the limit depends on
        // the status and not on the number of goals.
        AmbrelGoal planned = sixth;
        planned.status = GoalStatus::planned;
        w.repo.upsert(planned);
        // Still active while five are stored. If its own stored copy counted, renaming it would be
        // refused as a sixth; without it, four others remain.
        AmbrelGoal resaved = five.at(2);
        resaved.title = u"Renamed"_s;
        w.repo.upsert(resaved);
        w.repo.upsert(goal(w.stage, GoalStatus::active, otherOwner)); // second active goal of the other owner
        // Three live goals from World, four from the loop, the paused one, the one in the other
        // stage, the planned one and the last one make 11. The two deleted goals are left out, and
        // the renamed goal replaced its old copy.
        QCOMPARE(w.repo.fetchGoals().size(), 11);
    }

    void oneActiveFocusPerOwner() {
        World w;
        AmbrelFocusSession first = focus(w.task.id);
        w.repo.upsert(first);
        w.repo.upsert(first); // the session itself does not block
        w.repo.upsert(focus(w.foreignTask.id, otherOwner));
        // A new session of the same owner, refused while first is active. The same object is
        // stored further down once it is completed, although first is still active then: only an
        // active session is held back.
        AmbrelFocusSession second = focus(w.task.id);
        QVERIFY_THROWS_EXCEPTION(PersistenceError, w.repo.upsert(second));
        second.status = FocusSessionStatus::completed;
        second.endedAt = at(60);
        w.repo.upsert(second);
        // Ending the first session frees the owner's place; without this store the third session
        // would be refused like the second.
        first.status = FocusSessionStatus::cancelled;
        first.endedAt = at(60);
        w.repo.upsert(first);
        AmbrelFocusSession third = focus(w.task.id);
        w.repo.upsert(third);
        // The first, second and third sessions and the one of the other owner; storing first
        // repeatedly added no copies.
        QCOMPARE(w.repo.fetchFocusSessions().size(), 4);
    }

    // A record's own rules run before any reference is looked at.
    void validationComesFirst() {
        World w;
        // The empty title breaks the task's own rules and the goal is unknown too. A
        // DomainValidationError instead of a PersistenceError shows which check came first.
        AmbrelTask t = task(w.stage, QString());
        t.goalID = Ids::newId();
        QVERIFY_THROWS_EXCEPTION(DomainValidationError, w.repo.upsert(t));
        AmbrelProject p = project(w.stage);
        p.cycleID = Ids::newId();
        // Version 0 is the project's own fault, next to a cycle that is not stored; the code
        // compared below must be the one for the version.
        p.version = 0;
        try {
            w.repo.upsert(p);
            QFAIL("stored");
        } catch (const DomainValidationError& e) {
            QCOMPARE(e.code(), DomainValidationError::invalidVersion);
        }
        // Just the two tasks World stored, so the refused one was not added.
        QCOMPARE(w.repo.fetchTasks().size(), 2);
    }
};

// Runs the tests without creating an application object. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(RepositoryChecksTest)
#include "tst_repositorychecks.moc"
