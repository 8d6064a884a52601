/*
 * Folds a reference into a capture's identifier byte by byte.
 */
#include "planning/CaptureCandidateStableID.h"

#include <QByteArray>
#include <cstdint>

namespace CaptureCandidateStableID {

QUuid make(const QUuid& captureID, const QString& reference) {
    QByteArray bytes = captureID.toRfc4122();
    const QByteArray utf8 = reference.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        auto& b = reinterpret_cast<std::uint8_t&>(bytes[i % 16]);
        const auto c = static_cast<std::uint8_t>(utf8[i]);
        // Keeps the low 8 bits: a byte of 1 mixed with "a" (97) at index 0 gives 31 + 97 + 0 =
        // 128. Index 16 returns to byte 0, so a long reference mixes a byte again.
        b = static_cast<std::uint8_t>(31u * b + c + static_cast<unsigned>(i % 256));
    }
    // Overwrites bits the mixing has set, so it must come after the loop.
    bytes[6] = char((std::uint8_t(bytes[6]) & 0x0F) | 0x50);
    bytes[8] = char((std::uint8_t(bytes[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

} // namespace CaptureCandidateStableID
