#include "engines/MemoryCredentialFilter.h"

#include "engines/PasswordStrength.h"
#include "engines/RecoveryPhraseWords.h"
#include "support/IcuRegex.h"
#include "support/Text.h"

#include <QByteArray>
#include <QRegularExpression>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter {

namespace {

bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3134F);
}

// What people put inside a Chinese word to keep it from being read: blanks,
// dashes, dots, stars, slashes. Not commas or enumeration marks, which end a
// clause ("保密，码头见" is no password).
bool isHanFiller(char32_t c) {
    if (QChar::isSpace(c))
        return true;
    switch (c) {
    case u'-':
    case u'.':
    case u'_':
    case u'*':
    case u'~':
    case u'|':
    case u'/':
    case u'\\':
    case u'+':
    case 0x00B7:
    case 0x30FB:
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2022:
        return true;
    default:
        return false;
    }
}

QString nfkcCaseFolded(const QString& line) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkcCasefold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status))
        return line.toLower();
    const icu::UnicodeString source(false, reinterpret_cast<const char16_t*>(line.utf16()),
                                    static_cast<int32_t>(line.size()));
    const icu::UnicodeString normalized = nfkcCasefold->normalize(source, status);
    if (U_FAILURE(status))
        return line.toLower();
    return QString(reinterpret_cast<const QChar*>(normalized.getBuffer()), normalized.length());
}

// Letters spelled apart, "p a s s w o r d" or "p.a.s.s", read as one word.
const IcuRegex& spacedLetters() {
    static const IcuRegex pattern(u"(?<![a-z0-9])[a-z](?:[ .\\-_*·][a-z]){3,}(?![a-z0-9])"_s);
    return pattern;
}

// Words that name a credential wherever they stand, and values that are keys
// whatever surrounds them. Read on the folded form, so lower case only.
const IcuRegex& strongPattern() {
    static const IcuRegex pattern(
        u"authorization|bearer|token|passwd|passphrase|passcode|secret|api[ _-]?key|"
        u"p[a@4]ss[ _.-]?w[o0]rd|private[ _-]?key|access[ _-]?(?:key|token)|credential|cookie|session|"
        u"recovery[ _-]?(?:codes?|phrase|key)|backup[ _-]?codes?|seed[ _-]?phrase|"
        u"one[ _-]?time[ _-]?(?:code|password|pin)|unseal[ "
        u"_-]?key|requirepass|masterauth|sshpass|storepass|keypass|"
        u"(?<![a-z])creds(?![a-z])|"
        u"(?:door|gate|garage|alarm|keypad|lockbox|entry)[ _-]?(?:code|combo|combination|pin)|"
        // Locks, safes and keypads, and the questions that reset an account.
        u"(?:lock|safe|locker|padlock|suitcase|luggage)[ _-]?(?:code|combo|combination)|"
        u"(?<![a-z])(?:2fa|mfa|otp|totp)[ _-]?(?:backup|recovery|seed|secret)|"
        u"combination[ _-]?lock|combo[ _-]?lock|keypad|(?:security|secret)[ _-]?questions?|maiden[ _-]?name|"
        // Pinyin of 密码 and 密钥 as words of their own.
        u"(?<![a-z])mi[ _-]?(?:ma|yao)(?![a-z])|"
        u"(?<![a-z0-9])sk-[a-z0-9_-]{8,}|gh[pousr]_[a-z0-9]{20,}|github_pat_[a-z0-9_]{20,}|"
        u"(?<![a-z0-9])(?:akia|asia)[0-9a-z]{16}|xox[abprs]-[a-z0-9-]{10,}|aiza[0-9a-z_-]{30,}|"
        u"(?<![a-z0-9])eyj[a-z0-9_-]{10,}\\.[a-z0-9_-]{10,}|"
        // A password in a URL's user part, the user left empty or not.
        u"[a-z][a-z0-9+.-]*://[^\\s/@:]*:[^\\s/]+@|"
        // Basic authentication: credentials after a user option, or encoded.
        u"(?<![a-z0-9-])(?:-u|--user)[ =]?[^\\s:/]+:[^\\s@]+|basic [a-z0-9+/]{8,}=*|"
        u"密码|密碼|密钥|密鑰|私钥|私鑰|秘钥|秘鑰|金鑰|令牌|權杖|授权码|授權碼|恢复码|恢復碼|备用码|備用碼|"
        u"安全码|安全碼|助记词|助記詞|银行卡号|銀行卡號|信用卡号|信用卡號|门禁码|門禁碼|开门码|開門碼|"
        u"门锁码|門鎖碼|密保|支付码|安全问题|安全問題|密码锁|密碼鎖|挂锁|掛鎖|密码箱|密碼箱"_s);
    return pattern;
}

// Words that name a credential but are everyday words too: they drop a line
// only with a value beside them.
const IcuRegex& weakPattern() {
    static const IcuRegex pattern(
        u"(?<![a-z0-9])(?:pass|pwd|pw|pin(?:[ _-]?code)?|otp|totp|2fa|mfa|cvv2?|cvc2?|wi-?fi|wlan|ssid|"
        u"log[ _-]?in|user(?:[ _-]?name)?|account|acct|mnemonic|access[ _-]?code|security[ _-]?code|"
        u"verification[ _-]?code|basic[ _-]?auth|door|gate|garage|combination|combo|psk|wpa2?|"
        u"encrypt(?:ion|ed)?)(?![a-z])|"
        u"(?<![a-z0-9]|[0-9] )mm(?![a-z])|"
        u"口令|卡号|卡號|验证码|驗證碼|动态码|動態碼|校验码|校驗碼|身份证号?|身份證號?|门禁|門禁|门锁|門鎖|"
        u"车库门?|車庫門?|大门|大門|房门|房門|无线|無線|热点|熱點|账号|帳號|账户|帳戶|登录|登錄|登陆|用户名|"
        u"用戶名|"
        u"加密|解锁|解鎖|开机|開機|答案|授权|授權"_s);
    return pattern;
}

bool isAsciiText(QStringView text) {
    for (QChar c : text)
        if (c.unicode() > 0x7E)
            return false;
    return true;
}

int digitCount(QStringView text) {
    int n = 0;
    for (QChar c : text)
        n += c.isDigit() ? 1 : 0;
    return n;
}

bool hasSymbol(QStringView text) {
    for (QChar c : text)
        if (QStringView(u"!@#$%^&*?~+=_").contains(c))
            return true;
    return false;
}

