#pragma once

#include <QString>
#include <chrono>
#include <exception>

// Why a capture engine gave nothing usable, in a few words of the interface
// language, for the activity line and the capture's row. Never carries what
// the endpoint or the process said: that could hold the capture or a key.
namespace EngineFailureReason {

// `endpointDeadline` is the model endpoint's limit per request.
QString of(std::exception_ptr error, std::chrono::milliseconds endpointDeadline);
// True for an engine the user never set up (no Codex installed, or one
// never signed in): its failure is Settings' status to tell, not every
// capture's.
bool isNeverSetUp(std::exception_ptr error);
// A deadline as whole seconds, rounded up, for the texts that name it.
QString seconds(std::chrono::milliseconds deadline);

} // namespace EngineFailureReason
