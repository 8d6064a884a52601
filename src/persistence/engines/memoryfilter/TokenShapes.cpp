// Values known by their shape alone: token prefixes, encoded logins, codes
// in groups, generated runs and key blocks.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/PasswordStrength.h"
#include "engines/memoryfilter/MemoryFilterRules.h"

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

// Token prefixes secret scanners know (the rule list gitleaks keeps), and
// keys whose shape alone gives them away.
bool holdsKnownToken(const QString& f) {
    static const IcuRegex pattern(
        u"(?<![a-z0-9])(?:"
        u"gl(?:pat|ptt|dt|rt|cbt|soat|ffct|oas|imt|agent|wt)-[a-z0-9_-]{16,}|gr1348941[a-z0-9_-]{16,}|"
        u"npm_[a-z0-9]{30,}|pypi-ageichlwas5vcmc[a-z0-9_-]{16,}|dckr_(?:pat|oat)_[a-z0-9_-]{16,}|"
        u"(?:sk|pk|rk)_(?:test|live)_[a-z0-9]{10,}|whsec_[a-z0-9]{16,}|"
        u"xox[abeoprs]-[a-z0-9-]{10,}|xapp-[0-9]-[a-z0-9-]{10,}|"
        u"shp(?:at|ca|pa|ss)_[a-f0-9]{20,}|sg\\.[a-z0-9_-]{16,}\\.[a-z0-9_-]{16,}|hf_[a-z]{30,}|"
        u"do[opr]_v1_[a-f0-9]{40,}|lin_(?:api|oauth)_[a-z0-9]{30,}|ntn_[a-z0-9]{30,}|secret_[a-z0-9]{30,}|"
        u"gl(?:c|sa)_[a-z0-9_+/"
        u"=-]{20,}|pul-[a-f0-9]{40}|rubygems_[a-f0-9]{40,}|dp\\.(?:pt|st|ct|scim|audit)\\.[a-z0-9]{30,}|"
        u"nrak-[a-z0-9]{20,}|sntr[ysu]_[a-z0-9_+/=-]{30,}|atatt3[a-z0-9_=-]{30,}|sk-ant-[a-z0-9_-]{20,}|"
        u"ya29\\.[a-z0-9_-]{20,}|(?:a3t[a-z0-9]|abia|acca|agpa|aida|aroa|aipa|anpa|anva)[a-z0-9]{16}|"
        u"ltai[a-z0-9]{12,}|akid[a-z0-9]{13,}|hv[sb]\\.[a-z0-9_-]{20,}|ops_eyj[a-z0-9+/=]{20,}|"
        u"age-secret-key-1[a-z0-9]{50,}|figd_[a-z0-9_-]{30,}|eaa[a-z0-9]{30,}|apify_api_[a-z0-9]{30,}|"
        u"(?:sq0atp|sq0csp)-[a-z0-9_-]{20,}|ghp_[a-z0-9]{16,}|pat[a-z0-9]{14}\\.[a-f0-9]{64}|"
        u"key-[a-f0-9]{32}|ak_live_[a-z0-9]{16,}|tskey-[a-z0-9-]{16,}|"
        // A disk encryption recovery key: eight groups of six digits.
        u"[0-9]{6}(?:-[0-9]{6}){7}"
        u")|hooks\\.slack\\.com/(?:services|workflows)/|discord(?:app)?\\.com/api/webhooks/"_s);
    return pattern.test(f);
}

// A Basic authentication value without its word: base64 that decodes to
// "name:password".
bool holdsEncodedLogin(const QString& line) {
    static const IcuRegex run(u"(?<![A-Za-z0-9+/=])[A-Za-z0-9+/]{8,}={0,2}(?![A-Za-z0-9+/=])"_s);
    for (const IcuMatch& m : run.allMatches(line)) {
        const QString text = m.whole().text;
        if (text.size() % 4 != 0)
            continue;
        const auto decoded =
            QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            continue;
        const QByteArray& bytes = *decoded;
        const qsizetype colon = bytes.indexOf(':');
        if (colon <= 0 || colon + 1 >= bytes.size())
            continue;
        bool printable = true;
        for (char c : bytes)
            printable = printable && c > 0x20 && c < 0x7F;
        if (printable)
            return true;
    }
    return false;
}

