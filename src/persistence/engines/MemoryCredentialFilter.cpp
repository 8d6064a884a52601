#include "engines/MemoryCredentialFilter.h"

#include "engines/RecoveryPhraseWords.h"
#include "support/IcuRegex.h"
#include "support/Text.h"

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
    case u'-': case u'.': case u'_': case u'*': case u'~': case u'|': case u'/': case u'\\': case u'+':
    case 0x00B7: case 0x30FB: case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2022:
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
        u"one[ _-]?time[ _-]?(?:code|password|pin)|unseal[ _-]?key|requirepass|masterauth|sshpass|"
        u"(?:door|gate|garage|alarm|keypad|lockbox|entry)[ _-]?(?:code|combo|combination|pin)|"
        // Pinyin of 密码 and 密钥 as words of their own.
        u"(?<![a-z])mi[ _-]?(?:ma|yao)(?![a-z])|"
        u"(?<![a-z0-9])sk-[a-z0-9_-]{8,}|gh[pousr]_[a-z0-9]{20,}|github_pat_[a-z0-9_]{20,}|"
        u"(?<![a-z0-9])(?:akia|asia)[0-9a-z]{16}|xox[abprs]-[a-z0-9-]{10,}|aiza[0-9a-z_-]{30,}|"
        u"(?<![a-z0-9])eyj[a-z0-9_-]{10,}\\.[a-z0-9_-]{10,}|"
        // A password in a URL's user part.
        u"[a-z][a-z0-9+.-]*://[^\\s/@:]+:[^\\s/@]+@|"
        // Basic authentication: credentials after a user option, or encoded.
        u"(?<![a-z0-9-])(?:-u|--user)[ =]?[^\\s:/]+:[^\\s@]+|basic [a-z0-9+/]{8,}=*|"
        u"密码|密碼|密钥|密鑰|私钥|私鑰|秘钥|秘鑰|金鑰|令牌|權杖|授权码|授權碼|恢复码|恢復碼|备用码|備用碼|"
        u"安全码|安全碼|助记词|助記詞|银行卡号|銀行卡號|信用卡号|信用卡號|门禁码|門禁碼|开门码|開門碼|"
        u"门锁码|門鎖碼|密保|支付码"_s);
    return pattern;
}