// Shapes of everyday values that sit beside account words and devices:
// versions and image tags, dates, times, amounts, ports and ids, paths and
// addresses, hex colours, file names, tickets and model numbers.
bool isOrdinaryValue(QStringView token, bool productsToo = true) {
    static const IcuRegex shapes(
        u"^(?:"
        u"true|false|yes|no|on|off|none|null|nil|enabled|disabled|required|optional|auto|default|empty|tbd|"
        u"todo|"
        u".*://.*|.*[/\\\\].*|"
        u"v?[0-9]+(?:\\.[0-9]+)+(?:[-+_.~][a-z0-9.]+)*|[0-9]+(?:-[a-z]+[0-9]*)+|"
        u"[a-z][a-z0-9._-]*:(?:v?[0-9][a-z0-9._-]*|latest|stable|lts|alpine|slim)|"
        u"[0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?(?:am|pm)?|[0-9]+(?::[0-9]+)+|"
        u"[0-9]{4}[-/.年][0-9]{1,2}(?:[-/.月][0-9]{1,2}日?)?|[0-9]{1,2}[-/.][0-9]{1,2}(?:[-/.][0-9]{2,4})?|"
        u"[¥$€£￥][0-9][0-9,.]*[kmw万]?|[0-9][0-9,.]*(?:元|块|塊|rmb|usd|eur|cny|yuan|dollars?|%|万|k)|"
        u"#[0-9a-f]{3}(?:[0-9a-f]{3})?(?:[0-9a-f]{2})?|#[0-9]+|"
        u"[a-z0-9_-]+\\.(?:md|txt|pdf|docx?|xlsx?|pptx?|png|jpe?g|gif|svg|csv|json|ya?ml|toml|ini|cfg|conf|"
        u"cpp|hpp|h|c|py|js|ts|go|rs|java|sh|zip|tar|gz|tgz|mp[34]|mov|log|env|html?|css|deb|rpm|apk|exe|dmg|"
        u"iso)|"
        u"[^@\\s]+@[a-z0-9-]+(?:\\.[a-z0-9-]+)+(?::[0-9]+)?|[a-z0-9-]+(?:\\.[a-z0-9-]+)*\\.[a-z]{2,10}|"
        u"[0-9]+(?:\\.[0-9]+)?(?:gb|tb|mb|kb|mah|wh|hz|ghz|mhz|kw|w|v|mm|cm|km|kg|g|ml|l|p|k|fps|x|inch|寸|"
        u"英寸|楼|號|号|层|室)|"
        u"[a-z]{1,3}-?[0-9]{1,6}|"
        u"(?:office|win|windows|ios|ipados|macos|android|harmonyos|ubuntu|debian|centos|fedora|rhel|python|"
        u"py|node|java|"
        u"jdk|php|ruby|perl|qt|gcc|clang|llvm|vue|react|angular|es|ecma|iphone|ipad|mate|pixel|galaxy|redmi|"
        u"xiaomi|mi|"
        u"nova|honor|oppo|vivo|gen|rtx|gtx|rx|ryzen|core|note|pro|max|ultra|sprint|fy|ps|xbox|switch|ipv|ddr|"
        u"lpddr|usb|"
        u"hdmi|sha|md|utf|mp|gpt|llama|qwen|deepseek|model|series|version|room|floor|level|step|day|week|"
        u"phase|"
        u"part|chapter|lesson|unit|test|case|issue|pr|build|release|sprint|season|episode|ep|vol|no)"
        u"[-._]?[0-9][a-z0-9._-]*"
        u")$"_s);
    // Model numbers are written in capitals ("RTX4090", "TL-WR841N",
    // "DS920+"), product names in camel case ("MacBookPro18", "iPhone15ProMax").
    static const IcuRegex model(
        u"^(?=[A-Z0-9+-]*[A-Z])(?=[A-Z0-9+-]*[0-9])[A-Z0-9]+(?:-[A-Z0-9]+)*\\+?$|"
        u"^(?:[a-z]*[A-Z][a-z]+){3,}[A-Za-z0-9]*$|^[a-z]+[A-Z][a-z]+[0-9]+(?:[A-Z][a-z]+)+$"_s);
    if (productsToo && model.test(token))
        return true;
    const QString t = token.toString().toLower();
    if (!shapes.test(t))
        return false;
    // Beside a credential word a value is only ordinary when it is a time,
    // a date, a version, a path or the like, never for looking like a name.
    static const IcuRegex products(u"^(?:[a-z]+-?[0-9][a-z0-9._-]*|[0-9]+(?:\\.[0-9]+)?[a-z]+)$"_s);
    if (!productsToo && products.test(t))
        return false;
    // Short letters with digits are also what crackers try first ("abc123").
    static const IcuRegex shortWithDigits(u"^[a-z]{1,3}-?[0-9]{1,6}$"_s);
    return !shortWithDigits.test(t) || PasswordStrength::estimate(t).bits > 12;
}

// Symbols people add to make a word a password.
bool isPasswordSymbol(QChar c) {
    return QStringView(u"!@#$%^&*?~+=").contains(c);
}

QString strippedToken(QStringView token) {
    static const QString edges = u"\"'`,;.。，；、()（）[]【】<>《》{}"_s;
    qsizetype from = 0, to = token.size();
    while (from < to && edges.contains(token.at(from)))
        ++from;
    while (to > from && edges.contains(token.at(to - 1)))
        --to;
    return token.mid(from, to - from).toString();
}

// A word a person would pick as a password: judged by how a cracker would
// guess it, not by where it stands. Words built from dictionary words or
// names with digits or symbols added, or random-looking ones; versions,
// dates, amounts, product names and the like are not.
enum class PasswordShape {
    none,
    // Symbols mixed in, or random-looking: a password wherever it stands.
    marked,
    // A word or pattern with digits ("sunflower42"): as often a name
    // ("spring24 campaign"), so a password only where a value stands.
    wordWithDigits,
};

PasswordShape passwordShape(QStringView raw) {
    const QString token = strippedToken(raw);
    if (token.size() < 6 || token.size() > 64 || isOrdinaryValue(token))
        return PasswordShape::none;
    int letters = 0, digits = 0, symbols = 0;
    for (QChar c : token) {
        if (c.unicode() > 0x7E)
            return PasswordShape::none;
        letters += c.isLetter() ? 1 : 0;
        digits += c.isDigit() ? 1 : 0;
        symbols += isPasswordSymbol(c) ? 1 : 0;
    }
    // A trailing plus names a product tier ("icloud+", "Disney+").
    if (token.endsWith(u'+'))
        --symbols;
    if (letters == 0)
        return PasswordShape::none;
    if (digits == 0 && symbols == 0) {
        // Letters alone: only a long random-looking run, such as the
        // authorization codes mail services hand out for other apps.
        const PasswordStrength::Estimate e = PasswordStrength::estimate(token);
        return letters >= 12 && e.bruteForceCharacters >= 10 && e.bits >= 50 ? PasswordShape::marked
                                                                             : PasswordShape::none;
    }
    // An address is an account's name, not its password.
    static const IcuRegex email(u"^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$"_s, IcuRegex::CaseInsensitive);
    if (email.test(token))
        return PasswordShape::none;
    const PasswordStrength::Estimate e = PasswordStrength::estimate(token);
    // Random-looking: most of it must be guessed one character at a time.
    if (token.size() >= 8 && e.bruteForceCharacters >= 6 && e.bits >= 36 && digits > 0)
        return PasswordShape::marked;
    // Built as people build passwords: a word or a pattern with a symbol,
    // or with at least two digits.
    const bool built = e.wordCharacters >= 3 || e.patternCharacters >= 3;
    if (!built)
        return PasswordShape::none;
    if (symbols > 0)
        return PasswordShape::marked;
    return digits >= 2 && letters >= 3 ? PasswordShape::wordWithDigits : PasswordShape::none;
}

