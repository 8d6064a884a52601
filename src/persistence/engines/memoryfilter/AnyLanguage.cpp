// A credential known by its shape whatever language its label is in: a
// label of a few words in any script, a separator, and one value that is
// shaped like a password ("wachtwoord: Tulp!2024nl", «كلمة المرور للراوتر:
// Qa7mar!2024», "pw ig: Bandung#Kopi7"). The value is judged by how a cracker
// would guess it, never by a word list, so it holds in every language.
#include "engines/memoryfilter/MemoryFilterRules.h"

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

bool holdsLabelledPasswordShape(const QString& line) {
    // The label: one to six words, none of them a separator; then ":", "=",
    // "：", an arrow or an "is" of some language; then the value, alone to
    // the end of the line.
    static const IcuRegex labelled(
        u"^\\s*(?:[-*•>]\\s+)?(?:\\[[ xX]\\]\\s+)?[^\\s:=：][^:=：]{0,60}?\\s*"
        u"(?:(?<![:=])[:=：](?![:=/\\\\])|=>|->|→|\\s(?:is|est|ist|es|è|là|adalah|är|er|jest|to|είναι|"
        u"הוא|היא|है|คือ|هو|هي|on|je|это|є)\\s)\\s*(\\S+)\\s*$"_s);
    const QString written = line.normalized(QString::NormalizationForm_KC);
    const auto m = labelled.firstMatch(written);
    if (!m)
        return false;
    const QString token = strippedToken(m->group(1));
    // A handle, a tag, a variable or a path is named, not kept secret.
    if (token.isEmpty() || QStringView(u"@#$~/").contains(token.front()))
        return false;
    return passwordShape(token) == PasswordShape::marked;
}

} // namespace MemoryCredentialFilter::Rules