// Words that name a credential but are everyday words too: they drop a line
// only with a value beside them.
const IcuRegex& weakPattern() {
    static const IcuRegex pattern(
        u"(?<![a-z0-9])(?:pass|pwd|pw|pin(?:[ _-]?code)?|otp|totp|2fa|mfa|cvv2?|cvc2?|wi-?fi|wlan|ssid|"
        u"log[ _-]?in|user(?:[ _-]?name)?|account|acct|mnemonic|access[ _-]?code|security[ _-]?code|"
        u"verification[ _-]?code|basic[ _-]?auth|door|gate|garage)(?![a-z])|"
        u"(?<![a-z0-9]|[0-9] )mm(?![a-z])|"
        u"口令|卡号|卡號|验证码|驗證碼|动态码|動態碼|校验码|校驗碼|身份证号?|身份證號?|门禁|門禁|门锁|門鎖|"
        u"车库门?|車庫門?|大门|大門|房门|房門|无线|無線|热点|熱點|账号|帳號|账户|帳戶|登录|登錄|登陆|用户名|用戶名"_s);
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

// A weak word with its value: after a separator a value-like word (any word
// for a Chinese label, whose values are often Chinese too), or a number of
// three digits or more after the word itself ("PIN 4829", "卡号6222…").
bool hasValueAfter(QStringView rest, bool chineseWord) {
    static const IcuRegex lead(u"^\\s*(?:码|碼|号|號|code|number|no\\.?|#)?\\s*"
                               u"(?:(=|:|->|→)|(is|was|是|为|為))?\\s*(\\S*)"_s);
    const auto m = lead.firstMatch(rest);
    if (!m)
        return false;
    const QString token = m->group(3);
    if (token.isEmpty())
        return false;
    // A year followed by more words is a date: "bus pass 2025 renewal".
    static const IcuRegex year(u"^(?:199|20[0-3])[0-9]$"_s);
    const bool dated = year.test(token) && !Text::isBlank(rest.mid(m->whole().start + m->whole().length));
    if (digitCount(token) >= 3 && !isHan(token.toUcs4().front()) && !dated)
        return true;
    if (!m->hasGroup(1))
        return false;
    if (chineseWord)
        return true;
    if (!isAsciiText(token))
        return false;
    if (digitCount(token) > 0 || hasSymbol(token))
        return true;
    // A bare word that ends the line: "pass: letmein".
    const qsizetype after = m->whole().start + m->whole().length;
    return Text::isBlank(rest.mid(after));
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
bool holdsLoginPair(const QString& original, const QString& f) {
    static const IcuRegex loginWords(
        u"(?<![a-z])(?:log[ _-]?in|sign[ _-]?in|user(?:[ _-]?name)?|account|acct|email)(?![a-z])|"
        u"账号|帳號|账户|帳戶|登录|登錄|登陆|用户名|用戶名|邮箱|郵箱"_s);
    static const IcuRegex accountName(
        u"(?<![a-z0-9/.~_-])(?:admin|administrator|root|sa|guest|pi|ubuntu|postgres|test|user)"
        u"(?:\\s+/\\s*|\\s*/\\s+)\\S{3,}|"
        u"(?<![a-z0-9/.~_-])(?:admin|administrator|root|sa|guest|pi|ubuntu|postgres|test|user)[/:]"
        u"(?=\\S*[0-9!@#$%^&*])\\S{3,}"_s);
    if (accountName.test(f))
        return true;
    // Any two plain words around a slash in a line about logging in.
    static const IcuRegex slashPair(u"(?<![^\\s:=])[A-Za-z0-9._@+-]{2,}\\s*/\\s*(\\S{3,})"_s);
    const bool aboutLogin = loginWords.test(f);
    for (const IcuMatch& m : slashPair.allMatches(original)) {
        if (aboutLogin)
            return true;
        // Without such a word only a spaced slash before a password-like word.
        const QString right = m.group(1);
        const bool spaced = m.whole().text.contains(u" /"_s) || m.whole().text.contains(u"/ "_s);
        bool lower = false, digit = false;
        for (QChar c : right) {
            lower = lower || c.isLower();
            digit = digit || c.isDigit();
        }
        if (spaced && right.size() >= 6 && ((lower && digit) || hasSymbol(right)))
            return true;
    }
    return false;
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
        u"解锁|解鎖|锁屏|鎖屏|开机|開機|保险柜|保險櫃|保险箱|保險箱|大门|房门|进门|"
        u"(?<![a-z])(?:unlock|lock ?screen|phone lock|safe)(?![a-z])"_s);
    static const IcuRegex length(u"[0-9一二三四五六七八]\\s*(?:位|-?digits?(?![a-z]))"_s);
    static const IcuRegex number(
        u"(?<![0-9.,:/¥$-])[0-9]{4,8}(?![0-9]|\\s*(?:元|块|塊|rmb|¥|yuan|usd|eur|%|个|個|次|天|号|號|日|月|年|"
        u"点|點|分|秒|人|小时|小時|min|km|kg|[/:.,-][0-9]))"_s);
    const bool unlocks = unlock.test(f);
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
    static const IcuRegex option(u"(?<![A-Za-z0-9_-])-p(?:'[^']+'|\"[^\"]+\"|"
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

bool isSensitiveFolded(const QString& line, const QString& f) {
    return strongPattern().test(f) || weakWordWithValue(f) || holdsLoginPair(line, f) || holdsCardNumber(f) ||
           holdsIdentityNumber(f) || holdsPaymentPIN(f) || holdsGeneratedValue(line) || holdsGluedPassword(line) ||
           phraseWords(f).longestRun >= 12 || isKeyBlockStart(f) || isKeyBlockEnd(f);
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
        const bool label = isLabelLine(f);
        if (!label && !isSensitiveFolded(lines[i], f))
            continue;
        drop[i] = true;
        if (level > 0) {
            hiddenHeading = level;
            continue;
        }
        if (label) {
            // The value, and a second bare word after it (a name, then its password).
            qsizetype next = i + 1;
            while (next < n && Text::isBlank(lines[next]))
                ++next;
            if (next < n) {
                drop[next] = true;
                if (next + 1 < n && !Text::isBlank(lines[next + 1]) &&
                    !Text::trimmed(lines[next + 1]).contains(u' '))
                    drop[next + 1] = true;
            }
        }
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

    QStringList kept;
    for (qsizetype i = 0; i < n; ++i)
        if (!drop[i])
            kept.append(lines[i]);
    return kept;
}

} // namespace MemoryCredentialFilter
