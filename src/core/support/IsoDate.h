#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

// Internet date-times (RFC 3339): the only textual instant format the system
// reads or writes.
namespace IsoDate {

// "2026-05-01T09:30:00Z", "2026-05-01T09:30:00.250+08:00"; nothing looser.
// The result is in UTC.
std::optional<QDateTime> parse(QStringView text);
// Whole seconds, UTC, "Z" (fractions are dropped).
QString format(const QDateTime& instant);
// Milliseconds, UTC, "Z".
QString formatWithMilliseconds(const QDateTime& instant);

} // namespace IsoDate
