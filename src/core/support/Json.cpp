/*
 * Turns JSON values into Qt types, throwing an error that names the key when a value has the wrong
 * shape, and refuses to write what could not be read back. The free functions each handle one
 * value, while Reader walks all the members of one object, held either as a QJsonObject or as a
 * FastValue. Its typed methods go through present, which calls find to move a cursor forward only,
 * and then convert by source. Along the way a shared flag, reached through m_canonical, records
 * whether writing the record back would give the same object; nested readers use their parent's
 * flag, and nothing sets it back to true.
 */
#include "Json.h"
#include "IsoDate.h"

#include <QCborValue>
#include <QDate>
#include <QTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cmath>
#include <limits>

namespace {

// Being noreturn, it lets a converter end on a call to it without a return statement, as toUuid
// and toDate do.
[[noreturn]] void fail(const QString& what, const char* expected) {
    throw JsonDecodeError(what + QStringLiteral(": expected ") + QLatin1String(expected));
}

} // namespace

namespace {

// Copying with memcpy allows a load from any alignment. The byte order of the result does not
// matter, since sameBytes only compares words for equality.
quint64 word(const char* p) {
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

bool sameBytes(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size())
        return false;
    // Below eight bytes there is no whole word to load, and n - 8 in the last comparison would
    // wrap around.
    if (n < 8)
        return std::equal(a.begin(), a.end(), b.begin());
    for (size_t i = 0; i + 8 <= n; i += 8)
        if (word(a.data() + i) != word(b.data() + i))
            return false;
    // The last word overlaps what the loop has compared instead of handling a tail byte by byte.
    // With n = 11 the loop covers bytes 0-7 and this covers 3-10; with n = 16 it merely repeats
    // 8-15.
    return word(a.data() + n - 8) == word(b.data() + n - 8);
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

// Missing and null give the same result here, so a caller that must tell them apart has to look at
// the object itself.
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
    // Qt reads an integer below -2^63 as -2^63, so that value cannot be told
    // from a saturated one: the range is symmetric, ±(2^63 - 1), as it is for
    // integers too large.
    const QCborValue c = QCborValue::fromJsonValue(v);
    if (c.isInteger()) {
        if (c.toInteger() == std::numeric_limits<qint64>::min())
            fail(what, "an integer in range");
        return c.toInteger();
    }
    // Reached by numbers Qt holds as doubles. 1.5 fails the trunc test, while a whole value inside
    // the limits is converted.
    const double d = v.toDouble();
    // 2^63 is exact as a double, but 2^63 - 1 is not and would round up to it, hence the test with
    // >= rather than >. The range must be checked before the cast, which is undefined for values a
    // qint64 cannot hold.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(d) || std::trunc(d) != d || d <= -limit || d >= limit)
        fail(what, "an integer in range");
    return static_cast<qint64>(d);
}

// Integers pass too, because QJsonValue has a single number type; beyond 2^53 they may be rounded.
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

// A value that is not a string fails inside toString with "expected a string"; only a string that
// does not parse reaches the UUID message.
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

// Both refusals come from the one isWritable test; isValid only picks which of them the message
// reports.
QJsonValue fromDate(const QDateTime& instant, const QString& what) {
    if (!IsoDate::isWritable(instant))
        throw JsonEncodeError(what + (instant.isValid()
                                          ? QStringLiteral(": a year outside 0001-9999 cannot be written")
                                          : QStringLiteral(": an unset date cannot be written")));
    return IsoDate::format(instant);
}

QJsonObject parseObject(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(QStringLiteral("invalid JSON: ") + error.errorString());
    // Valid JSON may still have an array at the top, such as [], which is refused here.
    if (!doc.isObject())
        throw JsonDecodeError(QStringLiteral("the document is not an object"));
    return doc.object();
}

// The iterators are taken from the member copy, not from the argument, so they stay usable after
// the caller's object is gone. This relies on m_object being declared before them, since members
// are initialised in declaration order.
Reader::Reader(const QJsonObject& object)
    : m_object(object), m_it(m_object.constBegin()), m_end(m_object.constEnd()) {}

// Takes over the parent's pointer rather than its value, so a finding at any depth lands in the
// outermost reader's flag. The parent must therefore outlive this reader.
Reader::Reader(const QJsonObject& object, Reader& parent) : Reader(object) {
    m_canonical = parent.m_canonical;
}

// The Qt iterators are set to an empty object and stay unused; m_fast sends find and hasUnread to
// m_members and m_next instead.
Reader::Reader(const FastValue& object, KeyOrder order)
    : m_it(m_object.constBegin()), m_end(m_object.constEnd()), m_fast(true), m_order(order) {
    // Qt would keep the last of equal keys and sort the rest: let it.
    if (!sortedMembers(object, m_members, order == KeyOrder::unchecked))
        throw FastPathRefused();
}

// The parent's key order setting is passed down, so what was declared for the outer object also
// governs the objects within it.
Reader::Reader(const FastValue& object, Reader& parent) : Reader(object, parent.m_order) {
    m_canonical = parent.m_canonical;
}

// Members after the last key asked for are never passed by find, so they are noticed only here.
// For a nested reader this is what tells the parent about them, which is why nested and elements
// let each one go out of scope before going on.
Reader::~Reader() {
    if (hasUnread())
        *m_canonical = false;
}

bool Reader::Found::isNull() const {
    return qt ? qt->isNull() : fast->type() == FastValue::Type::null;
}

// Moves the cursor up to the key and steps past it on a match. With members a and c, asking for b
// skips a, clears the flag and stops at c without consuming it, so a later request for c still
// succeeds.
Reader::Found Reader::find(QLatin1StringView key) {
#ifndef QT_NO_DEBUG
    // The test is strict, so asking twice for one key also trips it: the first match has moved the
    // cursor on, and the second request would find nothing.
    Q_ASSERT_X(m_lastKey.isNull() || m_lastKey < key, "Json::Reader", "keys must be read in ascending order");
    m_lastKey = key;
#endif
    if (m_fast) {
        const std::string_view wanted(key.data(), size_t(key.size()));
        for (; m_next != m_members.size(); ++m_next) {
            const Member& member = m_members[m_next];
            // Mostly the very key asked for: checked a word at a time.
            if (sameBytes(member.key, wanted))
                return {nullptr, &m_members[m_next++].value};
            const int order = compareKeys(member.key, wanted);
            if (order > 0)
                return {};
            if (order < 0) {
                *m_canonical = false;
                continue;
            }
            return {nullptr, &m_members[m_next++].value};
        }
        return {};
    }
    for (; m_it != m_end; ++m_it) {
        const int order = m_it.key().compare(key);
        if (order > 0)
            return {};
        if (order < 0) {
            // A member no field reads is dropped when the record is written.
            *m_canonical = false;
            continue;
        }
        // The iterator yields a value rather than a lasting reference, so it is kept in m_value to
        // have an address to return. The next call to find overwrites it, so a Found must be used
        // before another key is read.
        m_value = m_it.value();
        ++m_it;
        return {&m_value, nullptr};
    }
    return {};
}

// The value of a key that must be there, or of one that may be (nothing
// when missing or null).
Reader::Found Reader::present(QLatin1StringView key, bool required) {
    const Found v = find(key);
    if (!v) {
        if (required)
            throw JsonDecodeError(key + QStringLiteral(": missing"));
        return {};
    }
    // A null under an optional key reads as absent, and writers leave absent optionals out, so the
    // member would vanish on writing. A key that is simply missing stays missing and leaves the
    // flag alone.
    if (v.isNull()) {
        if (required)
            throw JsonDecodeError(key + QStringLiteral(": null"));
        *m_canonical = false;
        return {};
    }
    return v;
}

// Whole values from the fast source are converted to Qt's classes here. Numbers inside them are
// not examined; noteNumbers does that when called.
QJsonValue Reader::required(QLatin1StringView key) {
    const Found v = present(key, true);
    return v.qt ? *v.qt : v.fast->toQt();
}

std::optional<QJsonValue> Reader::optional(QLatin1StringView key) {
    const Found v = present(key, false);
    if (!v)
        return std::nullopt;
    return v.qt ? *v.qt : v.fast->toQt();
}

// Searches arrays and objects to any depth. The bound itself counts as inexact because 2^53 + 1
// rounds to 2^53 as a double, so the two can no longer be told apart.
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

namespace {

using Type = FastValue::Type;

QString stringOf(const FastValue& v, QLatin1StringView key) {
    if (v.type() != Type::string)
        fail(QString(key), "a string");
    return toQString(v.utf8());
}

// Identifiers and dates are short ASCII: read without building a QString.
template <typename Parse>
auto parseShort(const FastValue& v, QLatin1StringView key, Parse parse) -> decltype(parse(QStringView())) {
    if (v.type() != Type::string)
        fail(QString(key), "a string");
    const std::string_view text = v.utf8();
    char16_t buffer[64];
    if (text.size() <= std::size(buffer)) {
        bool ascii = true;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            ascii = ascii && c < 0x80;
            buffer[i] = c;
        }
        if (ascii)
            return parse(QStringView(buffer, qsizetype(text.size())));
    }
    const QString wide = toQString(text);
    return parse(QStringView(wide));
}

// The counterpart of toInt64 for the fast source, with the same limits and messages, so a record
// fails alike whichever way it is read.
qint64 int64Of(const FastValue& v, QLatin1StringView key) {
    switch (v.type()) {
    case Type::integer:
        // As toInt64: -2^63 may stand for any integer below it.
        if (v.integer() == std::numeric_limits<qint64>::min())
            fail(QString(key), "an integer in range");
        return v.integer();
    case Type::unsignedInteger:
        // Only what does not fit a qint64 is unsigned.
        fail(QString(key), "an integer in range");
    case Type::real: {
        const double d = v.real();
        constexpr double limit = 9223372036854775808.0;
        if (!std::isfinite(d) || std::trunc(d) != d || d <= -limit || d >= limit)
            fail(QString(key), "an integer in range");
        return static_cast<qint64>(d);
    }
    default:
        fail(QString(key), "an integer");
    }
}

double doubleOf(const FastValue& v, QLatin1StringView key, bool& canonical) {
    double d = 0;
    switch (v.type()) {
    case Type::integer:
        d = double(v.integer());
        break;
    case Type::unsignedInteger:
        d = double(v.unsignedInteger());
        break;
    case Type::real:
        d = v.real();
        break;
    default:
        fail(QString(key), "a number");
    }
    if (std::abs(d) >= 9007199254740992.0)
        canonical = false;
    return d;
}

bool boolOf(const FastValue& v, QLatin1StringView key) {
    if (v.type() != Type::boolean)
        fail(QString(key), "a boolean");
    return v.boolean();
}

// Parses here to see the text's form as well as its value. When that fails, toUuid is called only
// to raise the fitting error, for a wrong type or for a bad text.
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

// Ids::parse straight from UTF-8: anything but ASCII hexadecimal digits and
// dashes is refused there too, so the byte count is the character count.
std::optional<QUuid> parseUuid(std::string_view text, bool& upper) {
    // The length test comes first, since the dash positions and the copies below index the text
    // without further checks.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    // Gathers the 8-4-4-4-12 groups without their dashes, so the digits can be handled as two
    // blocks of sixteen.
    char digits[32];
    std::memcpy(digits, text.data(), 8);
    std::memcpy(digits + 8, text.data() + 9, 4);
    std::memcpy(digits + 12, text.data() + 14, 4);
    std::memcpy(digits + 16, text.data() + 19, 4);
    std::memcpy(digits + 20, text.data() + 24, 12);
    bool valid = true, lower = false;
    uchar bytes[16];
#ifdef __SSE2__
    // Sixteen digits at a time: each checked and turned into its value, and
    // pairs of values packed into bytes.
    __m128i packed[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 16 * half));
        const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
        // SSE2 has no unsigned byte comparison, so "at most 9" is tested as min(d, 9) == d.
        // Characters below '0' wrap to large values and fail.
        const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
        // Setting bit 0x20 maps 'A'-'F' onto 'a'-'f', so one range test serves both cases.
        const __m128i folded = _mm_or_si128(c, _mm_set1_epi8(0x20));
        const __m128i l = _mm_sub_epi8(folded, _mm_set1_epi8('a'));
        const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(5)), l);
        valid &= _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) == 0xFFFF;
        // A letter that folding left unchanged was already lower case.
        const __m128i isLower = _mm_and_si128(isLetter, _mm_cmpeq_epi8(c, folded));
        lower |= _mm_movemask_epi8(isLower) != 0;
        // Characters that are neither digit nor letter give 0 here; the valid flag is what rejects
        // them. For the text "3F" the lane holds 0x0F03, and the shifts below turn it into 0x30 |
        // 0x0F = 0x3F.
        const __m128i value = _mm_or_si128(_mm_and_si128(isDigit, d),
                                           _mm_and_si128(isLetter, _mm_add_epi8(l, _mm_set1_epi8(10))));
        // In each 16-bit lane the first digit is the low byte: high nibble.
        packed[half] = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(value, 4), _mm_set1_epi16(0x00F0)),
                                    _mm_srli_epi16(value, 8));
    }
    // Each lane is at most 0xFF, so the saturating pack changes no value.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(packed[0], packed[1]));
