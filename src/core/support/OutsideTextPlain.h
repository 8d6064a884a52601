#pragma once

#include <QString>

namespace OutsideText {

// Without cutting or isolating, the characters `line` and `lines` would
// not show: direction controls dropped, other control characters as
// spaces, line breaks kept as "\n" when asked. For outside text that is
// kept, such as a model's titles and notes, so nothing in the data file,
// an editor or a row acts on the text around it.
QString plain(const QString& text, bool keepLineBreaks);

} // namespace OutsideText
