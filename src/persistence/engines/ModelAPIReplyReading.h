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

// The UTF-8 bytes from the first "{" through the last "}" of the trimmed
// text, after dropping a leading <think>…</think> (or <thinking>) block and
// then a surrounding ``` fence; none without such a span, or when the
// leading block never closes.
std::optional<QByteArray> extractJSONObject(const QString& text);

} // namespace ModelAPIReplyReading
