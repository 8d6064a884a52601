#pragma once

// Qt tells a screen reader a line edit's placeholder as its description
// when it has none, and Orca reads it right after the field's name, as if
// it were what the field holds. Installed once, this gives every line edit
// with a placeholder a description of its own when it takes the focus and
// as its text changes: "Empty. Hint: …" while it is empty, "Hint: …" once
// it holds text. A description set elsewhere is left alone.
namespace PlaceholderHint {

void install();

} // namespace PlaceholderHint
