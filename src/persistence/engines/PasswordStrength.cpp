/*
 * Scores a word with zxcvbn and sorts the lengths of the matches it returns into three character
 * counts.
 */
#include "engines/PasswordStrength.h"

#include <QByteArray>

#include <zxcvbn.h>

namespace PasswordStrength {

Estimate estimate(QStringView word) {
    Estimate result;
    QByteArray bytes;
    bytes.reserve(word.size());
    // A space, control or non-ASCII character anywhere gives the zero estimate, before zxcvbn sees
    // the word.
    for (QChar c : word) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return result;
        bytes.append(char(c.unicode()));
    }
    if (bytes.isEmpty())
        return result;
    ZxcMatch_t* info = nullptr;
    result.bits = ZxcvbnMatch(bytes.constData(), nullptr, &info);
    for (const ZxcMatch_t* m = info; m; m = m->Next) {
        // MULTIPLE_MATCH is a flag on top of the type; left in, it would send a flagged dictionary
        // match to default.
        switch (int(m->Type) & ~int(MULTIPLE_MATCH)) {
        case BRUTE_MATCH:
            result.bruteForceCharacters += m->Length;
            break;
        case DICTIONARY_MATCH:
        case DICT_LEET_MATCH:
        case USER_MATCH:
        case USER_LEET_MATCH:
            result.wordCharacters += m->Length;
            break;
        default:
            result.patternCharacters += m->Length;
            break;
        }
    }
    ZxcvbnFreeInfo(info);
    return result;
}

} // namespace PasswordStrength
