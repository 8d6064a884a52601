/*
 * Counts, cuts, trims and compares UTF-16 text by user-perceived characters and canonical
 * equivalence. Several functions answer pure ASCII directly and turn to ICU or Qt's normalisation
 * for the rest. Cluster work shares one ICU iterator per thread, which still refers to its last
 * caller's text, so each user must set its own text before moving it. Caseless search folds both
 * sides, then scans the folded forms.
 */
#include "Text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <QStringMatcher>
#include <memory>

namespace {

// The result borrows the view's buffer, which must outlive the string and any iterator walking it.
// The false says that the buffer need not end in NUL.
icu::UnicodeString toIcu(QStringView text) {
    // Read-only alias over the QString's UTF-16 buffer.
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

// Iterators are expensive to create; clone one per thread.
icu::BreakIterator* characterIterator() {
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            qFatal("ICU character break iterator unavailable");
        return it;
    }();
    // The prototype never gets a text; threads only clone it, and each moves its own copy.
    thread_local std::unique_ptr<icu::BreakIterator> local(prototype->clone());
    return local.get();
}

bool isAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

namespace Text {

qsizetype graphemeCount(QStringView text) {
    if (isAscii(text)) {
        // CR LF is the only multi-unit cluster in ASCII.
        qsizetype n = text.size();
        // For a, CR, LF, b the size is 4 and one pair is found, so the count is 3.
        for (qsizetype i = 1; i < text.size(); ++i)
            if (text[i] == u'\n' && text[i - 1] == u'\r')
                --n;
        return n;
    }
    icu::UnicodeString s = toIcu(text);
    icu::BreakIterator* it = characterIterator();
    it->setText(s);
    qsizetype count = 0;
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
        ++count;
    return count;
}

QString graphemePrefix(QStringView text, qsizetype count) {
    if (count <= 0)
        return QString();
    icu::UnicodeString s = toIcu(text);
    icu::BreakIterator* it = characterIterator();
    it->setText(s);
    int32_t end = 0;
    // end keeps the last boundary reached. For e, U+0301, x and a count of 1, next() gives 2, so
    // the mark stays with its letter.
    for (qsizetype i = 0; i < count; ++i) {
        int32_t p = it->next();
        if (p == icu::BreakIterator::DONE)
            return text.toString();
        end = p;
    }
    return text.left(end).toString();
}

bool isWhitespaceOrNewline(char32_t c) {
    // Unicode White_Space covers spaces, tabs, line and paragraph separators,
    // NEL and the ideographic space.
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

QString trimmed(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        char32_t c = text[begin].unicode();
        if (QChar::isHighSurrogate(c) && begin + 1 < end)
            c = QChar::surrogateToUcs4(text[begin], text[begin + 1]);
        if (!isWhitespaceOrNewline(c))
            break;
        begin += c > 0xFFFF ? 2 : 1;
    }
    // begin is final here, and a pair is joined only when both halves lie at or after it.
    // All-white text skips this loop and comes out empty.
    while (end > begin) {
        char32_t c = text[end - 1].unicode();
        qsizetype width = 1;
        if (QChar::isLowSurrogate(c) && end - 2 >= begin && text[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(text[end - 2], text[end - 1]);
            width = 2;
        }
        if (!isWhitespaceOrNewline(c))
            break;
        end -= width;
    }
    return text.mid(begin, end - begin).toString();
}

bool isBlank(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!isWhitespaceOrNewline(c))
            return false;
    }
    return true;
}

QString nfc(QStringView text) {
    if (isAscii(text))
        return text.toString();
    return text.toString().normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(QStringView a, QStringView b) {
    if (a == b)
        return true;
    // NFC leaves ASCII unchanged, so two differing ASCII texts cannot be equivalent. One ASCII
    // side is not enough: the Kelvin sign U+212A normalises to K.
    if (isAscii(a) && isAscii(b))
        return false;
    return nfc(a) == nfc(b);
}

QString caseFoldedForMatching(QStringView text) {
    if (isAscii(text))
        return text.toString().toLower();
    // This constructor copies the units, so foldCase can rewrite them in place. Folding may
    // lengthen the text (ß becomes ss), hence the length taken from s below.
    icu::UnicodeString s(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
    s.foldCase(U_FOLD_CASE_DEFAULT);
    QString folded(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
    return folded.normalized(QString::NormalizationForm_C);
}

bool containsFolded(QStringView haystack, QStringView needle) {
    if (needle.isEmpty())
        return false;
    qsizetype from = 0;
    while (true) {
        qsizetype at = haystack.indexOf(needle, from);
        if (at < 0)
            return false;
        qsizetype end = at + needle.size();
        // A match that stops before a combining mark only covers part of a character.
        bool splitsCharacter = end < haystack.size() && haystack[end].isMark();
        if (!splitsCharacter)
            return true;
        // One unit on, so overlapping matches are tried too: for q in q, U+0303, q the hit at 0 is
        // rejected and the one at 2 accepted.
        from = at + 1;
    }
}

bool containsCaseInsensitive(QStringView haystack, QStringView needle) {
    if (needle.isEmpty())
        return false;
    if (isAscii(haystack) && isAscii(needle))
        return haystack.contains(needle, Qt::CaseInsensitive);
    return containsFolded(caseFoldedForMatching(haystack), caseFoldedForMatching(needle));
}

bool containsWholeCharacters(QStringView haystack, QStringView needle) {
    if (needle.isEmpty())
        return false;
    const QString text = nfc(haystack);
    const QString part = nfc(needle);
    // Aliases text, so boundaries are positions in the normalised form, as indexOf returns. CR is
    // not found in CR LF: the hit at 0 ends at 1, inside a cluster.
    const icu::UnicodeString icuText = toIcu(text);
    icu::BreakIterator* boundaries = characterIterator();
    boundaries->setText(icuText);
    const auto atBoundary = [boundaries](qsizetype position) {
        return boundaries->isBoundary(static_cast<int32_t>(position));
    };
    for (qsizetype at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1))
        if (atBoundary(at) && atBoundary(at + part.size()))
            return true;
    return false;
}

} // namespace Text
