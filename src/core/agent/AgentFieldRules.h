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
// An RFC 3339 date-time: "Z" or a ±HH:MM offset, a fraction of a second
// allowed. A time without a zone is not one.
std::optional<QDateTime> internetDateTime(const QString& text);

// The result of reading a document whose top level must be an object:
// bytes that are no JSON give the reader's message, any other JSON value
// than an object says so.
struct DecodedTopLevel {
    QJsonObject object;
    std::optional<QString> error;
    bool notAnObject = false;
};
DecodedTopLevel decodeTopLevel(const QByteArray& bytes);

// The checks that open every agent file, in this order: the version key must
// hold the integer 1, then every top-level key must be a known one.
template <typename Error, typename IsKnownKey>
std::optional<Error> headerError(const QJsonObject& o, const QString& versionKey, IsKnownKey isKnownKey) {
    if (!o.contains(versionKey))
        return Error::missingField(versionKey);
    const auto version = integerValue(o.value(versionKey));
    if (!version)
        return Error::wrongType(versionKey, QStringLiteral("an integer"));
    if (*version != 1)
        return Error::unsupportedVersion(*version);
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (!isKnownKey(it.key()))
            return Error::invalidField(it.key(), QStringLiteral("unknown field"));
    return std::nullopt;
}

} // namespace AgentFieldRules
