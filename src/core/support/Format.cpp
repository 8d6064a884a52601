/*
 * Both functions here read a pattern left to right and take "%%" as one pair, so they agree on
 * which "%@" is a placeholder: "%%@" fills to a literal "%@" and counts as 0.
 */
#include "Format.h"

namespace Format {

QString fill(QStringView pattern, const QStringList& arguments) {
    QString out;
    out.reserve(pattern.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == u'@' && next < arguments.size()) {
                out += arguments[next++];
                ++i;
                continue;
            }
            if (pattern[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

int placeholderCount(QStringView pattern) {
    int n = 0;
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != u'%')
            continue;
        if (pattern[i + 1] == u'@')
            ++n;
        // Steps over the second character too, or the last "%" of "%%@" would start a false
        // placeholder.
        ++i;
    }
    return n;
}

} // namespace Format
