/*
 * Gives each task-side enumerator its fixed text, one EnumTable specialisation per enumeration.
 * Rows are written by hand beside the enumerators, so both, and the array's extent, change
 * together. TaskSchedule builds on two of these types, TimePrecision and TimeRelation, and accepts
 * only certain pairs of them.
 */
#pragma once

#include "domain/EnumerationHash.h"
#include "support/EnumText.h"

// The task-side enumerations; JSON holds their text values.
enum class TaskDomain { work, life, unclassified };
enum class TaskStatus { pending, completed, cancelled };
enum class TaskPriority { low, normal, high };
// none is the last case, not the zero one: a value-initialised TimePrecision is exact, which is
// why TaskSchedule names none as its default.
enum class TimePrecision { exact, date, period, none };
// TaskSchedule::validate() ties this to the precision: exact takes at, date takes on or by, period
// takes within, and none takes none.
enum class TimeRelation { at, on, by, within, none };
enum class TaskSource { macText, macVoice, glassesVoice, manualEdit, import };
enum class ConfirmationState { draft, confirmed, needsReview };
enum class StageStatus { active, archived };

template <> struct EnumTable<TaskDomain> {
    static constexpr std::array<std::pair<TaskDomain, const char16_t*>, 3> cases{{
        {TaskDomain::work, u"work"},
        {TaskDomain::life, u"life"},
        {TaskDomain::unclassified, u"unclassified"},
    }};
};

template <> struct EnumTable<TaskStatus> {
    static constexpr std::array<std::pair<TaskStatus, const char16_t*>, 3> cases{{
        {TaskStatus::pending, u"pending"},
        {TaskStatus::completed, u"completed"},
        {TaskStatus::cancelled, u"cancelled"},
    }};
};

template <> struct EnumTable<TaskPriority> {
    static constexpr std::array<std::pair<TaskPriority, const char16_t*>, 3> cases{{
        {TaskPriority::low, u"low"},
        {TaskPriority::normal, u"normal"},
        {TaskPriority::high, u"high"},
    }};
};

template <> struct EnumTable<TimePrecision> {
    static constexpr std::array<std::pair<TimePrecision, const char16_t*>, 4> cases{{
        {TimePrecision::exact, u"exact"},
        {TimePrecision::date, u"date"},
        {TimePrecision::period, u"period"},
        {TimePrecision::none, u"none"},
    }};
};

// Having no relation is a value with its own text, "none", and so differs from a missing field.
template <> struct EnumTable<TimeRelation> {
    static constexpr std::array<std::pair<TimeRelation, const char16_t*>, 5> cases{{
        {TimeRelation::at, u"at"},
        {TimeRelation::on, u"on"},
        {TimeRelation::by, u"by"},
        {TimeRelation::within, u"within"},
        {TimeRelation::none, u"none"},
    }};
};

// Two-word cases use an underscore in the text: glassesVoice is "glasses_voice".
template <> struct EnumTable<TaskSource> {
    static constexpr std::array<std::pair<TaskSource, const char16_t*>, 5> cases{{
        {TaskSource::macText, u"mac_text"},
        {TaskSource::macVoice, u"mac_voice"},
        {TaskSource::glassesVoice, u"glasses_voice"},
        {TaskSource::manualEdit, u"manual_edit"},
        {TaskSource::import, u"import"},
    }};
};

template <> struct EnumTable<ConfirmationState> {
    static constexpr std::array<std::pair<ConfirmationState, const char16_t*>, 3> cases{{
        {ConfirmationState::draft, u"draft"},
        {ConfirmationState::confirmed, u"confirmed"},
        {ConfirmationState::needsReview, u"needs_review"},
    }};
};

template <> struct EnumTable<StageStatus> {
    static constexpr std::array<std::pair<StageStatus, const char16_t*>, 2> cases{{
        {StageStatus::active, u"active"},
        {StageStatus::archived, u"archived"},
    }};
};
