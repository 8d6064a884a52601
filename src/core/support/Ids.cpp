/*
 * Creates UUIDs, reads and writes their 36-character text, and orders them. Parsing and upper-case
 * writing go through the same 16 bytes, most significant first, and share one rule for where the
 * dashes stand, so text written here parses back to the same id.
 */
#include "Ids.h"

#include <cstring>

namespace {

// Gives -1 for anything but an ASCII hexadecimal digit.
int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Digit positions of the 32 hexadecimal digits in the 36-character form.
constexpr bool isDash(int i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

namespace Ids {

QUuid newId() {
    return QUuid::createUuid();
}

std::optional<QUuid> parse(QStringView text) {
    // With the length fixed at 36 and four places for dashes, exactly 32 digits remain, which fill
    // the 16 bytes and no more.
    if (text.size() != 36)
        return std::nullopt;
    uchar bytes[16] = {};
    int digit = 0;
    for (int i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        if (isDash(i)) {
            if (c != u'-')
                return std::nullopt;
            continue;
        }
        const int v = hexValue(c);
        if (v < 0)
            return std::nullopt;
        // The first digit of a pair ends up in the high half: "A7" makes 0x0A, then 0x0A << 4 | 7
        // = 0xA7.
        bytes[digit / 2] = uchar(bytes[digit / 2] << 4 | v);
        ++digit;
    }
    return QUuid(uint(bytes[0]) << 24 | uint(bytes[1]) << 16 | uint(bytes[2]) << 8 | bytes[3],
                 ushort(bytes[4] << 8 | bytes[5]), ushort(bytes[6] << 8 | bytes[7]), bytes[8], bytes[9],
                 bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
}

// Looks only for a lower-case a-f and leaves the form to `parse`; empty text gives true.
bool isCanonical(QStringView text) {
    for (const QChar c : text)
        if (c >= u'a' && c <= u'f')
            return false;
    return true;
}

QString text(const QUuid& id) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    // Shifts take the bytes out in text order whatever the byte order of the machine.
    const uchar bytes[16] = {uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8),
                             uchar(id.data1),       uchar(id.data2 >> 8),  uchar(id.data2),
                             uchar(id.data3 >> 8),  uchar(id.data3),       id.data4[0],
                             id.data4[1],           id.data4[2],           id.data4[3],
                             id.data4[4],           id.data4[5],           id.data4[6],
                             id.data4[7]};
    // Starts uninitialized, so the loop must write each of the 36 places.
    QString out(36, Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    int digit = 0;
    for (int i = 0; i < 36; ++i) {
        if (isDash(i)) {
            p[i] = u'-';
            continue;
        }
        const uchar b = bytes[digit / 2];
        // Even digits take the high half of the byte, odd ones the low half.
        p[i] = digits[digit % 2 == 0 ? b >> 4 : b & 0xF];
        ++digit;
    }
    return out;
}

QString lowerText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

int compareBytes(const QUuid& a, const QUuid& b) {
    const QByteArray x = a.toRfc4122();
    const QByteArray y = b.toRfc4122();
    // Only the sign of the result has meaning.
    return std::memcmp(x.constData(), y.constData(), 16);
}

} // namespace Ids
