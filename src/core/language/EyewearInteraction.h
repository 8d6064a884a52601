#pragma once

#include "domain/EnumerationHash.h"
#include "support/EnumText.h"

#include <QtGlobal>
#include <map>
#include <optional>

// Key-event logic of the task browser on smart glasses. Every event carries
// its own timestamp; the state has no clock.

enum class EyewearView { today, nextSevenDays, activeStage };
enum class InteractionMode { browsing, listening, confirmingAction };
enum class PendingEyewearAction { completeTask };
enum class EyewearInputCode { enter, globalHook, arrowUp, arrowDown, backspace };
enum class EyewearInputPhase { keydown, keyup };

template <> struct EnumTable<EyewearView> {
    static constexpr std::array<std::pair<EyewearView, const char16_t*>, 3> cases{{
        {EyewearView::today, u"today"},
        {EyewearView::nextSevenDays, u"next_7_days"},
        {EyewearView::activeStage, u"active_stage"},
    }};
};

template <> struct EnumTable<InteractionMode> {
    static constexpr std::array<std::pair<InteractionMode, const char16_t*>, 3> cases{{
        {InteractionMode::browsing, u"browsing"},
        {InteractionMode::listening, u"listening"},
        {InteractionMode::confirmingAction, u"confirming_action"},
    }};
};

template <> struct EnumTable<PendingEyewearAction> {
    static constexpr std::array<std::pair<PendingEyewearAction, const char16_t*>, 1> cases{{
        {PendingEyewearAction::completeTask, u"complete_task"},
    }};
};

template <> struct EnumTable<EyewearInputCode> {
    static constexpr std::array<std::pair<EyewearInputCode, const char16_t*>, 5> cases{{
        {EyewearInputCode::enter, u"Enter"},
        {EyewearInputCode::globalHook, u"GlobalHook"},
        {EyewearInputCode::arrowUp, u"ArrowUp"},
        {EyewearInputCode::arrowDown, u"ArrowDown"},
        {EyewearInputCode::backspace, u"Backspace"},
    }};
};

template <> struct EnumTable<EyewearInputPhase> {
    static constexpr std::array<std::pair<EyewearInputPhase, const char16_t*>, 2> cases{{
        {EyewearInputPhase::keydown, u"keydown"},
        {EyewearInputPhase::keyup, u"keyup"},
    }};
};

// The view cycle a click walks: today, next seven days, active stage, today.
EyewearView next(EyewearView view);

struct EyewearInputEvent {
    EyewearInputCode code;
    EyewearInputPhase phase;
    qint64 timestampMilliseconds;

    friend bool operator==(const EyewearInputEvent&, const EyewearInputEvent&) = default;
};

// What the display has to do after one event. Payload fields that a kind
// does not carry hold fixed defaults, so equality compares kind and payload.
class EyewearEffect {
public:
    enum class Kind { viewChanged, scroll, cancelConfirmation, none, confirm, duplicateIgnored };

    static EyewearEffect viewChanged(EyewearView view, qint64 restoredScrollTop);
    static EyewearEffect scroll(int direction);
    static EyewearEffect cancelConfirmation(qint64 restoredScrollTop);
    static EyewearEffect none();
    static EyewearEffect confirm(PendingEyewearAction action);
    static EyewearEffect duplicateIgnored();

    Kind kind() const { return m_kind; }
    EyewearView view() const { return m_view; }
    qint64 restoredScrollTop() const { return m_restoredScrollTop; }
    // -1 up, +1 down.
    int direction() const { return m_direction; }
    PendingEyewearAction action() const { return m_action; }

    friend bool operator==(const EyewearEffect&, const EyewearEffect&) = default;

private:
    explicit EyewearEffect(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    EyewearView m_view = EyewearView::today;
    qint64 m_restoredScrollTop = 0;
    int m_direction = 0;
    PendingEyewearAction m_action = PendingEyewearAction::completeTask;
};

class EyewearInteractionState {
public:
    using ScrollPositions = std::map<EyewearView, qint64>;

    static ScrollPositions zeroScrollPositions();

    explicit EyewearInteractionState(InteractionMode mode = InteractionMode::browsing,
                                     EyewearView activeView = EyewearView::today,
                                     ScrollPositions scrollPositions = zeroScrollPositions(),
                                     std::optional<PendingEyewearAction> pendingAction = std::nullopt,
                                     std::optional<qint64> lastAcceptedClickMilliseconds = std::nullopt,
                                     qint64 dedupeWindowMilliseconds = 350);

    // Owner-writable; entering listening or a confirmation is the owner's doing.
    InteractionMode mode;
    EyewearView activeView;
    ScrollPositions scrollPositions;
    std::optional<PendingEyewearAction> pendingAction;
    std::optional<qint64> lastAcceptedClickMilliseconds;

    qint64 dedupeWindowMilliseconds() const { return m_dedupeWindowMilliseconds; }

    EyewearEffect handle(const EyewearInputEvent& event);
    // Stores the display's offset for the active view, only while browsing.
    void updateScrollTop(qint64 offset);
    // The browser is shown afresh: browsing `view` from the top, no click remembered.
    void reopen(EyewearView view);

    friend bool operator==(const EyewearInteractionState&, const EyewearInteractionState&) = default;

private:
    qint64 storedScrollTop(EyewearView view) const;
    bool isRepeatClick(qint64 timestamp) const;

    qint64 m_dedupeWindowMilliseconds;
};
