// Phrases, codes and combinations: card and identity numbers, PINs beside
// what they open, lock combinations and recovery phrases.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/RecoveryPhraseWords.h"
#include "engines/PasswordStrength.h"
#include "engines/memoryfilter/MemoryFilterRules.h"
#include "support/Text.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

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

bool mentionsWallet(const QString& f) {
    static const IcuRegex wallet(
        u"(?<![a-z])(?:wallet|metamask|imtoken|ledger|trezor|tokenpocket|trust ?wallet|bitcoin|btc|ethereum|eth|"
        u"crypto|seed)(?![a-z])|钱包|錢包|比特币|比特幣|以太坊|助记|助記|冷钱|冷錢"_s);
    return wallet.test(f);
}

// The longest run of characters of the Chinese recovery list written
// together, "的一是在不了有和人这中大" beside a wallet: prose holds such
// runs too, so this counts only beside a wallet's name.
int chineseMnemonicRun(const QString& line) {
    int longest = 0, run = 0;
    for (const char32_t c : line.toUcs4()) {
        if (isHan(c) && RecoveryPhraseWords::containsChinese(c)) {
            longest = std::max(longest, ++run);
        } else {
            run = 0;
        }
    }
    return longest;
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
    if (turns.test(f) || (things.test(f) && combo.test(f)))
        return true;
    // Beside a lock or a dial, turns written as "right to 42", "R 36 L 12"
    // or «右转到 42», and numbers to turn the wheels to ("turn to 3, 7, 1",
    // «转到 3 7 1»).
    static const IcuRegex dials(u"(?<![a-z])dials?(?![a-z])|转盘|轉盤|拨盘|撥盤"_s);
    if (!things.test(f) && !dials.test(f))
        return false;
    static const IcuRegex turn(
        u"(?:(?<![a-z])(?:left|right|l|r|clockwise|counter-?clockwise|anti-?clockwise)|"
        u"左|右|顺时针|逆时针)\\s*(?:(?:[0-9]\\s*)?turns?\\s*)?(?:to|转到|轉到|转|轉|拨到|撥到)?\\s*"
        u"[0-9]{1,2}(?![0-9])"_s);
    int turnsSeen = 0;
    qsizetype end = -1;
    for (const IcuMatch& m : turn.allMatches(f)) {
        // Turns follow one another with little but punctuation between.
        static const IcuRegex between(u"^[\\s,，、;；.。]*(?:then|and|再|然后)?[\\s,，、]*$"_s);
        turnsSeen =
            end >= 0 && between.test(QStringView(f).mid(end, m.whole().start - end)) ? turnsSeen + 1 : 1;
        end = m.whole().start + m.whole().length;
        if (turnsSeen >= 2)
            return true;
    }
    static const IcuRegex wheels(
        u"(?:(?<![a-z])(?:turn|turned|set|spin|roll|dial)(?![a-z])|转到|轉到|拨到|撥到|调到|調到)[^0-9]{0,16}"
        u"(?<![0-9.:/])[0-9]{1,2}(?:(?:\\s*[,，、]\\s*|\\s+)[0-9]{1,2}){2,}(?![0-9.:/])"_s);
    return wheels.test(f);
}

// An unlock pattern as the row of dots it joins: "phone unlock pattern
// 1-5-9-6-3", «手机解锁图案 1→5→9→6».
bool holdsUnlockPattern(const QString& f) {
    static const IcuRegex pattern(
        u"(?<![a-z])(?:(?:unlock|lock ?screen|screen|phone|tablet|ipad|android)\\W{0,3}(?:pattern|gesture)|"
        u"(?:pattern|gesture)\\W{0,3}(?:unlock|lock))(?![a-z])|解锁图案|解鎖圖案|图案解锁|圖案解鎖|手势|手勢"_s);
    static const IcuRegex dots(u"(?<![0-9])[1-9](?:\\s*[-–>→,、 ]?\\s*[1-9]){3,8}(?![0-9])"_s);
    return pattern.test(f) && dots.test(f);
}

