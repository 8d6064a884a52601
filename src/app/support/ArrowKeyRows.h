#pragma once

#include <functional>

class QWidget;

// Lists whose rows are widgets with several controls each: one control per
// row, its lead (the text that names the row), is what Up and Down move
// between, so the rows are walked as a list's are and a screen reader hears
// each row's lead, named with the row's text.
namespace ArrowKeyRows {

// Marks `list` as holding rows with leads (rows may be made before they
// are put in it).
void setList(QWidget* list);

// Makes `lead` a tab stop that Return, Enter and Space press (`press`), and
// that Up and Down leave for the lead above or below it among the shown
// leads of its list (the nearest marked ancestor), in the order they stand
// on screen; at either end the focus stays. Home and End go to the first
// and last lead.
void setLead(QWidget* lead, std::function<void()> press);

} // namespace ArrowKeyRows
