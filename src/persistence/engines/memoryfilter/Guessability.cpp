// Passwords by guessability: words a person would pick, beside what they
// open, told from versions, product names and the other values of notes.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/PasswordStrength.h"
#include "engines/memoryfilter/MemoryFilterRules.h"

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

// Shapes of everyday values that sit beside account words and devices:
// versions and image tags, dates, times, amounts, ports and ids, paths and
// addresses, hex colours, file names, tickets and model numbers.
bool isOrdinaryValue(QStringView token, bool productsToo) {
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

// A word a person would pick as a password: judged by how a cracker would
// guess it, not by where it stands. Words built from dictionary words or
// names with digits or symbols added, or random-looking ones; versions,
// dates, amounts, product names and the like are not.
PasswordShape passwordShape(QStringView raw) {
    const QString token = strippedToken(raw);
    // A word that ends a sentence keeps its "?" or "!" ("router slow
    // again?", "laptop fixed!"): marks around letters alone are punctuation.
    static const IcuRegex punctuated(u"^[¿¡]*\\p{L}+[?!.…]+$|^[¿¡]+\\p{L}+$"_s);
    if (punctuated.test(token))
        return PasswordShape::none;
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
    if (!built) {
        // Judged as a whole, a word, a symbol and digits is a password
        // however guessable the word ("Esfahan#71": a place name the
        // dictionaries lack).
        static const IcuRegex wordSymbolDigits(
            u"^(?:\\p{L}{3,}[!#$%&*@?~^+=]+[0-9]{2,}|[0-9]{2,}[!#$%&*@?~^+=]+\\p{L}{3,}|"
            u"\\p{L}{3,}[0-9]{2,}[!#$%&*@?~^+=]+)$"_s);
        return wordSymbolDigits.test(token) ? PasswordShape::marked : PasswordShape::none;
    }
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

// A word beside a device, a service or an account that a person would pick
// as its password: «电脑开机 Lenovo@123», "my gmail is hunter2!",
// "WiFi HomeNet5G sunflower88".
bool mentionsDeviceOrAccount(const QString& f) {
    static const IcuRegex things(
        u"(?<![a-z])(?:wi-?fi|wlan|ssid|router|modem|nas|laptop|pc|computer|desktop|phone|iphone|ipad|tablet|"
        u"usb|disk|drive|bitlocker|veracrypt|vault|zip|rar|vpn|server|vps|ssh|database|db|mysql|redis|"
        u"postgres|"
        u"gmail|e-?mail|mail|mailbox|inbox|outlook|hotmail|yahoo|icloud|apple "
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

bool holdsPasswordBesideSomething(const QString& line, const QString& f) {
    if (!mentionsDeviceOrAccount(f))
        return false;
    // Case tells a model number from a password: read the words as written.
    const QString written = line.normalized(QString::NormalizationForm_KC);
    static const IcuRegex words(u"[^\\s\\p{Han}，。：；、（）:=|,]+"_s);
    // Where a value stands: after "is", a colon or an equals sign, or last
    // in its clause and not after a word that makes it a name ("from
    // shop88", "project apollo11").
    static const IcuRegex valueBefore(u"(?:(?<![a-z])(?:is|are|was|as|uses|use|using)|是|为|為|[:：=])\\s*$"_s,
                                      IcuRegex::CaseInsensitive);
    static const IcuRegex nameBefore(u"(?<![a-z])(?:from|of|the|a|an|for|in|at|on|to|by|project|folder|group|"
                                     u"named|called|file|repo|channel|"
                                     u"team|campaign|tag|branch|version|model)\\s*$"_s,
                                     IcuRegex::CaseInsensitive);
    static const IcuRegex clauseEnd(u"^\\s*(?:$|[\\p{Han}，。；、,.;!！)）])"_s);
    const bool sshLike = isSshLikeCommand(f);
    for (const IcuMatch& m : words.allMatches(written)) {
        if (sshLike && isRemoteDestination(m.whole().text))
            continue;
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

} // namespace MemoryCredentialFilter::Rules
