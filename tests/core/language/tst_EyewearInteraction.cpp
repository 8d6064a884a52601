/*
 * Drives the input state machine of an eyewear display with made-up key events and checks both the
 * effect it returns and the state it leaves behind. Releasing Enter or the global hook steps
 * through three views while browsing and confirms while an action is pending; the arrows ask for
 * scrolling and Backspace cancels a confirmation. The time of the last accepted click is kept in
 * the state and decides whether the next one is a repeat. Times are passed in with the events, so
 * no test waits on a clock.
 */
#include "language/EyewearInteraction.h"

#include <QtTest>
#include <limits>

namespace {

// The time matters only for clicks while browsing, so tests of other keys leave it at 0.
EyewearInputEvent keyUp(EyewearInputCode code, qint64 at = 0) {
    return {code, EyewearInputPhase::keyup, at};
}
EyewearInputEvent click(qint64 at) {
    return keyUp(EyewearInputCode::enter, at);
}

// A state waiting for confirmation, on a view other than the default and with an offset other than
// 0, so that a cancel which lost either would be noticed.
EyewearInteractionState confirming() {
    EyewearInteractionState state;
    state.activeView = EyewearView::nextSevenDays;
    state.scrollPositions[EyewearView::nextSevenDays] = 64;
    state.mode = InteractionMode::confirmingAction;
    state.pendingAction = PendingEyewearAction::completeTask;
    return state;
}

} // namespace

Q_DECLARE_METATYPE(QList<qint64>)

class TestEyewearInteraction : public QObject {
    Q_OBJECT

private slots:
    void clicksCycleViews();
    void repeatWindow_data();
    void repeatWindow();
    void keyDownNeverActs();
    void arrowsScrollWhileBrowsing();
    void scrollOffsetsAreKeptPerView();
    void confirmation();
    void confirmationWithoutPendingAction();
    void listeningIgnoresKeys();
    void reopenResets();
    void textValues();
};

