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

int RecoveryPhraseWords::count() {
    return int(words().size());
}