#else
    for (int d = 0; d < 32; ++d) {
        const unsigned c = static_cast<unsigned char>(digits[d]);
        // The subtractions are unsigned, so a character below the range wraps to a large number
        // and one comparison checks both ends.
        valid &= (c - '0' < 10u) | ((c | 0x20u) - 'a' < 6u);
        lower |= c >= 'a';
        // '0'-'9' give 0-9; 'A'-'F' and 'a'-'f' give 10-15.
        const unsigned value = (c & 0xFu) + 9u * (c >> 6 & 1u);
        // An even digit starts a byte as its high nibble and the next one completes it: 'C' then
        // '3' gives 0xC0, then 0xC3.
        bytes[d / 2] = uchar(d % 2 == 0 ? value << 4 : bytes[d / 2] | value);
    }
#endif
    if (!valid)
        return std::nullopt;
    // An identifier made of decimal digits alone has no lower-case letter and so counts as upper
    // case. The caller's variable is left untouched when the text is refused.
    upper = !lower;
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}

QUuid readUuid(const FastValue& v, QLatin1StringView key, bool& canonical) {
    if (v.type() != Type::string)
        fail(QString(key), "a string");
    bool upper = true;
    const std::optional<QUuid> id = parseUuid(v.utf8(), upper);
    if (!id)
        fail(QString(key), "a UUID");
    if (!upper)
        canonical = false;
    return *id;
}

