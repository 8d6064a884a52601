// One line read against every family of forms, each in a file of its own
// beside this one.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/memoryfilter/MemoryFilterRules.h"

namespace MemoryCredentialFilter::Rules {

bool isSensitiveFolded(const QString& line, const QString& f) {
    if (strongPattern().test(f) || holdsKnownToken(f) || holdsLoginPair(line, f) || holdsCardNumber(f) ||
        holdsIdentityNumber(f) || holdsCardBackCode(f) || holdsGeneratedValue(line) ||
        holdsGluedPassword(line) || holdsSpacedOptionPassword(line) || holdsConnectionString(f) ||
        holdsEncodedLogin(line) || holdsGroupedCode(f) || holdsPasswordBesideSomething(line, f) ||
        holdsCombination(f) || holdsWirelessDigits(f) || holdsCredentialKey(line) ||
        phraseWords(f).longestRun >= 12 || chinesePhraseCharacters(line, nullptr) >= 12 ||
        isKeyBlockStart(f) || isKeyBlockEnd(f))
        return true;
    const QString digits = withSpelledDigits(f);
    return weakWordWithValue(digits) || holdsPaymentPIN(digits);
}

} // namespace MemoryCredentialFilter::Rules

namespace MemoryCredentialFilter {

using namespace Rules;

bool isSensitive(const QString& line) {
    return isSensitiveFolded(line, folded(line));
}

} // namespace MemoryCredentialFilter
