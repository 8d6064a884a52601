/*
 * Checks that a coordinator admits a bounded number of provider calls at once, keeps the rest in
 * arrival order, and lets a cancelled caller go. Test threads call the coordinator, which calls a
 * recording provider; the provider logs the call in shared state and then waits for a permit. A
 * test therefore starts calls, waits until the log or the waiting count shows where they stand,
 * and then releases permits. Because the log entry comes before the wait, a counted call is known
 * to be inside the provider.
 */
#include "capture/ParseCancelledError.h"
#include "planning/CaptureCandidateCoordinator.h"
#include "support/IsoDate.h"

#include <QtTest>
#include <future>
#include <mutex>
#include <semaphore>

using namespace std::chrono_literals;

namespace {

// Not derived from std::exception, so a handler for that type would miss it. The test thus checks
// that the coordinator passes on an error it knows nothing about.
struct EngineFailure {
    int code;
};

// Records every call and blocks each one until the test lets it go, so the
// test decides when the gate opens.
struct Calls {
    std::mutex mutex;
    QStringList log;
    int inFlight = 0;
    int maxInFlight = 0;
    QMap<QString, QString> lastAnswers;
    // Starts at -1 so that a recorded round of 0 can be told from no call at all.
    qint64 lastRound = -1;
    // Permits are counted, so one released before a call arrives is kept for it. The count must
    // not pass 64.
    std::counting_semaphore<64> proceed{0};
    bool blocking = true;

    qsizetype count() {
        std::lock_guard lock(mutex);
        return log.size();
    }
};

class RecordingProvider : public CaptureCandidateProvider {
public:
    explicit RecordingProvider(std::shared_ptr<Calls> calls) : m_calls(std::move(calls)) {}

    CaptureCandidateProviderAvailability availability(const ParseCancellationToken&) override {
        enter(QStringLiteral("availability"));
        leave();
        return CaptureCandidateProviderAvailability::loggedOut;
    }

    CaptureCandidateProviderResult provideCandidates(const AmbrelCapture& capture, const CaptureCandidateProviderContext&,
                                                     const QMap<QString, QString>& answers, qint64 round,
                                                     const ParseCancellationToken&) override {
        {
            // Overwritten by each call, so these two fields mean something only in tests that make
            // one call at a time.
            std::lock_guard lock(m_calls->mutex);
            m_calls->lastAnswers = answers;
            m_calls->lastRound = round;
        }
        enter(capture.rawText);
        // Leaves before the throw below, so a failing call does not stay counted as in flight.
        leave();
        if (capture.rawText == u"fail")
            throw EngineFailure{42};
        // The question's id carries the capture's text back, which lets a test match a result to
        // its call.
        return CaptureCandidateProviderResult::clarification(
            {CaptureClarificationQuestion(capture.rawText, QStringLiteral("何时？"), QStringLiteral("缺少时间"))});
    }

private:
    void enter(const QString& what) {
        bool block;
        {
            std::lock_guard lock(m_calls->mutex);
            m_calls->log.append(what);
            // Counts the call in and updates the peak in one locked step: two overlapping calls
            // take inFlight to 1 and then 2, and the peak stays 2 after both leave.
            m_calls->maxInFlight = std::max(m_calls->maxInFlight, ++m_calls->inFlight);
            // Copied out so that the wait below happens without the lock; waiting with it held
            // would stall count() and leave() in other threads.
            block = m_calls->blocking;
        }
        if (block)
            m_calls->proceed.acquire();
    }
    void leave() {
        std::lock_guard lock(m_calls->mutex);
        --m_calls->inFlight;
    }

    std::shared_ptr<Calls> m_calls;
};

AmbrelCapture capture(const QString& text) {
    const QDateTime at = *IsoDate::parse(u"2026-05-01T00:30:00Z");
    return AmbrelCapture::received(std::nullopt, text, TaskSource::macText, at, at);
}

CaptureCandidateProviderContext context() {
    return CaptureCandidateProviderContext({}, {}, *IsoDate::parse(u"2026-05-01T00:30:00Z"));
}

} // namespace

class TestCaptureCandidateCoordinator : public QObject {
    Q_OBJECT

private slots:
    void init() {
        calls = std::make_shared<Calls>();
        coordinator = std::make_unique<CaptureCandidateCoordinator>(std::make_unique<RecordingProvider>(calls));
    }
    void cleanup() {
        calls->proceed.release(16); // never leave a worker blocked
        coordinator.reset();
    }

