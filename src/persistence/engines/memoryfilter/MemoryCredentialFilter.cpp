// One line read against every family of forms, each in a file of its own
// beside this one.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/memoryfilter/MemoryFilterRules.h"

namespace MemoryCredentialFilter::Rules {

bool isSensitiveFolded(const QString& written, const QString& folded) {
    // A look-alike that says what it is, or a placeholder, reads as "⋯"; an
    // open network's QR string is read as if it were not there.
    QString line = written;
    QString f = folded;
    if (const QString plain = withoutNamedLookAlikes(line); plain != line) {
        line = plain;
        f = MemoryCredentialFilter::folded(plain);
    }
    if (holdsWifiCodePassword(f))
        return true;
    line = withoutOpenWifiCodes(line);
    f = withoutOpenWifiCodes(f);
    if ((namesCredential(f) && !namesCredentialWithoutValue(line, f)) || holdsKnownToken(f) || holdsLoginPair(line, f) || holdsCardNumber(f) ||
        holdsIdentityNumber(f) || holdsCardBackCode(f) || holdsGeneratedValue(line) ||
        holdsRandomSymbolRun(line) || holdsGluedPassword(line) || holdsSpacedOptionPassword(line) ||
        holdsCommaLogin(line) || holdsPlainSecureString(f) || holdsConnectionString(f) ||
        holdsEncodedLogin(line) || holdsGroupedCode(f) || holdsPasswordBesideSomething(line, f) ||
        holdsCombination(f) || holdsUnlockPattern(f) || holdsWirelessDigits(f) || holdsCredentialKey(line) ||
        holdsAccountSentence(line) || holdsRecoveryAnswer(f) || phraseWords(f).longestRun >= 12 ||
        chinesePhraseCharacters(line, nullptr) >= 12 || isKeyBlockStart(f) || isKeyBlockEnd(f) ||
        holdsChatServiceLogin(f) || holdsAuthenticatorSeed(f) || holdsHandedOverPassword(line) ||
        holdsPasswordRecipe(f) || (mentionsWallet(f) && chineseMnemonicRun(line) >= 12) ||
        tableWordWithValue(line, f) || holdsLabelledPasswordShape(line) || holdsSqlPassword(f) ||
        holdsPasswordHash(line) || holdsKeePassSecret(f) || holdsCodeRun(f) ||
        holdsDoorCode(f))
        return true;
    const QString digits = withSpelledDigits(f);
    return weakWordWithValue(digits) || holdsPaymentPIN(digits) || holdsDescribedPIN(digits);
}

} // namespace MemoryCredentialFilter::Rules

namespace MemoryCredentialFilter {

using namespace Rules;

bool isSensitive(const QString& line) {
    return isSensitiveFolded(line, folded(line));
}

} // namespace MemoryCredentialFilter

namespace MemoryCredentialFilter {

bool isSensitiveTitle(const QString& title) {
    const QString f = folded(title);
    return namesCredential(f) || isCredentialHeading(f);
}

} // namespace MemoryCredentialFilter
