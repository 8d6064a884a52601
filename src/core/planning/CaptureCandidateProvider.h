#pragma once

#include "capture/AmbrelCapture.h"
#include "capture/ParseCancellationToken.h"
#include "planning/CaptureCandidateProviderAvailability.h"
#include "planning/CaptureCandidateProviderContext.h"
#include "planning/CaptureCandidateProviderResult.h"

#include <QMap>
#include <QString>

// A capture engine. Both calls block and run on a worker thread, never the
// main thread; a CaptureCandidateCoordinator makes sure one call at a time
// reaches an engine, so implementations need no locking of their own for that.
class CaptureCandidateProvider {
public:
    virtual ~CaptureCandidateProvider() = default;

    // Never throws: an engine that cannot tell (or was cancelled) answers
    // unavailable.
    virtual CaptureCandidateProviderAvailability availability(const ParseCancellationToken& cancellation) = 0;

    // Splits the capture, or asks questions first. `answers` are keyed by
    // question id; `round` is the clarification round. Throws the engine's
    // own error type, or ParseCancelledError once `cancellation` is cancelled.
    virtual CaptureCandidateProviderResult provideCandidates(const AmbrelCapture& capture,
                                                             const CaptureCandidateProviderContext& context,
                                                             const QMap<QString, QString>& answers, qint64 round,
                                                             const ParseCancellationToken& cancellation) = 0;
};
