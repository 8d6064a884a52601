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

QJsonValue fromDate(const QDateTime& instant, const QString& what) {
    if (!IsoDate::isWritable(instant))
        throw JsonEncodeError(what + (instant.isValid() ? QStringLiteral(": a year outside 0001-9999 cannot be written")
                                                        : QStringLiteral(": an unset date cannot be written")));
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

Reader::Reader(const QJsonObject& object)
    : m_object(object), m_it(m_object.constBegin()), m_end(m_object.constEnd()) {}

Reader::Reader(const QJsonObject& object, Reader& parent) : Reader(object) {
    m_canonical = parent.m_canonical;
}

Reader::~Reader() {
    if (m_it != m_end)
        *m_canonical = false;
}

const QJsonValue* Reader::find(QLatin1StringView key) {
#ifndef QT_NO_DEBUG
    Q_ASSERT_X(m_lastKey.isNull() || m_lastKey < key, "Json::Reader", "keys must be read in ascending order");
    m_lastKey = key;
#endif
    for (; m_it != m_end; ++m_it) {
        const int order = m_it.key().compare(key);
        if (order > 0)
            return nullptr;
        if (order < 0) {
            // A member no field reads is dropped when the record is written.
            *m_canonical = false;
            continue;
        }
        m_value = m_it.value();
        ++m_it;
        return &m_value;
    }
    return nullptr;
}

QJsonValue Reader::required(QLatin1StringView key) {
    const QJsonValue* v = find(key);
    if (!v)
        throw JsonDecodeError(key + QStringLiteral(": missing"));
    if (v->isNull())
        throw JsonDecodeError(key + QStringLiteral(": null"));
    return *v;
}

std::optional<QJsonValue> Reader::optional(QLatin1StringView key) {
    const QJsonValue* v = find(key);
    if (!v)
        return std::nullopt;
    if (v->isNull()) {
        *m_canonical = false;
        return std::nullopt;
    }
    return *v;
}

void Reader::noteNumbers(const QJsonValue& value) {
    constexpr double exact = 9007199254740992.0;
    if (value.isDouble() && std::abs(value.toDouble()) >= exact)
        *m_canonical = false;
    else if (value.isArray())
        for (const QJsonValue& v : value.toArray())
            noteNumbers(v);
    else if (value.isObject())
        for (const QJsonValue& v : value.toObject())
            noteNumbers(v);
}

QString Reader::requiredString(QLatin1StringView key) {
    return toString(required(key), QString(key));
}

std::optional<QString> Reader::optionalString(QLatin1StringView key) {
    if (auto v = optional(key))
        return toString(*v, QString(key));
    return std::nullopt;
}

qint64 Reader::requiredInt64(QLatin1StringView key) {
    return toInt64(required(key), QString(key));
}

std::optional<qint64> Reader::optionalInt64(QLatin1StringView key) {
    if (auto v = optional(key))
        return toInt64(*v, QString(key));
    return std::nullopt;
}

double Reader::requiredDouble(QLatin1StringView key) {
    const QJsonValue v = required(key);
    noteNumbers(v);
    return toDouble(v, QString(key));
}

std::optional<double> Reader::optionalDouble(QLatin1StringView key) {
    if (auto v = optional(key)) {
        noteNumbers(*v);
        return toDouble(*v, QString(key));
    }
    return std::nullopt;
}

bool Reader::requiredBool(QLatin1StringView key) {
    return toBool(required(key), QString(key));
}

std::optional<bool> Reader::optionalBool(QLatin1StringView key) {
    if (auto v = optional(key))
        return toBool(*v, QString(key));
    return std::nullopt;
}

namespace {

QUuid readUuid(const QJsonValue& v, QLatin1StringView key, bool& canonical) {
    if (v.isString()) {
        const QString text = v.toString();
        if (auto id = Ids::parse(text)) {
            if (!Ids::isCanonical(text))
                canonical = false;
            return *id;
        }
    }
    return toUuid(v, QString(key));
}

QDateTime readDate(const QJsonValue& v, QLatin1StringView key, bool& canonical) {
    if (v.isString()) {
        const QString text = v.toString();
        if (auto d = IsoDate::parse(text)) {
            if (!IsoDate::isCanonical(text))
                canonical = false;
            return *d;
        }
    }
    return toDate(v, QString(key));
}

} // namespace

QUuid Reader::requiredUuid(QLatin1StringView key) {
    return readUuid(required(key), key, *m_canonical);
}

std::optional<QUuid> Reader::optionalUuid(QLatin1StringView key) {
    if (auto v = optional(key))
        return readUuid(*v, key, *m_canonical);
    return std::nullopt;
}

QDateTime Reader::requiredDate(QLatin1StringView key) {
    return readDate(required(key), key, *m_canonical);
}

std::optional<QDateTime> Reader::optionalDate(QLatin1StringView key) {
    if (auto v = optional(key))
        return readDate(*v, key, *m_canonical);
    return std::nullopt;
}

QJsonObject Reader::requiredObject(QLatin1StringView key) {
    return toObject(required(key), QString(key));
}

std::optional<QJsonObject> Reader::optionalObject(QLatin1StringView key) {
    if (auto v = optional(key))
        return toObject(*v, QString(key));
    return std::nullopt;
}

std::optional<QJsonArray> Reader::optionalArray(QLatin1StringView key) {
    if (auto v = optional(key))
        return toArray(*v, QString(key));
    return std::nullopt;
}

} // namespace Json
