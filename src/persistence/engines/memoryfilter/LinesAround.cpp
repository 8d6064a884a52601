// Lines dropped for what stands before them: values under a label, an
// announcement, a sub-heading or a config block, rows of a table, lone
// words after a line about an account, phrases over several lines.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/memoryfilter/MemoryFilterRules.h"
#include "support/Text.h"

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

namespace {

bool isTableRule(const QStringList& cells) {
    static const IcuRegex rule(u"^:?-{2,}:?$"_s);
    for (const QString& c : cells)
        if (!rule.test(c))
            return false;
    return !cells.isEmpty();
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

} // namespace

int headingLevel(const QString& line) {
    static const IcuRegex heading(u"^ {0,3}(#{1,6})\\s"_s);
    const auto m = heading.firstMatch(line);
    return m ? int(m->group(1).size()) : 0;
}

// A sub-heading that files what follows under credentials or accounts:
// "## Passwords", "## Logins", "## Wi-Fi", «## 账号信息». A longer heading
// that only mentions an account ("## Account review with finance") does not.
bool isCredentialHeading(const QString& f) {
    if (namesCredential(f) || isTableHeading(f))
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
    if (!about.test(f) && !namesCredential(f) && !weakPattern().test(f))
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
        bool secretTable = namesCredential(foldedLines[i]);
        // Cells folded one by one: folding the row would join «卡 | 口令».
        for (const QString& cell : tableCells(lines[i]))
            secretTable = secretTable || secretColumn.test(folded(cell));
        for (qsizetype k = i; k < end; ++k) {
            const QStringList cells = tableCells(lines[k]);
            if (secretTable) {
                drop[k] = true;
                continue;
            }
            // The first row is a header only with a rule under it: a row
            // whose header is elsewhere in the file is a row.
            const bool headed = end > i + 1 && isTableRule(tableCells(lines[i + 1]));
            if (isTableRule(cells) || (k == i && headed))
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
                // Without its header, only a value shaped like a password.
                if (!value.isEmpty() && !value.contains(u' ') && isAsciiText(value) &&
                    !isOrdinaryValue(value) && !email.test(value) &&
                    (headed || passwordShape(value) != PasswordShape::none || isPasswordLike(value)))
                    drop[k] = true;
            }
        }
        i = end;
    }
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
    return subjects.test(name) || namesCredential(name) || weakPattern().test(name);
}

} // namespace MemoryCredentialFilter::Rules

namespace MemoryCredentialFilter {

using namespace Rules;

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
    // Inside a certificate or a public key: its base64 lines are no secret.
    bool inPublicBlock = false;
    static const IcuRegex base64Line(u"^\\s*[A-Za-z0-9+/]{16,}={0,2}\\s*$"_s);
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
            inPublicBlock = false;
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
        if (inPublicBlock && base64Line.test(lines[i]))
            continue;
        inPublicBlock = isPublicBlockMarker(f) && f.contains(u"-----begin"_s) && !f.contains(u"-----end"_s);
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
        // A format's header names its fields, not a value to come.
        const QString plain = withoutNamedLookAlikes(lines[i]);
        const bool label = isLabelLine(plain == lines[i] ? f : folded(plain)) && !isFormatHeader(lines[i]);
        if (!label && announced == 0 && !isSensitiveFolded(lines[i], f))
            continue;
        drop[i] = true;
        if (announced > 0 || label)
            dropFollowing(i, std::max(announced, 1));
        // The answers under a security question.
        if (namesCredential(f)) {
            for (qsizetype k = i + 1; k < n && k <= i + 6 && answerLine.test(foldedLines[k]); ++k)
                drop[k] = true;
        }
    }

    dropTableRows(lines, foldedLines, drop);

    // One-time codes one a line, under whatever heads them.
    for (const qsizetype k : codeRunLines(foldedLines))
        drop[k] = true;

    // A password manager's export: its header stays as documentation of the
    // format only while no row follows it.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (!isFormatHeader(lines[i]) || !namesCredential(foldedLines[i]))
            continue;
        const qsizetype commas = lines[i].count(u',');
        qsizetype k = i + 1;
        for (; k < n && commas > 0 && lines[k].count(u',') >= commas; ++k)
            drop[k] = true;
        if (k > i + 1)
            drop[i] = true;
    }

    // The rest of a value wrapped onto the next line: a line of one word
    // that could be part of a key or a password, right under a dropped line
    // that ends in a value.
    static const IcuRegex continuation(u"^[!-~]{2,}$"_s);
    static const IcuRegex endsInValue(u"[A-Za-z0-9+/=_!@#$%^&*~-]$"_s);
    for (qsizetype i = 1; i < n; ++i) {
        const QString t = Text::trimmed(lines[i]);
        if (drop[i] || !drop[i - 1] || !continuation.test(t) || !endsInValue.test(Text::trimmed(lines[i - 1])) ||
            headingLevel(lines[i]) > 0 || t.startsWith(u'-') || t.startsWith(u'*') || t.startsWith(u'#'))
            continue;
        if (digitCount(t) > 0 || hasSymbol(t) || isPasswordLike(t) || passwordShape(t) != PasswordShape::none)
            drop[i] = !isOrdinaryValue(t);
    }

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

    // Characters of the Chinese recovery list written together on the line
    // under a wallet's name («冷钱包» then "的一是在不了有和人这中大").
    for (qsizetype i = 1; i < n; ++i) {
        if (drop[i] || chineseMnemonicRun(lines[i]) < 12)
            continue;
        qsizetype previous = i - 1;
        while (previous > 0 && Text::isBlank(lines[previous]))
            --previous;
        if (mentionsWallet(foldedLines[previous]))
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
