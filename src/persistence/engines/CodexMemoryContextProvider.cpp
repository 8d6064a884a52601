#include "engines/CodexMemoryContextProvider.h"

#include "support/SafeFileReader.h"
#include "language/Localization.h"
#include "support/IcuRegex.h"
#include "support/Text.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int maximumSectionLines = 90;
constexpr int maximumTitleCharacters = 160;
constexpr int maximumTextCharacters = 1200;
const QString sectionHeading = u"# Task Group:"_s;

struct Section {
    QString title;
    QString body;
};

struct Candidate {
    QString id;
    QString title;
    QString text;
    int score = 0;
};

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Every line break ends a line, so "\r\n" leaves an empty line between.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedOfBlanks(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QList<Section> sectionsIn(const QString& contents) {
    QList<Section> sections;
    std::optional<QString> title;
    QStringList lines;
    auto close = [&] {
        if (title)
            sections.append(Section{*title, lines.join(u'\n')});
    };
    for (const QString& line : splitLines(contents)) {
        if (line.startsWith(sectionHeading)) {
            close();
            title = trimmedOfBlanks(line.mid(sectionHeading.size()));
            lines.clear();
        } else if (title) {
            lines.append(line);
        }
    }
    close();
    return sections;
}

bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3134F);
}

// The form every credential test reads: NFKC with case folding (full-width
// letters, ligatures and upper case become plain lower case; invisible format
// characters go), and blanks between two ideographs removed, so that "密 码"
// and "ＡＰＩ ｋｅｙ" are the words they spell.
QString foldedForScreening(const QString& line) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkcCasefold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status))
        return line.toLower();
    const icu::UnicodeString source(false, reinterpret_cast<const char16_t*>(line.utf16()),
                                    static_cast<int32_t>(line.size()));
    const icu::UnicodeString normalized = nfkcCasefold->normalize(source, status);
    if (U_FAILURE(status))
        return line.toLower();
    const QList<uint> scalars =
        QString(reinterpret_cast<const QChar*>(normalized.getBuffer()), normalized.length()).toUcs4();
    QList<uint> kept;
    kept.reserve(scalars.size());
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        if (QChar::isSpace(scalars[i]) && !kept.isEmpty() && isHan(kept.constLast())) {
            qsizetype next = i;
            while (next < scalars.size() && QChar::isSpace(scalars[next]))
                ++next;
            if (next < scalars.size() && isHan(scalars[next])) {
                i = next - 1;
                continue;
            }
        }
        kept.append(scalars[i]);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

// Read on the folded form, so lower case only.
const IcuRegex& credentialPattern() {
    static const IcuRegex pattern(
        u"authorization|bearer|token|password|passwd|passphrase|passcode|secret|api[ _-]?key|"
        u"private[ _-]?key|access[ _-]?(?:key|code|token)|credential|cookie|session|recovery[ _-]?code|"
        u"seed[ _-]?phrase|mnemonic|one[ _-]?time[ _-]?(?:code|password|pin)|"
        // Short words only as words of their own: "pin" but not "ping" or "spinning".
        u"(?<![a-z0-9])(?:pwd|pw|pass|pin|otp|totp|2fa|mfa|cvv|cvc)(?![a-z])|"
        // Values that are keys whatever words surround them.
        u"sk-[a-z0-9_-]{8,}|gh[pousr]_[a-z0-9]{20,}|github_pat_[a-z0-9_]{20,}|(?:akia|asia)[0-9a-z]{16}|"
        u"xox[abprs]-[a-z0-9-]{10,}|aiza[0-9a-z_-]{30,}|eyj[a-z0-9_-]{10,}\\.[a-z0-9_-]{10,}|"
        // The same words in Chinese, simplified and traditional.
        u"密码|密碼|口令|密钥|密鑰|私钥|私鑰|秘钥|秘鑰|金鑰|令牌|權杖|验证码|驗證碼|动态码|動態碼|"
        u"授权码|授權碼|恢复码|恢復碼|安全码|安全碼|助记词|助記詞|卡号|卡號|"
        u"身份证号|身份證號|银行卡号|銀行卡號|信用卡号|信用卡號"_s);
    return pattern;
}

// Key material in base64 or hex, which names no word the pattern above knows.
const IcuRegex& keyBodyPattern() {
    static const IcuRegex pattern(u"[A-Za-z0-9+/=_-]{32,}"_s);
    return pattern;
}

