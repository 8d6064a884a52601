/*
 * Turns a capture's text into a single task candidate without calling a model. The trimmed text
 * goes to the time reader for a schedule and to the draft parser for title, domain and priority,
 * and the results are combined with a fixed confidence. Answers, round and cancellation token are
 * ignored, so a later round yields the same candidate apart from its new identifier.
 */
#include "planning/LocalRuleCaptureProvider.h"

#include "capture/CaptureTimeReading.h"
#include "capture/PreviewTaskParsingService.h"
#include "support/Ids.h"
#include "support/Text.h"
#include "support/ZonedCalendar.h"

CaptureCandidateProviderAvailability LocalRuleCaptureProvider::availability(const ParseCancellationToken&) {
    return CaptureCandidateProviderAvailability::available;
}

CaptureCandidateProviderResult LocalRuleCaptureProvider::provideCandidates(const AmbrelCapture& capture,
                                                                           const CaptureCandidateProviderContext& context,
                                                                           const QMap<QString, QString>&, qint64,
                                                                           const ParseCancellationToken&) {
    const QString text = Text::trimmed(capture.rawText);
    if (text.isEmpty())
        return CaptureCandidateProviderResult::candidates({});

    // Relative times count from the context's anchor date rather than the current moment, so
    // reading the same capture again later gives the same schedule.
    const TaskSchedule schedule =
        CaptureTimeReading::read(text, context.anchorDate, ZonedCalendar::shanghai().zone()).schedule;
    // Cleaning can leave nothing of the text; the whole trimmed text then serves as title, so the
    // candidate never has an empty one.
    QString title = PreviewTaskParsingService::cleanTitle(text);
    if (title.isEmpty())
        title = text;
    const CaptureTaskFields fields(PreviewTaskParsingService::domain(text), PreviewTaskParsingService::priority(text),
                                   schedule);
    // The length limit is applied last, so it bounds the fallback title as well.
    return CaptureCandidateProviderResult::candidates(
        {CaptureRouteCandidate(Ids::newId(), CaptureCandidateType::task, Text::graphemePrefix(title, titleLimit),
                               std::nullopt, std::nullopt, std::nullopt, std::nullopt, confidence, capture.rawText,
                               std::nullopt, fields)});
}