bool isPasswordLike(QStringView raw) {
    return passwordShape(raw) != PasswordShape::none;
}

// A word crackers try first ("toor", "letmein", "qwerty"), for the second
// part of a name and password pair.
bool isCommonPassword(QStringView raw) {
    const QString token = strippedToken(raw);
    if (token.size() < 4 || isOrdinaryValue(token))
        return false;
    const PasswordStrength::Estimate e = PasswordStrength::estimate(token);
    return e.bits > 0 && e.bits <= 12;
}

// A weak word with its value: after a separator a value-like word (any word
// for a Chinese label, whose values are often Chinese too), or a number of
// three digits or more after the word itself ("PIN 4829", "卡号6222…").
// Keys are read in the syntaxes of config files too: quoted ("pw": "x"),
// with the thing they are for ("pin for the garage: 4821"), or naming the
// key of a Wi-Fi ("Wi-Fi key: …").
bool hasValueAfter(QStringView rest, bool chineseWord) {
    static const IcuRegex lead(
        u"^[\"'`]?[\\s_-]*(?:码|碼|号|號|code|number|no\\.?|#|key|psk|pw|pass|pwd)?[\"'`]?\\s*"
        u"(?:(?:for|of|on|at|to|in)\\s+(?:the\\s+|my\\s+|our\\s+)?[^\\s:=]{1,24}[\"'`]?\\s*(?=[:=]))?"
        u"(?:(=>|=|:|->|→)|(is|was|as|是|为|為))?\\s*(\\S*)"_s);
    const auto m = lead.firstMatch(rest);
    if (!m)
        return false;
    const QString token = strippedToken(m->group(3));
    if (token.isEmpty())
        return false;
    // A year followed by more words is a date: "bus pass 2025 renewal".
    static const IcuRegex year(u"^(?:199|20[0-3])[0-9]$"_s);
    const bool dated = year.test(token) && !Text::isBlank(rest.mid(m->whole().start + m->whole().length));
    if (isOrdinaryValue(token, false))
        return false;
    if (digitCount(token) >= 3 && !isHan(token.toUcs4().front()) && !dated)
        return true;
    if (!m->hasGroup(1))
        // Right after the word only a password-like value: "pass K4fka!".
        return digitCount(token) > 0 && hasSymbol(token) && isAsciiText(token) && token.size() >= 5;
    if (chineseWord)
        return true;
    if (!isAsciiText(token))
        return false;
    if (digitCount(token) > 0 || hasSymbol(token))
        return true;
    // A bare word that ends the line: "pass: letmein".
    const qsizetype after = m->whole().start + m->whole().length;
    return Text::isBlank(strippedToken(rest.mid(after)));
}

bool weakWordWithValue(const QString& f) {
    for (const IcuMatch& m : weakPattern().allMatches(f)) {
        const IcuGroup& w = m.whole();
        const bool chineseWord = isHan(w.text.toUcs4().front());
        if (hasValueAfter(QStringView(f).mid(w.start + w.length), chineseWord))
            return true;
    }
    return false;
}

// "admin / admin888", "login: wang / Sunflower#42": a name and a password.
// The second part must look like a password: "root/cause2 analysis",
// "image: ubuntu:22.04" and "postgres://db:5432/prod" are no logins.
bool holdsLoginPair(const QString& original, const QString& f) {
    static const IcuRegex loginWords(
        u"(?<![a-z])(?:log[ _-]?in|sign[ _-]?in|user(?:[ _-]?name)?|account|acct|email)(?![a-z])|"
        u"账号|帳號|账户|帳戶|登录|登錄|登陆|用户名|用戶名|邮箱|郵箱"_s);
    static const IcuRegex accountName(
        u"(?<![a-z0-9/.~_-])(?:admin|administrator|root|sa|guest|pi|ubuntu|postgres|test|user)"
        u"(?:(\\s+/\\s*|\\s*/\\s+)|[/:])(\\S{3,})"_s);
    for (const IcuMatch& m : accountName.allMatches(f)) {
        const QString second = m.group(2);
        // The same name twice is the default login: "admin:admin", "root/root".
        if (m.whole().text.startsWith(strippedToken(second)) && strippedToken(second).size() >= 4)
            return true;
        if (isPasswordLike(second) || (m.hasGroup(1) && isCommonPassword(second)))
            return true;
        // Unspaced, a second part of three or more digits or a symbol: "admin/admin888".
        if (!m.hasGroup(1) && !isOrdinaryValue(strippedToken(second)) && second.size() >= 6 &&
            (digitCount(second) >= 3 || hasSymbol(second)) && !second.contains(u'/'))
            return true;
    }
    // Any two plain words around a slash in a line about logging in, when
    // the second is password-like.
    static const IcuRegex slashPair(u"(?<![^\\s:=])[A-Za-z0-9._@+-]{2,}(\\s*/\\s*)(\\S{3,})"_s);
    const bool aboutLogin = loginWords.test(f);
    for (const IcuMatch& m : slashPair.allMatches(original)) {
        const QString right = m.group(2);
        const bool spaced = m.group(1).contains(u' ');
        if (isPasswordLike(right) || (aboutLogin && spaced && isCommonPassword(right)))
            return true;
        // Without such a word only a spaced slash before a password-like word.
        bool lowerCase = false, digit = false;
        for (QChar c : right) {
            lowerCase = lowerCase || c.isLower();
            digit = digit || c.isDigit();
        }
        if (spaced && right.size() >= 6 && !isOrdinaryValue(right) &&
            ((lowerCase && digit) || hasSymbol(right)))
            return true;
    }
    return false;
}

// Connection strings people paste without the parts a URL has: the driver
// form "user:pass@tcp(host)/db", the bare "user:pass@host", Oracle's
// "scott/tiger@ORCL".
bool holdsConnectionString(const QString& f) {
    static const IcuRegex colonForm(u"(?<![\\w.:/@-])([\\w.-]+):([^\\s/@:]{2,})@"
                                    u"(?:tcp|unix|[a-z0-9-]+(?:\\.[a-z0-9-]+)*)(?::[0-9]+)?(?:[/(\\s]|$)"_s);
    for (const IcuMatch& m : colonForm.allMatches(f)) {
        static const IcuRegex notUser(
            u"^(?:mailto|email|e-mail|mail|from|to|cc|tel|sip|xmpp|author|contact)$"_s);
        if (!notUser.test(m.group(1)))
            return true;
    }
    // A .pgpass line: host:port:database:user:password.
    static const IcuRegex pgpass(u"^\\s*[\\w.-]+:(?:[0-9]+|\\*):[\\w*-]+:[\\w*.-]+:\\S+\\s*$"_s);
    if (pgpass.test(f))
        return true;
    static const IcuRegex slashForm(u"(?<![\\w.:/@~-])[a-z][\\w$.-]*/([^\\s/@]{3,})@"
                                    u"(?://)?([\\w.-]+)(?::[0-9]+)?(?:/[\\w.]+)?(?![\\w@/])"_s);
    static const IcuRegex versionLike(u"^(?:v?[0-9][\\w.-]*|latest|next|main|master|stable|head)$"_s);
    for (const IcuMatch& m : slashForm.allMatches(f))
        if (!versionLike.test(m.group(2)))
            return true;
    return false;
}

