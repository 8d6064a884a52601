#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QVarLengthArray>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

// Our seam over the SIMD JSON parser: the data file is read through it,
// straight into the records (Json::Reader reads either this or Qt's values).
// It takes on only what it reads exactly as QJsonDocument does; for anything
// else (a lone surrogate, a number beyond 64 bits, a fraction that reads as
// zero, an object whose keys are not strictly ascending, so duplicates too)
// it steps aside and the caller
// reads the bytes with Qt, which gives today's values and errors.
namespace Json {

// A handle to one value of a FastDocument, valid while the document lives.
struct FastValue {
    alignas(void*) unsigned char bits[2 * sizeof(void*)];

    enum class Type : unsigned char { null, boolean, integer, unsignedInteger, real, string, array, object };
    Type type() const { return kind; }
    bool boolean() const;
    qint64 integer() const;
    quint64 unsignedInteger() const;
    double real() const;
    std::string_view utf8() const;
    // The value as QJsonDocument would have read it.
    QJsonValue toQt() const;

    Type kind = Type::null;
};

// One member of an object.
struct FastMember {
    std::string_view key;
    FastValue value;
};

// Thrown while reading a FastDocument that holds what only Qt reads faithfully.
class FastPathRefused : public std::exception {
public:
    const char* what() const noexcept override { return "the fast JSON reader stepped aside"; }
};

class FastDocument {
public:
    // Nothing when the parser refuses the bytes (the caller then reads them
    // with Qt). `bytes` must stay alive and, for speed, have at least
    // `padding` readable bytes of capacity past its end (else it is copied).
    static std::unique_ptr<FastDocument> parse(const QByteArray& bytes);
    static constexpr qsizetype padding = 64;
    ~FastDocument();

    FastValue root() const;

    // One value that lies within a larger buffer, read with this thread's own
    // parser (kept for the thread's life, so its memory is reused from one
    // call to the next). The value is valid until the thread's next call.
    // `padding` bytes past the end must be readable. Nothing when the parser
    // refuses the bytes.
    static std::optional<FastValue> parsePiece(const char* data, size_t size);

private:
    FastDocument();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The members of an object (in document order) and the elements of an array.
qsizetype elementCount(const FastValue& array);
void forEachMember(const FastValue& object, void (*each)(void*, std::string_view, const FastValue&),
                   void* context);
void forEachElement(const FastValue& array, void (*each)(void*, const FastValue&), void* context);

template <typename F> void forEachElement(const FastValue& array, F each) {
    forEachElement(
        array, [](void* c, const FastValue& v) { (*static_cast<F*>(c))(v); }, &each);
}
template <typename F> void forEachMember(const FastValue& object, F each) {
    forEachMember(
        object, [](void* c, std::string_view k, const FastValue& v) { (*static_cast<F*>(c))(k, v); }, &each);
}

// Whether the keys of an object are strictly ascending (no duplicates), as
// Qt would keep them.
bool hasSortedKeys(const FastValue& object);
// The members of an object appended to `out` in document order; false when
// its keys are not strictly ascending (`out` then holds some of them), which
// is checked only when asked.
bool sortedMembers(const FastValue& object, QVarLengthArray<FastMember, 32>& out, bool check = true);
// The value of a member, if there is one.
std::optional<FastValue> member(const FastValue& object, std::string_view key);

// Whether the bytes are valid UTF-8 (checked with the SIMD parser's validator).
bool isUtf8(QByteArrayView bytes);

// UTF-16 order of two UTF-8 keys (byte order, but for characters beyond
// U+FFFF, which sort below U+E000-U+FFFF there).
inline int compareKeys(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        // A character beyond U+FFFF is a surrogate pair in UTF-16, below U+E000.
        if (x >= 0xEE && y >= 0xEE) {
            const bool xHigh = x >= 0xF0, yHigh = y >= 0xF0;
            if (xHigh && !yHigh)
                return -1;
            if (yHigh && !xHigh)
                return 1;
        }
        return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
// Text of a string value (Qt's reading of UTF-8).
inline QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace Json
