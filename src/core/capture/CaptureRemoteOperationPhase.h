#pragma once

#include <cstdint>
#include <optional>

// The phases of a capture's remote operations; the raw byte seeds the
// derivation of the phase's operation identifier.
enum class CaptureRemoteOperationPhase : std::uint8_t {
    create = 0x31,
    route = 0x52,
    commit = 0x73,
    routeClient = 0x94,
    commitPlan = 0xB5,
};

inline std::optional<CaptureRemoteOperationPhase> capturePhaseFromRawValue(std::uint8_t byte) {
    switch (byte) {
    case 0x31:
    case 0x52:
    case 0x73:
    case 0x94:
    case 0xB5:
        return static_cast<CaptureRemoteOperationPhase>(byte);
    default:
        return std::nullopt;
    }
}

inline std::uint8_t rawValue(CaptureRemoteOperationPhase phase) {
    return static_cast<std::uint8_t>(phase);
}
