#pragma once

#include <QString>

// Text that comes from outside (agents, model replies, the data file, file
// names) as the user and the log see it. Such text may hold anything: a
// direction override that would turn the app's own words or the next entry
// around, control characters that a menu or a terminal would act on, or
// megabytes that would all be laid out to show a few words.
namespace OutsideText {

// More characters than any window shows on one line.
constexpr int lineCharacters = 1000;
// A notification's body.
constexpr int notificationCharacters = 300;

// For one line beside other text: line breaks, tabs and other control
// characters become spaces, explicit direction controls are dropped, the
// text is cut at `maxCharacters` (with "…"), and it is isolated (first-strong
// isolate … pop directional isolate) when it holds right-to-left text, so
// nothing in it can reorder what stands around it.
QString line(const QString& text, int maxCharacters = lineCharacters);
// The same, keeping line breaks (a note shown on several lines); each line
// is isolated on its own.
QString lines(const QString& text, int maxCharacters);
// For a log line: control and direction characters written as escapes
// (\n, \x1B, \u{202E}), cut at `maxCharacters`.
QString forLog(const QString& text, int maxCharacters = 300);

} // namespace OutsideText
