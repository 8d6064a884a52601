#pragma once

class QWidget;

// Qt tells a screen reader a line edit's placeholder as its description
// when it has none, and Orca reads it right after the field's name, as if
// it were what the field holds. Installed once, this gives every line edit
// with a placeholder a description of its own when it takes the focus and
// as its text changes: "Empty. Hint: …" while it is empty, nothing once it
// holds text; a field without a placeholder is "Empty." while empty. A
// description set elsewhere is left alone. Multi-line fields
// (QPlainTextEdit) are read the same way.
namespace PlaceholderHint {

// A field that shows its placeholder cut to fit sets the whole hint here
// (a QString property), to be read in full.
inline constexpr char wholeHintProperty[] = "ambrelWholeHint";

void install();

// Describes `field` now, before it first takes the focus: a field with a tool
// tip would otherwise be described by that.
void describeNow(QWidget* field);

} // namespace PlaceholderHint
