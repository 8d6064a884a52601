#pragma once

#include "support/AmbrelTheme.h"

#include <QColor>

class QAbstractButton;

// The kinds of push button and the colours each paints with, kept in one
// place so every button's text stays readable on its fill in both
// appearances and a disabled button looks disabled.
namespace ButtonStyle {

enum class Kind {
    standard,    // the style's own button on the control colour
    prominent,   // white text on the accent fill: the one action a form is for
    link,        // flat accent text on whatever it sits on
    destructive, // red text on the standard fill or flat
};

struct Look {
    // What the text sits on; a flat button's is its surroundings (the window).
    QColor fill;
    QColor text;
};

Look look(Kind kind, AmbrelAppearance appearance, bool enabled);
// Gives the button its kind's colours (enabled and disabled) in the current
// appearance; a prominent button is filled through a style sheet, since the
// style would lighten a palette fill.
void apply(QAbstractButton* button, Kind kind);

} // namespace ButtonStyle
