#pragma once

#include <QString>

class AmbrelApplication;

// Renders every window of a running shell into PNG files and then quits;
// used by scripts/screenshots with the offscreen platform.
namespace ScreenshotRenderer {

// Files are named <prefix>-<window>.png inside `folder`. Returns the count written.
int renderAll(AmbrelApplication& shell, const QString& folder, const QString& prefix);

} // namespace ScreenshotRenderer
