#pragma once

class QDateTimeEdit;

// A date or date-time field is one tab stop: Tab leaves it for the next
// control instead of stepping through its year, month, day, hour and minute
// (the arrow keys still move between them). A screen reader then meets one
// field under its own name, not a row of unnamed numbers. Left and Right
// move by part, not by character, and say the part they reach with its
// value («时 14» / "Hour 14"); Up and Down say the part's new value. Qt tells
// a screen reader a character at the caret, and a date's value not at all.
namespace SingleStopDateTime {

void apply(QDateTimeEdit* field);

} // namespace SingleStopDateTime
