#pragma once

#include <QIcon>
#include <QString>

// The program's desktop identity: the desktop entry is named after it and the
// icon theme holds the icon under it, so the desktop can tie a running window
// to its menu entry and show the same icon.
namespace ApplicationIcon {

inline QString desktopFileName() { return QStringLiteral("com.kavrin.ambrel"); }
// The name the icon theme holds the icon under (what a notification names as
// its app_icon).
inline QString iconName() { return desktopFileName(); }

// The installed theme icon when there is one, else the copy built into the
// program (a run from the build folder, or an icon theme without it).
QIcon icon();

} // namespace ApplicationIcon
