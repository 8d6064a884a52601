/*
 * Exercises the offline queue's three jobs: taking in operations, moving them between states and
 * passing through JSON. Operations come from op(), go into a queue in a fixed order, and the
 * outcome is read back as a list of states or compared as a whole queue. Position matters
 * throughout, because a conflict or rejection spreads only to operations that come later in the
 * log.
 */
#include "oplog/OfflineOperationQueue.h"
#include "support/Json.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QUuid taskA = Ids::parse(u"AAAAAAAA-0000-0000-0000-000000000001").value();
const QUuid taskB = Ids::parse(u"BBBBBBBB-0000-0000-0000-000000000002").value();

// Each call draws a new operationID, so two operations for the same entity are still separate
// entries to enqueue() and mark().
PendingOperation op(QUuid entity, std::optional<OperationEntityType> type = OperationEntityType::task,
                    OperationState state = OperationState::pending) {
    return PendingOperation(entity, type, OperationAction::update, 1, std::nullopt, std::nullopt, state);
}

QList<OperationState> states(const OfflineOperationQueue& q) {
    QList<OperationState> out;
    for (const PendingOperation& o : q.operations)
        out.append(o.state);
    return out;
}

using S = OperationState;

} // namespace

class OfflineOperationQueueTest : public QObject {
    Q_OBJECT

private slots:
    void enqueueRefusesKnownIdentifier() {
        OfflineOperationQueue q;
        PendingOperation first = op(taskA);
        QVERIFY(q.enqueue(first));
        // The copy keeps the operationID, which alone decides the refusal: the new state and
        // version neither let it in nor overwrite the stored entry.
        PendingOperation changed = first;
        changed.state = S::applied;
        changed.baseVersion = 9;
        QVERIFY(!q.enqueue(changed));
        QCOMPARE(q.operations, QList<PendingOperation>{first});
        const PendingOperation second = op(taskB);
        QVERIFY(q.enqueue(second));
        QCOMPARE(q.operations.last(), second);
    }

    // The marked state, then what happens to each later operation.
    void mark_data() {
        QTest::addColumn<int>("marked");
        QTest::addColumn<int>("state");
        QTest::addColumn<QList<OperationState>>("expected");
        // Log: A, A, A, B (task), A (project), A (no type), A (in flight), A
        QTest::newRow("conflict on first")
            << 0 << int(S::conflict) << QList<S>{S::conflict, S::rejected, S::rejected, S::pending,
                                                 S::pending,  S::rejected, S::inFlight, S::rejected};
        // The entry before the marked one stays pending. The untyped entry counts as a task and is
        // rejected with the others, while the in-flight one keeps its state.
        QTest::newRow("rejected on second")
            << 1 << int(S::rejected) << QList<S>{S::pending, S::rejected, S::rejected, S::pending,
                                                 S::pending, S::rejected, S::inFlight, S::rejected};
        QTest::newRow("applied touches one")
            << 0 << int(S::applied) << QList<S>{S::applied, S::pending, S::pending,  S::pending,
                                                S::pending, S::pending, S::inFlight, S::pending};
        // Entity and type must both match: index 5 has the same identifier as the project, but
        // without a type it resolves to a task and is spared.
        QTest::newRow("project conflict spares tasks")
            << 4 << int(S::conflict) << QList<S>{S::pending,  S::pending, S::pending,  S::pending,
                                                 S::conflict, S::pending, S::inFlight, S::pending};
        QTest::newRow("in_flight touches one")
            << 6 << int(S::inFlight) << QList<S>{S::pending, S::pending, S::pending,  S::pending,
                                                 S::pending, S::pending, S::inFlight, S::pending};
    }
    void mark() {
        QFETCH(int, marked);
        QFETCH(int, state);
        QFETCH(QList<OperationState>, expected);
        OfflineOperationQueue q({op(taskA), op(taskA), op(taskA), op(taskB),
                                 op(taskA, OperationEntityType::project), op(taskA, std::nullopt),
                                 op(taskA, OperationEntityType::task, S::inFlight), op(taskA)});
        // Positions serve only to look up the identifier; the states travel as int in the table
        // and are cast back here.
        q.mark(q.operations.at(marked).operationID, OperationState(state));
        QCOMPARE(states(q), expected);
    }

    void markUnknownOrRepeated() {
        OfflineOperationQueue q({op(taskA, OperationEntityType::task, S::rejected), op(taskA)});
        const OfflineOperationQueue before = q;
        // taskB names an entity, not an operation, so nothing matches and the queue must stay
        // equal to its copy.
        q.mark(taskB, S::conflict);
        QCOMPARE(q, before);

        // Conflict over an already rejected operation still rejects the rest.
        q.mark(q.operations.first().operationID, S::conflict);
        // The extra parentheses keep the comma between the braces from splitting the macro's
        // arguments.
        QCOMPARE(states(q), (QList<S>{S::conflict, S::rejected}));

        // A duplicated identifier (possible only from outside) marks the first.
        PendingOperation twin = op(taskB);
        OfflineOperationQueue dup({twin, twin});
        dup.mark(twin.operationID, S::applied);
        QCOMPARE(states(dup), (QList<S>{S::applied, S::pending}));
    }

    void pendingAndJson() {
        QVERIFY(OfflineOperationQueue().pending().isEmpty());
        OfflineOperationQueue q({op(taskA, OperationEntityType::task, S::applied), op(taskB)});
        QCOMPARE(q.pending(), QList<PendingOperation>{q.operations.last()});
        // Only the pending state counts for pending(): applied and duplicate entries are both left
        // out, yet both survive the JSON round trip below.
        q.operations.first().state = S::duplicate;
        q.operations.last().state = S::applied;
        QVERIFY(q.pending().isEmpty());

        QCOMPARE(OfflineOperationQueue::fromJson(q.toJson()), q);
        QCOMPARE(OfflineOperationQueue().toJson(), Json::parseObject(R"({"operations":[]})"));
        // An empty queue writes an empty array, so a missing "operations" key is an error and not
        // an empty queue.
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, OfflineOperationQueue::fromJson(Json::parseObject("{}")));
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError,
                                 OfflineOperationQueue::fromJson(Json::parseObject(R"({"operations":[1]})")));
    }
};

QTEST_APPLESS_MAIN(OfflineOperationQueueTest)
#include "tst_offlineoperationqueue.moc"