// A password after a command's option and a space: "docker login -u kai -p
// X", "sqlcmd -S db -U sa -P X", "redis-cli -a X", "--password X". A port
// ("-p 8080:80"), a flag ("rsync -P src/") or a word of the sentence
// ("-p asks for it") is no password.
bool holdsSpacedOptionPassword(const QString& line) {
    static const IcuRegex option(
        u"(?<![\\w-])(-p|-P|-pw|-a|--pass|--passwd|--password|--pwd)[ \\t]+('[^']+'|\"[^\"]+\"|\\S+)(.*)$"_s);
    static const IcuRegex loginCommands(
        u"(?<![\\w-])(?:docker\\s+login|podman\\s+login|helm\\s+registry\\s+login|sqlcmd|bcp|osql|isql|"
        u"sqlplus|mysql|"
        u"mysqladmin|mysqldump|mariadb|mongo|mongosh|mongodump|psql|redis-cli|plink|pscp|az\\s+login|net\\s+"
        u"use|"
        u"smbclient|rabbitmqctl|influx|ldapsearch|keytool|openssl)(?![\\w-])"_s,
        IcuRegex::CaseInsensitive);
    for (const IcuMatch& m : option.allMatches(line)) {
        const QString flag = m.group(1);
        const QString value = m.group(2);
        if (value.startsWith(u'-'))
            continue;
        const bool quoted = value.startsWith(u'\'') || value.startsWith(u'"');
        static const IcuRegex port(u"^[0-9]+(?::[0-9]+)*(?:/[a-z]+)?$"_s);
        if (!quoted && port.test(value))
            continue;
        const bool loginCommand = loginCommands.test(line);
        if (flag == u"-a"_s && !line.contains(u"redis-cli"_s))
            continue;
        if (quoted && flag != u"-P"_s)
            return true;
        if (isPasswordLike(value))
            return true;
        if (!loginCommand || value.contains(u'/') || value.contains(u'\\'))
            continue;
        // Beside a login command: anything but a plain word of the sentence.
        bool marked = false;
        for (QChar c : value)
            marked = marked || c.isDigit() || c.isUpper() || isPasswordSymbol(c);
        if (marked || Text::isBlank(m.group(3)) || flag.startsWith(u"--"_s))
            return true;
    }
    return false;
}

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

// A word beside a device, a service or an account that a person would pick
// as its password: «电脑开机 Lenovo@123», "my gmail is hunter2!",
// "WiFi HomeNet5G sunflower88".
bool mentionsDeviceOrAccount(const QString& f) {
    static const IcuRegex things(
        u"(?<![a-z])(?:wi-?fi|wlan|ssid|router|modem|nas|laptop|pc|computer|desktop|phone|iphone|ipad|tablet|"
        u"usb|disk|drive|bitlocker|veracrypt|vault|zip|rar|vpn|server|vps|ssh|database|db|mysql|redis|"
        u"postgres|"
        u"gmail|e-?mail|mail|outlook|hotmail|yahoo|icloud|apple "
        u"?id|qq|wechat|weixin|alipay|taobao|jd|netflix|"
        u"spotify|steam|github|gitlab|aws|azure|gcp|account|acct|login|log in|sign "
        u"in|admin|root|bank|safe|locker|"
        u"camera|printer|tv|ps5|xbox|kindle|synology|openwrt)(?![a-z])|"
        u"路由器|路由|光猫|后台|電腦|电脑|笔记本|手机|手機|平板|u盘|硬盘|移动硬盘|加密|开机|開機|解锁|解鎖|"
        u"锁屏|"
        u"服务器|伺服器|数据库|邮箱|郵箱|网银|網銀|银行|銀行|微信|支付宝|淘宝|京东|账号|帳號|账户|帳戶|登录|"
        u"登錄|"
        u"管理员|管理員|保险箱|保险柜|摄像头|监控|打印机|电视|家里|热点|熱點|无线|無線"_s);
    return things.test(f);
}

// Wi-Fi keys are often eight digits or more; phone numbers are not keys.
bool holdsWirelessDigits(const QString& f) {
    static const IcuRegex wireless(u"(?<![a-z])(?:wi-?fi|wlan|ssid|hotspot)(?![a-z])|热点|熱點|无线|無線"_s);
    static const IcuRegex digits(
        u"(?<![0-9a-z.:/-])(?!1[3-9][0-9]{9}(?![0-9]))(?:[0-9]{8,12}|[0-9]{4}(?:[ -][0-9]{4})+)"
        u"(?![0-9a-z.:/-])"_s);
    return wireless.test(f) && digits.test(f);
}

// A key of a config file whose name holds a credential word, written in
// camel case or with underscores ("adminPin: 6602", "smtpPwd=…"), or as an
// XML setting (<add key="AdminPin" value="6602" />).
bool holdsCredentialKey(const QString& line) {
    static const IcuRegex xml(u"key\\s*=\\s*[\"']([^\"']+)[\"']\\s+value\\s*=\\s*[\"']([^\"']+)[\"']"_s,
                              IcuRegex::CaseInsensitive);
    static const IcuRegex assignment(
        u"([A-Za-z][A-Za-z0-9_.-]*)[\"']?\\s*(?:=>|=|:)\\s*[\"']?([^\\s\"',;}]+)"_s);
    static const IcuRegex credentialPart(
        u"^(?:pass|pwd|pw|pin|psk|passwd|secret|token|otp|cvv|passcode|passphrase)$"_s);
    auto named = [](const QString& key) {
        // "AdminPin" and "admin_pin" both read "admin pin".
        QString spaced;
        for (qsizetype i = 0; i < key.size(); ++i) {
            const QChar c = key.at(i);
            if (c.isUpper() && i > 0 && key.at(i - 1).isLower())
                spaced += u' ';
            spaced += (c == u'_' || c == u'-' || c == u'.') ? QChar(u' ') : c.toLower();
        }
        // A single word is an everyday word as often as a key ("Boarding
        // pass: gate B12"); those are read with their values elsewhere.
        const QStringList parts = spaced.split(u' ', Qt::SkipEmptyParts);
        if (parts.size() < 2)
            return false;
        for (const QString& part : parts)
            if (credentialPart.test(part))
                return true;
        return false;
    };
    for (const IcuMatch& m : xml.allMatches(line))
        if (named(m.group(1)) && !isOrdinaryValue(m.group(2)))
            return true;
    for (const IcuMatch& m : assignment.allMatches(line))
        if (named(m.group(1)) && !isOrdinaryValue(m.group(2)))
            return true;
    return false;
}