    void oneCallAtATimeInArrivalOrder();
    void aBoundOfCallsSideBySide();
    void argumentsAndResultsPassUnchanged();
    void providerErrorIsRethrownAndTheGateFreed();
    void cancelledWaiterLeavesWithoutRunning();
    void cancelledCallerNeverReachesTheEngine();
    void contextDefaultsAndEquality();

private:
    // Runs resolve() on its own thread and returns the id of the first question, which is the text
    // passed in. Cancellation becomes the word "cancelled"; other errors come out of the future's
    // get(). The lambda holds a copy of the token while a test cancels the original, so both must
    // share one state.
    std::future<QString> startResolve(const QString& text, const ParseCancellationToken& token = {}) {
        return std::async(std::launch::async, [this, text, token] {
            try {
                const auto result = coordinator->resolve(capture(text), context(), {}, 1, token);
                return result.questions().value(0).id;
            } catch (const ParseCancelledError&) {
                return QStringLiteral("cancelled");
            }
        });
    }

    std::shared_ptr<Calls> calls;
    std::unique_ptr<CaptureCandidateCoordinator> coordinator;
};

void TestCaptureCandidateCoordinator::oneCallAtATimeInArrivalOrder() {
    auto first = startResolve(QStringLiteral("A"));
    // Waiting for each call to take its place before starting the next fixes the arrival order,
    // which thread start-up would otherwise leave to chance.
    QTRY_COMPARE(calls->count(), 1);
    auto second = startResolve(QStringLiteral("B"));
    QTRY_COMPARE(coordinator->waitingCount(), 1);
    auto third = startResolve(QStringLiteral("C"));
    QTRY_COMPARE(coordinator->waitingCount(), 2);
    auto check = std::async(std::launch::async, [this] { return coordinator->availability(); });
    QTRY_COMPARE(coordinator->waitingCount(), 3);

    // The availability check waits behind the running split like any caller.
    QCOMPARE(check.wait_for(50ms), std::future_status::timeout);
    QCOMPARE(calls->count(), 1);

    calls->proceed.release(4);
    QCOMPARE(first.get(), QStringLiteral("A"));
    QCOMPARE(second.get(), QStringLiteral("B"));
    QCOMPARE(third.get(), QStringLiteral("C"));
    QCOMPARE(check.get(), CaptureCandidateProviderAvailability::loggedOut);
    QCOMPARE(calls->log, QStringList({"A", "B", "C", "availability"}));
    QCOMPARE(calls->maxInFlight, 1);
    QCOMPARE(coordinator->waitingCount(), 0);
}

// With a bound of two, a second call runs beside a slow first one; a third
// waits for either to end and then goes before later arrivals.
void TestCaptureCandidateCoordinator::aBoundOfCallsSideBySide() {
    // Replaces the coordinator from init() before any call starts; the new provider writes to the
    // same record.
    coordinator = std::make_unique<CaptureCandidateCoordinator>(std::make_unique<RecordingProvider>(calls), 2);
    auto slow = startResolve(QStringLiteral("A"));
    auto beside = startResolve(QStringLiteral("B"));
    QTRY_COMPARE(calls->count(), 2);
    auto third = startResolve(QStringLiteral("C"));
    QTRY_COMPARE(coordinator->waitingCount(), 1);
    auto fourth = startResolve(QStringLiteral("D"));
    QTRY_COMPARE(coordinator->waitingCount(), 2);
    QCOMPARE(calls->count(), 2);

    // The permit ends A or B, whichever takes it. The place it frees must go to C, with D still
    // waiting.
    calls->proceed.release(1);
    QTRY_COMPARE(calls->count(), 3);
    QCOMPARE(calls->log.value(2), QStringLiteral("C"));
    calls->proceed.release(3);
    for (auto* call : {&slow, &beside, &third, &fourth})
        call->get();
    QCOMPARE(calls->log.value(3), QStringLiteral("D"));
    QCOMPARE(calls->maxInFlight, 2);
    QCOMPARE(coordinator->waitingCount(), 0);
}

