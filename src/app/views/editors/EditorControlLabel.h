#pragma once

#include <QString>

class QToolButton;

// Labels of the embeddable editor controls: icon only (the title stays the
// accessible name) or the title beside the icon.
namespace EditorControlLabel {

void apply(QToolButton* button, const QString& symbol, const QString& title, bool showsTitle);

} // namespace EditorControlLabel