bool holdsPasswordBesideSomething(const QString& line, const QString& f) {
    if (!mentionsDeviceOrAccount(f))
        return false;
    // Case tells a model number from a password: read the words as written.
    const QString written = line.normalized(QString::NormalizationForm_KC);
    static const IcuRegex words(u"[^\\s\\p{Han}，。：；、（）:=|,]+"_s);
    // Where a value stands: after "is", a colon or an equals sign, or last
    // in its clause and not after a word that makes it a name ("from
    // shop88", "project apollo11").
    static const IcuRegex valueBefore(u"(?:(?<![a-z])(?:is|are|was|as)|是|为|為|[:：=])\\s*$"_s,
                                      IcuRegex::CaseInsensitive);
    static const IcuRegex nameBefore(u"(?<![a-z])(?:from|of|the|a|an|for|in|at|on|to|by|project|folder|group|"
                                     u"named|called|file|repo|channel|"
                                     u"team|campaign|tag|branch|version|model)\\s*$"_s,
                                     IcuRegex::CaseInsensitive);
    static const IcuRegex clauseEnd(u"^\\s*(?:$|[\\p{Han}，。；、,.;!！)）])"_s);
    for (const IcuMatch& m : words.allMatches(written)) {
        const PasswordShape shape = passwordShape(m.whole().text);
        if (shape == PasswordShape::marked)
            return true;
        if (shape != PasswordShape::wordWithDigits)
            continue;
        const QStringView before = QStringView(written).left(m.whole().start);
        const QStringView after = QStringView(written).mid(m.whole().start + m.whole().length);
        if (valueBefore.test(before) || (clauseEnd.test(after) && !nameBefore.test(before)))
            return true;
    }
    return false;
}

// A recovery phrase in Chinese: twelve or more characters of the Chinese
// list standing apart ("的 一 是 在 …", numbered or not).
int chinesePhraseCharacters(const QString& line, bool* onlyPhrase) {
    int count = 0;
    bool other = false;
    QString token;
    auto endToken = [&] {
        if (token.isEmpty())
            return;
        const QList<uint> scalars = token.toUcs4();
        if (scalars.size() == 1 && RecoveryPhraseWords::containsChinese(scalars.front()))
            ++count;
        else
            other = true;
        token.clear();
    };
    for (const char32_t c : line.toUcs4()) {
        if (isHan(c)) {
            token += QString::fromUcs4(&c, 1);
        } else {
            endToken();
            if (QChar::isLetter(c))
                other = true;
        }
    }
    endToken();
    if (onlyPhrase)
        *onlyPhrase = count > 0 && !other;
    return count;
}

// Lock and safe combinations: numbers in parts beside what they open.
bool holdsCombination(const QString& f) {
    static const IcuRegex things(
        u"(?<![a-z])(?:safe|locker|padlock|lock|suitcase|luggage|gym|alarm|keypad|panel)(?![a-z])|"
        u"保险柜|保險櫃|保险箱|保險箱|储物柜|柜子|挂锁|车锁|锁|报警器|警报"_s);
    static const IcuRegex combo(u"(?<![0-9.:/-])[0-9]{1,3}(?:\\s*[-–]\\s*[0-9]{1,3}){2,}(?![0-9.:/-])"_s);
    // A dial's turns: "left 12, right 30, left 7", «左 12 右 30 左 7».
    static const IcuRegex turns(
        u"(?:left|right|左|右)\\s*[0-9]{1,2}\\W{0,3}(?:left|right|左|右)\\s*[0-9]{1,2}"_s);
    return turns.test(f) || (things.test(f) && combo.test(f));
}

// Card numbers: 13 to 19 digits, grouped or not, of a card issuer's first
// digit, that pass the Luhn check; order and tracking numbers mostly fail it.
bool holdsCardNumber(const QString& f) {
    static const IcuRegex run(u"(?<![0-9a-z])[2-6](?:[ -]?[0-9]){12,18}(?![0-9])"_s);
    static const IcuRegex orderWords(
        u"订单|訂單|单号|單號|运单|運單|快递|快遞|物流|发票|發票|流水|(?<![a-z])(?:order|tracking|invoice|parcel)"_s);
    static const IcuRegex cardWords(u"卡|(?<![a-z])(?:card|visa|mastercard|amex|unionpay)"_s);
    for (const IcuMatch& m : run.allMatches(f)) {
        QString digits;
        for (QChar c : m.whole().text)
            if (c.isDigit())
                digits += c;
        if (digits.size() < 13 || digits.size() > 19 || !passesLuhn(digits))
            continue;
        if (orderWords.test(f) && !cardWords.test(f))
            continue;
        return true;
    }
    return false;
}

// The code on a card's back, written without its name: «信用卡 背面 3 位
// 412», "visa 08/27 back 412".
bool holdsCardBackCode(const QString& f) {
    static const IcuRegex cardWords(u"卡|(?<![a-z])(?:card|visa|mastercard|amex|unionpay)(?![a-z])"_s);
    static const IcuRegex back(
        u"(?:背面|(?<![a-z])back(?![a-z]))\\D{0,8}(?:[0-9]\\s*(?:位|-?digits?)\\D{0,4})?"
        u"(?<![0-9])[0-9]{3,4}(?![0-9])"_s);
    return cardWords.test(f) && back.test(f);
}

// A mainland resident identity number with its ISO 7064 check character.
bool holdsIdentityNumber(const QString& f) {
    static const IcuRegex run(u"(?<![0-9])[1-9][0-9]{5}(?:19|20)[0-9]{2}(?:0[1-9]|1[0-2])"
                              u"(?:0[1-9]|[12][0-9]|3[01])[0-9]{3}[0-9x](?![0-9a-z])"_s);
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    for (const IcuMatch& m : run.allMatches(f)) {
        const QString id = m.whole().text;
        int sum = 0;
        for (int i = 0; i < 17; ++i)
            sum += (id.at(i).unicode() - u'0') * weights[i];
        if (id.at(17) == QStringLiteral("10x98765432").at(sum % 11))
            return true;
    }
    return false;
}

