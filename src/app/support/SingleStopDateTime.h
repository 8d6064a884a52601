#pragma once

class QDateTimeEdit;

// A date or date-time field is one tab stop: Tab leaves it for the next
// control instead of stepping through its year, month, day, hour and minute
// (the arrow keys still move between them). A screen reader then meets one
// field under its own name, not a row of unnamed numbers.
namespace SingleStopDateTime {

void apply(QDateTimeEdit* field);

} // namespace SingleStopDateTime
