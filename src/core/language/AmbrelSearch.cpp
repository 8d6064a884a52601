#include "language/AmbrelSearch.h"
#include "language/AmbrelSlicedSearch.h"

#include "support/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/stringoptions.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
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
    // The folded text and, per folded offset and one past the end, whether a
    // character of the original begins there.
    struct Folded {
        QString text;
        std::vector<bool> boundary;
    };
    std::optional<Folded> folded(QStringView field, bool turkic) {
        if (!fold(field, turkic))
            return std::nullopt;
        return Folded{QString(reinterpret_cast<const QChar*>(m_text.data()), qsizetype(m_text.size())),
                      m_boundary};
    }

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

// Where a folded hit may lie: anywhere when `boundary` is empty.
bool containsAtBoundaries(QStringView folded, const std::vector<bool>& boundary, QStringView foldedQuery) {
    if (foldedQuery.isEmpty())
        return false;
    if (boundary.empty())
        return folded.indexOf(foldedQuery) >= 0;
    for (qsizetype from = 0;;) {
        const qsizetype at = folded.indexOf(foldedQuery, from);
        if (at < 0)
            return false;
        if (boundary[std::size_t(at)] && boundary[std::size_t(at + foldedQuery.size())])
            return true;
        from = at + 1;
    }
}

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

    bool turkic() const { return m_turkic; }
    const QString& query() const { return m_query; }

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

bool containsSlowly(const QString& query, QStringView field, const QLocale& locale) {
    const QString trimmed = Text::trimmed(query);
    const bool turkic = usesTurkicCasing(locale);
    const QString folded = FieldFolder().fold(trimmed, turkic).toString();
    if (folded.isEmpty())
        return false;
    ClusterFolder folder;
    return folder.contains(field, folded, turkic);
}

namespace {

// One field as a search reads it. Text made of inert code units is kept
// with ASCII lowered, each unit a character of its own; any other is folded
// character by character, with the offsets where characters begin.
struct FoldedField {
    QString source; // shares the record's text; tells whether it changed
    QString text;
    std::vector<bool> boundary; // empty: every offset
    bool present = false;

    // `field` is null for an absent optional field.
    bool isFor(const QString* field) const {
        if (!field)
            return !present;
        return present &&
               (source.constData() == field->constData() ? source.size() == field->size() : source == *field);
    }

    void assign(const QString& field, bool turkic, ClusterFolder& folder) {
        source = field;
        present = true;
        boundary.clear();
        bool inert = true, upper = false;
        for (QChar c : field) {
            if (!isInert(c.unicode(), turkic)) {
                inert = false;
                break;
            }
            upper = upper || (c >= u'A' && c <= u'Z');
        }
        if (inert) {
            // Shared with the record unless there is a capital to lower.
            text = field;
            if (upper) {
                char16_t* out = reinterpret_cast<char16_t*>(text.data());
                for (qsizetype i = 0; i < text.size(); ++i)
                    if (out[i] >= u'A' && out[i] <= u'Z')
                        out[i] = char16_t(out[i] + 32);
            }
            return;
        }
        if (auto folded = folder.folded(field, turkic)) {
            text = std::move(folded->text);
            if (!std::all_of(folded->boundary.begin(), folded->boundary.end(), [](bool b) { return b; }))
                boundary = std::move(folded->boundary);
        } else {
            // ICU failed: nothing in this field is found, as on the slow path.
            text.clear();
            boundary.assign(1, false);
        }
    }
    void assign(const QString* field, bool turkic, ClusterFolder& folder) {
        if (field)
            assign(*field, turkic, folder);
        else
            *this = FoldedField();
    }

    bool contains(QStringView query) const { return present && containsAtBoundaries(text, boundary, query); }
};

struct Entry {
    QUuid id;
    qint64 version = 0;
    std::array<FoldedField, 3> fields;
};

// The entries of one kind of record, found by position first (lists rarely
// move) and by identifier otherwise.
class Entries {
public:
    // `refolded` is set when the record's entry had to be made or folded
    // afresh: the record is new or changed since the last search.
    template <typename Fields>
    const Entry& at(qsizetype position, const QUuid& id, qint64 version, const Fields& fields, bool turkic,
                    ClusterFolder& folder, bool& refolded) {
        if (std::size_t(position) >= m_byPosition.size())
            m_byPosition.resize(std::size_t(position) + 1, nullptr);
        Entry*& slot = m_byPosition[std::size_t(position)];
        if (!slot || slot->id != id) {
            slot = &m_byId[id];
            if (slot->id != id)
                refolded = true;
            slot->id = id;
        }
        Entry& entry = *slot;
        bool same = entry.version == version;
        for (std::size_t i = 0; same && i < fields.size(); ++i)
            same = entry.fields[i].isFor(fields[i]);
        if (!same) {
            refolded = true;
            entry.version = version;
            for (std::size_t i = 0; i < fields.size(); ++i)
                entry.fields[i].assign(fields[i], turkic, folder);
        }
        return entry;
    }