// A payment or unlock PIN written beside what it opens: "微信支付 6 位数
// 246810", "phone unlock 1357". Amounts, dates and times are not PINs, and a
// payment's number counts only at the six digits such PINs have, or with
// its length said.
bool holdsPaymentPIN(const QString& f) {
    static const IcuRegex payment(
        u"支付|付款|微信|银行|銀行|取款|(?<![a-z])(?:pay|payment|alipay|wechat|atm|debit|bank)(?![a-z])"_s);
    static const IcuRegex unlock(
        u"解锁|解鎖|锁屏|鎖屏|开机|開機|保险柜|保險櫃|保险箱|保險箱|大门|房门|进门|车库|車庫|门禁|門禁|"
        u"屏幕使用时间|屏幕時間|报警器|"
        u"(?<![a-z])(?:unlock|lock ?screen|screen ?time|phone lock|safe|lockbox|keypad|padlock|locker|alarm)"
        u"(?![a-z])"_s);
    static const IcuRegex length(u"[0-9一二三四五六七八]\\s*(?:位|-?digits?(?![a-z]))"_s);
    static const IcuRegex number(
        u"(?<![0-9.,:/"
        u"¥$-])[0-9]{4,8}(?![0-9]|\\s*(?:元|块|塊|rmb|¥|yuan|usd|eur|%|个|個|次|天|号|號|日|月|年|"
        u"点|點|分|秒|人|小时|小時|min|km|kg|[/:.,-][0-9]))"_s);
    // A phone or tablet's unlock pattern with its backup PIN.
    static const IcuRegex deviceBackup(
        u"(?<![a-z])(?:phone|tablet|ipad|iphone|laptop)(?![a-z]).*(?<![a-z])(?:pattern|backup)(?![a-z])|"
        u"(?:手机|平板|电脑).*(?:图案|备用)"_s);
    const bool unlocks = unlock.test(f) || deviceBackup.test(f);
    if (!unlocks && !payment.test(f))
        return false;
    const bool lengthSaid = length.test(f);
    for (const IcuMatch& m : number.allMatches(f))
        if (unlocks || lengthSaid || m.whole().length == 6)
            return true;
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

// The words of a line on the recovery-phrase list: how many in the longest
// run, and whether the line holds nothing else (numbering and punctuation
// aside).
struct PhraseWords {
    int longestRun = 0;
    int total = 0;
    bool onlyListWords = false;
};

PhraseWords phraseWords(const QString& f) {
    PhraseWords result;
    bool other = false;
    int run = 0;
    QString word;
    auto endWord = [&] {
        if (word.isEmpty())
            return;
        if (RecoveryPhraseWords::contains(word)) {
            ++run;
            ++result.total;
            result.longestRun = std::max(result.longestRun, run);
        } else {
            run = 0;
            other = true;
        }
        word.clear();
    };
    for (const char32_t c : f.toUcs4()) {
        if (c >= u'a' && c <= u'z') {
            word += QChar(char16_t(c));
        } else {
            endWord();
            if (isHan(c) || (QChar::isLetter(c)))
                other = true;
        }
    }
    endWord();
    result.onlyListWords = result.total > 0 && !other;
    return result;
}

// A password glued to a command's option, as mysql takes it: "-pRootPass123",
// "-p'secret'"; not "-pthread" or a port such as "-p8080:80".
bool holdsGluedPassword(const QString& line) {
    static const IcuRegex option(
        u"(?<![A-Za-z0-9_-])-p(?:'[^']+'|\"[^\"]+\"|"
        u"(?![0-9]+(?::[0-9]+)*(?:/[a-z]+)?(?:\\s|$))(?=\\S*[A-Z0-9!@#$%^&*])\\S{3,})"_s);
    return option.test(line);
}

bool isKeyBlockStart(const QString& f) {
    return f.contains(u"-----begin"_s);
}
bool isKeyBlockEnd(const QString& f) {
    return f.contains(u"-----end"_s);
}

// A line that names a credential and leaves its value to the next line:
// "Gmail 密码：", "PIN:", "the login is on the next line".
bool isLabelLine(const QString& f) {
    static const IcuRegex tail(
        u"^\\s*(?:码|碼|号|號|codes?|numbers?|no\\.?|#|s)?\\s*(?:[(（][^)）]*[)）])?\\s*"
        u"(?:(?:is |are |goes |go )?(?:on |in )?(?:the )?(?:next line|following lines?|line below|below)|"
        u"(?:在|见|見)?(?:下一行|下行|下面|下方|如下)|[=:]|->|→)\\s*[.。:]?\\s*$"_s);
    static const IcuRegex bare(u"^\\s*$"_s);
    for (const IcuMatch& m : strongPattern().allMatches(f)) {
        const QStringView rest = QStringView(f).mid(m.whole().start + m.whole().length);
        const bool word = m.whole().length <= 20 && digitCount(m.whole().text) == 0;
        if (tail.test(rest) || (word && bare.test(rest)))
            return true;
    }
    for (const IcuMatch& m : weakPattern().allMatches(f)) {
        if (tail.test(QStringView(f).mid(m.whole().start + m.whole().length)))
            return true;
    }
    return false;
}

int headingLevel(const QString& line) {
    static const IcuRegex heading(u"^ {0,3}(#{1,6})\\s"_s);
    const auto m = heading.firstMatch(line);
    return m ? int(m->group(1).size()) : 0;
}

// Digits spelled as words read as digits: "four seven seven one" reads
// "4771", «四七七一» reads "4771". Three or more in a row only, so "one or
// two" and «一二» stay words.
QString withSpelledDigits(const QString& f) {
    static const IcuRegex english(u"(?<![a-z])(?:zero|oh|one|two|three|four|five|six|seven|eight|nine)(?:[ "
                                  u",-]+(?:zero|oh|one|two|three|four|"
                                  u"five|six|seven|eight|nine)){2,}(?![a-z])"_s);
    static const IcuRegex chinese(u"[零〇一二三四五六七八九幺两](?:\\s*[零〇一二三四五六七八九幺两]){2,}"_s);
    static const QStringList names{u"zero"_s, u"one"_s, u"two"_s,   u"three"_s, u"four"_s,
                                   u"five"_s, u"six"_s, u"seven"_s, u"eight"_s, u"nine"_s};
    static const IcuRegex spacedDigits(u"(?<![0-9.])[0-9](?:[ ,][0-9]){2,}(?![0-9.])"_s);
    QString text = f;
    const QList<IcuMatch> spaced = spacedDigits.allMatches(text);
    for (auto it = spaced.crbegin(); it != spaced.crend(); ++it) {
        QString digits;
        for (QChar c : it->whole().text)
            if (c.isDigit())
                digits += c;
        text.replace(it->whole().start, it->whole().length, digits);
    }
    const QList<IcuMatch> words = english.allMatches(text);
    for (auto it = words.crbegin(); it != words.crend(); ++it) {
        QString digits;
        for (const QString& w : it->whole().text.split(QRegularExpression(u"[ ,-]+"_s), Qt::SkipEmptyParts))
            digits += w == u"oh"_s ? u'0' : QChar(char16_t(u'0' + names.indexOf(w)));
        text.replace(it->whole().start, it->whole().length, digits);
    }
    // «六个八» says six eights.
    static const IcuRegex repeated(u"([两二三四五六七八九])个([零〇一二三四五六七八九])"_s);
    static const QString counts = u"零一二三四五六七八九"_s;
    const QList<IcuMatch> repeats = repeated.allMatches(text);
    for (auto it = repeats.crbegin(); it != repeats.crend(); ++it) {
        const QChar count = it->group(1).at(0);
        const int times = count == u'两' ? 2 : int(counts.indexOf(count));
        text.replace(it->whole().start, it->whole().length, it->group(2).repeated(times));
    }
    const QList<IcuMatch> runs = chinese.allMatches(text);
    static const QString chineseDigits = u"零一二三四五六七八九"_s;
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        QString digits;
        for (QChar c : it->whole().text) {
            if (c.isSpace())
                continue;
            if (c == u'〇')
                digits += u'0';
            else if (c == u'幺')
                digits += u'1';
            else if (c == u'两')
                digits += u'2';
            else
                digits += QChar(char16_t(u'0' + chineseDigits.indexOf(c)));
        }
        text.replace(it->whole().start, it->whole().length, digits);
    }
    return text;
}

