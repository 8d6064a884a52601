#include "agent/AgentFieldRules.h"

#include "support/IsoDate.h"
#include "support/Text.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace AgentFieldRules {

std::optional<qint64> integerValue(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers written without a fraction exactly.
    const QCborValue exact = QCborValue::fromJsonValue(value);
    if (exact.isInteger())
        return exact.toInteger();
    const double d = value.toDouble();
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(d) || std::trunc(d) != d || d < -limit || d >= limit)
        return std::nullopt;
    return static_cast<qint64>(d);
}

qsizetype length(const QString& text) {
    return Text::graphemeCount(text);
}

std::optional<QDateTime> internetDateTime(const QString& text) { return IsoDate::parse(text); }

DecodedTopLevel decodeTopLevel(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {{}, error.errorString()};
    if (!document.isObject())
        return {{}, std::nullopt, true};
    return {document.object(), std::nullopt};
}

} // namespace AgentFieldRules
