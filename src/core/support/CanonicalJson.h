#pragma once

#include <QByteArray>
#include <QJsonValue>

// Compact JSON with a fixed byte form, for texts whose exact bytes matter
// (the model prompt's input, the output schema): object keys sorted by UTF-16
// code units at every depth, "/" written as "\/", characters outside ASCII as
// raw UTF-8, quotes, backslashes, control characters and surrogates without
// their partner escaped, integral numbers without a fraction, no spaces and no
// trailing newline.
namespace CanonicalJson {

// Throws JsonEncodeError for a NaN or an infinity (QJsonValue cannot hold
// them, but a QJsonValue built from a double may).
QByteArray write(const QJsonValue& value);

} // namespace CanonicalJson
