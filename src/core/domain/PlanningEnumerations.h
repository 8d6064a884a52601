/*
 * Gives each planning-side enumerator a fixed UTF-16 text through one EnumTable specialisation per
 * enumeration, built at compile time. Scoped enumerations and separate tables keep the groups
 * apart, so a text found in two tables still stands for two unrelated cases. A new case takes
 * three edits: the enumerator, a row in its table and the array's extent. A forgotten row is no
 * compile error, so the enumeration and its table have to be compared by eye.
 */
#pragma once

#include "domain/EnumerationHash.h"
#include "support/EnumText.h"

// The planning-side enumerations; JSON holds their text values. Several
// texts recur across them ("active", "cycle", …): each is read only as a
// case of the enumeration its field declares.
enum class GoalStatus { planned, active, achieved, paused, abandoned };
enum class ProjectStatus { planned, active, blocked, waiting, completed, archived };
// Its blocked is a different type from ProjectStatus::blocked: the two neither compare nor convert
// without a cast, although both have the text "blocked".
enum class ProjectHealth { onTrack, attention, blocked, unknown };
enum class ProjectHealthSource { user, system };
enum class ContextRecordType { note, idea, reference, decision, projectUpdate, waiting };
enum class ContextRecordSource { capture, manual, focus, review };
enum class FocusSessionStatus { active, completed, cancelled };
enum class ReviewScope { daily, weekly, cycle };
enum class ReviewStatus { draft, confirmed };
enum class AmbrelObjectType { cycle, goal, project, task, contextRecord, focusSession, review, capture };
enum class RelationType { belongsTo, supports, blocks, references, derivedFrom, supersedes };

// The extent must equal the number of rows. With 5 a sixth row does not compile; with 6 and five
// rows the last slot is value-initialised to {planned, nullptr}, a second entry for planned with
// no text.
template <> struct EnumTable<GoalStatus> {
    // The outer braces open the std::array and the inner ones the built-in array it holds; with
    // one pair fewer, the first row would be taken for the whole inner array and fail to compile.
    static constexpr std::array<std::pair<GoalStatus, const char16_t*>, 5> cases{{
        {GoalStatus::planned, u"planned"},
        {GoalStatus::active, u"active"},
        {GoalStatus::achieved, u"achieved"},
        {GoalStatus::paused, u"paused"},
        {GoalStatus::abandoned, u"abandoned"},
    }};
};

template <> struct EnumTable<ProjectStatus> {
    static constexpr std::array<std::pair<ProjectStatus, const char16_t*>, 6> cases{{
        {ProjectStatus::planned, u"planned"},
        {ProjectStatus::active, u"active"},
        {ProjectStatus::blocked, u"blocked"},
        {ProjectStatus::waiting, u"waiting"},
        {ProjectStatus::completed, u"completed"},
        {ProjectStatus::archived, u"archived"},
    }};
};

// The text is spelled separately from the enumerator: onTrack is held as "on_track", so it cannot
// be derived from the name.
template <> struct EnumTable<ProjectHealth> {
    static constexpr std::array<std::pair<ProjectHealth, const char16_t*>, 4> cases{{
        {ProjectHealth::onTrack, u"on_track"},
        {ProjectHealth::attention, u"attention"},
        {ProjectHealth::blocked, u"blocked"},
        {ProjectHealth::unknown, u"unknown"},
    }};
};

template <> struct EnumTable<ProjectHealthSource> {
    static constexpr std::array<std::pair<ProjectHealthSource, const char16_t*>, 2> cases{{
        {ProjectHealthSource::user, u"user"},
        {ProjectHealthSource::system, u"system"},
    }};
};

template <> struct EnumTable<ContextRecordType> {
    static constexpr std::array<std::pair<ContextRecordType, const char16_t*>, 6> cases{{
        {ContextRecordType::note, u"note"},
        {ContextRecordType::idea, u"idea"},
        {ContextRecordType::reference, u"reference"},
        {ContextRecordType::decision, u"decision"},
        {ContextRecordType::projectUpdate, u"project_update"},
        {ContextRecordType::waiting, u"waiting"},
    }};
};

// Texts, not numbers, link this to AmbrelObjectType: capture is 0 here and 7 there, so a numeric
// cast would turn capture into cycle.
template <> struct EnumTable<ContextRecordSource> {
    static constexpr std::array<std::pair<ContextRecordSource, const char16_t*>, 4> cases{{
        {ContextRecordSource::capture, u"capture"},
        {ContextRecordSource::manual, u"manual"},
        {ContextRecordSource::focus, u"focus"},
        {ContextRecordSource::review, u"review"},
    }};
};

template <> struct EnumTable<FocusSessionStatus> {
    static constexpr std::array<std::pair<FocusSessionStatus, const char16_t*>, 3> cases{{
        {FocusSessionStatus::active, u"active"},
        {FocusSessionStatus::completed, u"completed"},
        {FocusSessionStatus::cancelled, u"cancelled"},
    }};
};

template <> struct EnumTable<ReviewScope> {
    static constexpr std::array<std::pair<ReviewScope, const char16_t*>, 3> cases{{
        {ReviewScope::daily, u"daily"},
        {ReviewScope::weekly, u"weekly"},
        {ReviewScope::cycle, u"cycle"},
    }};
};

template <> struct EnumTable<ReviewStatus> {
    static constexpr std::array<std::pair<ReviewStatus, const char16_t*>, 2> cases{{
        {ReviewStatus::draft, u"draft"},
        {ReviewStatus::confirmed, u"confirmed"},
    }};
};

// Renaming an enumerator leaves the JSON as it is, while editing a literal such as
// "context_record" changes what is written and no longer matches values stored under the old text.
template <> struct EnumTable<AmbrelObjectType> {
    static constexpr std::array<std::pair<AmbrelObjectType, const char16_t*>, 8> cases{{
        {AmbrelObjectType::cycle, u"cycle"},
        {AmbrelObjectType::goal, u"goal"},
        {AmbrelObjectType::project, u"project"},
        {AmbrelObjectType::task, u"task"},
        {AmbrelObjectType::contextRecord, u"context_record"},
        {AmbrelObjectType::focusSession, u"focus_session"},
        {AmbrelObjectType::review, u"review"},
        {AmbrelObjectType::capture, u"capture"},
    }};
};

template <> struct EnumTable<RelationType> {
    static constexpr std::array<std::pair<RelationType, const char16_t*>, 6> cases{{
        {RelationType::belongsTo, u"belongs_to"},
        {RelationType::supports, u"supports"},
        {RelationType::blocks, u"blocks"},
        {RelationType::references, u"references"},
        {RelationType::derivedFrom, u"derived_from"},
        {RelationType::supersedes, u"supersedes"},
    }};
};
