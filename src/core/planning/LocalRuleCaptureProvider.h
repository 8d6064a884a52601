#pragma once

#include "planning/CaptureCandidateProvider.h"

// The offline engine: one task candidate per capture from the draft parser's
// keyword rules and the time parser. Always available, never asks, never
// throws; holds no state, so calls may run side by side.
class LocalRuleCaptureProvider final : public CaptureCandidateProvider {
public:
    static constexpr double confidence = 0.6;
    static constexpr qsizetype titleLimit = 120;

    CaptureCandidateProviderAvailability availability(const ParseCancellationToken& cancellation) override;

    // Blank text gives no candidates. Reads only the context's anchor; times
    // are read in Asia/Shanghai (the system zone if that is unknown), and the
    // schedule is the time parser's, so a declined reminder stays unset.
    CaptureCandidateProviderResult provideCandidates(const AmbrelCapture& capture,
                                                     const CaptureCandidateProviderContext& context,
                                                     const QMap<QString, QString>& answers, qint64 round,
                                                     const ParseCancellationToken& cancellation) override;
};
