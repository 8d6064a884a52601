// Labels and keys: credential words wherever they stand, everyday words with
// a value beside them, keys of config files in their syntaxes, and labels
// that leave their value to the next line.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/memoryfilter/MemoryFilterRules.h"
#include "support/Text.h"

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

namespace {

// A weak word with its value: after a separator a value-like word (any word
// for a Chinese label, whose values are often Chinese too), or a number of
// three digits or more after the word itself ("PIN 4829", "卡号6222…").
// Keys are read in the syntaxes of config files too: quoted ("pw": "x"),
// with the thing they are for ("pin for the garage: 4821"), or naming the
// key of a Wi-Fi ("Wi-Fi key: …").
bool hasValueAfter(QStringView rest, bool chineseWord, bool nameWord, bool separated, bool shortWord) {
    static const IcuRegex lead(
        u"^[\"'`]?[\\s_-]*(?:码|碼|号|號|code|number|no\\.?|#|key|psk|pw|pass|pwd)?[\"'`]?\\s*"
        u"(?:(?:for|of|on|at|to|in)\\s+(?:the\\s+|my\\s+|our\\s+)?[^\\s:=]{1,24}[\"'`]?\\s*(?=[:=]))?"
        u"(?:(=>|=|:|->|→)|(is|was|as|是|为|為|"_s +
        otherLanguageCopulas() + u"))?\\s*(\\S*)"_s);
    // What a short label is for, before its separator: "pw ig: …", "key
    // netflix = …"; then only a password-shaped value counts.
    static const IcuRegex forWhat(u"^\\s+[^\\s:=]{1,16}(?:\\s+[^\\s:=]{1,16})?\\s*[:=]\\s*(\\S+)"_s);
    if (const auto w = forWhat.firstMatch(rest); w && isPasswordLike(strippedToken(w->group(1))))
        return true;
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
    if (!m->hasGroup(1) && !separated)
        // Right after the word only a password-like value: "pass K4fka!",
        // "pw Latte-Foam-30".
        return (digitCount(token) > 0 && hasSymbol(token) && isAsciiText(token) && token.size() >= 5) ||
               (shortWord && isPasswordLike(token));
    if (chineseWord)
        return true;
    if (!isAsciiText(token))
        return false;
    if (digitCount(token) > 0 || hasSymbol(token))
        return true;
    // A bare word that ends the line: "pass: letmein"; not a user's name
    // alone ("become_user: postgres").
    if (nameWord)
        return false;
    const qsizetype after = m->whole().start + m->whole().length;
    return Text::isBlank(strippedToken(rest.mid(after)));
}

} // namespace

// Words that name a credential wherever they stand, and values that are keys
// whatever surrounds them. Read on the folded form, so lower case only.
const IcuRegex& strongPattern() {
    static const IcuRegex pattern(
        u"authorization|bearer|token|passwd|passphrase|passcode|secret|api[ _-]?key|"
        // A passphrase however the word is split, and the answers that reset
        // an account.
        u"pass[ _.-]phrase|(?:ssh|gpg|pgp|signing|wallet|vault)[ _-]?key[ _-]?phrase|"
        u"(?:security|recovery)[ _-]?answers?|口令短语|口令短語|加密短语|加密短語|"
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
        // A password in a URL's user part, the user left empty or not; a
        // placeholder there ("<password>", read as "⋯") is none.
        u"[a-z][a-z0-9+.-]*://[^\\s/@:]*:(?!\\x{22EF}@)[^\\s/]+@|"
        // Basic authentication: credentials after a user option, or encoded.
        u"(?<![a-z0-9-])(?:-u|--user)[ =]?[^\\s:/]+:[^\\s@]+|basic [a-z0-9+/]{8,}=*|"
        u"密码|密碼|密钥|密鑰|私钥|私鑰|秘钥|秘鑰|金鑰|令牌|權杖|授权码|授權碼|恢复码|恢復碼|备用码|備用碼|"
        u"通关密语|通關密語|安全码|安全碼|助记词|助記詞|银行卡号|銀行卡號|信用卡号|信用卡號|门禁码|門禁碼|开门码|開門碼|"
        u"门锁码|門鎖碼|密保|支付码|安全问题|安全問題|密码锁|密碼鎖|挂锁|掛鎖|密码箱|密碼箱|"_s +
        otherLanguageStrongWords());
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
        u"加密|解锁|解鎖|开机|開機|答案|授权|授權|"
        // A key drawn before the value stands for its label.
        u"\\x{1F511}|\\x{1F5DD}|"_s +
        otherLanguageWeakWords());
    return pattern;
}

// Longer words that hold a credential word without naming one: a field of
// study («密码学», «密码子») or the absence of a password ("passwordless",
// «无密码登录»).
QList<IcuMatch> credentialWords(const QString& f) {
    static const IcuRegex notCredential(u"p[a@4]ss[ _.-]?w[o0]rd[ _-]?less|无密码|無密碼|免密码|免密碼|"
                                        u"密码学|密碼學|密码子|密碼子"_s);
    QList<IcuMatch> words = strongPattern().allMatches(f);
    if (words.isEmpty())
        return words;
    const QList<IcuMatch> others = notCredential.allMatches(f);
    words.removeIf([&](const IcuMatch& w) {
        for (const IcuMatch& o : others)
            if (w.whole().start >= o.whole().start &&
                w.whole().start + w.whole().length <= o.whole().start + o.whole().length)
                return true;
        return false;
    });
    return words;
}

