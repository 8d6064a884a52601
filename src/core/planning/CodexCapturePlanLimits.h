#pragma once

// The limits of a capture plan, in characters (grapheme clusters) or items.
// The schema the model is sent states them and the validator holds the plan
// to them, so a plan that meets the schema is never refused for its size.
namespace CodexCapturePlanLimits {

inline constexpr int reference = 40;

inline constexpr int questions = 3;
inline constexpr int question = 200;
inline constexpr int whyNeeded = 400;

inline constexpr int newProjects = 5;
inline constexpr int projectTitle = 120;
inline constexpr int outcome = 1000;

inline constexpr int objects = 20;
// Task titles follow the task record's limit; the other kinds of object keep more.
inline constexpr int taskTitle = 120;
inline constexpr int objectTitle = 160;
inline constexpr int taskBody = 4000;
inline constexpr int objectBody = 20000;
inline constexpr int reason = 4000;
inline constexpr int evidence = 4000;

inline constexpr int timeEvidenceItems = 3;
inline constexpr int timeEvidence = 80;
inline constexpr int timeLabel = 40;
inline constexpr int dateTime = 64;
inline constexpr int waitingFor = 240;

} // namespace CodexCapturePlanLimits
