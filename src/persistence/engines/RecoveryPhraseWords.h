#pragma once

#include <QStringView>

// The standard English word list of wallet recovery phrases (2048 words),
// and its simplified Chinese list (2048 characters), compiled in from
// Debian's copy at build time.
class RecoveryPhraseWords {
public:
    // Lower-case ASCII words only; anything else is not on the list.
    static bool contains(QStringView word);
    static int count();
    // Whether one character is on the Chinese list.
    static bool containsChinese(char32_t character);
    // The words, separated by single spaces (generated at build time).
    static const char* listText();
    // The Chinese characters in UTF-8, one after another (generated at build time).
    static const char* chineseListText();
};