bool isSensitiveFolded(const QString& line, const QString& f) {
    if (strongPattern().test(f) || holdsKnownToken(f) || holdsLoginPair(line, f) || holdsCardNumber(f) ||
        holdsIdentityNumber(f) || holdsCardBackCode(f) || holdsGeneratedValue(line) ||
        holdsGluedPassword(line) || holdsSpacedOptionPassword(line) || holdsConnectionString(f) ||
        holdsEncodedLogin(line) || holdsGroupedCode(f) || holdsPasswordBesideSomething(line, f) ||
        holdsCombination(f) || holdsWirelessDigits(f) || holdsCredentialKey(line) ||
        phraseWords(f).longestRun >= 12 || chinesePhraseCharacters(line, nullptr) >= 12 ||
        isKeyBlockStart(f) || isKeyBlockEnd(f))
        return true;
    const QString digits = withSpelledDigits(f);
    return weakWordWithValue(digits) || holdsPaymentPIN(digits);
}

// A sub-heading that files what follows under credentials or accounts:
// "## Passwords", "## Logins", "## Wi-Fi", «## 账号信息». A longer heading
// that only mentions an account ("## Account review with finance") does not.
bool isCredentialHeading(const QString& f) {
    if (strongPattern().test(f))
        return true;
    static const IcuRegex subjects(
        u"(?<![a-z])(?:log[ _-]?ins?|sign[ _-]?ins?|accounts?|accts?|wi-?fi|wlan|ssids?|pins?|vpn|routers?|"
        u"combos?|combinations?|2fa|mfa|otp)(?![a-z])|"
        u"账号|帳號|账户|帳戶|登录|登錄|登陆|用户名|用戶名|无线|無線|热点|熱點|口令|验证码|驗證碼"_s);
    if (!subjects.test(f))
        return false;
    static const IcuRegex word(u"[a-z0-9]+|\\p{Han}{1,2}"_s);
    return word.allMatches(f).size() <= 5;
}

// A line that announces the lines after it, with how many: «VPN 账户信息
// （下面两行）», "the router login is on the next two lines", «Gmail 的登录信息
// 在下一行». Zero when it announces nothing.
int announcedLines(const QString& f) {
    static const IcuRegex announcement(
        u"(?:next|following|below)\\s*(one|two|three|four|[1-4])?\\s*lines?|lines?\\s+below|below\\s*:?\\s*$|"
        u"as follows|follows\\s*:?\\s*$|"
        u"(?:下|下面|以下|下方|后面|後面)\\s*(一|两|兩|二|三|四|[1-4])?\\s*行|如下|见下|見下"_s);
    const auto m = announcement.firstMatch(f);
    if (!m)
        return 0;
    static const IcuRegex about(
        u"(?<![a-z])(?:log[ _-]?ins?|sign[ _-]?ins?|accounts?|credentials?|wi-?fi|wlan|ssid|users?|user "
        u"?names?|pins?|"
        u"keys?|vpn|router|details|info|codes?|combos?|combination|answers?|2fa|mfa|otp|pass|pwd)(?![a-z])|"
        u"账号|帳號|账户|帳戶|登录|登錄|登陆|用户名|用戶名|无线|無線|热点|熱點|信息|資訊|资料|口令|答案|验证码"_s);
    if (!about.test(f) && !strongPattern().test(f) && !weakPattern().test(f))
        return 0;
    static const QStringList counts{u"one"_s, u"two"_s, u"three"_s, u"four"_s};
    static const QString chineseCounts = u"一两二三四兩"_s;
    QString n = m->group(1);
    if (n.isEmpty())
        n = m->group(2);
    if (n.isEmpty())
        return m->whole().text.contains(u"lines"_s) || m->whole().text.contains(u"如下"_s) ||
                       m->whole().text.contains(u"follow"_s) || m->whole().text.contains(u"below"_s)
                   ? 2
                   : 1;
    if (n.at(0).isDigit())
        return n.toInt();
    if (counts.contains(n))
        return int(counts.indexOf(n)) + 1;
    switch (chineseCounts.indexOf(n.at(0))) {
    case 0:
        return 1;
    case 1:
    case 2:
    case 5:
        return 2;
    case 3:
        return 3;
    default:
        return 4;
    }
}

// A Markdown table row's cells, or nothing for a line that is no row.
QStringList tableCells(const QString& line) {
    const QString t = Text::trimmed(line);
    if (!t.startsWith(u'|'))
        return {};
    QStringList cells = t.mid(1).split(u'|');
    if (!cells.isEmpty() && Text::isBlank(cells.constLast()))
        cells.removeLast();
    for (QString& c : cells)
        c = Text::trimmed(c);
    return cells;
}

bool isTableRule(const QStringList& cells) {
    static const IcuRegex rule(u"^:?-{2,}:?$"_s);
    for (const QString& c : cells)
        if (!rule.test(c))
            return false;
    return !cells.isEmpty();
}

// A header that names a secret, password or key column hides the table's
// rows; without one, a row about a Wi-Fi, an account or a service goes when
// it holds a value beside it.
void dropTableRows(const QStringList& lines, const QStringList& foldedLines, QList<bool>& drop) {
    // Whole header cells only: «人口密度» and «条码» name no secret.
    static const IcuRegex secretColumn(
        u"^(?:keys?|psk|pins?|pin "
        u"?codes?|secrets?|pass|pwd|pw|passwords?|tokens?|credentials?|口令|密|码|碼|钥匙|鑰匙|"
        u"key ?/ ?pass(?:word)?)$"_s);
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n;) {
        if (tableCells(lines[i]).isEmpty()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && !tableCells(lines[end]).isEmpty())
            ++end;
        bool secretTable = strongPattern().test(foldedLines[i]);
        // Cells folded one by one: folding the row would join «卡 | 口令».
        for (const QString& cell : tableCells(lines[i]))
            secretTable = secretTable || secretColumn.test(folded(cell));
        for (qsizetype k = i; k < end; ++k) {
            const QStringList cells = tableCells(lines[k]);
            if (secretTable) {
                drop[k] = true;
                continue;
            }
            if (isTableRule(cells) || k == i)
                continue;
            // A row about a Wi-Fi, a device, a service or an account with a
            // value of one word: "| Wi-Fi | HomeNet |", "| Netflix | kai | sunflower |".
            // Amounts, dates, model numbers and addresses are no such value.
            const QString first = folded(cells.value(0));
            if (!weakPattern().test(first) && !mentionsDeviceOrAccount(first))
                continue;
            static const IcuRegex email(u"^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$"_s, IcuRegex::CaseInsensitive);
            for (qsizetype c = 1; c < cells.size(); ++c) {
                const QString value = cells[c].normalized(QString::NormalizationForm_KC);
                if (!value.isEmpty() && !value.contains(u' ') && isAsciiText(value) &&
                    !isOrdinaryValue(value) && !email.test(value))
                    drop[k] = true;
            }
        }
        i = end;
    }
}

int indentation(const QString& line) {
    int n = 0;
    for (QChar c : line) {
        if (c == u' ')
            ++n;
        else if (c == u'\t')
            n += 4;
        else
            break;
    }
    return n;
}

