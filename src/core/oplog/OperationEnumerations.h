/*
 * Names the actions, record kinds and states of a logged operation and pairs each case with its
 * text. Code compares the enum cases, while JSON carries the strings from the EnumTable
 * specializations, so a string is part of the stored format and a case can be renamed without
 * touching it.
 */
#pragma once

// Hashable through EnumerationHash.h (over the text value).
#include "domain/EnumerationHash.h"
#include "support/EnumText.h"

// The vocabulary of the operation log; JSON holds the text values.
enum class OperationAction {
    create,
    update,
    complete,
    undoComplete,
    cancel,
    undoCancel,
    archive,
    remove,
    restore
};
enum class OperationEntityType { task, project };
// OfflineOperationQueue::pending() returns the pending ones alone; an operation in flight is no
// longer among them.
enum class OperationState { pending, inFlight, applied, duplicate, conflict, rejected };

// `delete` is a C++ keyword; the case is called `remove` and written "delete".
template <> struct EnumTable<OperationAction> {
    // The count must grow with the rows: one row too many fails to compile, but a count raised
    // without a row leaves a last pair with a null text.
    static constexpr std::array<std::pair<OperationAction, const char16_t*>, 9> cases{{
        {OperationAction::create, u"create"},
        {OperationAction::update, u"update"},
        {OperationAction::complete, u"complete"},
        {OperationAction::undoComplete, u"undo_complete"},
        {OperationAction::cancel, u"cancel"},
        {OperationAction::undoCancel, u"undo_cancel"},
        {OperationAction::archive, u"archive"},
        {OperationAction::remove, u"delete"},
        {OperationAction::restore, u"restore"},
    }};
};

template <> struct EnumTable<OperationEntityType> {
    static constexpr std::array<std::pair<OperationEntityType, const char16_t*>, 2> cases{{
        {OperationEntityType::task, u"task"},
        {OperationEntityType::project, u"project"},
    }};
};

template <> struct EnumTable<OperationState> {
    static constexpr std::array<std::pair<OperationState, const char16_t*>, 6> cases{{
        {OperationState::pending, u"pending"},
        {OperationState::inFlight, u"in_flight"},
        {OperationState::applied, u"applied"},
        {OperationState::duplicate, u"duplicate"},
        {OperationState::conflict, u"conflict"},
        {OperationState::rejected, u"rejected"},
    }};
};