// A shorter run that mixes letters and digits within one piece (between
// separators) looks generated: "a1B2c3D4e5F6g7H8" is, "release-2026-12-13" is not.
const IcuRegex& randomPiecePattern() {
    static const IcuRegex pattern(u"(?<![A-Za-z0-9+=])(?=[A-Za-z+=]*[0-9])(?=[0-9+=]*[A-Za-z])[A-Za-z0-9+=]{16,}"_s);
    return pattern;
}

bool isKeyBlockStart(const QString& line) {
    return foldedForScreening(line).contains(u"-----begin"_s);
}
bool isKeyBlockEnd(const QString& line) {
    return foldedForScreening(line).contains(u"-----end"_s);
}

// Lines that may go to the model: no credential words, no key bodies, and
// nothing from "-----BEGIN" to "-----END" (to the end when unterminated). A
// marker line goes wherever it stands, an END without its BEGIN too.
QStringList safeLines(const QStringList& lines) {
    QStringList kept;
    bool inKeyBlock = false;
    for (const QString& line : lines) {
        if (inKeyBlock) {
            inKeyBlock = !isKeyBlockEnd(line);
            continue;
        }
        if (isKeyBlockStart(line)) {
            inKeyBlock = !isKeyBlockEnd(line);
            continue;
        }
        if (isKeyBlockEnd(line))
            continue;
        if (!CodexMemoryContextProvider::isSensitive(line))
            kept.append(line);
    }
    return kept;
}

std::optional<Candidate> sanitizedExcerpt(const Section& section) {
    QStringList lines = safeLines(splitLines(section.body));
    if (lines.size() > maximumSectionLines)
        lines = lines.mid(0, maximumSectionLines);
    const bool hideTitle = CodexMemoryContextProvider::isSensitive(section.title) ||
                           isKeyBlockStart(section.title) || isKeyBlockEnd(section.title);
    const QString shownTitle = hideTitle ? L(u"本机 Codex 相关记忆"_s) : section.title;
    const QString joined = Text::trimmed(lines.join(u'\n'));
    if (joined.isEmpty())
        return std::nullopt;
    return Candidate{u"memory-"_s + CodexMemoryContextProvider::stableID(section.title),
                     Text::graphemePrefix(shownTitle, maximumTitleCharacters),
                     Text::graphemePrefix(joined, maximumTextCharacters), 0};
}

// The text's grapheme clusters.
QStringList characters(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        out.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return out;
}

bool isLetterOrNumber(const QString& character) {
    return !character.isEmpty() && QChar::isLetterOrNumber(character.toUcs4().front());
}

bool isUnifiedIdeograph(const QString& character) {
    const QList<uint> scalars = character.toUcs4();
    return !scalars.isEmpty() &&
           std::all_of(scalars.begin(), scalars.end(), [](uint s) { return s >= 0x4E00 && s <= 0x9FFF; });
}

bool contains(const QString& haystack, const QString& needle) {
    return haystack.contains(needle);
}

// Words so common that sharing one says nothing about a capture.
bool isFunctionWord(const QString& word) {
    static const QSet<QString> words{u"the"_s,  u"and"_s,  u"for"_s,  u"with"_s, u"you"_s,  u"your"_s,
                                     u"are"_s,  u"was"_s,  u"were"_s, u"this"_s, u"that"_s, u"from"_s,
                                     u"have"_s, u"has"_s,  u"not"_s,  u"but"_s,  u"all"_s,  u"can"_s,
                                     u"will"_s, u"about"_s, u"into"_s, u"our"_s,  u"out"_s,  u"its"_s};
    return words.contains(word);
}

// How many different words of the query the haystack holds: words of three
// characters or more (function words aside), and for Chinese, where a run of
// ideographs is no word, one for every two ideographs covered by shared
// neighbour pairs ("打电话" counts as one). One shared word such as "call" is
// chance, not relevance.
int sharedTerms(const QString& title, const QString& text, const QString& query) {
    const QString haystack = Text::nfc((title + u'\n' + text).toLower());
    const QStringList chars = characters(Text::nfc(query.toLower()));
    QSet<QString> words;
    QString word;
    qsizetype wordLength = 0;
    bool wordHasIdeograph = false;
    auto endWord = [&] {
        if (wordLength >= 3 && !wordHasIdeograph && !isFunctionWord(word) && haystack.contains(word))
            words.insert(word);
        word.clear();
        wordLength = 0;
        wordHasIdeograph = false;
    };
    for (const QString& c : chars) {
        if (isLetterOrNumber(c)) {
            word += c;
            ++wordLength;
            wordHasIdeograph = wordHasIdeograph || isUnifiedIdeograph(c);
        } else {
            endWord();
        }
    }
    endWord();
    QSet<QString> pairs;
    QSet<QString> covered;
    QString previous;
    for (const QString& c : chars) {
        if (!isUnifiedIdeograph(c))
            continue;
        if (!previous.isEmpty() && !pairs.contains(previous + c) && haystack.contains(previous + c)) {
            pairs.insert(previous + c);
            covered.insert(previous);
            covered.insert(c);
        }
        previous = c;
    }
    return int(words.size() + covered.size() / 2);
}

} // namespace

