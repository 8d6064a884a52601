#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Lays a text out in at most `maxLines` lines of `width` pixels; the last
// line ends in "…" when the text goes on. Shared by the clamped labels and
// the painted task rows so both cut alike.
namespace TextClamp {

struct Result {
    QStringList lines;
    bool truncated = false;
};

Result lines(const QString& text, const QFont& font, qreal width, int maxLines);

} // namespace TextClamp
