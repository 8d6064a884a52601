// Credentials said in a sentence rather than written under a label: an
// account's password given as what it "is", and the answers that recover an
// account.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/memoryfilter/MemoryFilterRules.h"

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

// "sudo on the build box is Tr1cky-Owl", «构建机的 sudo 是 Bj@2024ops»: an
// account that has no other name than its role, and what it is. The value
// must look like a password, so "sudo on the build box is broken" and "the
// admin for the router is Zhou Ming" stay.
bool holdsAccountSentence(const QString& line) {
    static const IcuRegex sentence(u"(?<![a-z])(?:sudo|su|root|admin|administrator|superuser)(?![a-z])"
                                   u"(?:\\s+(?:on|for|of|at|in)\\s+[^,;:，；。]{1,40}?)?"
                                   u"\\s*(?:(?<![a-z])(?:is|=)(?![a-z])|是|为|為)\\s*(\\S+)|"
                                   u"(?:管理员|管理員|超级用户|超級用戶)(?:的)?\\s*(?:是|为|為)\\s*(\\S+)"_s,
                                   IcuRegex::CaseInsensitive);
    const QString written = line.normalized(QString::NormalizationForm_KC);
    for (const IcuMatch& m : sentence.allMatches(written)) {
        const QString value = strippedToken(m.hasGroup(1) ? m.group(1) : m.group(2));
        if (value.size() < 5 || !isAsciiText(value) || isOrdinaryValue(value))
            continue;
        bool letter = false, marked = false;
        for (QChar c : value) {
            letter = letter || c.isLetter();
            marked = marked || c.isDigit() || isPasswordSymbol(c);
        }
        static const IcuRegex email(u"^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$"_s, IcuRegex::CaseInsensitive);
        if (letter && marked && !email.test(value))
            return true;
    }
    return false;
}

// The answer that recovers an account, labelled as such without the word
// «答案»: «Apple ID 找回用：…», «账号找回的问题：…». ("security answer" and
// "recovery answer" are credential words of their own.)
bool holdsRecoveryAnswer(const QString& f) {
    static const IcuRegex label(u"找回(?:账号|帳號|账户|帳戶)?\\s*(?:的)?\\s*(?:用|问题|問題|回答|提示|答)"
                                u"\\s*[:：]\\s*\\S"_s);
    return label.test(f);
}

} // namespace MemoryCredentialFilter::Rules
