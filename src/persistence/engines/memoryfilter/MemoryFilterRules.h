#pragma once

#include "support/IcuRegex.h"

#include <QList>
#include <QString>
#include <QStringList>

// The memory filter's rules, one family of forms a file. Most rules read a
// line in its folded form (`f`, see folded()); those that need case or
// full-width characters as written take the line itself.
namespace MemoryCredentialFilter::Rules {

// How a line is read (Reading.cpp).
bool isHan(char32_t c);
bool isAsciiText(QStringView text);
int digitCount(QStringView text);
bool hasSymbol(QStringView text);
bool isPasswordSymbol(QChar c);
QString strippedToken(QStringView token);
QString withSpelledDigits(const QString& f);
// A line folded for comparing words: compatibility and case folded, the
// Turkish dotted and dotless I read as "i", digits of any script as ASCII.
QString foldedText(const QString& line);
// The text with the accents of Latin, Greek and Cyrillic letters taken off.
QString withoutAccents(const QString& text);

// Credential words of the most written languages, as data (CredentialWords.cpp).
enum class WordKind { password, code, key, account, title, codeWord, door, topic };
const char* credentialWordsText();
QList<IcuMatch> tableWords(const QString& f, WordKind kind);
QString withCredentialWordsUnmasked(const QString& f);
bool tableWordWithValue(const QString& line, const QString& f);
bool isTableLabel(const QString& f);
bool isTableHeading(const QString& f);
// A word for a code beside a word for a door, a gate or an intercom, and
// digits after them, in any language of the table: «kód od hlavního vchodu
// 1739», "codul interfonului 4826", "atearen kodea 1234".
bool holdsDoorCode(const QString& f);

// A label in any language, a separator and one password-shaped value
// (AnyLanguage.cpp).
bool holdsLabelledPasswordShape(const QString& line);

// Credential labels in other languages, as pattern text the label patterns
// take in (OtherLanguages.cpp).
QString otherLanguageStrongWords();
QString otherLanguageWeakWords();
QString otherLanguageCopulas();

// Labels and keys in config syntaxes (LabelsAndKeys.cpp).
const IcuRegex& strongPattern();
const IcuRegex& weakPattern();
// The credential words of a line, and whether it has any.
QList<IcuMatch> credentialWords(const QString& f);
bool namesCredential(const QString& f);
bool weakWordWithValue(const QString& f);
bool holdsCredentialKey(const QString& line);
bool isLabelLine(const QString& f);
bool holdsWifiCodePassword(const QString& f);
// A KeePass XML entry: a protected value, or a value under a key that names
// a credential; and a key line whose value is on the next line.
bool holdsKeePassSecret(const QString& f);
bool isKeePassLabel(const QString& f);
// The text with its Wi-Fi QR strings blanked; read after the check above.
QString withoutOpenWifiCodes(const QString& text);

// Token prefixes and shapes (TokenShapes.cpp).
bool holdsKnownToken(const QString& f);
bool holdsEncodedLogin(const QString& line);
bool holdsGroupedCode(const QString& f);
bool holdsGeneratedValue(const QString& line);
bool holdsRandomSymbolRun(const QString& line);
bool isKeyBlockStart(const QString& f);
bool isKeyBlockEnd(const QString& f);
bool holdsAuthenticatorSeed(const QString& f);
bool holdsPasswordHash(const QString& line);

// Look-alikes that say what they are (LookAlikes.cpp): the line with them
// read as a stand-in, "⋯".
QString withoutNamedLookAlikes(const QString& line);
bool isStandIn(QStringView token);
bool isPublicBlockMarker(const QString& f);
bool isFormatHeader(const QString& line);

// Commands and connection strings (Commands.cpp).
bool holdsConnectionString(const QString& f);
bool holdsSpacedOptionPassword(const QString& line);
bool holdsGluedPassword(const QString& line);
bool holdsPlainSecureString(const QString& f);
bool holdsCommaLogin(const QString& line);
bool isSshLikeCommand(const QString& f);
bool isRemoteDestination(QStringView token);
bool holdsChatServiceLogin(const QString& f);
bool holdsSqlPassword(const QString& f);

// Passwords by guessability (Guessability.cpp).
bool isOrdinaryValue(QStringView token, bool productsToo = true);
enum class PasswordShape {
    none,
    // Symbols mixed in, or random-looking: a password wherever it stands.
    marked,
    // A word or pattern with digits ("sunflower42"): as often a name
    // ("spring24 campaign"), so a password only where a value stands.
    wordWithDigits,
};
PasswordShape passwordShape(QStringView raw);
bool isPasswordLike(QStringView raw);
bool isCommonPassword(QStringView raw);
bool holdsLoginPair(const QString& original, const QString& f);
bool mentionsDeviceOrAccount(const QString& f);
bool holdsPasswordBesideSomething(const QString& line, const QString& f);
bool holdsWirelessDigits(const QString& f);

// Phrases, codes and combinations (CodesAndPhrases.cpp).
bool holdsCardNumber(const QString& f);
bool holdsCardBackCode(const QString& f);
bool holdsIdentityNumber(const QString& f);
bool holdsPaymentPIN(const QString& f);
bool holdsCombination(const QString& f);
bool holdsUnlockPattern(const QString& f);
bool holdsDescribedPIN(const QString& f);
struct PhraseWords {
    int longestRun = 0;
    int total = 0;
    bool onlyListWords = false;
};
PhraseWords phraseWords(const QString& f);
int chinesePhraseCharacters(const QString& line, bool* onlyPhrase);
bool mentionsWallet(const QString& f);
// One-time codes in a run: their shape, a run on one line, and the lines of
// a run one a line.
QString oneTimeCodeShape(QStringView item);
bool holdsCodeRun(const QString& f);
QList<qsizetype> codeRunLines(const QStringList& foldedLines);
int chineseMnemonicRun(const QString& line);

// Sentences (Sentences.cpp).
bool holdsAccountSentence(const QString& line);
bool holdsRecoveryAnswer(const QString& f);
bool namesCredentialWithoutValue(const QString& line, const QString& f);
bool holdsHandedOverPassword(const QString& line);
bool holdsPasswordRecipe(const QString& f);

// Whether one line, folded as `f`, holds a credential in any of the forms
// (MemoryCredentialFilter.cpp).
bool isSensitiveFolded(const QString& line, const QString& f);

// The lines around (LinesAround.cpp).
int headingLevel(const QString& line);
bool isCredentialHeading(const QString& f);
int announcedLines(const QString& f);
QStringList tableCells(const QString& line);
void dropTableRows(const QStringList& lines, const QStringList& foldedLines, QList<bool>& drop);
bool opensCredentialBlock(const QString& f);

} // namespace MemoryCredentialFilter::Rules
