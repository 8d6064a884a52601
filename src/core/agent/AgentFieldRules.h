#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// Reading rules shared by the progress-report and manifest parsers.
namespace AgentFieldRules {

// A JSON number with a whole value (1 and 1.0 alike); booleans and texts are no integers.
std::optional<qint64> integerValue(const QJsonValue& value);
// Length in user-perceived characters.
qsizetype length(const QString& text);
// An internet date-time to the second, with "Z" or a ±HH:MM offset, no fraction.
std::optional<QDateTime> wholeSecondDateTime(const QString& text);

// The result of reading a document whose top level must be an object. An
// array (or any other JSON value) reads as the empty object, so it fails at
// the first required key; bytes that are no JSON give the reader's message.
struct DecodedTopLevel {
    QJsonObject object;
    std::optional<QString> error;
};
DecodedTopLevel decodeTopLevel(const QByteArray& bytes);

} // namespace AgentFieldRules
