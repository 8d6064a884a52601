#include "Json.h"
#include "IsoDate.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace {

[[noreturn]] void fail(const QString& what, const char* expected) {
    throw JsonDecodeError(what + QStringLiteral(": expected ") + QLatin1String(expected));
}

} // namespace

namespace Json {

QJsonValue required(const QJsonObject& o, const QString& key) {
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        throw JsonDecodeError(key + QStringLiteral(": missing"));
    if (it->isNull())
        throw JsonDecodeError(key + QStringLiteral(": null"));
    return *it;
}

std::optional<QJsonValue> optional(const QJsonObject& o, const QString& key) {
    const auto it = o.constFind(key);
    if (it == o.constEnd() || it->isNull())
        return std::nullopt;
    return *it;
}

QString toString(const QJsonValue& v, const QString& what) {
    if (!v.isString())
        fail(what, "a string");
    return v.toString();
}

qint64 toInt64(const QJsonValue& v, const QString& what) {
    if (!v.isDouble())
        fail(what, "an integer");
    // Qt keeps integers written without a fraction exactly.
    const QCborValue c = QCborValue::fromJsonValue(v);
    if (c.isInteger())
        return c.toInteger();
    const double d = v.toDouble();
    // 2^63 is exactly representable; everything below it and at or above -2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(d) || std::trunc(d) != d || d < -limit || d >= limit)
        fail(what, "an integer in range");
    return static_cast<qint64>(d);
}

double toDouble(const QJsonValue& v, const QString& what) {
    if (!v.isDouble())
        fail(what, "a number");
    return v.toDouble();
}

bool toBool(const QJsonValue& v, const QString& what) {
    if (!v.isBool())
        fail(what, "a boolean");
    return v.toBool();
}

QUuid toUuid(const QJsonValue& v, const QString& what) {
    if (auto id = Ids::parse(toString(v, what)))
        return *id;
    fail(what, "a UUID");
}

QDateTime toDate(const QJsonValue& v, const QString& what) {
    if (auto d = IsoDate::parse(toString(v, what)))
        return *d;
    fail(what, "an ISO 8601 date-time");
}

QJsonObject toObject(const QJsonValue& v, const QString& what) {
    if (!v.isObject())
        fail(what, "an object");
    return v.toObject();
}

QJsonArray toArray(const QJsonValue& v, const QString& what) {
    if (!v.isArray())
        fail(what, "an array");
    return v.toArray();
}

QJsonValue fromDouble(double d, const QString& what) {
    // Qt would write null for these, and the file would not read back.
    if (!std::isfinite(d))
        throw JsonEncodeError(what + QStringLiteral(": a non-finite number cannot be written"));
    return d;
}

QJsonValue fromDate(const QDateTime& instant) {
    return IsoDate::format(instant);
}

QJsonObject parseObject(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(QStringLiteral("invalid JSON: ") + error.errorString());
    if (!doc.isObject())
        throw JsonDecodeError(QStringLiteral("the document is not an object"));
    return doc.object();
}

} // namespace Json
