#pragma once

#include "support/AmbrelTheme.h"

#include <QColor>

// The named colours badges and marks are drawn in. Presenters return the
// name, so their tables are checked without a display; the widget resolves
// it for the appearance in effect.
enum class SystemColor { blue, purple, orange, teal, pink, indigo, green, red, secondary };

namespace SystemColors {

QColor color(SystemColor name, AmbrelAppearance appearance);
QColor color(SystemColor name);
// The name as written in tables and logs ("blue", "secondary", ...).
QString name(SystemColor color);

} // namespace SystemColors
