#include "engines/CodexMemoryContextProvider.h"

#include "engines/memoryfilter/MemoryCredentialFilter.h"
#include "support/SafeFileReader.h"
#include "support/Text.h"

#include <QDir>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringDecoder>

#include <unicode/brkiter.h>
#include <unicode/ubrk.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>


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

const QLoggingCategory& memoryLog() {
    static const QLoggingCategory category("com.kavrin.ambrel.memory");
    return category;
}

// A section under a sensitive title goes not at all: people file their
// passwords under "# Task Group: Passwords". A title that only holds what a
// line would be dropped for is not shown, and its body is read as any other.
// The id names the section by the shown title and its place in the file,
// never by a title that was hidden.
std::optional<Candidate> sanitizedExcerpt(const Section& section, qsizetype position) {
    if (MemoryCredentialFilter::isSensitiveTitle(section.title)) {
        qCInfo(memoryLog, "memory: section %lld withheld for its title", qlonglong(position));
        return std::nullopt;
    }
    const QString title = MemoryCredentialFilter::isSensitive(section.title) ? QString() : section.title;
    QStringList lines = MemoryCredentialFilter::safeLines(splitLines(section.body));
    if (lines.size() > maximumSectionLines)
        lines = lines.mid(0, maximumSectionLines);
    const QString joined = Text::trimmed(lines.join(u'\n'));
    if (joined.isEmpty())
        return std::nullopt;
    return Candidate{u"memory-"_s + CodexMemoryContextProvider::stableID(QString::number(position) + u'\n' +
                                                                       title),
                     Text::graphemePrefix(title, maximumTitleCharacters),
                     Text::graphemePrefix(joined, maximumTextCharacters), 0};
}

bool isUnifiedIdeograph(char32_t c) {
    return c >= 0x4E00 && c <= 0x9FFF;
}

bool holdsIdeograph(const QString& text) {
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [](uint s) { return isUnifiedIdeograph(s); });
}

bool isIdeographRun(const QString& text) {
    const QList<uint> scalars = text.toUcs4();
    return !scalars.isEmpty() &&
           std::all_of(scalars.begin(), scalars.end(), [](uint s) { return isUnifiedIdeograph(s); });
}

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

// Iterators are costly to open; one per thread, cloned from a shared one.
icu::BreakIterator* wordIterator() {
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            qFatal("ICU word break iterator unavailable");
        return it;
    }();
    thread_local std::unique_ptr<icu::BreakIterator> local(prototype->clone());
    return local.get();
}

// A text cut into words by Unicode's word rules (ICU, with its dictionaries
// for Thai, Lao, Khmer, Burmese and Japanese), so "review" never matches
// inside "reviewed". Neighbouring runs of Chinese ideographs are joined
// again: a run of ideographs is no word, and is matched by its pairs.
struct Words {
    QList<QString> inOrder;
    QSet<QString> distinct;
};

Words wordsOf(const QString& text) {
    Words out;
    const icu::UnicodeString s = toIcu(text);
    icu::BreakIterator* it = wordIterator();
    it->setText(s);
    int32_t start = it->first();
    int32_t previousEnd = -1;
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        const int32_t status = it->getRuleStatus();
        if (status >= UBRK_WORD_NONE && status < UBRK_WORD_NONE_LIMIT)
            continue;
        const QString word = text.mid(start, end - start);
        if (previousEnd == start && isIdeographRun(word) && !out.inOrder.isEmpty() &&
            isIdeographRun(out.inOrder.constLast()))
            out.inOrder.last() += word;
        else
            out.inOrder.append(word);
        previousEnd = end;
    }
    for (const QString& word : out.inOrder)
        out.distinct.insert(word);
    return out;
}

// The haystack holds the needle as whole words: each end of a match is a word
// boundary, or lies between two ideographs (where word edges are a guess).
bool containsWholeWords(const QString& haystack, const QString& needle) {
    if (needle.isEmpty())
        return false;
    const icu::UnicodeString s = toIcu(haystack);
    icu::BreakIterator* it = wordIterator();
    it->setText(s);
    auto atEdge = [&](qsizetype at) {
        if (at == 0 || at == haystack.size() || it->isBoundary(int32_t(at)))
            return true;
        return isUnifiedIdeograph(haystack.at(at - 1).unicode()) && isUnifiedIdeograph(haystack.at(at).unicode());
    };
    for (qsizetype from = haystack.indexOf(needle); from >= 0; from = haystack.indexOf(needle, from + 1))
        if (atEdge(from) && atEdge(from + needle.size()))
            return true;
    return false;
}

// Ideograph pairs of the query (ideographs apart in it become neighbours once
// the others drop) that the haystack holds.
QSet<QString> sharedIdeographPairs(const QString& haystack, const QString& query, QSet<QChar>* covered = nullptr) {
    QSet<QString> pairs;
    QChar previous;
    for (const QChar c : query) {
        if (!isUnifiedIdeograph(c.unicode()))
            continue;
        const QString pair = QString(previous) + c;
        if (!previous.isNull() && !pairs.contains(pair) && haystack.contains(pair)) {
            pairs.insert(pair);
            if (covered) {
                covered->insert(previous);
                covered->insert(c);
            }
        }
        previous = c;
    }
    return pairs;
}

// Words so common that sharing one says nothing about a capture.
bool isFunctionWord(const QString& word) {
    static const QSet<QString> words{u"the"_s,  u"and"_s,  u"for"_s,  u"with"_s, u"you"_s,  u"your"_s,
                                     u"are"_s,  u"was"_s,  u"were"_s, u"this"_s, u"that"_s, u"from"_s,
                                     u"have"_s, u"has"_s,  u"not"_s,  u"but"_s,  u"all"_s,  u"can"_s,
                                     u"will"_s, u"about"_s, u"into"_s, u"our"_s,  u"out"_s,  u"its"_s};
    return words.contains(word);
}

// How many different words of the query the haystack holds as words: words
// of three characters or more (function words aside), and for Chinese, one
// for every two ideographs covered by shared neighbour pairs ("打电话" counts
// as one). One shared word such as "call" is chance, not relevance.
int sharedTerms(const QString& title, const QString& text, const QString& query) {
    const QString haystack = Text::nfc((title + u'\n' + text).toLower());
    const QString needle = Text::nfc(query.toLower());
    const Words haystackWords = wordsOf(haystack);
    QSet<QString> words;
    for (const QString& word : wordsOf(needle).distinct)
        if (!holdsIdeograph(word) && Text::graphemeCount(word) >= 3 && !isFunctionWord(word) &&
            haystackWords.distinct.contains(word))
            words.insert(word);
    QSet<QChar> covered;
    sharedIdeographPairs(haystack, needle, &covered);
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
    const QList<Section> sections = sectionsIn(contents);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        // Dropping lines never adds a shared word, so a section that shares
        // too few before filtering is passed over without reading it line by line.
        if (sharedTerms(sections[i].title, sections[i].body, text) <= 1)
            continue;
        auto candidate = sanitizedExcerpt(sections[i], i);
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
    return MemoryCredentialFilter::isSensitive(line);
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
    int score = containsWholeWords(haystack, needle) ? 12 : 0;
    const Words haystackWords = wordsOf(haystack);
    for (const QString& word : wordsOf(needle).distinct) {
        if (Text::graphemeCount(word) < 3)
            continue;
        // A run of ideographs has no word edges of its own to hold to.
        if (holdsIdeograph(word) ? haystack.contains(word) : haystackWords.distinct.contains(word))
            score += 4;
    }
    return score + int(sharedIdeographPairs(haystack, needle).size());
}