    // Room for `count` records when the first search adds them all, rather
    // than growing the table step by step.
    void reserve(qsizetype count) {
        if (!m_byId.empty())
            return;
        m_byId.reserve(std::size_t(count));
        m_byPosition.reserve(std::size_t(count));
    }

    // Entries of records no longer listed go once they outnumber the rest.
    void prune(qsizetype live) {
        if (qsizetype(m_byId.size()) <= 2 * live + 64)
            return;
        clear();
    }
    void clear() {
        m_byId.clear();
        m_byPosition.clear();
    }

private:
    struct Hash {
        std::size_t operator()(const QUuid& id) const { return qHash(id); }
    };
    std::unordered_map<QUuid, Entry, Hash> m_byId;
    std::vector<Entry*> m_byPosition;
};

} // namespace

namespace {

using Place = std::pair<AmbrelSearchResultKind, qsizetype>;

// One search through the three lists, a number of records at a time. It
// holds the lists (shared), so a change to the store's lists meanwhile does
// not move what it reads.
struct Run {
    QString folded;
    QList<AmbrelTask> tasks;
    QList<AmbrelProject> projects;
    QList<AmbrelContextRecord> contextRecords;
    // The next record: 0 tasks, 1 projects, 2 context records, 3 done.
    int list = 3;
    qsizetype next = 0;
    bool refolded = false;
    std::vector<Place> places;

    bool finished() const { return list == 3; }
};

// What a cache keeps between searches: each record's folded fields and the
// last answer.
struct CacheState {
    bool turkic = false;
    bool used = false;
    ClusterFolder folder;
    Entries tasks, projects, records;
    // The last answer, and the records it was made of (kind and place in
    // its list): typing that keeps the same hits of unchanged records gets
    // the same list back, shared, so that neither side builds or compares
    // a long list again.
    QList<AmbrelSearchResult> lastHits;
    std::vector<Place> lastPlaces;

    void start(Run& r, const QString& query, const QList<AmbrelTask>& tasks, const QList<AmbrelProject>& projects,
               const QList<AmbrelContextRecord>& contextRecords, const QLocale& locale) {
        r = Run();
        const QString trimmed = Text::trimmed(query);
        if (trimmed.isEmpty())
            return;
        const Matcher matcher(trimmed, locale);
        if (!used || turkic != matcher.turkic()) {
            this->tasks.clear();
            this->projects.clear();
            records.clear();
            turkic = matcher.turkic();
            used = true;
        }
        r.folded = matcher.query();
        r.tasks = tasks;
        r.projects = projects;
        r.contextRecords = contextRecords;
        r.list = 0;
        this->tasks.reserve(tasks.size());
        this->projects.reserve(projects.size());
        records.reserve(contextRecords.size());
    }

    // Reads up to `count` more records of `r`; at the end of the lists,
    // drops what no record needs any more.
    void scan(Run& r, qsizetype count) {
        const QString& folded = r.folded;
        const auto optional = [](const std::optional<QString>& field) { return field ? &*field : nullptr; };
        const auto any = [&](const Entry& e, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i)
                if (e.fields[i].contains(folded))
                    return true;
            return false;
        };
        for (; count > 0 && !r.finished(); --count) {
            const qsizetype i = r.next++;
            if (r.list == 0 && i < r.tasks.size()) {
                const AmbrelTask& task = r.tasks.at(i);
                if (task.deletedAt)
                    continue;
                const std::array<const QString*, 3> fields{&task.title, optional(task.note), &task.originalInput};
                if (any(tasks.at(i, task.id, task.version, fields, turkic, folder, r.refolded), 3))
                    r.places.emplace_back(AmbrelSearchResultKind::task, i);
            } else if (r.list == 1 && i < r.projects.size()) {
                const AmbrelProject& project = r.projects.at(i);
                if (project.deletedAt)
                    continue;
                const std::array<const QString*, 2> fields{&project.title, &project.outcome};
                if (any(projects.at(i, project.id, project.version, fields, turkic, folder, r.refolded), 2))
                    r.places.emplace_back(AmbrelSearchResultKind::project, i);
            } else if (r.list == 2 && i < r.contextRecords.size()) {
                const AmbrelContextRecord& record = r.contextRecords.at(i);
                if (record.deletedAt)
                    continue;
                const std::array<const QString*, 3> fields{&record.title, optional(record.body),
                                                           optional(record.reason)};
                if (any(records.at(i, record.id, record.version, fields, turkic, folder, r.refolded), 3))
                    r.places.emplace_back(AmbrelSearchResultKind::contextRecord, i);
            } else {
                // This list is through: on to the next, without counting a
                // record (a search without a limit has nothing to give back).
                ++r.list;
                r.next = 0;
                if (count < std::numeric_limits<qsizetype>::max())
                    ++count;
            }
        }
        if (r.finished()) {
            tasks.prune(r.tasks.size());
            projects.prune(r.projects.size());
            records.prune(r.contextRecords.size());
        }
    }

