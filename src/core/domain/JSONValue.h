#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <map>
#include <variant>
#include <vector>

// One JSON value of any shape, for content whose structure no record fixes.
// Every number is a double. Reading and writing refuse more than maxDepth
// nested arrays and objects, so a hostile document cannot exhaust the stack
// and whatever is written reads back; comparison does not recurse at all.
class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<QString, JSONValue>;

    enum class Kind { boolean, number, string, array, object, null };

    // Far below the JSON reader's own limit, leaving room for the records and
    // the document that enclose a value.
    static constexpr int maxDepth = 512;

    JSONValue() = default; // null
    static JSONValue boolean(bool value);
    static JSONValue number(double value);
    static JSONValue string(QString value);
    static JSONValue array(Array elements);
    static JSONValue object(Object members);
    static JSONValue null() { return JSONValue(); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // The payload of the matching kind; throws std::bad_variant_access otherwise.
    bool toBool() const { return std::get<bool>(m_value); }
    double toNumber() const { return std::get<double>(m_value); }
    const QString& toString() const { return std::get<QString>(m_value); }
    const Array& toArray() const { return std::get<Array>(m_value); }
    const Object& toObject() const { return std::get<Object>(m_value); }

    // Throws JsonDecodeError for an undefined value or one nested deeper than maxDepth.
    static JSONValue fromJson(const QJsonValue& value);
    // Throws JsonEncodeError for a non-finite number (JSON cannot hold it) or
    // a value nested deeper than maxDepth.
    QJsonValue toJson() const;

    // A map of values as a JSON object, and back (same rules as above).
    static Object objectFromJson(const QJsonObject& object);
    static QJsonObject objectToJson(const Object& members);

    // Numbers by numeric value, texts by canonical equivalence, objects
    // whatever the order of their members. Compares without recursion.
    friend bool operator==(const JSONValue& a, const JSONValue& b);
    // Maps compare like JSON objects.
    static bool objectsEqual(const Object& a, const Object& b);

private:
    struct Null {};
    static JSONValue decode(const QJsonValue& value, int depth);
    QJsonValue encode(int depth) const;

    // In the order of Kind.
    std::variant<bool, double, QString, Array, Object, Null> m_value{Null{}};
};
