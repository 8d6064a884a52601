#pragma once

#include "engines/ModelAPIProviderKind.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Reading a model endpoint's reply: the model's text out of the wire
// format, and the JSON object out of the model's text.
namespace ModelAPIReplyReading {

// Messages: the texts of the blocks whose "type" is absent or "text", joined
// with "\n" (empty when there is none). Chat completions: the first choice's
// message content. None when the body does not read, or a field read has
// another JSON type, or the content is missing.
std::optional<QString> extractContent(ModelAPIProviderKind kind, const QByteArray& body);

// The trimmed text after a leading <think>…</think> (or <thinking>) block;
// none when that block never closes (the model wrote no answer yet).
std::optional<QString> withoutReasoning(const QString& text);

// Whether the reply stopped at the model's output limit (Messages
// "stop_reason" "max_tokens", chat completions "finish_reason" "length").
bool wasCutOff(ModelAPIProviderKind kind, const QByteArray& body);

// The JSON objects a model's text may hold its answer in, in the order to try
// them, after a leading <think>…</think> (or <thinking>) block: the
// objects inside ``` fences wherever they stand, then each balanced top-level
// object of the text (braces inside strings do not count), then the span from
// the first "{" to the last "}". Empty when the leading block never closes or
// there is no brace.
QList<QByteArray> jsonObjectCandidates(const QString& text);

} // namespace ModelAPIReplyReading
