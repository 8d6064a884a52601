#pragma once

// A menu opened from the keyboard (Shift+F10 or the menu key on a row, Space
// on a menu button) starts on its first item, as desktop menus do: a screen
// reader then hears the menu's first item at once, where Qt's menu would
// open with nothing current and say nothing until Down. A menu opened with
// the mouse is left as it is. Installed once, for every menu.
namespace MenuOpening {

void install();

} // namespace MenuOpening
