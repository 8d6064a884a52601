// Credential words of the most written languages, read from a table
// (credential-words.tsv, compiled in). A word of the table drops a line only
// with a value beside it or as a label whose value is on the next line, so a
// sentence that names a password and holds none ("wachtwoord vergeten? klik
// op de link") still goes. Words are compared as folded lines are, and single
// words also by their confusable skeleton, so "pаssword" with a Cyrillic «а»
// reads "password".
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/memoryfilter/MemoryFilterRules.h"
#include "support/ConfusableSkeleton.h"
#include "support/Text.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

namespace {

struct Table {
    QHash<WordKind, QStringList> words;
    // Skeleton of a single word, and the word it stands for.
    QHash<QString, QString> skeletons;
    std::map<WordKind, IcuRegex> patterns;
};

WordKind kindNamed(QStringView name, bool* ok) {
    *ok = true;
    if (name == u"password")
        return WordKind::password;
    if (name == u"code")
        return WordKind::code;
    if (name == u"key")
        return WordKind::key;
    if (name == u"account")
        return WordKind::account;
    if (name == u"title")
        return WordKind::title;
    if (name == u"codeword")
        return WordKind::codeWord;
    if (name == u"door")
        return WordKind::door;
    if (name == u"topic")
        return WordKind::topic;
    *ok = false;
    return WordKind::password;
}

// Scripts written without spaces between words: a word of theirs stands
// inside a longer run of letters.
bool unspacedScript(char32_t c) {
    return isHan(c) || (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) ||
           (c >= 0x1780 && c <= 0x17FF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF);
}

QString alternation(QStringList words) {
    // Longer words first, so "kod do drzwi" wins over "kod".
    std::sort(words.begin(), words.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QStringList bounded, inner, prefixes;
    QStringList stems;
    for (const QString& w : std::as_const(words)) {
        const QString quoted = u"\\Q"_s + w + u"\\E"_s;
        if (w.endsWith(u'*'))
            // A stem that takes the language's endings: "vchod*" for
            // "vchodu", "interfon*" for "interfonului".
            stems.append(u"\\Q"_s + w.chopped(1) + u"\\E[\\p{L}\\p{M}]{0,5}"_s);
        else if (unspacedScript(w.toUcs4().front()))
            inner.append(quoted);
        else if (w.size() >= 6)
            // Long words take their endings: "lösenordet", "salasanani".
            prefixes.append(quoted);
        else
            bounded.append(quoted);
    }
    QStringList parts;
    if (!bounded.isEmpty())
        parts.append(u"(?<![\\p{L}\\p{M}\\p{N}])(?:"_s + bounded.join(u'|') + u")(?![\\p{L}\\p{M}])"_s);
    // Not where an ending says "without" ("passwordless", "wachtwoordloos").
    if (!prefixes.isEmpty())
        parts.append(u"(?<![\\p{L}\\p{M}\\p{N}])(?:"_s + prefixes.join(u'|') +
                     u")(?!-?(?:less|loos|los|frei|fri|siz|sız|suz|süz)(?![\\p{L}]))"_s);
    if (!inner.isEmpty())
        parts.append(u"(?:"_s + inner.join(u'|') + u")"_s);
    if (!stems.isEmpty())
        parts.append(u"(?<![\\p{L}\\p{M}\\p{N}])(?:"_s + stems.join(u'|') + u")(?![\\p{L}\\p{M}])"_s);
    return parts.isEmpty() ? u"(?!)"_s : parts.join(u'|');
}

const Table& table() {
    static const Table loaded = [] {
        Table t;
        const QString text = QString::fromUtf8(credentialWordsText());
        for (const QString& row : text.split(u'\n', Qt::SkipEmptyParts)) {
            if (row.startsWith(u'#'))
                continue;
            const QStringList fields = row.split(u'\t');
            bool ok = false;
            if (fields.size() != 3)
                continue;
            const WordKind kind = kindNamed(fields[1], &ok);
            if (!ok)
                continue;
            const QString word = Text::trimmed(foldedText(fields[2]));
            if (word.isEmpty())
                continue;
            QStringList forms{word};
            if (const QString bare = withoutAccents(word); bare != word)
                forms.append(bare);
            for (const QString& form : std::as_const(forms)) {
                if (!t.words[kind].contains(form))
                    t.words[kind].append(form);
                if (!form.contains(u' ') && !form.endsWith(u'*') && kind != WordKind::codeWord &&
                    kind != WordKind::door && kind != WordKind::topic)
                    t.skeletons.insert(ConfusableSkeleton::of(form), form);
            }
        }
        for (const WordKind kind : {WordKind::password, WordKind::code, WordKind::key, WordKind::account,
                                    WordKind::title, WordKind::codeWord, WordKind::door,
                                    WordKind::topic})
            t.patterns.emplace(kind, IcuRegex(alternation(t.words.value(kind))));
        return t;
    }();
    return loaded;
}

// "Is" in the languages of the table, for "het wachtwoord is Tulp2024".
const QString& copulas() {
    static const QString words =
        u"is|are|was|est|ist|lautet|es|era|è|é|это|là|adalah|ialah|är|er|jest|to|είναι|הוא|היא|זה|है|คือ|"
        u"هو|هي|ni|on|je|е|є|ye|は|는|은|olan|бол|нь|=>|->|→"_s;
    return words;
}

bool isValueLike(const QString& token) {
    if (token.isEmpty() || isStandIn(token) || isOrdinaryValue(token, false))
        return false;
    return isPasswordLike(token) || digitCount(token) > 0 || hasSymbol(token);
}

} // namespace

QList<IcuMatch> tableWords(const QString& f, WordKind kind) {
    return table().patterns.at(kind).allMatches(f);
}

// Single words written with look-alike letters of another script, or with
// letters ICU reads as confusable, read as the table's word.
QString withCredentialWordsUnmasked(const QString& f) {
    static const IcuRegex word(u"[\\p{L}\\p{M}\\p{N}]{2,}"_s);
    QString text = f;
    const QList<IcuMatch> words = word.allMatches(f);
    for (auto it = words.crbegin(); it != words.crend(); ++it) {
        const QString& w = it->whole().text;
        if (isAsciiText(w))
            continue;
        const auto found = table().skeletons.constFind(ConfusableSkeleton::of(w));
        if (found != table().skeletons.constEnd() && *found != w)
            text.replace(it->whole().start, it->whole().length, *found);
    }
    return text;
}

// A word of the table with its value: after a separator, with what it is for
// between ("hasło do routera: Wisla!2024", «كلمة المرور للراوتر: …»), after an
// "is", digits after a code word («код від домофону 27494»), or a value-like
// word anywhere in a line that names a password.
bool tableWordWithValue(const QString& line, const QString& f) {
    static const IcuRegex separated(
        u"^(?:\\s*[^\\s:=：]+){0,4}?\\s*(?:[:=：]|\\s-\\s)\\s*([^\\s]+)(.*)$"_s);
    static const IcuRegex copula(u"^(?:\\s+[^\\s:=：]+){0,4}?\\s+(?:"_s + copulas() + u")\\s+([^\\s]+)"_s);
    static const IcuRegex number(
        u"^[^0-9\\n]{0,30}?(?<![0-9.:/,-])([0-9]{3,10})(?![0-9]|[.:/,-][0-9])"_s);
    const QString written = line.normalized(QString::NormalizationForm_KC);
    // Words the English and Chinese rules read already are left to them:
    // they know a policy from a value ("Password policy: at least 12").
    const QList<IcuMatch> known = credentialWords(f);
    auto readAlready = [&](const IcuMatch& m) {
        for (const IcuMatch& k : known)
            if (m.whole().start < k.whole().start + k.whole().length &&
                k.whole().start < m.whole().start + m.whole().length)
                return true;
        return false;
    };
    // A topic beside the word makes it the subject of a rule or a code of
    // something public: "Şifre politikası: en az 12", «سياسة كلمة المرور: 12»,
    // "Hasło reklamowe kampanii: …". Only a password-shaped value counts then.
    const QList<IcuMatch> topics = tableWords(f, WordKind::topic);
    static const IcuRegex adjacent(u"^\\s*(?:[^\\s,;.!?:：，。]+\\s+)?$"_s);
    auto aboutTopic = [&](const IcuMatch& m) {
        for (const IcuMatch& t : topics) {
            const qsizetype tEnd = t.whole().start + t.whole().length;
            const qsizetype mEnd = m.whole().start + m.whole().length;
            if ((tEnd <= m.whole().start && adjacent.test(QStringView(f).mid(tEnd, m.whole().start - tEnd))) ||
                (mEnd <= t.whole().start && adjacent.test(QStringView(f).mid(mEnd, t.whole().start - mEnd))))
                return true;
        }
        return false;
    };
    bool named = false;
    for (const WordKind kind : {WordKind::password, WordKind::code, WordKind::key}) {
        for (const IcuMatch& m : tableWords(f, kind)) {
            if (readAlready(m))
                continue;
            if (aboutTopic(m)) {
                static const IcuRegex anyWord(u"[^\\s:=：,;]+"_s);
                for (const IcuMatch& w : anyWord.allMatches(QStringView(f).mid(m.whole().start + m.whole().length).toString()))
                    if (passwordShape(strippedToken(w.whole().text)) == PasswordShape::marked)
                        return true;
                continue;
            }
            named = named || kind == WordKind::password;
            const QStringView rest = QStringView(f).mid(m.whole().start + m.whole().length);
            if (const auto s = separated.firstMatch(rest)) {
                const QString token = strippedToken(s->group(1));
                if (kind == WordKind::password && !token.isEmpty() && !isStandIn(token) &&
                    !isOrdinaryValue(token, false))
                    return true;
                if (kind == WordKind::code && digitCount(token) >= 3 && !isOrdinaryValue(token, false))
                    return true;
                if (kind == WordKind::key && isPasswordLike(token))
                    return true;
            }
            if (const auto c = copula.firstMatch(rest)) {
                const QString token = strippedToken(c->group(1));
                if (kind == WordKind::key ? isPasswordLike(token) : isValueLike(token))
                    return true;
            }
            if (kind == WordKind::code) {
                if (const auto n = number.firstMatch(rest); n && !isOrdinaryValue(n->group(1), false))
                    return true;
            }
            // A password of digits a few words after the word, whatever verb
            // ends the sentence: «वाईफाई का पासवर्ड 48213377 है», «пароль от
            // вайфая 48213377», "wifiaren pasahitza 48213377 da". A year
            // is no password ("Passwort seit 2019").
            if (kind == WordKind::password) {
                static const IcuRegex digits(
                    u"^\\s*(?:[^\\s0-9,;.!?:：，。]+\\s+){0,4}([0-9]{4,12})(?![0-9]|[.:/,-][0-9])"_s);
                static const IcuRegex year(u"^(?:19|20)[0-9]{2}$"_s);
                if (const auto n = digits.firstMatch(rest);
                    n && !year.test(n->group(1)) && !isOrdinaryValue(n->group(1), false))
                    return true;
            }
        }
    }
    // A value-like word beside a word for a password: "hasło Wisla!2024".
    if (!named)
        return false;
    static const IcuRegex words(u"[^\\s\\p{Han}，。：；、（）:=|,;()\"'“”‘’«»]+"_s);
    for (const IcuMatch& m : words.allMatches(written)) {
        QString token = strippedToken(m.whole().text);
        // A sentence's own marks are no symbols: "vergeten?".
        while (!token.isEmpty() && QStringView(u"?!.…").contains(token.back()))
            token.chop(1);
        if (!isAsciiText(token) || isOrdinaryValue(token, false))
            continue;
        bool letter = false, other = false;
        for (QChar c : token) {
            letter = letter || c.isLetter();
            other = other || c.isDigit() || isPasswordSymbol(c);
        }
        if (passwordShape(token) != PasswordShape::none || (letter && other && token.size() >= 4))
            return true;
    }
    return false;
}

// A word of the table that leaves its value to the next line: "Hasło:",
// «كلمة المرور», "key:".
bool isTableLabel(const QString& f) {
    static const IcuRegex tail(u"^\\s*(?:[(（][^)）]*[)）])?\\s*(?:[=:：]|->|→)?\\s*$"_s);
    static const IcuRegex separator(u"[=:：]|->|→"_s);
    static const IcuRegex bare(u"^\\s*(?:[-*•>]\\s*)?$"_s);
    for (const WordKind kind : {WordKind::password, WordKind::code, WordKind::key}) {
        for (const IcuMatch& m : tableWords(f, kind)) {
            const QStringView rest = QStringView(f).mid(m.whole().start + m.whole().length);
            if (!tail.test(rest))
                continue;
            // A key word alone only: "key:", not "release signing key:".
            if (kind == WordKind::key && !bare.test(QStringView(f).left(m.whole().start)))
                continue;
            // A word that ends a line with no separator is a label only for a
            // password, after a few words at most: "don't forget the key"
            // and "docker login asks for the password" name nothing to come.
            static const IcuRegex fewWords(u"^\\s*(?:\\S+\\s+){0,3}\\S*$"_s);
            if (separator.test(rest) ||
                (kind == WordKind::password && fewWords.test(QStringView(f).left(m.whole().start))))
                return true;
        }
    }
    return false;
}

// A short title that files credentials or accounts in any language of the
// table: "Hasła", «كلمات المرور», "Şifreler", «Паролі».
bool isTableHeading(const QString& f) {
    static const IcuRegex word(u"[\\p{L}\\p{M}\\p{N}]+"_s);
    const qsizetype words = word.allMatches(f).size();
    // An account word only as a title of its own ("Konta", «Акаунти»):
    // "Account review with finance" is a meeting.
    if (words <= 2 && !tableWords(f, WordKind::account).isEmpty())
        return true;
    return words <= 5 && (!tableWords(f, WordKind::password).isEmpty() || !tableWords(f, WordKind::title).isEmpty());
}

bool holdsDoorCode(const QString& f) {
    const QList<IcuMatch> codes = tableWords(f, WordKind::codeWord);
    if (codes.isEmpty())
        return false;
    // A network port is no door: "o código roda na porta 3000", "il codice
    // ascolta sulla porta 8080".
    static const IcuRegex network(
        u"(?<![\\p{L}])(?:server|servidor|servidora|serveur|localhost|http|https|tcp|udp|api|docker|roda|rodando|"
        u"escuta|ascolta|gira|listens?|escucha|écoute)(?![\\p{L}])|[0-9]:[0-9]"_s);
    if (network.test(f))
        return false;
    const QList<IcuMatch> doors = tableWords(f, WordKind::door);
    // At most three words between the two, in one clause.
    // In scripts without spaces the words between are glued: «รหัสเข้าประตู».
    static const IcuRegex near(u"^\\s*(?:[^\\s,;.!?:：，。]+\\s+){0,3}(?:[^\\s,;.!?:：，。]{1,8})?$"_s);
    static const IcuRegex number(
        u"^[^0-9\\n]{0,30}?(?<![0-9.:/,-])([0-9]{3,10})(?![0-9]|[.:/,-][0-9])"_s);
    for (const IcuMatch& c : codes) {
        for (const IcuMatch& d : doors) {
            const IcuGroup& first = c.whole().start < d.whole().start ? c.whole() : d.whole();
            const IcuGroup& second = c.whole().start < d.whole().start ? d.whole() : c.whole();
            const qsizetype firstEnd = first.start + first.length;
            if (second.start < firstEnd || !near.test(QStringView(f).mid(firstEnd, second.start - firstEnd)))
                continue;
            const QStringView rest = QStringView(f).mid(second.start + second.length);
            if (const auto n = number.firstMatch(rest); n && !isOrdinaryValue(n->group(1), false)) {
                // Not a date or a time after it: "changes on 2025-03-01".
                const QStringView after = rest.mid(n->groups[1].start + n->groups[1].length);
                if (after.isEmpty() || !QStringView(u"-/.:").contains(after.front()))
                    return true;
            }
        }
    }
    return false;
}

} // namespace MemoryCredentialFilter::Rules