// The cycle runs from today to the next seven days, to the active stage and back. Negative times
// are valid: the clicks lie 1000 ms apart, and only that distance counts. The hook event shares
// the cycle and the repeat window with Enter.
void TestEyewearInteraction::clicksCycleViews() {
    EyewearInteractionState state;
    QCOMPARE(state.handle(click(-5'000)), EyewearEffect::viewChanged(EyewearView::nextSevenDays, 0));
    QCOMPARE(state.handle(keyUp(EyewearInputCode::globalHook, -4'000)),
             EyewearEffect::viewChanged(EyewearView::activeStage, 0));
    QCOMPARE(state.handle(click(-3'000)), EyewearEffect::viewChanged(EyewearView::today, 0));
    QCOMPARE(state.lastAcceptedClickMilliseconds, std::optional<qint64>(-3'000));
}

// Each row has a window, the click times and, at the same index, whether that click is accepted.
// The first click of a row has no predecessor and is accepted.
void TestEyewearInteraction::repeatWindow_data() {
    QTest::addColumn<qint64>("window");
    QTest::addColumn<QList<qint64>>("clicks");
    QTest::addColumn<QList<bool>>("accepted");

    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // 1349 is 349 ms after the accepted click and is dropped; 1350 is exactly 350 ms after it and
    // passes, so the window excludes its own end.
    QTest::newRow("exactly one window later")
        << qint64(350) << QList<qint64>{1000, 1349, 1350} << QList<bool>{true, false, true};
    // 1400 is measured from 1000, not from the ignored 1200. Otherwise the distance would be 200,
    // and steady fast clicking would block input for good.
    QTest::newRow("ignored clicks do not move the window")
        << qint64(350) << QList<qint64>{1000, 1200, 1400} << QList<bool>{true, false, true};
    // The difference is -600, which is less than the window, so a click stamped earlier is treated
    // as a repeat.
    QTest::newRow("stamped before the last accepted click")
        << qint64(350) << QList<qint64>{1000, 400} << QList<bool>{true, false};
    QTest::newRow("custom window") << qint64(50) << QList<qint64>{0, 49, 50}
                                   << QList<bool>{true, false, true};
    // Differences that do not fit 64 bits are judged by their sign.
    QTest::newRow("overflow past the window")
        << qint64(350) << QList<qint64>{min, max} << QList<bool>{true, true};
    QTest::newRow("overflow below the window")
        << qint64(350) << QList<qint64>{max, min} << QList<bool>{true, false};
    // The true distance is max + 2, just over the window of max. Wrapped, it would be negative and
    // the click would be lost.
    QTest::newRow("overflow with a huge window") << max << QList<qint64>{-2, max} << QList<bool>{true, true};
}

void TestEyewearInteraction::repeatWindow() {
    QFETCH(qint64, window);
    QFETCH(QList<qint64>, clicks);
    QFETCH(QList<bool>, accepted);

    EyewearInteractionState state(InteractionMode::browsing, EyewearView::today,
                                  EyewearInteractionState::zeroScrollPositions(), std::nullopt, std::nullopt,
                                  window);
    // One state takes all the clicks of a row, so each is judged against what the earlier ones
    // left behind.
    for (qsizetype i = 0; i < clicks.size(); ++i) {
        const EyewearView before = state.activeView;
        const EyewearEffect effect = state.handle(click(clicks[i]));
        if (accepted[i]) {
            QCOMPARE(effect.kind(), EyewearEffect::Kind::viewChanged);
            QCOMPARE(state.lastAcceptedClickMilliseconds, std::optional(clicks[i]));
        } else {
            QCOMPARE(effect, EyewearEffect::duplicateIgnored());
            QCOMPARE(state.activeView, before);
        }
    }
}

// Covers every key in every mode, starting with an action pending, so that a key press which
// confirmed or cancelled too early would show. The whole state is compared, including the last
// click time.
void TestEyewearInteraction::keyDownNeverActs() {
    for (InteractionMode mode : allCases<InteractionMode>()) {
        for (EyewearInputCode code : allCases<EyewearInputCode>()) {
            EyewearInteractionState state = confirming();
            state.mode = mode;
            const EyewearInteractionState before = state;
            QCOMPARE(state.handle({code, EyewearInputPhase::keydown, 10'000}), EyewearEffect::none());
            QCOMPARE(state, before);
        }
    }
}

void TestEyewearInteraction::arrowsScrollWhileBrowsing() {
    EyewearInteractionState state;
    const EyewearInteractionState before = state;
    // Scrolling returns only a direction. The stored offset stays put until updateScrollTop()
    // reports a new one, which is why the state still equals "before" at the end.
    QCOMPARE(state.handle(keyUp(EyewearInputCode::arrowUp)), EyewearEffect::scroll(-1));
    QCOMPARE(state.handle(keyUp(EyewearInputCode::arrowDown)), EyewearEffect::scroll(+1));
    QCOMPARE(state.handle(keyUp(EyewearInputCode::backspace)), EyewearEffect::none());
    QCOMPARE(state, before);
}

void TestEyewearInteraction::scrollOffsetsAreKeptPerView() {
    EyewearInteractionState state;
    // Negative offsets are stored as 0.
    state.updateScrollTop(-40);
    QCOMPARE(state.scrollPositions[EyewearView::today], 0);
    state.updateScrollTop(120);
    QCOMPARE(state.scrollPositions[EyewearView::today], 120);

    QCOMPARE(state.handle(click(0)), EyewearEffect::viewChanged(EyewearView::nextSevenDays, 0));
    QCOMPARE(state.handle(click(1'000)), EyewearEffect::viewChanged(EyewearView::activeStage, 0));
    // The 120 stored for today survives the trip through the two other views, which report their
    // own 0.
    QCOMPARE(state.handle(click(2'000)), EyewearEffect::viewChanged(EyewearView::today, 120));

    // A view the owner dropped from the map reads as the top.
    state.scrollPositions.erase(EyewearView::nextSevenDays);
    QCOMPARE(state.handle(click(3'000)), EyewearEffect::viewChanged(EyewearView::nextSevenDays, 0));

    // Outside browsing an offset report is dropped, so the position to return to cannot be
    // overwritten while listening or confirming.
    for (InteractionMode mode : {InteractionMode::listening, InteractionMode::confirmingAction}) {
        EyewearInteractionState other;
        other.mode = mode;
        const EyewearInteractionState before = other;
        other.updateScrollTop(300);
        QCOMPARE(other, before);
    }
}

void TestEyewearInteraction::confirmation() {
    EyewearInteractionState state = confirming();
    state.lastAcceptedClickMilliseconds = 1'000;
    const EyewearInteractionState before = state;
    // Clicks inside the repeat window still confirm: confirmation has no window.
    for (qint64 at : {1'001, 1'002}) {
        // Confirming changes nothing in the state: the action stays pending and the same click
        // confirms again. Whoever acts on the effect must cope with it arriving more than once.
        QCOMPARE(state.handle(click(at)), EyewearEffect::confirm(PendingEyewearAction::completeTask));
        QCOMPARE(state.handle(keyUp(EyewearInputCode::globalHook, at)),
                 EyewearEffect::confirm(PendingEyewearAction::completeTask));
    }
    QCOMPARE(state.handle(keyUp(EyewearInputCode::arrowUp)), EyewearEffect::none());
    QCOMPARE(state.handle(keyUp(EyewearInputCode::arrowDown)), EyewearEffect::none());
    QCOMPARE(state, before);

    // The effect carries the offset stored for the active view, 64 here, so the view can be shown
    // again where it was left.
    QCOMPARE(state.handle(keyUp(EyewearInputCode::backspace)), EyewearEffect::cancelConfirmation(64));
    QCOMPARE(state.mode, InteractionMode::browsing);
    QCOMPARE(state.pendingAction, std::nullopt);
    QCOMPARE(state.activeView, EyewearView::nextSevenDays);
    // Cancelling keeps the last click time, so the repeat window still counts from it once
    // browsing resumes.
    QCOMPARE(state.lastAcceptedClickMilliseconds, std::optional<qint64>(1'000));
}

// With no action to confirm a click does nothing, but Backspace must still lead out of the mode or
// the user would be stuck in it. The emptied map reads as offset 0.
void TestEyewearInteraction::confirmationWithoutPendingAction() {
    EyewearInteractionState state = confirming();
    state.pendingAction.reset();
    state.scrollPositions.clear();
    const EyewearInteractionState before = state;
    QCOMPARE(state.handle(click(0)), EyewearEffect::none());
    QCOMPARE(state, before);
    QCOMPARE(state.handle(keyUp(EyewearInputCode::backspace)), EyewearEffect::cancelConfirmation(0));
    QCOMPARE(state.mode, InteractionMode::browsing);
}

void TestEyewearInteraction::listeningIgnoresKeys() {
    EyewearInteractionState state;
    state.mode = InteractionMode::listening;
    const EyewearInteractionState before = state;
    for (EyewearInputCode code : allCases<EyewearInputCode>())
        QCOMPARE(state.handle(keyUp(code, 5'000)), EyewearEffect::none());
    // The last click time stays unset as well, so keys released while listening cannot make a
    // later click look like a repeat.
    QCOMPARE(state, before);
}

void TestEyewearInteraction::reopenResets() {
    EyewearInteractionState state(InteractionMode::browsing, EyewearView::today,
                                  EyewearInteractionState::zeroScrollPositions(), std::nullopt, std::nullopt,
                                  900);
    // Gives today an offset of 80 and, after the click, the next view one of 30, so reopening has
    // more than one position to clear.
    state.updateScrollTop(80);
    state.handle(click(10'000));
    state.updateScrollTop(30);
    state.mode = InteractionMode::confirmingAction;
    state.pendingAction = PendingEyewearAction::completeTask;
    state.scrollPositions.erase(EyewearView::activeStage);

    state.reopen(EyewearView::activeStage);
    // Reopening restores the erased map entry and zeroes the others, drops the pending action and
    // returns to browsing; the custom window of 900 is kept.
    const EyewearInteractionState expected(InteractionMode::browsing, EyewearView::activeStage,
                                           EyewearInteractionState::zeroScrollPositions(), std::nullopt,
                                           std::nullopt, 900);
    QCOMPARE(state, expected);
    // The last click is forgotten, so an immediate click is accepted.
    QCOMPARE(state.handle(click(10'001)), EyewearEffect::viewChanged(EyewearView::today, 0));
}

// The spellings differ from one enum to the next, and parsing is exact: "enter" in lower case is
// no input code.
void TestEyewearInteraction::textValues() {
    QCOMPARE(textValue(EyewearInputCode::globalHook), u"GlobalHook"_qs);
    QCOMPARE(enumFromText<EyewearInputCode>(u"enter"), std::nullopt);
    QCOMPARE(textValue(InteractionMode::confirmingAction), u"confirming_action"_qs);
    QCOMPARE(textValue(PendingEyewearAction::completeTask), u"complete_task"_qs);
    QCOMPARE(enumFromText<EyewearView>(u"next_7_days"), std::optional(EyewearView::nextSevenDays));
    QCOMPARE(enumFromText<EyewearInputPhase>(u"keyup"), std::optional(EyewearInputPhase::keyup));
}

QTEST_APPLESS_MAIN(TestEyewearInteraction)
#include "tst_EyewearInteraction.moc"
