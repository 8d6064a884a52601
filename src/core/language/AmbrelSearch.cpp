#include "language/AmbrelSearch.h"

#include "support/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/stringoptions.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

namespace {

// Turkish and Azerbaijani pair I with ı and İ with i.
bool usesTurkicCasing(const QLocale& locale) {
    return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

// Full case folding (Turkic where the locale asks for it) followed by NFC,
// into reused buffers: a long scan folds many fields and should not allocate
// for each. An empty result means ICU failed.
class FieldFolder {
public:
    QStringView fold(QStringView text, bool turkic) {
        const auto* source = reinterpret_cast<const UChar*>(text.utf16());
        const auto length = static_cast<int32_t>(text.size());
        const uint32_t options = turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
        int32_t folded = run(m_folded, [&](UChar* out, int32_t capacity, UErrorCode* status) {
            return u_strFoldCase(out, capacity, source, length, options, status);
        });
        if (folded < 0)
            return {};

        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status))
            return {};
        const icu::UnicodeString foldedText(false, m_folded.data(), folded);
        if (nfc->spanQuickCheckYes(foldedText, status) == folded && U_SUCCESS(status))
            return QStringView(m_folded.data(), folded);
        icu::UnicodeString composed;
        nfc->normalize(foldedText, composed, status);
        if (U_FAILURE(status))
            return {};
        m_composed.assign(composed.getBuffer(), composed.getBuffer() + composed.length());
        return QStringView(m_composed.data(), qsizetype(m_composed.size()));
    }

private:
    // Calls `convert` with the buffer, growing it once if the result does not fit.
    template <typename Convert> static int32_t run(std::vector<UChar>& buffer, Convert convert) {
        if (buffer.size() < 64)
            buffer.resize(64);
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = convert(buffer.data(), static_cast<int32_t>(buffer.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            buffer.resize(std::size_t(length) + 1);
            status = U_ZERO_ERROR;
            length = convert(buffer.data(), static_cast<int32_t>(buffer.size()), &status);
        }
        return U_FAILURE(status) ? -1 : length;
    }

    std::vector<UChar> m_folded;
    std::vector<char16_t> m_composed;
};

// Code units that have no case beyond ASCII's, take no part in canonical
// composition or decomposition and are no combining marks: a text made only
// of them equals its own folded form up to ASCII case. This covers most task
// texts (Chinese, ASCII, CJK punctuation) and spares them ICU folding and
// normalisation.
bool isInert(char16_t c, bool turkic) {
    if (c < 0x80)
        return !(turkic && c == u'I');
    return c == 0x00B7 || (c >= 0x2010 && c <= 0x205E) || (c >= 0x3000 && c <= 0x3029) ||
           (c >= 0x3030 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xFF01 && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF64);
}

// A field folded one grapheme cluster at a time, with the folded offsets at
// which clusters begin. Folding can turn one character into several ("ß" into
// "ss", "ﬁ" into "fi"); a hit must cover whole characters of the original
// text, so it may only start and end at those offsets.
class ClusterFolder {
public:
    bool contains(QStringView field, QStringView foldedQuery, bool turkic) {
        if (!fold(field, turkic))
            return false;
        const QStringView folded(m_text.data(), qsizetype(m_text.size()));
        for (qsizetype from = 0;;) {
            const qsizetype at = folded.indexOf(foldedQuery, from);
            if (at < 0)
                return false;
            if (m_boundary[std::size_t(at)] && m_boundary[std::size_t(at + foldedQuery.size())])
                return true;
            from = at + 1;
        }
    }

private:
    bool fold(QStringView field, bool turkic) {
        m_text.clear();
        m_boundary.clear();
        const icu::UnicodeString text(false, reinterpret_cast<const UChar*>(field.utf16()),
                                      static_cast<int32_t>(field.size()));
        icu::BreakIterator* clusters = characterIterator();
        clusters->setText(text);
        int32_t start = clusters->first();
        for (int32_t end = clusters->next(); end != icu::BreakIterator::DONE;
             start = end, end = clusters->next()) {
            m_boundary.resize(m_text.size() + 1, false);
            m_boundary.back() = true;
            const QStringView cluster = field.sliced(start, end - start);
            const char16_t c = cluster.front().unicode();
            if (cluster.size() == 1 && c < 0x80 && !(turkic && c == u'I')) {
                m_text.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
                continue;
            }
            const QStringView folded = m_folder.fold(cluster, turkic);
            if (folded.isEmpty())
                return false;
            m_text.insert(m_text.end(), folded.utf16(), folded.utf16() + folded.size());
        }
        m_boundary.resize(m_text.size() + 1, false);
        m_boundary.back() = true;
        return true;
    }

