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

// The checks that open every agent file, in this order: the version key must
// hold the integer 1, then every top-level key must be a known one.
template <typename Error, typename IsKnownKey>
std::optional<Error> headerError(const QJsonObject& o, const QString& versionKey, IsKnownKey isKnownKey) {
    const auto version = integerValue(o.value(versionKey));
    if (!version)
        return Error::missingField(versionKey);
    if (*version != 1)
        return Error::unsupportedVersion(*version);
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (!isKnownKey(it.key()))
            return Error::invalidField(it.key(), QStringLiteral("unknown field"));
    return std::nullopt;
}

} // namespace AgentFieldRules
