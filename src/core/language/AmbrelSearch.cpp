#include "language/AmbrelSearch.h"

#include "support/Text.h"

#include <unicode/stringoptions.h>
#include <unicode/unistr.h>

namespace {

// Turkish and Azerbaijani pair I with ı and İ with i.
bool usesTurkicCasing(const QLocale& locale) {
    return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

QString foldForMatching(QStringView text, bool turkic) {
    if (!turkic)
        return Text::caseFoldedForMatching(text);
    icu::UnicodeString s(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
    s.foldCase(U_FOLD_CASE_EXCLUDE_SPECIAL_I);
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length())
        .normalized(QString::NormalizationForm_C);
}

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

class Matcher {
public:
    Matcher(QStringView trimmedQuery, const QLocale& locale)
        : m_turkic(usesTurkicCasing(locale)), m_query(foldForMatching(trimmedQuery, m_turkic)) {}

    bool matches(QStringView field) const {
        bool inert = true;
        for (QChar c : field) {
            if (!isInert(c.unicode(), m_turkic)) {
                inert = false;
                break;
            }
        }
        if (inert) {
            // The query is folded, and the field differs from its folded form
            // only in ASCII case, which Qt's caseless search folds alike; no
            // mark can follow a match.
            return field.contains(m_query, Qt::CaseInsensitive);
        }
        return Text::containsFolded(foldForMatching(field, m_turkic), m_query);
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