// Values that come in groups: an app-specific password ("abcd efgh ijkl
// mnop"), a 2FA seed ("JBSW Y3DP EHPK 3PXP"), recovery codes ("8f3k2-29dj4",
// "ABCD-EFGH-IJKL-MNOP"). Words, dates, phone and card numbers are not: the
// groups together must be hard to guess, and hold letters.
bool holdsGroupedCode(const QString& f) {
    static const IcuRegex groups(u"(?<![a-z0-9-])[a-z0-9]{4,6}(?:[ -][a-z0-9]{4,6}){2,7}(?![a-z0-9])|"
                                 u"(?<![a-z0-9-])[a-z0-9]{5,6}-[a-z0-9]{5,6}(?![a-z0-9-])"_s);
    for (const IcuMatch& m : groups.allMatches(f)) {
        QString joined;
        int letters = 0;
        for (QChar c : m.whole().text) {
            if (c.isLetterOrNumber())
                joined += c;
            letters += c.isLetter() ? 1 : 0;
        }
        if (letters == 0)
            continue;
        const QStringList parts = m.whole().text.split(QRegularExpression(u"[ -]"_s));
        // A word among the groups makes it prose: "rtq216 rtz216 notes".
        const bool prose = std::any_of(parts.cbegin(), parts.cend(), [](const QString& part) {
            if (part.size() < 5 || digitCount(part) > 0)
                return false;
            return PasswordStrength::estimate(part).wordCharacters == part.size();
        });
        if (prose)
            continue;
        const PasswordStrength::Estimate e = PasswordStrength::estimate(joined);
        if (parts.size() == 2) {
            // Two groups only as recovery codes print them: both mixed.
            bool bothMixed = true;
            for (const QString& part : parts)
                bothMixed = bothMixed && digitCount(part) > 0 && digitCount(part) < part.size();
            if (bothMixed && e.bruteForceCharacters >= 4)
                return true;
            continue;
        }
        if (e.bits >= 40 && e.bruteForceCharacters * 2 >= joined.size())
            return true;
    }
    return false;
}

// Mixed runs of letters and digits that look generated: long ones always,
// shorter ones when letters and digits alternate often. Product and order
// numbers ("iPhone15ProMax256GB", "E20241213094512345678") do not.
bool holdsGeneratedValue(const QString& line) {
    static const IcuRegex longRun(u"[A-Za-z0-9+/=_-]{32,}"_s);
    if (longRun.test(line))
        return true;
    static const IcuRegex piece(u"(?<![A-Za-z0-9+=])[A-Za-z0-9+=]{16,}(?![A-Za-z0-9+=])"_s);
    for (const IcuMatch& m : piece.allMatches(line)) {
        const QString run = m.whole().text;
        int digitGroups = 0, letterGroups = 0;
        int previous = 0; // 1 letter, 2 digit
        for (QChar c : run) {
            const int kind = c.isDigit() ? 2 : (c.isLetter() ? 1 : previous);
            if (kind != previous)
                (kind == 2 ? digitGroups : letterGroups) += 1;
            previous = kind;
        }
        if (digitGroups == 0 || letterGroups == 0)
            continue;
        if (run.size() >= 24 || (digitGroups >= 3 && letterGroups >= 3))
            return true;
    }
    return false;
}

