/*
 * Turns key events from the glasses into one effect per event for the display to carry out, while
 * tracking the mode, the active view and a scroll offset per view. An event enters through handle,
 * which branches on the mode and may change the state before it builds the effect. The display
 * reports scrolling back through updateScrollTop, and those offsets return in later viewChanged
 * and cancelConfirmation effects. Time comes only from the events' own stamps.
 */
#include "language/EyewearInteraction.h"

#include <algorithm>

EyewearView next(EyewearView view) {
    switch (view) {
    case EyewearView::today:
        return EyewearView::nextSevenDays;
    case EyewearView::nextSevenDays:
        return EyewearView::activeStage;
    case EyewearView::activeStage:
        return EyewearView::today;
    }
    // Reached only if the value matches no enumerator; the cycle then restarts at today.
    return EyewearView::today;
}

EyewearEffect EyewearEffect::viewChanged(EyewearView view, qint64 restoredScrollTop) {
    EyewearEffect effect(Kind::viewChanged);
    effect.m_view = view;
    effect.m_restoredScrollTop = restoredScrollTop;
    return effect;
}

EyewearEffect EyewearEffect::scroll(int direction) {
    EyewearEffect effect(Kind::scroll);
    effect.m_direction = direction;
    return effect;
}

EyewearEffect EyewearEffect::cancelConfirmation(qint64 restoredScrollTop) {
    EyewearEffect effect(Kind::cancelConfirmation);
    effect.m_restoredScrollTop = restoredScrollTop;
    return effect;
}

EyewearEffect EyewearEffect::none() {
    return EyewearEffect(Kind::none);
}

EyewearEffect EyewearEffect::confirm(PendingEyewearAction action) {
    EyewearEffect effect(Kind::confirm);
    effect.m_action = action;
    return effect;
}

EyewearEffect EyewearEffect::duplicateIgnored() {
    return EyewearEffect(Kind::duplicateIgnored);
}

EyewearInteractionState::ScrollPositions EyewearInteractionState::zeroScrollPositions() {
    return {{EyewearView::today, 0}, {EyewearView::nextSevenDays, 0}, {EyewearView::activeStage, 0}};
}

EyewearInteractionState::EyewearInteractionState(InteractionMode mode, EyewearView activeView,
                                                 ScrollPositions scrollPositions,
                                                 std::optional<PendingEyewearAction> pendingAction,
                                                 std::optional<qint64> lastAcceptedClickMilliseconds,
                                                 qint64 dedupeWindowMilliseconds)
    : mode(mode), activeView(activeView), scrollPositions(std::move(scrollPositions)),
      pendingAction(pendingAction), lastAcceptedClickMilliseconds(lastAcceptedClickMilliseconds),
      m_dedupeWindowMilliseconds(dedupeWindowMilliseconds) {}

// A view with no entry counts as being at the top, since the owner may supply a map that lacks it.
qint64 EyewearInteractionState::storedScrollTop(EyewearView view) const {
    const auto it = scrollPositions.find(view);
    return it == scrollPositions.end() ? 0 : it->second;
}

bool EyewearInteractionState::isRepeatClick(qint64 timestamp) const {
    if (!lastAcceptedClickMilliseconds)
        return false;
    const qint64 last = *lastAcceptedClickMilliseconds;
    qint64 elapsed = 0;
    // Signed overflow is undefined in C++, so the subtraction is checked instead of done directly.
    if (__builtin_sub_overflow(timestamp, last, &elapsed)) {
        // The true difference lies beyond 64 bits: far past the window when
        // positive, far below it (stamped before the last click) when negative.
        return timestamp < last;
    }
    // With a window of 350 and a last click at 1000, a click at 1349 is a repeat and one at 1350
    // is accepted. A stamp slightly before the last click gives a negative difference and also
    // counts as a repeat.
    return elapsed < m_dedupeWindowMilliseconds;
}

EyewearEffect EyewearInteractionState::handle(const EyewearInputEvent& event) {
    // Acting on keyup alone gives a press and its release a single effect.
    if (event.phase == EyewearInputPhase::keydown)
        return EyewearEffect::none();

    // Both codes share one timestamp, so an enter followed by a globalHook inside the window
    // counts as a repeat.
    const bool isClick = event.code == EyewearInputCode::enter || event.code == EyewearInputCode::globalHook;

    switch (mode) {
    case InteractionMode::browsing:
        if (isClick) {
            // The window counts from the last accepted click, so ignored
            // repeats never extend it.
            if (isRepeatClick(event.timestampMilliseconds))
                return EyewearEffect::duplicateIgnored();
            lastAcceptedClickMilliseconds = event.timestampMilliseconds;
            // The view advances before the lookup, so the effect carries the new view's offset,
            // not that of the view being left.
            activeView = next(activeView);
            return EyewearEffect::viewChanged(activeView, storedScrollTop(activeView));
        }
        switch (event.code) {
        case EyewearInputCode::arrowUp:
            return EyewearEffect::scroll(-1);
        case EyewearInputCode::arrowDown:
            return EyewearEffect::scroll(+1);
        default:
            return EyewearEffect::none();
        }
    case InteractionMode::listening:
        return EyewearEffect::none();
    case InteractionMode::confirmingAction:
        // The effect only reports the action; mode and pendingAction stay as they are.
        if (isClick)
            return pendingAction ? EyewearEffect::confirm(*pendingAction) : EyewearEffect::none();
        if (event.code == EyewearInputCode::backspace) {
            mode = InteractionMode::browsing;
            pendingAction.reset();
            return EyewearEffect::cancelConfirmation(storedScrollTop(activeView));
        }
        return EyewearEffect::none();
    }
    return EyewearEffect::none();
}

void EyewearInteractionState::updateScrollTop(qint64 offset) {
    // Offsets reported in other modes are dropped, so cancelling a confirmation can restore the
    // browsing position.
    if (mode != InteractionMode::browsing)
        return;
    // Negative offsets are stored as 0, so -12 becomes 0.
    scrollPositions[activeView] = std::max<qint64>(0, offset);
}

void EyewearInteractionState::reopen(EyewearView view) {
    mode = InteractionMode::browsing;
    activeView = view;
    scrollPositions = zeroScrollPositions();
    pendingAction.reset();
    // Without this, a first click soon after reopening could be ignored as a repeat.
    lastAcceptedClickMilliseconds.reset();
}