void TestCaptureCandidateCoordinator::argumentsAndResultsPassUnchanged() {
    // These calls run on the test's own thread, so nobody would be left to release a blocked
    // provider.
    calls->blocking = false;
    const auto result = coordinator->resolve(capture(QStringLiteral("X")), context(), {}, 0);
    QCOMPARE(calls->lastAnswers, (QMap<QString, QString>{}));
    QCOMPARE(calls->lastRound, 0);
    QCOMPARE(result, CaptureCandidateProviderResult::clarification({CaptureClarificationQuestion(
                         QStringLiteral("X"), QStringLiteral("何时？"), QStringLiteral("缺少时间"))}));

    // The slash and spaces are part of one answer and must not be split or trimmed on the way.
    const QMap<QString, QString> answers{{QStringLiteral("q1"), QStringLiteral("明天 / 下午")}};
    coordinator->resolve(capture(QStringLiteral("Y")), context(), answers, 2);
    QCOMPARE(calls->lastAnswers, answers);
    QCOMPARE(calls->lastRound, 2);
}

void TestCaptureCandidateCoordinator::providerErrorIsRethrownAndTheGateFreed() {
    calls->blocking = false;
    try {
        coordinator->resolve(capture(QStringLiteral("fail")), context(), {}, 0);
        QFAIL("the engine's error was swallowed");
    } catch (const EngineFailure& failure) {
        QCOMPARE(failure.code, 42);
    }
    // The gate is free again: the next call goes straight through.
    QCOMPARE(coordinator->resolve(capture(QStringLiteral("next")), context(), {}, 0).questions().size(), 1);
    // Had the failed call kept its place, the second resolve() would have waited forever and never
    // reached the log.
    QCOMPARE(calls->log, QStringList({"fail", "next"}));
}

void TestCaptureCandidateCoordinator::cancelledWaiterLeavesWithoutRunning() {
    auto running = startResolve(QStringLiteral("A"));
    QTRY_COMPARE(calls->count(), 1);
    ParseCancellationToken token;
    auto cancelled = startResolve(QStringLiteral("B"), token);
    QTRY_COMPARE(coordinator->waitingCount(), 1);
    auto after = startResolve(QStringLiteral("C"));
    QTRY_COMPARE(coordinator->waitingCount(), 2);

    token.cancel();
    // It leaves at once, while the gate is still held.
    QCOMPARE(cancelled.wait_for(5s), std::future_status::ready);
    QCOMPARE(cancelled.get(), QStringLiteral("cancelled"));
    // B has given up its place in the queue, and C still waits behind A.
    QCOMPARE(coordinator->waitingCount(), 1);

    calls->proceed.release(2);
    QCOMPARE(running.get(), QStringLiteral("A"));
    QCOMPARE(after.get(), QStringLiteral("C"));
    QCOMPARE(calls->log, QStringList({"A", "C"}));
}

void TestCaptureCandidateCoordinator::cancelledCallerNeverReachesTheEngine() {
    calls->blocking = false;
    ParseCancellationToken token;
    token.cancel();
    // The gate is free here, so the token must be checked before a call is admitted, not just
    // while it waits.
    QVERIFY_THROWS_EXCEPTION(ParseCancelledError,
                             coordinator->resolve(capture(QStringLiteral("A")), context(), {}, 0, token));
    // availability() reports cancellation as a value, where resolve() throws.
    QCOMPARE(coordinator->availability(token), CaptureCandidateProviderAvailability::unavailable);
    QVERIFY(calls->log.isEmpty());
    QCOMPARE(coordinator->availability(), CaptureCandidateProviderAvailability::loggedOut);
}

void TestCaptureCandidateCoordinator::contextDefaultsAndEquality() {
    const QUuid project = QUuid::createUuid();
    const QDateTime anchor = *IsoDate::parse(u"2026-05-01T00:30:00Z");
    const CaptureCandidateProviderContext plain({{project, QStringLiteral("装修")}}, {}, anchor);
    QVERIFY(plain.memoryExcerpts.isEmpty());
    QCOMPARE(plain.timezone, QStringLiteral("Asia/Shanghai"));

    // The next two contexts differ in the text of one excerpt alone, so equality has to look
    // inside the excerpts.
    const CaptureCandidateProviderContext one({{project, QStringLiteral("装修")}}, {},
                                              {CodexMemoryExcerpt("m1", "偏好", "早起")}, anchor);
    const CaptureCandidateProviderContext other({{project, QStringLiteral("装修")}}, {},
                                                {CodexMemoryExcerpt("m1", "偏好", "晚睡")}, anchor);
    QVERIFY(!(one == other));
    QVERIFY(!(one == plain));
    QVERIFY(one == CaptureCandidateProviderContext({{project, QStringLiteral("装修")}}, {},
                                                   {CodexMemoryExcerpt("m1", "偏好", "早起")}, anchor));
}

QTEST_MAIN(TestCaptureCandidateCoordinator)
#include "tst_CaptureCandidateCoordinator.moc"
