/*
 * Reads a double from a JSON number or from text, and writes it back as a JSON number. Text is
 * first checked in full by a small hand-written grammar and only then converted by strtod_l, which
 * by itself would accept leading spaces and ignore trailing characters.
 */
#include "domain/FlexibleJSONDouble.h"
#include "support/Json.h"

#include <QByteArray>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <optional>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The word must be lower case, since only the text is folded. Both have to end together, so "in"
// and "info" do not match "inf".
bool equalsIgnoringCase(const char* text, std::size_t length, const char* word) {
    std::size_t i = 0;
    for (; i < length && word[i]; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return i == length && !word[i];
}

// The whole of `text` is one floating-point number in the C-locale form.
bool isNumberText(const QByteArray& text) {
    const char* p = text.constData();
    const char* const end = p + text.size();
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    const std::size_t rest = static_cast<std::size_t>(end - p);
    if (equalsIgnoringCase(p, rest, "inf") || equalsIgnoringCase(p, rest, "infinity") ||
        equalsIgnoringCase(p, rest, "nan"))
        return true;

    // A bare "0x" is too short for this, is read as decimal, and fails at the x.
    const bool hex = rest > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (hex)
        p += 2;
    const auto digit = hex ? isHexDigit : isDigit;
    int digits = 0;
    while (p != end && digit(*p)) {
        ++p;
        ++digits;
    }
    if (p != end && *p == '.') {
        ++p;
        while (p != end && digit(*p)) {
            ++p;
            ++digits;
        }
    }
    // At least one digit is needed on either side of the point: "5." and ".5" pass, "." does not.
    if (digits == 0)
        return false;
    // In the hexadecimal form the exponent is a power of two written in decimal, so "0x1p3" is 8.
    // A marker without digits, as in "1e", is rejected.
    if (p != end && (hex ? (*p == 'p' || *p == 'P') : (*p == 'e' || *p == 'E'))) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        int exponentDigits = 0;
        while (p != end && isDigit(*p)) {
            ++p;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return p == end;
}

// strtod in the C locale, whatever locale the process runs in.
double parseCLocale(const QByteArray& text) {
    // Created once on first use and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text.constData(), nullptr, cLocale);
}

std::optional<double> numberFromText(const QString& text) {
    // Must come before toLatin1(), which replaces characters it cannot represent.
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return std::nullopt;
    const QByteArray latin = text.toLatin1();
    if (!isNumberText(latin))
        return std::nullopt;
    return parseCLocale(latin);
}

} // namespace

FlexibleJSONDouble FlexibleJSONDouble::fromJson(const QJsonValue& value) {
    if (value.isDouble())
        return FlexibleJSONDouble(value.toDouble());
    if (value.isString())
        if (auto number = numberFromText(value.toString()))
            return FlexibleJSONDouble(*number);
    throw JsonDecodeError(QString::fromLatin1(decodeFailure));
}

QJsonValue FlexibleJSONDouble::toJson() const {
    return Json::fromDouble(m_value, QStringLiteral("number"));
}