// A block opener of a config file that names credentials or a Wi-Fi:
// "wifi:", "credentials:", "[database]" with its keys below.
bool opensCredentialBlock(const QString& f) {
    static const IcuRegex opener(
        u"^\\s*(?:\\[\\s*([^\\]]+?)\\s*\\]|[\"']?([^:=\"']+?)[\"']?\\s*:\\s*\\{?)\\s*$"_s);
    const auto m = opener.firstMatch(f);
    if (!m)
        return false;
    const QString name = m->hasGroup(1) ? m->group(1) : m->group(2);
    static const IcuRegex subjects(u"(?<![a-z])(?:wi-?fi|wlan|wireless|ssid|auth|login|logins|accounts?|"
                                   u"credentials?|secrets?|vpn|router)(?![a-z])|"
                                   u"无线|無線|热点|熱點|账号|帳號|账户|帳戶|登录|登錄|数据库|邮箱"_s);
    return subjects.test(name) || strongPattern().test(name) || weakPattern().test(name);
}

} // namespace

QString folded(const QString& line) {
    QString text = nfkcCaseFolded(line);
    const QList<IcuMatch> spaced = spacedLetters().allMatches(text);
    for (auto it = spaced.crbegin(); it != spaced.crend(); ++it) {
        QString joined;
        for (QChar c : it->whole().text)
            if (c.isLetter())
                joined += c;
        text.replace(it->whole().start, it->whole().length, joined);
    }
    const QList<uint> scalars = text.toUcs4();
    QList<uint> kept;
    kept.reserve(scalars.size());
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        if (isHanFiller(scalars[i]) && !kept.isEmpty() && isHan(kept.constLast())) {
            qsizetype next = i;
            while (next < scalars.size() && next - i < 3 && isHanFiller(scalars[next]))
                ++next;
            if (next < scalars.size() && isHan(scalars[next])) {
                i = next - 1;
                continue;
            }
        }
        kept.append(scalars[i]);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

bool passesLuhn(QStringView digits) {
    if (digits.isEmpty())
        return false;
    int sum = 0;
    bool twice = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const QChar c = digits.at(i);
        if (!c.isDigit())
            return false;
        int d = c.unicode() - u'0';
        if (twice) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

bool isSensitive(const QString& line) {
    return isSensitiveFolded(line, folded(line));
}

QStringList safeLines(const QStringList& lines) {
    const qsizetype n = lines.size();
    QList<bool> drop(n, false);
    QStringList foldedLines;
    foldedLines.reserve(n);
    for (const QString& line : lines)
        foldedLines.append(folded(line));

    // The value lines after `i`: `count` of them, skipping blank lines, and a
    // lone word after them (a name, then its password).
    auto dropFollowing = [&](qsizetype i, int count) {
        qsizetype next = i + 1;
        for (int taken = 0; taken < count; ++taken) {
            while (next < n && Text::isBlank(lines[next]))
                ++next;
            if (next >= n)
                return;
            drop[next++] = true;
        }
        if (next < n && !Text::isBlank(lines[next]) && !Text::trimmed(lines[next]).contains(u' ') &&
            tableCells(lines[next]).isEmpty() && headingLevel(lines[next]) == 0)
            drop[next] = true;
    };

    static const IcuRegex answerLine(
        u"^\\s*(?:[-*]\\s*)?(?:q|a|ans|answer|question|问|問|答|答案|问题|問題)\\s*[0-9]*\\s*[:.)：]"_s);
    bool inKeyBlock = false;
    int hiddenHeading = 0; // level of the sensitive heading whose lines are hidden
    for (qsizetype i = 0; i < n; ++i) {
        const QString& f = foldedLines[i];
        if (inKeyBlock) {
            drop[i] = true;
            inKeyBlock = !isKeyBlockEnd(f);
            continue;
        }
        if (isKeyBlockStart(f)) {
            drop[i] = true;
            inKeyBlock = !isKeyBlockEnd(f);
            continue;
        }
        const int level = headingLevel(lines[i]);
        if (hiddenHeading > 0) {
            if (level == 0 || level > hiddenHeading) {
                drop[i] = true;
                continue;
            }
            hiddenHeading = 0;
        }
        if (level > 0) {
            if (isCredentialHeading(f) || isSensitiveFolded(lines[i], f)) {
                drop[i] = true;
                hiddenHeading = level;
            }
            continue;
        }
        if (opensCredentialBlock(f)) {
            // A config block: its indented keys, or for an INI section the
            // keys up to the next section or blank line.
            drop[i] = true;
            const bool section = Text::trimmed(lines[i]).startsWith(u'[');
            const int own = indentation(lines[i]);
            qsizetype k = i + 1;
            for (; k < n && !Text::isBlank(lines[k]); ++k) {
                if (section ? Text::trimmed(lines[k]).startsWith(u'[') : indentation(lines[k]) <= own)
                    break;
                drop[k] = true;
            }
            if (k == i + 1)
                dropFollowing(i, 1);
            continue;
        }
        const int announced = announcedLines(f);
        const bool label = isLabelLine(f);
        if (!label && announced == 0 && !isSensitiveFolded(lines[i], f))
            continue;
        drop[i] = true;
        if (announced > 0 || label)
            dropFollowing(i, std::max(announced, 1));
        // The answers under a security question.
        if (strongPattern().test(f)) {
            for (qsizetype k = i + 1; k < n && k <= i + 6 && answerLine.test(foldedLines[k]); ++k)
                drop[k] = true;
        }
    }

    dropTableRows(lines, foldedLines, drop);

    // A lone password-like word on a line of its own after a line about a
    // Wi-Fi, a device or an account: "WiFi HomeNet5G" then "sunflower88".
    for (qsizetype i = 1; i < n; ++i) {
        const QString t = Text::trimmed(lines[i]);
        if (drop[i] || t.isEmpty() || t.contains(u' '))
            continue;
        qsizetype previous = i - 1;
        while (previous > 0 && Text::isBlank(lines[previous]))
            --previous;
        const QString& p = foldedLines[previous];
        const bool about = drop[previous] || weakPattern().test(p) || mentionsDeviceOrAccount(p);
        const QString word = t.normalized(QString::NormalizationForm_KC);
        if (about && (isPasswordLike(word) || isCommonPassword(word)))
            drop[i] = true;
    }

    // A recovery phrase spread over lines that hold nothing but its words.
    for (qsizetype i = 0; i < n;) {
        if (!phraseWords(foldedLines[i]).onlyListWords) {
            ++i;
            continue;
        }
        qsizetype end = i;
        int total = 0;
        while (end < n && phraseWords(foldedLines[end]).onlyListWords)
            total += phraseWords(foldedLines[end++]).total;
        if (total >= 12)
            for (qsizetype k = i; k < end; ++k)
                drop[k] = true;
        i = end;
    }
    // The same in Chinese characters.
    for (qsizetype i = 0; i < n;) {
        bool only = false;
        chinesePhraseCharacters(lines[i], &only);
        if (!only) {
            ++i;
            continue;
        }
        qsizetype end = i;
        int total = 0;
        for (; end < n; ++end) {
            bool onlyHere = false;
            const int count = chinesePhraseCharacters(lines[end], &onlyHere);
            if (!onlyHere)
                break;
            total += count;
        }
        if (total >= 12)
            for (qsizetype k = i; k < end; ++k)
                drop[k] = true;
        i = end;
    }

    QStringList kept;
    for (qsizetype i = 0; i < n; ++i)
        if (!drop[i])
            kept.append(lines[i]);
    return kept;
}

} // namespace MemoryCredentialFilter
