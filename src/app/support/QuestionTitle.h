#pragma once

#include <QFont>
#include <QString>

// A message box is as narrow as its text, and a window manager cuts a
// title that does not fit its title bar («删除这…记录？»): a question's title
// must show whole. Once installed, every message box is made wide enough
// for its title beside the title bar's buttons.
namespace QuestionTitle {

void install();
// The width a window needs for `title` in its title bar, read in a bold
// `font` (title bars use the bold face of the desktop's font), with room
// for the window manager's buttons.
int widthFor(const QString& title, const QFont& font);

} // namespace QuestionTitle
