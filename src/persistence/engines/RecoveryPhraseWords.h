#pragma once

#include <QStringView>

// The standard English word list of wallet recovery phrases (2048 words),
// compiled in from Debian's copy at build time.
class RecoveryPhraseWords {
public:
    // Lower-case ASCII words only; anything else is not on the list.
    static bool contains(QStringView word);
    static int count();
    // The words, separated by single spaces (generated at build time).
    static const char* listText();
};