// The written form, yyyy-MM-ddTHH:mm:ssZ, read as IsoDate::parse reads it;
// nothing for any other text (which then takes the general way).
std::optional<QDateTime> writtenDate(std::string_view t) {
    if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
        t[19] != 'Z')
        return std::nullopt;
    bool digits = true;
    const auto number = [&](size_t from, size_t count) {
        int v = 0;
        for (size_t i = from; i < from + count; ++i) {
            const unsigned d = unsigned(static_cast<unsigned char>(t[i])) - '0';
            // A non-digit only clears the flag, and the number built from it is discarded by the
            // test of digits below.
            digits = digits && d <= 9;
            v = v * 10 + int(d);
        }
        return v;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!digits || year < 1 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    constexpr qint64 epochDay = 2440588; // Julian day of 1970-01-01
    // Whole days since 1970 plus the time of day: 1970-01-02T00:00:01Z gives 1 * 86400 + 1 =
    // 86401. Earlier dates come out negative.
    const qint64 seconds =
        (QDate(year, month, day).toJulianDay() - epochDay) * 86400 + hour * 3600 + minute * 60 + second;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QDateTime readDate(const FastValue& v, QLatin1StringView key, bool& canonical) {
    // A match here is already the form format writes, so the flag needs no change. A value that is
    // not a string falls through to parseShort, which raises the error.
    if (v.type() == Type::string)
        if (std::optional<QDateTime> date = writtenDate(v.utf8()))
            return *date;
    std::optional<QDateTime> date = parseShort(v, key, [&](QStringView text) {
        std::optional<QDateTime> date = IsoDate::parse(text);
        // A valid date in another form, such as one with a +08:00 offset, is accepted, but it
        // would be written back differently.
        if (date && !IsoDate::isCanonical(text))
            canonical = false;
        return date;
    });
    if (!date)
        fail(QString(key), "an ISO 8601 date-time");
    return *date;
}

} // namespace

