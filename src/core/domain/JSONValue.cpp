/*
 * Converts between JSONValue trees and Qt's JSON types, and compares such trees. Reading and
 * writing recurse, and both carry a depth count that stops them with an error at maxDepth.
 * Comparison works from an explicit list of pending pairs instead, so its call stack does not grow
 * with nesting. The object helpers do the same work for a bare member map, for callers that hold
 * one without a JSONValue around it.
 */
#include "domain/JSONValue.h"
#include "support/Json.h"
#include "support/Text.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

[[noreturn]] void tooDeepToRead() {
    throw JsonDecodeError(QStringLiteral("JSON value nested deeper than %1 levels").arg(JSONValue::maxDepth));
}

[[noreturn]] void tooDeepToWrite() {
    throw JsonEncodeError(QStringLiteral("JSON value nested deeper than %1 levels").arg(JSONValue::maxDepth));
}

using Pair = std::pair<const JSONValue*, const JSONValue*>;

// Pushes the member pairs of two objects; false when their keys differ.
bool pushMembers(const JSONValue::Object& a, const JSONValue::Object& b, std::vector<Pair>& pending) {
    // With equal sizes, giving each key of `a` its own key of `b` leaves none of `b` over, so one
    // pass is enough.
    if (a.size() != b.size())
        return false;
    // Keys of `b` matched only by canonical equivalence; each may stand for one key of `a`.
    std::vector<const QString*> claimed;
    for (const auto& [key, value] : a) {
        auto it = b.find(key);
        if (it == b.end()) {
            // Keys are texts: a key in another normalization form is the same key,
            // unless that key of `b` already answers a key of `a`.
            it = std::find_if(b.begin(), b.end(), [&](const auto& member) {
                // Skips a key of `b` that has an exact partner in `a`, even one the loop has not
                // reached yet. With "é" composed plus "x" in `a`, and "é" decomposed plus "x" in
                // `b`, the two accented keys pair up and "x" stays reserved for "x".
                return a.find(member.first) == a.end() &&
                       std::find(claimed.begin(), claimed.end(), &member.first) == claimed.end() &&
                       Text::canonicallyEqual(member.first, key);
            });
            if (it == b.end())
                return false;
            claimed.push_back(&it->first);
        }
        pending.emplace_back(&value, &it->second);
    }
    return true;
}

// The pairs hold borrowed pointers, so the compared values must stay alive and unchanged until
// this returns. Pairs are taken from the back, but the order does not affect the result, as a
// single mismatch decides it.
bool equalValues(std::vector<Pair> pending) {
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->kind() != b->kind())
            return false;
        switch (a->kind()) {
        case JSONValue::Kind::boolean:
            if (a->toBool() != b->toBool())
                return false;
            break;
        case JSONValue::Kind::number:
            // Plain double comparison: 0.0 equals -0.0, and a tree holding NaN is not equal to
            // itself.
            if (!(a->toNumber() == b->toNumber()))
                return false;
            break;
        case JSONValue::Kind::string:
            if (!Text::canonicallyEqual(a->toString(), b->toString()))
                return false;
            break;
        case JSONValue::Kind::array: {
            const auto& x = a->toArray();
            const auto& y = b->toArray();
            // Checked first, since the loop below indexes both arrays by the length of `x`.
            if (x.size() != y.size())
                return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                pending.emplace_back(&x[i], &y[i]);
            break;
        }
        case JSONValue::Kind::object:
            if (!pushMembers(a->toObject(), b->toObject(), pending))
                return false;
            break;
        case JSONValue::Kind::null:
            break;
        }
    }
    return true;
}

} // namespace

JSONValue JSONValue::boolean(bool value) {
    JSONValue v;
    v.m_value = value;
    return v;
}

JSONValue JSONValue::number(double value) {
    JSONValue v;
    v.m_value = value;
    return v;
}

JSONValue JSONValue::string(QString value) {
    JSONValue v;
    v.m_value = std::move(value);
    return v;
}

JSONValue JSONValue::array(Array elements) {
    JSONValue v;
    v.m_value = std::move(elements);
    return v;
}

JSONValue JSONValue::object(Object members) {
    JSONValue v;
    v.m_value = std::move(members);
    return v;
}

JSONValue JSONValue::fromJson(const QJsonValue& value) {
    return decode(value, 0);
}

QJsonValue JSONValue::toJson() const {
    return encode(0);
}

// Members start at depth 1 because the object around them already counts as one level. A body thus
// meets the same limit here as when it is read whole through fromJson().
JSONValue::Object JSONValue::objectFromJson(const QJsonObject& object) {
    Object members;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        members.emplace(it.key(), decode(it.value(), 1));
    return members;
}

QJsonObject JSONValue::objectToJson(const Object& members) {
    QJsonObject o;
    for (const auto& [key, value] : members)
        o.insert(key, value.encode(1));
    return o;
}

// `depth` counts the arrays and objects around `value`.
JSONValue JSONValue::decode(const QJsonValue& value, int depth) {
    switch (value.type()) {
    case QJsonValue::Null:
        return null();
    case QJsonValue::Bool:
        return boolean(value.toBool());
    case QJsonValue::Double:
        return number(value.toDouble());
    case QJsonValue::String:
        return string(value.toString());
    case QJsonValue::Array: {
        // Only containers are checked, so maxDepth of them may be nested: the innermost sits at
        // maxDepth - 1, and plain values inside it are still accepted.
        if (depth >= maxDepth)
            tooDeepToRead();
        const QJsonArray source = value.toArray();
        Array elements;
        elements.reserve(static_cast<std::size_t>(source.size()));
        for (const QJsonValue& element : source)
            elements.push_back(decode(element, depth + 1));
        return array(std::move(elements));
    }
    case QJsonValue::Object: {
        if (depth >= maxDepth)
            tooDeepToRead();
        const QJsonObject source = value.toObject();
        Object members;
        for (auto it = source.constBegin(); it != source.constEnd(); ++it)
            members.emplace(it.key(), decode(it.value(), depth + 1));
        return object(std::move(members));
    }
    // Undefined is what Qt returns for a missing key or index; it is an error here and not read as
    // null.
    case QJsonValue::Undefined:
        break;
    }
    throw JsonDecodeError(QStringLiteral("expected a JSON value"));
}

// Counts depth the same way as decode(), so a tree that could be read is not too deep to be
// written again.
QJsonValue JSONValue::encode(int depth) const {
    switch (kind()) {
    case Kind::boolean:
        return toBool();
    case Kind::number:
        // Never null in place of NaN or an infinity: that would not read back.
        return Json::fromDouble(toNumber(), QStringLiteral("JSON value"));
    case Kind::string:
        return toString();
    case Kind::array: {
        if (depth >= maxDepth)
            tooDeepToWrite();
        QJsonArray out;
        for (const JSONValue& element : toArray())
            out.append(element.encode(depth + 1));
        return out;
    }
    case Kind::object: {
        if (depth >= maxDepth)
            tooDeepToWrite();
        QJsonObject out;
        for (const auto& [key, value] : toObject())
            out.insert(key, value.encode(depth + 1));
        return out;
    }
    case Kind::null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    return equalValues({{&a, &b}});
}

// The list has to be filled before it is moved into equalValues, and && guarantees that order. If
// the keys differ, the pairs gathered so far are dropped without being compared.
bool JSONValue::objectsEqual(const Object& a, const Object& b) {
    std::vector<Pair> pending;
    return pushMembers(a, b, pending) && equalValues(std::move(pending));
}
