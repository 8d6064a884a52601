#pragma once

#include "capture/TaskParsingService.h"
#include "domain/TaskEnumerations.h"

#include <chrono>

// The on-device draft parser: one task draft per capture by fixed keyword
// and time-phrase rules. Holds no state; calls are independent and may run at
// once on several threads.
class PreviewTaskParsingService final : public TaskParsingService {
public:
    static constexpr std::chrono::milliseconds pauseDuration{700};

    // In the language in effect at the call.
    QString connectionLabel() const override;
    // Pauses first (cancellable), then throws PreviewParserError::emptyInput
    // for a text that is blank after trimming, else returns exactly one draft.
    QList<TaskDraft> parse(const AmbrelCapture& capture, const QTimeZone& timeZone,
                           const ParseCancellationToken& cancellation) const override;

    // The rules, each on a text.
    static QString cleanTitle(const QString& text);
    static TaskDomain domain(const QString& text);
    static TaskPriority priority(const QString& text);
};
