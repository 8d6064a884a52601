#pragma once

#include <QString>
#include <QStringView>

// Text rules shared by every record: lengths are user-perceived characters
// (extended grapheme clusters), equality is canonical equivalence.
namespace Text {

// Number of extended grapheme clusters.
qsizetype graphemeCount(QStringView text);
// The first `count` grapheme clusters (the whole text when it has fewer).
QString graphemePrefix(QStringView text, qsizetype count);

// True for Unicode white space and line breaks (U+3000 included).
bool isWhitespaceOrNewline(char32_t c);
// Removes white space and line breaks at both ends.
QString trimmed(QStringView text);
// True when nothing is left after trimming.
bool isBlank(QStringView text);

QString nfc(QStringView text);
// Canonical equivalence: equal after NFC normalisation.
bool canonicallyEqual(QStringView a, QStringView b);

// Full Unicode case folding followed by NFC, the form used for caseless matching.
QString caseFoldedForMatching(QStringView text);
// Case-insensitive containment that respects canonical equivalence and never
// matches part of a character (a base letter without its combining marks).
// An empty needle is contained nowhere.
bool containsCaseInsensitive(QStringView haystack, QStringView needle);
// Case-sensitive containment under canonical equivalence, where the match must
// start and end between user-perceived characters (never half a grapheme, a
// base letter without its marks or one half of a surrogate pair). An empty
// needle is contained nowhere.
bool containsWholeCharacters(QStringView haystack, QStringView needle);
// Same test when both sides are already in caseFoldedForMatching form.
bool containsFolded(QStringView foldedHaystack, QStringView foldedNeedle);

} // namespace Text
