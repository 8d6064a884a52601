#pragma once

#include "capture/TaskParsingService.h"
#include "domain/TaskEnumerations.h"
#include "language/NaturalLanguageTimeParser.h"

#include <chrono>

// The on-device draft parser: one task draft per capture by fixed keyword
// and time-phrase rules. Holds only its label; calls are independent and may
// run at once on several threads.
class PreviewTaskParsingService final : public TaskParsingService {
public:
    static constexpr std::chrono::milliseconds pauseDuration{700};

    // Looks the label up once, in the language in effect now.
    PreviewTaskParsingService();

    QString connectionLabel() const override { return m_connectionLabel; }
    // Pauses first (cancellable), then throws PreviewParserError::emptyInput
    // for a text that is blank after trimming, else returns exactly one draft.
    QList<TaskDraft> parse(const AmbrelCapture& capture, const QTimeZone& timeZone,
                           const ParseCancellationToken& cancellation) const override;

    // The rules, each on a text.
    static QString cleanTitle(const QString& text);
    static TaskDomain domain(const QString& text);
    static TaskPriority priority(const QString& text);

private:
    QString m_connectionLabel;
    NaturalLanguageTimeParser m_timeParser;
};
