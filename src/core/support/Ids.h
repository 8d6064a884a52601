#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>
#include <optional>

// Identifiers are UUIDs written as 36 upper-case characters.
namespace Ids {

// Picks the constructor of a record whose identifier is about to be read,
// so that no random one is drawn only to be overwritten.
struct Unset {};
inline constexpr Unset unset{};

QUuid newId();
// Strict: exactly 8-4-4-4-12 hexadecimal digits (either case), no braces.
std::optional<QUuid> parse(QStringView text);
// Whether parsed text is in the upper-case form `text` writes.
bool isCanonical(QStringView text);
// Upper-case 36-character form.
QString text(const QUuid& id);
// Lower-case 36-character form.
QString lowerText(const QUuid& id);
// Orders by the 16 bytes of the UUID, most significant first.
int compareBytes(const QUuid& a, const QUuid& b);
inline bool lessByBytes(const QUuid& a, const QUuid& b) {
    return compareBytes(a, b) < 0;
}

} // namespace Ids
