#pragma once

#include "support/AmbrelTheme.h"

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

// The few text styles the small views need beyond the theme's, and the
// helpers that colour a label without style sheets.
namespace ComponentStyle {

QFont font(AmbrelTheme::TextStyle style, QFont::Weight weight = QFont::Normal);
QFont caption2(QFont::Weight weight = QFont::Normal);
QFont subheadline();
QFont title2();
// Sets the label's text colour in its own palette.
void setTextColor(QWidget* widget, const QColor& color);
QColor secondary();
// A task's time label: red while the task is overdue, else secondary.
void markOverdue(QWidget* timeLabel, bool overdue);
// A thin horizontal line in the separator colour.
QFrame* divider(QWidget* parent);

} // namespace ComponentStyle
