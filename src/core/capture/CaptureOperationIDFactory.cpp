/*
 * Derives an operation identifier by mixing a capture's sixteen bytes with a mask that depends on
 * byte position and phase.
 */
#include "capture/CaptureOperationIDFactory.h"

#include <QByteArray>

namespace CaptureOperationIDFactory {

QUuid stableID(const QUuid& captureID, CaptureRemoteOperationPhase phase) {
    // RFC 4122 byte order is the order of the text form.
    QByteArray bytes = captureID.toRfc4122();
    const unsigned p = rawValue(phase);
    for (unsigned i = 0; i < 16; ++i) {
        // For create (0x31) the masks run 0x31, 0x42, 0x53 and so on, wrapping within one byte to
        // 0x30 at the last.
        const auto mask = static_cast<unsigned char>((17u * i + p) & 0xFFu);
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ mask);
    }
    // Stamps version 5 here and the RFC variant in byte 8 over the mixed bits: 0xA7 becomes 0x57.
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0Fu) | 0x50u);
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3Fu) | 0x80u);
    return QUuid::fromRfc4122(bytes);
}

} // namespace CaptureOperationIDFactory
