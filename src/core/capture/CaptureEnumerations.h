/*
 * Defines the two state enumerations of a capture and the kinds of candidate, each with a table
 * that pairs its enumerators with their text spelling. The two states overlap in names and texts
 * but are separate types, so a value of one needs an explicit mapping to become the other. An
 * enumerator and its table entry have to change together.
 */
#pragma once

#include "support/EnumText.h"

// A capture's processing state.
enum class CaptureStatus { received, parsing, needsClarification, needsReview, committed, failed };

// The routing state kept beside the processing state.
enum class CaptureRoutingStatus {
    unclassified,
    // Has no counterpart in CaptureStatus, just as received and parsing have none here.
    classified,
    needsClarification,
    needsReview,
    committed,
    failed
};

// The kind of object a candidate proposes; the order is the editor's order.
enum class CaptureCandidateType {
    project,
    task,
    note,
    idea,
    reference,
    decision,
    // Not a project to the picker: CaptureProjectOptionResolver::merged takes candidates of type
    // project alone.
    projectUpdate,
    waiting,
    unknown
};

template <> struct EnumTable<CaptureStatus> {
    // The size is written out: a seventh entry without raising it fails to compile, while raising
    // it without adding an entry leaves a pair whose text is null.
    static constexpr std::array<std::pair<CaptureStatus, const char16_t*>, 6> cases{{
        {CaptureStatus::received, u"received"},
        {CaptureStatus::parsing, u"parsing"},
        {CaptureStatus::needsClarification, u"needs_clarification"},
        {CaptureStatus::needsReview, u"needs_review"},
        {CaptureStatus::committed, u"committed"},
        {CaptureStatus::failed, u"failed"},
    }};
};

template <> struct EnumTable<CaptureRoutingStatus> {
    static constexpr std::array<std::pair<CaptureRoutingStatus, const char16_t*>, 6> cases{{
        {CaptureRoutingStatus::unclassified, u"unclassified"},
        {CaptureRoutingStatus::classified, u"classified"},
        {CaptureRoutingStatus::needsClarification, u"needs_clarification"},
        {CaptureRoutingStatus::needsReview, u"needs_review"},
        {CaptureRoutingStatus::committed, u"committed"},
        {CaptureRoutingStatus::failed, u"failed"},
    }};
};

template <> struct EnumTable<CaptureCandidateType> {
    static constexpr std::array<std::pair<CaptureCandidateType, const char16_t*>, 9> cases{{
        {CaptureCandidateType::project, u"project"},
        {CaptureCandidateType::task, u"task"},
        {CaptureCandidateType::note, u"note"},
        {CaptureCandidateType::idea, u"idea"},
        {CaptureCandidateType::reference, u"reference"},
        {CaptureCandidateType::decision, u"decision"},
        {CaptureCandidateType::projectUpdate, u"project_update"},
        {CaptureCandidateType::waiting, u"waiting"},
        {CaptureCandidateType::unknown, u"unknown"},
    }};
};
