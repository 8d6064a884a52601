/*
 * Turns the compiled-in lists into sets on first use, then answers lookups from them.
 */
#include "engines/RecoveryPhraseWords.h"

#include <QSet>
#include <QString>

namespace {

const QSet<QString>& words() {
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const QString& word : QString::fromLatin1(RecoveryPhraseWords::listText()).split(u' ', Qt::SkipEmptyParts))
            s.insert(word);
        return s;
    }();
    return set;
}

} // namespace

bool RecoveryPhraseWords::contains(QStringView word) {
    return words().contains(word.toString());
}

bool RecoveryPhraseWords::containsChinese(char32_t character) {
    static const QSet<char32_t> set = [] {
        QSet<char32_t> s;
        // UCS-4 gives one entry per character, even for one that takes two UTF-16 units, so each
        // can match a char32_t.
        for (const char32_t c : QString::fromUtf8(RecoveryPhraseWords::chineseListText()).toUcs4())
            s.insert(c);
        return s;
    }();
    return set.contains(character);
}

int RecoveryPhraseWords::count() {
    // Counts distinct words, since the set drops repeats.
    return int(words().size());
}