// A PIN described by what it is beside its digits: "debit card PIN is mum's
// birthday 0612", «工行卡取款 妈妈生日 0612».
bool holdsDescribedPIN(const QString& f) {
    static const IcuRegex pin(u"(?<![a-z])(?:pins?|atm|debit)(?![a-z])|取款|支付|付款|解锁|解鎖|开机|開機"_s);
    static const IcuRegex described(
        u"(?<![a-z])(?:birthday|born|birth|anniversary)(?![a-z])|生日|出生|纪念日|紀念日"_s);
    static const IcuRegex number(u"(?<![0-9.:/-])[0-9]{4,8}(?![0-9.:/-])"_s);
    return pin.test(f) && described.test(f) && number.test(f);
}

// Card numbers: 13 to 19 digits, grouped or not, of a card issuer's first
// digit, that pass the Luhn check; order and tracking numbers mostly fail it.
bool holdsCardNumber(const QString& f) {
    static const IcuRegex run(u"(?<![0-9a-z])[2-6](?:[ .-]?[0-9]){12,18}(?![0-9])"_s);
    static const IcuRegex orderWords(
        u"订单|訂單|单号|單號|运单|運單|快递|快遞|物流|发票|發票|流水|(?<![a-z])(?:order|tracking|invoice|parcel)"_s);
    static const IcuRegex cardWords(u"卡|(?<![a-z])(?:card|visa|mastercard|amex|unionpay)"_s);
    for (const IcuMatch& m : run.allMatches(f)) {
        // The run may go on into an expiry ("… 1767 11/26"): a card is any
        // stretch of it that ends where a group ends.
        const QString text = m.whole().text;
        QString digits;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!text.at(i).isDigit())
                continue;
            digits += text.at(i);
            const bool groupEnds = i + 1 == text.size() || !text.at(i + 1).isDigit();
            if (!groupEnds || digits.size() < 13 || digits.size() > 19 || !passesLuhn(digits))
                continue;
            if (orderWords.test(f) && !cardWords.test(f))
                continue;
            return true;
        }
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
        u"(?<![0-9a-z.,:/"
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

// The words of a line on the recovery-phrase list: how many in the longest
// run, and whether the line holds nothing else (numbering and punctuation
// aside).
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

} // namespace MemoryCredentialFilter::Rules

namespace MemoryCredentialFilter {

using namespace Rules;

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

} // namespace MemoryCredentialFilter