    // Iterators are expensive to create; each thread clones one.
    static icu::BreakIterator* characterIterator() {
        static const std::unique_ptr<icu::BreakIterator> prototype = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> it(
                icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status))
                qFatal("ICU character break iterator unavailable");
            return it;
        }();
        thread_local std::unique_ptr<icu::BreakIterator> local(prototype->clone());
        return local.get();
    }

    FieldFolder m_folder;
    std::vector<char16_t> m_text;
    std::vector<bool> m_boundary;
};

class Matcher {
public:
    Matcher(QStringView trimmedQuery, const QLocale& locale)
        : m_turkic(usesTurkicCasing(locale)), m_query(FieldFolder().fold(trimmedQuery, m_turkic).toString()) {
    }

    bool matches(QStringView field) const {
        if (m_query.isEmpty())
            return false;
        bool inert = true;
        for (QChar c : field) {
            if (!isInert(c.unicode(), m_turkic)) {
                inert = false;
                break;
            }
        }
        if (inert) {
            // The query is folded, and the field differs from its folded form
            // only in ASCII case, which Qt's caseless search folds alike; each
            // of its code units is a character of its own.
            return field.contains(m_query, Qt::CaseInsensitive);
        }
        thread_local ClusterFolder folder;
        return folder.contains(field, m_query, m_turkic);
    }

    bool matches(const QString& field) const { return matches(QStringView(field)); }
    bool matches(const std::optional<QString>& field) const { return field && matches(QStringView(*field)); }

private:
    bool m_turkic;
    QString m_query;
};

} // namespace

namespace AmbrelSearchIndex {

QList<AmbrelSearchResult> search(const QString& query, const QList<AmbrelTask>& tasks,
                                 const QList<AmbrelProject>& projects,
                                 const QList<AmbrelContextRecord>& contextRecords) {
    // The regional setting, not the interface language.
    return search(query, tasks, projects, contextRecords, QLocale::system());
}

QList<AmbrelSearchResult> search(const QString& query, const QList<AmbrelTask>& tasks,
                                 const QList<AmbrelProject>& projects,
                                 const QList<AmbrelContextRecord>& contextRecords, const QLocale& locale) {
    const QString trimmed = Text::trimmed(query);
    if (trimmed.isEmpty())
        return {};
    const Matcher matcher(trimmed, locale);

    QList<AmbrelSearchResult> hits;
    for (const AmbrelTask& task : tasks) {
        if (task.deletedAt)
            continue;
        if (matcher.matches(task.title) || matcher.matches(task.note) || matcher.matches(task.originalInput))
            hits.append({AmbrelSearchResultKind::task, task.id, task.title, task.note, task.projectID});
    }
    for (const AmbrelProject& project : projects) {
        if (project.deletedAt)
            continue;
        if (matcher.matches(project.title) || matcher.matches(project.outcome))
            hits.append(
                {AmbrelSearchResultKind::project, project.id, project.title, project.outcome, project.id});
    }
    for (const AmbrelContextRecord& record : contextRecords) {
        if (record.deletedAt)
            continue;
        if (matcher.matches(record.title) || matcher.matches(record.body) || matcher.matches(record.reason))
            hits.append({AmbrelSearchResultKind::contextRecord, record.id, record.title, record.body,
                         record.projectID});
    }
    return hits;
}

} // namespace AmbrelSearchIndex