QString Reader::textOf(const Found& v, QLatin1StringView key) {
    return v.qt ? toString(*v.qt, QString(key)) : stringOf(*v.fast, key);
}

QString Reader::requiredString(QLatin1StringView key) {
    return textOf(present(key, true), key);
}

std::optional<QString> Reader::optionalString(QLatin1StringView key) {
    const Found v = present(key, false);
    if (!v)
        return std::nullopt;
    return textOf(v, key);
}

qint64 Reader::requiredInt64(QLatin1StringView key) {
    const Found v = present(key, true);
    return v.qt ? toInt64(*v.qt, QString(key)) : int64Of(*v.fast, key);
}

std::optional<qint64> Reader::optionalInt64(QLatin1StringView key) {
    const Found v = present(key, false);
    if (!v)
        return std::nullopt;
    return v.qt ? toInt64(*v.qt, QString(key)) : int64Of(*v.fast, key);
}

double Reader::requiredDouble(QLatin1StringView key) {
    const Found v = present(key, true);
    if (v.fast)
        return doubleOf(*v.fast, key, *m_canonical);
    noteNumbers(*v.qt);
    return toDouble(*v.qt, QString(key));
}

std::optional<double> Reader::optionalDouble(QLatin1StringView key) {
    const Found v = present(key, false);
    if (!v)
        return std::nullopt;
    if (v.fast)
        return doubleOf(*v.fast, key, *m_canonical);
    noteNumbers(*v.qt);
    return toDouble(*v.qt, QString(key));
}

