// How a line is read before any rule looks at it: folded to one form, so a
// word spelled apart, in full width or with fillers inside reads as itself.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/memoryfilter/MemoryFilterRules.h"
#include "support/IcuRegex.h"

#include <QRegularExpression>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

namespace {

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

} // namespace

QString foldedText(const QString& line) {
    // Case folding turns «İ» into "i" and a combining dot, so "PİN" would no
    // longer read "pin"; the dotless «ı» folds to "i" as well.
    QString text = line;
    text.replace(QChar(0x0130), u'i').replace(QChar(0x0131), u'i');
    text = nfkcCaseFolded(text);
    text.replace(u"i\u0307"_s, u"i"_s);
    bool otherDigits = false;
    for (QChar c : std::as_const(text))
        otherDigits = otherDigits || (c.unicode() > 0x7F && c.isDigit());
    if (!otherDigits)
        return text;
    // Arabic-Indic, Devanagari, Thai and every other script's digits read
    // as the digits the rules know.
    QList<uint> scalars = text.toUcs4();
    for (uint& c : scalars)
        if (c > 0x7F && u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER)
            c = u'0' + uint(u_charDigitValue(UChar32(c)));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), scalars.size());
}

QString withoutAccents(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.unicode() < 0x0300 || c.unicode() > 0x036F)
            bare += c;
    return bare.normalized(QString::NormalizationForm_C);
}

bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3134F);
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

} // namespace MemoryCredentialFilter::Rules

namespace MemoryCredentialFilter {

using namespace Rules;

QString folded(const QString& line) {
    QString text = foldedText(line);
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
    return withCredentialWordsUnmasked(
        QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()));
}

} // namespace MemoryCredentialFilter
