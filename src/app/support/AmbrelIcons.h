#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The design's symbol names stay values; each maps to a bundled SVG that is
// tinted when it is painted, so one file serves every colour and appearance.
namespace AmbrelIcons {

// The resource path of a symbol's SVG; unknown symbols fall back to a plain circle.
QString resourcePath(const QString& symbolName);
bool isKnown(const QString& symbolName);
// The symbol drawn in `tint` at `size` logical pixels.
QPixmap pixmap(const QString& symbolName, const QColor& tint, int size, qreal devicePixelRatio = 1.0);
// An icon that tints at paint time; disabled states paint at lower opacity.
QIcon icon(const QString& symbolName, const QColor& tint);
// As above, painted in `selectedTint` where the icon's row is selected (so it
// takes the selected text's colour).
QIcon icon(const QString& symbolName, const QColor& tint, const QColor& selectedTint);

} // namespace AmbrelIcons
