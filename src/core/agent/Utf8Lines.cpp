/*
 * Splits a byte window at newlines and keeps only the pieces that pass a hand-written UTF-8 check,
 * so one damaged line does not cost its neighbours.
 */
#include "agent/Utf8Lines.h"

namespace Utf8Lines {

bool isValid(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0; // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90; // overlong
            else if (c == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // The sequence needs `extra` bytes after this one: E4 B8 at the end has n - i = 2 and
        // extra = 2, so it is refused before anything past the window is read.
        if (n - i <= extra)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

QList<QByteArray> validLines(QByteArrayView window) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    // The `<=` admits an empty last piece, which is skipped below: "a\n\nb" gives a and b.
    while (start <= window.size()) {
        qsizetype end = window.indexOf('\n', start);
        if (end < 0)
            end = window.size();
        const QByteArrayView line = window.sliced(start, end - start);
        // A "\r" before the newline stays in the line. toByteArray copies, so the result outlives
        // the window.
        if (!line.isEmpty() && isValid(line))
            lines.append(line.toByteArray());
        start = end + 1;
    }
    return lines;
}

} // namespace Utf8Lines