    static AmbrelSearchResult hit(const Run& r, const Place& place) {
        const qsizetype i = place.second;
        switch (place.first) {
        case AmbrelSearchResultKind::task: {
            const AmbrelTask& task = r.tasks.at(i);
            return {AmbrelSearchResultKind::task, task.id, task.title, task.note, task.projectID};
        }
        case AmbrelSearchResultKind::project: {
            const AmbrelProject& project = r.projects.at(i);
            return {AmbrelSearchResultKind::project, project.id, project.title, project.outcome, project.id};
        }
        case AmbrelSearchResultKind::contextRecord:
            break;
        }
        const AmbrelContextRecord& record = r.contextRecords.at(i);
        return {AmbrelSearchResultKind::contextRecord, record.id, record.title, record.body, record.projectID};
    }

    static void appendHits(const Run& r, std::size_t from, QList<AmbrelSearchResult>& hits) {
        hits.reserve(hits.size() + qsizetype(r.places.size() - from));
        for (std::size_t n = from; n < r.places.size(); ++n)
            hits.append(hit(r, r.places[n]));
    }

    // The same records as the last answer, none of them changed: its hits
    // are as they were, but for what the cached folding does not look at.
    bool sameAsLast(const Run& r) const {
        if (r.refolded || r.places != lastPlaces)
            return false;
        for (std::size_t n = 0; n < r.places.size(); ++n) {
            const AmbrelSearchResult& hit = lastHits.at(qsizetype(n));
            const qsizetype i = r.places[n].second;
            switch (r.places[n].first) {
            case AmbrelSearchResultKind::task:
                if (hit.id != r.tasks.at(i).id || hit.projectID != r.tasks.at(i).projectID)
                    return false;
                break;
            case AmbrelSearchResultKind::project:
                if (hit.id != r.projects.at(i).id)
                    return false;
                break;
            case AmbrelSearchResultKind::contextRecord:
                if (hit.id != r.contextRecords.at(i).id || hit.projectID != r.contextRecords.at(i).projectID)
                    return false;
                break;
            }
        }
        return true;
    }

    // Keeps the finished search's answer as the last one.
    void remember(Run& r, QList<AmbrelSearchResult> hits) {
        lastHits = std::move(hits);
        lastPlaces = std::move(r.places);
        r = Run();
    }
};

} // namespace

struct Cache::Private : CacheState {};

struct SlicedSearch::Private : CacheState {
    Run run;
};

Cache::Cache() : d(std::make_unique<Private>()) {}
Cache::~Cache() = default;

QList<AmbrelSearchResult> Cache::search(const QString& query, const QList<AmbrelTask>& tasks,
                                        const QList<AmbrelProject>& projects,
                                        const QList<AmbrelContextRecord>& contextRecords,
                                        const QLocale& locale) {
    Run r;
    d->start(r, query, tasks, projects, contextRecords, locale);
    if (r.finished())
        return {};
    d->scan(r, std::numeric_limits<qsizetype>::max());
    if (d->sameAsLast(r))
        return d->lastHits;
    QList<AmbrelSearchResult> hits;
    Private::appendHits(r, 0, hits);
    d->remember(r, hits);
    return hits;
}

SlicedSearch::SlicedSearch() : d(std::make_unique<Private>()) {}
SlicedSearch::~SlicedSearch() = default;

void SlicedSearch::begin(const QString& query, const QList<AmbrelTask>& tasks,
                         const QList<AmbrelProject>& projects, const QList<AmbrelContextRecord>& contextRecords,
                         const QLocale& locale) {
    d->start(d->run, query, tasks, projects, contextRecords, locale);
}

QList<AmbrelSearchResult> SlicedSearch::next(qsizetype records) {
    Run& r = d->run;
    if (r.finished())
        return {};
    const std::size_t from = r.places.size();
    d->scan(r, std::max<qsizetype>(1, records));
    QList<AmbrelSearchResult> found;
    Private::appendHits(r, from, found);
    if (r.finished())
        r = Run();
    return found;
}

bool SlicedSearch::finished() const { return d->run.finished(); }

} // namespace AmbrelSearchIndex
