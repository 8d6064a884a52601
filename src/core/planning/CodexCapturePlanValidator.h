#pragma once

#include "capture/AmbrelCapture.h"
#include "planning/CaptureCandidateProviderContext.h"
#include "planning/CaptureCandidateProviderResult.h"
#include "planning/CodexCapturePlan.h"

#include <QMap>
#include <QString>

// The trust boundary for a model's plan: returns its questions, or turns it
// into candidates with stable identifiers, schedules re-read from the quoted
// time wording and a fallback project where one is needed. The first failed
// check rejects the whole plan (CodexCapturePlanValidationError); nothing is
// repaired. Only the capture's id and raw text are read; the model's own
// dates never reach a task. Pure; any thread.
namespace CodexCapturePlanValidator {

CaptureCandidateProviderResult validate(const CodexCapturePlan& plan, const AmbrelCapture& capture,
                                        const CaptureCandidateProviderContext& context,
                                        const QMap<QString, QString>& clarificationAnswers = {});

} // namespace CodexCapturePlanValidator
