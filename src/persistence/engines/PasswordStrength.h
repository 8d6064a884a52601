#pragma once

#include <QStringView>

// How a password cracker would see one word, as the zxcvbn estimator reads
// it: how many bits of guessing it takes, and what it is built from.
namespace PasswordStrength {

struct Estimate {
    double bits = 0;
    // Characters no pattern explains: what a cracker must try one by one.
    int bruteForceCharacters = 0;
    // Characters of dictionary words and names, also in leet spelling.
    int wordCharacters = 0;
    // Characters of the patterns people lean on: years, dates, repeats,
    // sequences and keyboard walks.
    int patternCharacters = 0;
};

// ASCII words only; anything else estimates as empty.
Estimate estimate(QStringView word);

} // namespace PasswordStrength
