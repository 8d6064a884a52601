#pragma once

#include <QString>
#include <optional>

// What the desktop says about appearance and accessibility. Values are read
// once per run; the environment overrides exist so tests and screenshots do
// not depend on the machine's desktop.
namespace DesktopSettings {

// "1"/"true"/"yes" is on, "0"/"false"/"no" is off, anything else is absent.
std::optional<bool> parseFlag(const QString& value);

bool prefersDark();
// AMBREL_REDUCE_MOTION, else GNOME's enable-animations (off means reduce).
bool reduceMotion();
// AMBREL_REDUCE_TRANSPARENCY, else GNOME's high-contrast setting.
bool reduceTransparency();
// Whether windows can be drawn translucent: a compositing manager on X11,
// always on Wayland, never offscreen.
bool compositorAvailable();

} // namespace DesktopSettings
