#pragma once

#include "EnumText.h"
#include "FastJson.h"
#include "Ids.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <QVarLengthArray>
#include <functional>
#include <optional>
#include <stdexcept>

// A document (or one value in it) that does not have the expected shape.
class JsonDecodeError : public std::runtime_error {
public:
    explicit JsonDecodeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A value that JSON cannot hold faithfully (a NaN or an infinity, an unset
// date or one outside the years 0001-9999).
class JsonEncodeError : public std::runtime_error {
public:
    explicit JsonEncodeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Typed readers and writers over QJsonObject. Required keys: missing, null
// or a wrong type fails. Optional keys: missing or null is absent, a wrong
// type fails. Writers leave absent optionals out.
namespace Json {

// Value conversions (throw JsonDecodeError naming `what`).
QString toString(const QJsonValue& v, const QString& what);
qint64 toInt64(const QJsonValue& v, const QString& what);
double toDouble(const QJsonValue& v, const QString& what);
bool toBool(const QJsonValue& v, const QString& what);
QUuid toUuid(const QJsonValue& v, const QString& what);
QDateTime toDate(const QJsonValue& v, const QString& what);
QJsonObject toObject(const QJsonValue& v, const QString& what);
QJsonArray toArray(const QJsonValue& v, const QString& what);
template <typename E> E toEnum(const QJsonValue& v, const QString& what) {
    const QString text = toString(v, what);
    if (auto e = enumFromText<E>(text))
        return *e;
    throw JsonDecodeError(what + QStringLiteral(": unknown value \"") + text + u'"');
}

// The value of a required key (present and not null).
QJsonValue required(const QJsonObject& o, const QString& key);
// The value of an optional key, or nothing when missing or null.
std::optional<QJsonValue> optional(const QJsonObject& o, const QString& key);

inline QString requiredString(const QJsonObject& o, const QString& k) {
    return toString(required(o, k), k);
}
inline qint64 requiredInt64(const QJsonObject& o, const QString& k) {
    return toInt64(required(o, k), k);
}
inline double requiredDouble(const QJsonObject& o, const QString& k) {
    return toDouble(required(o, k), k);
}
inline bool requiredBool(const QJsonObject& o, const QString& k) {
    return toBool(required(o, k), k);
}
inline QUuid requiredUuid(const QJsonObject& o, const QString& k) {
    return toUuid(required(o, k), k);
}
inline QDateTime requiredDate(const QJsonObject& o, const QString& k) {
    return toDate(required(o, k), k);
}
inline QJsonObject requiredObject(const QJsonObject& o, const QString& k) {
    return toObject(required(o, k), k);
}
inline QJsonArray requiredArray(const QJsonObject& o, const QString& k) {
    return toArray(required(o, k), k);
}
template <typename E> E requiredEnum(const QJsonObject& o, const QString& k) {
    return toEnum<E>(required(o, k), k);
}

template <typename T, typename F>
std::optional<T> optionalWith(const QJsonObject& o, const QString& k, F convert) {
    if (auto v = optional(o, k))
        return convert(*v, k);
    return std::nullopt;
}
inline std::optional<QString> optionalString(const QJsonObject& o, const QString& k) {
    return optionalWith<QString>(o, k, toString);
}
inline std::optional<qint64> optionalInt64(const QJsonObject& o, const QString& k) {
    return optionalWith<qint64>(o, k, toInt64);
}
inline std::optional<double> optionalDouble(const QJsonObject& o, const QString& k) {
    return optionalWith<double>(o, k, toDouble);
}
inline std::optional<bool> optionalBool(const QJsonObject& o, const QString& k) {
    return optionalWith<bool>(o, k, toBool);
}
inline std::optional<QUuid> optionalUuid(const QJsonObject& o, const QString& k) {
    return optionalWith<QUuid>(o, k, toUuid);
}
inline std::optional<QDateTime> optionalDate(const QJsonObject& o, const QString& k) {
    return optionalWith<QDateTime>(o, k, toDate);
}
template <typename E> std::optional<E> optionalEnum(const QJsonObject& o, const QString& k) {
    return optionalWith<E>(o, k, toEnum<E>);
}

// Writers.
QJsonValue fromDouble(double d, const QString& what);
inline QJsonValue fromUuid(const QUuid& id) {
    return Ids::text(id);
}
// Throws JsonEncodeError naming `what` for an unset date or a year outside
// 0001-9999: the reader would refuse the text.
QJsonValue fromDate(const QDateTime& instant, const QString& what);
template <typename E> QJsonValue fromEnum(E e) {
    return textValue(e);
}

inline void put(QJsonObject& o, const QString& k, const QString& v) {
    o.insert(k, v);
}
inline void put(QJsonObject& o, const QString& k, qint64 v) {
    o.insert(k, v);
}
inline void put(QJsonObject& o, const QString& k, int v) {
    o.insert(k, qint64(v));
}
inline void put(QJsonObject& o, const QString& k, bool v) {
    o.insert(k, v);
}
inline void put(QJsonObject& o, const QString& k, double v) {
    o.insert(k, fromDouble(v, k));
}
inline void put(QJsonObject& o, const QString& k, const QUuid& v) {
    o.insert(k, fromUuid(v));
}
inline void put(QJsonObject& o, const QString& k, const QDateTime& v) {
    o.insert(k, fromDate(v, k));
}
inline void put(QJsonObject& o, const QString& k, const QJsonObject& v) {
    o.insert(k, v);
}
inline void put(QJsonObject& o, const QString& k, const QJsonArray& v) {
    o.insert(k, v);
}
inline void put(QJsonObject& o, const QString& k, const QJsonValue& v) {
    o.insert(k, v);
}
void put(QJsonObject& o, const QString& k, const char*) = delete;
template <typename E>
requires std::is_enum_v<E>
void put(QJsonObject& o, const QString& k, E v) {
    o.insert(k, fromEnum(v));
}
template <typename T> void putOptional(QJsonObject& o, const QString& k, const std::optional<T>& v) {
    if (v)
        put(o, k, *v);
}

// Reads a whole JSON document that must be an object.
QJsonObject parseObject(const QByteArray& bytes);

// Reads the members of one object in a single walk over its keys, which
// QJsonObject keeps sorted (and a FastDocument's objects must have sorted):
// ask for them in ascending order. Same rules and errors as the readers
// above. On the way it notes whether writing the record back gives the very
// same object: every member read, none null, none filled in by a default,
// dates and identifiers in their written form.
class Reader {
public:
    explicit Reader(const QJsonObject& object);
    // Whether the keys of an object and of those within it are known to be
    // strictly ascending in UTF-16 order (the bytes were checked before).
    enum class KeyOrder { unchecked, known };
    // Throws FastPathRefused unless the keys are strictly ascending.
    explicit Reader(const FastValue& object, KeyOrder order = KeyOrder::unchecked);
    // A nested object whose findings count for `parent`.
    Reader(const QJsonObject& object, Reader& parent);
    Reader(const FastValue& object, Reader& parent);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();

    // Everything read so far writes back unchanged, and nothing is left unread.
    bool canonical() const { return *m_canonical && !hasUnread(); }
    void noteNotCanonical() { *m_canonical = false; }
    // A value a missing key takes and the writer then writes out.
    template <typename T> T filled(std::optional<T> value, T fallback) {
        if (value)
            return std::move(*value);
        noteNotCanonical();
        return fallback;
    }
    // Numbers that go through a double do not come back the same beyond 2^53.
    void noteNumbers(const QJsonValue& value);

    QJsonValue required(QLatin1StringView key);
    std::optional<QJsonValue> optional(QLatin1StringView key);

    QString requiredString(QLatin1StringView key);
    std::optional<QString> optionalString(QLatin1StringView key);
    qint64 requiredInt64(QLatin1StringView key);
    std::optional<qint64> optionalInt64(QLatin1StringView key);
    double requiredDouble(QLatin1StringView key);
    std::optional<double> optionalDouble(QLatin1StringView key);
    bool requiredBool(QLatin1StringView key);
    std::optional<bool> optionalBool(QLatin1StringView key);
    QUuid requiredUuid(QLatin1StringView key);
    std::optional<QUuid> optionalUuid(QLatin1StringView key);
    QDateTime requiredDate(QLatin1StringView key);
    std::optional<QDateTime> optionalDate(QLatin1StringView key);
    // Whole values, as Qt's JSON classes (for free-form content).
    QJsonObject requiredObject(QLatin1StringView key);
    std::optional<QJsonObject> optionalObject(QLatin1StringView key);
    std::optional<QJsonArray> optionalArray(QLatin1StringView key);
    template <typename E> E requiredEnum(QLatin1StringView key) {
        return enumOf<E>(present(key, true), key);
    }
    template <typename E> std::optional<E> optionalEnum(QLatin1StringView key) {
        const Found v = present(key, false);
        if (!v)
            return std::nullopt;
        return enumOf<E>(v, key);
    }

    // The object under a key, read by `read(Reader&)` with a reader whose
    // findings count for this one.
    template <typename T, typename Read> T requiredNested(QLatin1StringView key, Read read) {
        std::optional<T> out;
        nested(key, true, [&](Reader& r) { out.emplace(read(r)); });
        return std::move(*out);
    }
    template <typename T, typename Read> std::optional<T> optionalNested(QLatin1StringView key, Read read) {
        std::optional<T> out;
        nested(key, false, [&](Reader& r) { out.emplace(read(r)); });
        return out;
    }
    // Each element of an array of objects under an optional key, read by
    // `read(Reader&)`; nothing when the key is missing or null.
    template <typename T, typename Read>
    std::optional<QList<T>> optionalList(QLatin1StringView key, Read read) {
        std::optional<QList<T>> out;
        elements(
            key, [&](qsizetype n) { out.emplace().reserve(n); }, [&](Reader& r) { out->append(read(r)); });
        return out;
    }

private:
    using Member = FastMember;
    // One found value, from whichever source the reader walks.
    struct Found {
        const QJsonValue* qt = nullptr;
        const FastValue* fast = nullptr;
        explicit operator bool() const { return qt || fast; }
        bool isNull() const;
    };
    bool hasUnread() const { return m_fast ? m_next != m_members.size() : m_it != m_end; }
    // The text of a found value that must be a string.
    QString textOf(const Found& v, QLatin1StringView key);
    // A text value matched straight from its bytes: nothing unless one of
    // the (ASCII) values is met exactly, and the general way decides.
    template <typename E> static std::optional<E> enumFromUtf8(std::string_view text) {
        for (const auto& [c, value] : EnumTable<E>::cases) {
            size_t i = 0;
            for (; i < text.size() && value[i] != 0 && value[i] < 0x80; ++i)
                if (char16_t(static_cast<unsigned char>(text[i])) != value[i])
                    break;
            if (i == text.size() && value[i] == 0)
                return c;
        }
        return std::nullopt;
    }
    template <typename E> E enumOf(const Found& v, QLatin1StringView key) {
        if (v.fast && v.fast->type() == FastValue::Type::string)
            if (const std::optional<E> e = enumFromUtf8<E>(v.fast->utf8()))
                return *e;
        const QString text = textOf(v, key);
        if (auto e = enumFromText<E>(text))
            return *e;
        throw JsonDecodeError(QString(key) + QStringLiteral(": unknown value \"") + text + u'"');
    }
    Found find(QLatin1StringView key);
    Found present(QLatin1StringView key, bool required);
    void nested(QLatin1StringView key, bool required, const std::function<void(Reader&)>& read);
    void elements(QLatin1StringView key, const std::function<void(qsizetype)>& start,
                  const std::function<void(Reader&)>& read);

    QJsonObject m_object;
    QJsonObject::const_iterator m_it;
    QJsonObject::const_iterator m_end;
    QJsonValue m_value;
    bool m_fast = false;
    KeyOrder m_order = KeyOrder::unchecked;
    QVarLengthArray<Member, 32> m_members;
    qsizetype m_next = 0;
    bool m_own = true;
    bool* m_canonical = &m_own;
#ifndef QT_NO_DEBUG
    QLatin1StringView m_lastKey;
#endif
};

} // namespace Json
