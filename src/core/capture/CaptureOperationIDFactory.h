#pragma once

#include "capture/CaptureRemoteOperationPhase.h"

#include <QUuid>

// Operation identifiers for captures stored before they carried their own:
// derived from the capture's identifier, so every reading agrees.
namespace CaptureOperationIDFactory {

QUuid stableID(const QUuid& captureID, CaptureRemoteOperationPhase phase);

} // namespace CaptureOperationIDFactory
