#pragma once

#include <QJsonValue>

// A number that may arrive as a JSON number or as a string holding one;
// it is always written as a JSON number.
class FlexibleJSONDouble {
public:
    explicit FlexibleJSONDouble(double value) : m_value(value) {}

    double value() const { return m_value; }

    // Accepts a JSON number, or a string that is a number from its first
    // character to its last in the C-locale form (decimal, hexadecimal,
    // inf, infinity, nan). Anything else throws JsonDecodeError with
    // decodeFailure; a number beyond the range of a double reads as
    // infinity or zero.
    static FlexibleJSONDouble fromJson(const QJsonValue& value);
    // Throws JsonEncodeError when the value is not finite: JSON has no
    // form for it.
    QJsonValue toJson() const;

    static constexpr const char* decodeFailure = "Expected a JSON number or numeric string";

    friend bool operator==(FlexibleJSONDouble a, FlexibleJSONDouble b) { return a.m_value == b.m_value; }

private:
    double m_value;
};