CodexMemoryContextProvider::CodexMemoryContextProvider(std::optional<QString> memoryPath,
                                                       std::optional<QMap<QString, QString>> environment) {
    if (memoryPath) {
        m_memoryPath = *memoryPath;
        return;
    }
    QString codexHome;
    std::optional<QString> configured;
    if (environment) {
        if (environment->contains(u"CODEX_HOME"_s))
            configured = environment->value(u"CODEX_HOME"_s);
    } else {
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        if (system.contains(u"CODEX_HOME"_s))
            configured = system.value(u"CODEX_HOME"_s);
    }
    if (configured) {
        // Set but empty names no folder; a relative path would be read from
        // wherever the application happens to run.
        if (configured->isEmpty())
            return;
        codexHome = *configured;
    } else {
        codexHome = QDir::homePath() + u"/.codex"_s;
    }
    m_memoryPath = codexHome + u"/memories/MEMORY.md"_s;
}

QList<CodexMemoryExcerpt> CodexMemoryContextProvider::relevantExcerpts(const QString& text) const {
    if (Text::isBlank(text) || !m_memoryPath)
        return {};
    // Regular files only, opened without blocking and size-checked first: a
    // FIFO or a link to a device cannot stall or flood us.
    const auto file = SafeFileReader::readAll(*m_memoryPath, maximumFileBytes);
    if (!file)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString contents = decoder.decode(file->bytes);
    if (decoder.hasError())
        return {};

    QList<Candidate> candidates;
    for (const Section& section : sectionsIn(contents)) {
        auto candidate = sanitizedExcerpt(section);
        if (!candidate)
            continue;
        candidate->score = relevance(candidate->title, candidate->text, text);
        if (candidate->score > 0 && sharedTerms(candidate->title, candidate->text, text) > 1)
            candidates.append(*candidate);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.title.toUcs4() < b.title.toUcs4();
    });

    QList<CodexMemoryExcerpt> result;
    qsizetype budget = maximumCharacters;
    for (const Candidate& candidate : candidates) {
        if (result.size() >= maximumExcerpts || budget <= 0)
            break;
        const QString cut = Text::trimmed(Text::graphemePrefix(candidate.text, budget));
        if (cut.isEmpty())
            continue;
        result.append(CodexMemoryExcerpt(candidate.id, candidate.title, cut));
        budget -= Text::graphemeCount(cut);
    }
    return result;
}

bool CodexMemoryContextProvider::isSensitive(const QString& line) {
    const QString folded = foldedForScreening(line);
    return credentialPattern().test(folded) || keyBodyPattern().test(line) || randomPiecePattern().test(line);
}

QString CodexMemoryContextProvider::stableID(const QString& title) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : title.toUtf8()) {
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL;
    }
    return QString::number(hash, 16);
}

int CodexMemoryContextProvider::relevance(const QString& title, const QString& text, const QString& query) {
    // Canonically equivalent spellings must match each other.
    const QString haystack = Text::nfc((title + u'\n' + text).toLower());
    const QString needle = Text::nfc(query.toLower());
    int score = contains(haystack, needle) ? 12 : 0;

    const QStringList chars = characters(needle);
    QSet<QString> seenWords;
    QString word;
    qsizetype wordLength = 0;
    auto endWord = [&] {
        if (wordLength >= 3 && !seenWords.contains(word)) {
            seenWords.insert(word);
            if (contains(haystack, word))
                score += 4;
        }
        word.clear();
        wordLength = 0;
    };
    for (const QString& c : chars) {
        if (isLetterOrNumber(c)) {
            word += c;
            ++wordLength;
        } else {
            endWord();
        }
    }
    endWord();

    QStringList ideographs;
    for (const QString& c : chars)
        if (isUnifiedIdeograph(c))
            ideographs.append(c);
    QSet<QString> seenPairs;
    for (qsizetype i = 0; i + 1 < ideographs.size(); ++i) {
        const QString pair = ideographs[i] + ideographs[i + 1];
        if (!seenPairs.contains(pair)) {
            seenPairs.insert(pair);
            if (contains(haystack, pair))
                score += 1;
        }
    }
    return score;
}