bool Reader::requiredBool(QLatin1StringView key) {
    const Found v = present(key, true);
    return v.qt ? toBool(*v.qt, QString(key)) : boolOf(*v.fast, key);
}

std::optional<bool> Reader::optionalBool(QLatin1StringView key) {
    const Found v = present(key, false);
    if (!v)
        return std::nullopt;
    return v.qt ? toBool(*v.qt, QString(key)) : boolOf(*v.fast, key);
}

QUuid Reader::requiredUuid(QLatin1StringView key) {
    const Found v = present(key, true);
    return v.qt ? readUuid(*v.qt, key, *m_canonical) : readUuid(*v.fast, key, *m_canonical);
}

std::optional<QUuid> Reader::optionalUuid(QLatin1StringView key) {
    const Found v = present(key, false);
    if (!v)
        return std::nullopt;
    return v.qt ? readUuid(*v.qt, key, *m_canonical) : readUuid(*v.fast, key, *m_canonical);
}

QDateTime Reader::requiredDate(QLatin1StringView key) {
    const Found v = present(key, true);
    return v.qt ? readDate(*v.qt, key, *m_canonical) : readDate(*v.fast, key, *m_canonical);
}

std::optional<QDateTime> Reader::optionalDate(QLatin1StringView key) {
    const Found v = present(key, false);
    if (!v)
        return std::nullopt;
    return v.qt ? readDate(*v.qt, key, *m_canonical) : readDate(*v.fast, key, *m_canonical);
}

QJsonObject Reader::requiredObject(QLatin1StringView key) {
    return toObject(required(key), QString(key));
}

// Only missing and null give nothing; any other value that is not an object throws.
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

// Either calls read once or, for an absent optional key, not at all. With required set, present
// throws rather than return nothing, which is what lets requiredNested dereference its result.
void Reader::nested(QLatin1StringView key, bool required, const std::function<void(Reader&)>& read) {
    const Found v = present(key, required);
    if (!v)
        return;
    if (v.qt) {
        Reader r(toObject(*v.qt, QString(key)), *this);
        read(r);
        return;
    }
    if (v.fast->type() != Type::object)
        fail(QString(key), "an object");
    Reader r(*v.fast, *this);
    read(r);
}

void Reader::elements(QLatin1StringView key, const std::function<void(qsizetype)>& start,
                      const std::function<void(Reader&)>& read) {
    const Found v = present(key, false);
    if (!v)
        return;
    if (v.qt) {
        const QJsonArray array = toArray(*v.qt, QString(key));
        // Called before any element is read, and for an empty array too, so optionalList yields an
        // empty list for [] and nothing for a missing key.
        start(array.size());
        for (const QJsonValue& e : array) {
            // Each element gets its own reader, whose destructor reports unread members before the
            // next element starts. An element that is not an object fails under the array's key,
            // without its index.
            Reader r(toObject(e, QString(key)), *this);
            read(r);
        }
        return;
    }
    if (v.fast->type() != Type::array)
        fail(QString(key), "an array");
    start(elementCount(*v.fast));
    forEachElement(*v.fast, [&](const FastValue& e) {
        if (e.type() != Type::object)
            fail(QString(key), "an object");
        Reader r(e, *this);
        read(r);
    });
}

} // namespace Json