namespace MemoryCredentialFilter::Rules {

// One code of a run as services print backup and single-use codes: six to
// ten digits ("48213377", "4821 3377"), or two to four groups of four or
// five letters and digits ("qjcm fbww", "7kq2-x9tp"). Its shape, the same
// for every code of one run; empty when the item is no such code.
QString oneTimeCodeShape(QStringView item) {
    static const IcuRegex digits(u"^\\s*([0-9]{3,5}[ -]?[0-9]{3,5}|[0-9]{6,10})\\s*$"_s);
    static const IcuRegex groups(u"^\\s*([a-z0-9]{4,5}(?:[ -][a-z0-9]{4,5}){1,3})\\s*$"_s);
    const QString text = item.toString();
    if (const auto d = digits.firstMatch(text)) {
        QString joined = d->group(1);
        joined.remove(u' ');
        joined.remove(u'-');
        if (joined.size() < 6 || joined.size() > 10)
            return {};
        // A date written as digits is no code: "20240301".
        static const IcuRegex date(u"^(?:19|20)[0-9]{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12][0-9]|3[01])$"_s);
        if (date.test(joined))
            return {};
        return u"d"_s + QString::number(joined.size());
    }
    if (const auto g = groups.firstMatch(text)) {
        const QStringList parts = g->group(1).split(QRegularExpression(u"[ -]"_s));
        QString shape = u"g"_s;
        for (const QString& part : parts) {
            // A word among the groups makes it prose: "blue team", "red door".
            if (digitCount(part) == 0 && PasswordStrength::estimate(part).wordCharacters == part.size())
                return {};
            shape += QString::number(part.size());
        }
        return shape;
    }
    return {};
}

namespace {

// Whether codes of one shape make a run: three or more with letters, four
// or more of digits alone; digits that share their first three are a series
// of numbers (postal codes, a block of order numbers), not codes.
bool isCodeRun(const QStringList& items) {
    if (items.size() < 3)
        return false;
    const QString shape = oneTimeCodeShape(items.front());
    if (shape.isEmpty())
        return false;
    QStringList heads;
    for (const QString& item : items) {
        if (oneTimeCodeShape(item) != shape)
            return false;
        QString joined = Text::trimmed(item);
        joined.remove(u' ');
        joined.remove(u'-');
        heads.append(joined.left(3));
    }
    if (!shape.startsWith(u'd'))
        return true;
    heads.removeDuplicates();
    return items.size() >= 4 && heads.size() > 1;
}

// Numbers named as ids are no codes: "orders", "tracking", «快递单号».
bool namesIds(const QString& f) {
    static const IcuRegex ids(
        u"(?<![a-z])(?:orders?|invoices?|tickets?|tracking|shipments?|parcels?|packages?|phones?|tel|"
        u"receipts?|bookings?|reservations?|ids?|refs?|references?|serials?)(?![a-z])|"
        u"订单|訂單|单号|單號|快递|快遞|工单|工單|发票|發票|电话|電話|编号|編號"_s);
    return ids.test(f);
}

} // namespace

// A run of one-time codes on one line, after any heading: "single-use codes
// for the bank: qjcm fbww, tpxr mkdz, vhlq nsyc", "google 48213377 90317265
// 11820934 55609127".
bool holdsCodeRun(const QString& f) {
    if (namesIds(f))
        return false;
    static const QRegularExpression listSeparator(u"\\s*[,;，、]\\s*"_s);
    static const QRegularExpression groupSeparator(u"[ -]+"_s);
    QStringList parts = Text::trimmed(f).split(listSeparator);
    if (parts.size() >= 3) {
        // Codes apart by commas: the first stands after its heading, as
        // many groups as the second has.
        const qsizetype groups = parts[1].split(groupSeparator, Qt::SkipEmptyParts).size();
        const QStringList lead = parts[0].split(QRegularExpression(u"[\\s:：]+"_s), Qt::SkipEmptyParts);
        if (lead.size() < groups)
            return false;
        parts[0] = lead.mid(lead.size() - groups).join(u' ');
        while (!parts.back().isEmpty() && QStringView(u".。").contains(parts.back().back()))
            parts.back().chop(1);
        return isCodeRun(parts);
    }
    // Codes apart by blanks: the digits that end the line.
    const QStringList words = Text::trimmed(f).split(QRegularExpression(u"[\\s:：]+"_s), Qt::SkipEmptyParts);
    QStringList codes;
    for (auto it = words.crbegin(); it != words.crend() && oneTimeCodeShape(*it).startsWith(u'd'); ++it)
        codes.prepend(*it);
    return isCodeRun(codes);
}

// A run of one-time codes one a line, whatever heads it ("google" and the
// codes under it): the lines of the run.
QList<qsizetype> codeRunLines(const QStringList& foldedLines) {
    static const IcuRegex bullet(u"^\\s*(?:[-*•]\\s+|[0-9]{1,2}[.)]\\s+)?"_s);
    QList<qsizetype> found;
    const qsizetype n = foldedLines.size();
    for (qsizetype i = 0; i < n;) {
        QStringList items;
        qsizetype end = i;
        for (; end < n; ++end) {
            QString item = foldedLines[end];
            if (const auto b = bullet.firstMatch(item))
                item = item.mid(b->whole().length);
            if (oneTimeCodeShape(item).isEmpty())
                break;
            items.append(item);
        }
        if (end == i) {
            ++i;
            continue;
        }
        qsizetype heading = i - 1;
        while (heading >= 0 && Text::isBlank(foldedLines[heading]))
            --heading;
        const bool named = heading >= 0 && namesIds(foldedLines[heading]);
        if (!named && isCodeRun(items))
            for (qsizetype k = i; k < end; ++k)
                found.append(k);
        i = end;
    }
    return found;
}

} // namespace MemoryCredentialFilter::Rules