bool namesCredential(const QString& f) {
    return !credentialWords(f).isEmpty();
}

// The string a Wi-Fi QR code holds, "WIFI:S:Home;T:WPA;P:sunflower88;;": a
// password when its P field holds one; an open network's string
// ("T:nopass", no P field) is no credential.
const IcuRegex& wifiCode() {
    static const IcuRegex code(u"wifi:((?:[a-z]:(?:[^;\\\\]|\\\\.)*;)+);?"_s, IcuRegex::CaseInsensitive);
    return code;
}

bool holdsWifiCodePassword(const QString& f) {
    // A placeholder read as "⋯" holds no password.
    static const IcuRegex password(u"(?:^|;)p:(?!\\x{22EF};)(?:[^;\\\\]|\\\\.)+;"_s, IcuRegex::CaseInsensitive);
    for (const IcuMatch& m : wifiCode().allMatches(f))
        if (password.test(m.group(1)))
            return true;
    return false;
}

QString withoutOpenWifiCodes(const QString& text) {
    QString kept = text;
    const QList<IcuMatch> codes = wifiCode().allMatches(text);
    for (auto it = codes.crbegin(); it != codes.crend(); ++it)
        kept.replace(it->whole().start, it->whole().length, QString(it->whole().length, u' '));
    return kept;
}

bool weakWordWithValue(const QString& f) {
    for (const IcuMatch& m : weakPattern().allMatches(f)) {
        const IcuGroup& w = m.whole();
        const bool chineseWord = isHan(w.text.toUcs4().front());
        static const IcuRegex nameWords(u"^(?:user(?:[ _-]?name)?|log[ _-]?in|account|acct|identifiants?|"
                                        u"utilisateur|benutzer(?:name)?|usuario|utente|usu[aá]rio|"
                                        u"utilizador|логин)$"_s);
        const bool drawnKey = !w.text.isEmpty() && w.text.at(0).isSurrogate();
        static const IcuRegex shortWords(u"^(?:pw|pwd|psw|pswd)$"_s);
        if (hasValueAfter(QStringView(f).mid(w.start + w.length), chineseWord, nameWords.test(w.text), drawnKey,
                          shortWords.test(w.text)))
            return true;
    }
    return false;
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
    auto value = [](const QString& v) { return !isOrdinaryValue(v) && !v.contains(QChar(0x22EF)); };
    for (const IcuMatch& m : xml.allMatches(line))
        if (named(m.group(1)) && value(m.group(2)))
            return true;
    for (const IcuMatch& m : assignment.allMatches(line))
        if (named(m.group(1)) && value(m.group(2)))
            return true;
    return false;
}

// A line that names a credential and leaves its value to the next line:
// "Gmail 密码：", "PIN:", "the login is on the next line".
bool isLabelLine(const QString& f) {
    static const IcuRegex tail(
        u"^\\s*(?:码|碼|号|號|codes?|numbers?|no\\.?|#|s)?\\s*(?:[(（][^)）]*[)）])?\\s*"
        u"(?:(?:is |are |goes |go )?(?:on |in )?(?:the )?(?:next line|following lines?|line below|below)|"
        u"(?:在|见|見)?(?:下一行|下行|下面|下方|如下)|[=:]|->|→)\\s*[.。:]?\\s*$"_s);
    static const IcuRegex bare(u"^\\s*$"_s);
    for (const IcuMatch& m : credentialWords(f)) {
        const QStringView rest = QStringView(f).mid(m.whole().start + m.whole().length);
        // A word that ends the line is a label only after a few words at
        // most: "Gmail 密码", not "docker login asks for the password".
        static const IcuRegex fewWords(u"^\\s*(?:\\S+\\s+){0,3}\\S*$"_s);
        const bool word = m.whole().length <= 20 && digitCount(m.whole().text) == 0 &&
                          fewWords.test(QStringView(f).left(m.whole().start));
        if (tail.test(rest) || (word && bare.test(rest)))
            return true;
    }
    for (const IcuMatch& m : weakPattern().allMatches(f)) {
        if (tail.test(QStringView(f).mid(m.whole().start + m.whole().length)))
            return true;
    }
    return isTableLabel(f) || isKeePassLabel(f);
}

namespace {

// The key of a KeePass XML entry when it names a credential:
// "<Key>Password</Key>", "<Key>Pass</Key>", "<Key>PIN</Key>".
bool keePassCredentialKey(const QString& f) {
    static const IcuRegex key(u"<key>\\s*([^<]{1,40}?)\\s*</key>"_s);
    for (const IcuMatch& m : key.allMatches(f)) {
        const QString name = m.group(1);
        if (namesCredential(name) || weakPattern().test(name) || !tableWords(name, WordKind::password).isEmpty() ||
            !tableWords(name, WordKind::code).isEmpty())
            return true;
    }
    return false;
}

} // namespace

bool holdsKeePassSecret(const QString& f) {
    static const IcuRegex protectedValue(u"<value\\s+protectinmemory\\s*=\\s*[\"']true[\"']\\s*>\\s*[^<\\s]"_s);
    static const IcuRegex value(u"<value(?:\\s[^>]*)?>\\s*[^<\\s]"_s);
    return protectedValue.test(f) || (keePassCredentialKey(f) && value.test(f));
}

bool isKeePassLabel(const QString& f) {
    static const IcuRegex value(u"<value"_s);
    return keePassCredentialKey(f) && !value.test(f);
}

} // namespace MemoryCredentialFilter::Rules
