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
// Whole seconds, UTC, "Z" (fractions are dropped). Fixed width for every
// writable instant.
QString format(const QDateTime& instant);
// Set, and within the years 0001-9999 that the text form can hold.
bool isWritable(const QDateTime& instant);
// Exactly the form `format` writes (assuming `text` parses).
bool isCanonical(QStringView text);
// Milliseconds, UTC, "Z".
QString formatWithMilliseconds(const QDateTime& instant);

} // namespace IsoDate