// A long random value full of symbols, as frameworks generate for their keys
// and salts (`define( 'AUTH_KEY', '…' )`), whatever the constant is named:
// the symbols break the runs above. Most of it must be guessed a character
// at a time; formats, regular expressions, addresses and paths are no such
// value.
bool holdsRandomSymbolRun(const QString& line) {
    static const IcuRegex run(u"[!-~]{20,}"_s);
    for (const IcuMatch& m : run.allMatches(line)) {
        const QString token = strippedToken(m.whole().text);
        if (token.size() < 20 || token.contains(u"://"_s) || token.contains(u'\\') || token.contains(u'['))
            continue;
        int lower = 0, upper = 0, digits = 0, symbols = 0;
        for (QChar c : token) {
            lower += c.isLower() ? 1 : 0;
            upper += c.isUpper() ? 1 : 0;
            digits += c.isDigit() ? 1 : 0;
            // Not the marks of addresses and paths ("kai@10.0.0.5:/srv/").
            symbols += QStringView(u"!#$%^&*(){}<>?|~;,").contains(c) ? 1 : 0;
        }
        if (symbols < 3 || (lower > 0) + (upper > 0) + (digits > 0) < 2)
            continue;
        const PasswordStrength::Estimate e = PasswordStrength::estimate(token);
        if (e.bits >= 80 && e.bruteForceCharacters * 2 >= token.size())
            return true;
    }
    return false;
}

namespace {

// A BEGIN or END marker of anything but a certificate, a public key or a
// signature; a marker that is not closed counts too.
bool holdsPrivateMarker(const QString& f, const QString& word) {
    qsizetype at = f.indexOf(u"-----"_s + word);
    while (at >= 0) {
        const qsizetype close = f.indexOf(u"-----"_s, at + 5 + word.size());
        if (close < 0 || !isPublicBlockMarker(f.mid(at, close + 5 - at)))
            return true;
        at = f.indexOf(u"-----"_s + word, close + 5);
    }
    return false;
}

} // namespace

bool isKeyBlockStart(const QString& f) {
    return holdsPrivateMarker(f, u"begin"_s);
}

bool isKeyBlockEnd(const QString& f) {
    return holdsPrivateMarker(f, u"end"_s);
}

// A 2FA seed beside the authenticator it is for, in any language: a base32
// run of sixteen or more that is not one long word ("authentification").
bool holdsAuthenticatorSeed(const QString& f) {
    static const IcuRegex app(
        u"(?<![a-z])(?:authenticator|authy|freeotp|aegis|2fa|mfa|totp|otp|two[ -]factor|2-step|"
        u"authentificator|authentifikator|autenticador|autenticatore|double authentification|"
        u"zwei-faktor|аутентификатор)(?![a-z])|"
        u"验证器|驗證器|身份验证|身份驗證|两步验证|兩步驗證|二步验证|二次验证|动态口令|動態口令|"
        u"認証アプリ|二段階認証|인증\\s?앱|otp\\s?앱|2단계"_s);
    if (!app.test(f))
        return false;
    static const IcuRegex seed(u"(?<![a-z0-9])[a-z2-7]{16,}=*(?![a-z0-9])"_s);
    for (const IcuMatch& m : seed.allMatches(f)) {
        const PasswordStrength::Estimate e = PasswordStrength::estimate(m.whole().text);
        if (e.bits >= 40 && e.wordCharacters < m.whole().length)
            return true;
    }
    return false;
}

// A password's crypt hash as htpasswd and shadow files keep it
// ("kai:$apr1$…", "$2y$10$…", "{SHA}…"): a cracker's starting point.
bool holdsPasswordHash(const QString& line) {
    static const IcuRegex hash(
        u"(?<![\\w$])\\$(?:apr1|2[abxy]?|1|5|6|y|gy|7|argon2(?:id|i|d)|pbkdf2(?:-sha\\d+)?|scrypt)\\$[^\\s:]{8,}|"
        u"(?<![\\w])[\\w.-]+:\\{(?:sha|ssha|md5|smd5|crypt)\\}[A-Za-z0-9+/.=$]{8,}"_s,
        IcuRegex::CaseInsensitive);
    return hash.test(line);
}

} // namespace MemoryCredentialFilter::Rules
