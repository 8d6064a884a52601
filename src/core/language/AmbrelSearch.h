#pragma once

#include "domain/AmbrelContextRecord.h"
#include "domain/AmbrelProject.h"
#include "domain/AmbrelTask.h"
#include "domain/EnumerationHash.h"
#include "domain/RecordEquality.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>
#include <array>
#include <memory>
#include <optional>
#include <utility>

// Kinds of search hits, in the order the results list shows their groups.
enum class AmbrelSearchResultKind { task, project, contextRecord };

template <> struct EnumTable<AmbrelSearchResultKind> {
    static constexpr std::array<std::pair<AmbrelSearchResultKind, const char16_t*>, 3> cases{{
        {AmbrelSearchResultKind::task, u"task"},
        {AmbrelSearchResultKind::project, u"project"},
        {AmbrelSearchResultKind::contextRecord, u"contextRecord"},
    }};
};

// One hit; never stored.
struct AmbrelSearchResult {
    AmbrelSearchResultKind kind;
    QUuid id;
    QString title;
    // Fixed by the kind: the task's note, the project's outcome or the
    // context record's body; it does not show which field matched.
    std::optional<QString> detail;
    std::optional<QUuid> projectID;

    AmbrelSearchResult(AmbrelSearchResultKind kind, QUuid id, QString title, std::optional<QString> detail,
                       std::optional<QUuid> projectID)
        : kind(kind), id(id), title(std::move(title)), detail(std::move(detail)), projectID(projectID) {}

    friend bool operator==(const AmbrelSearchResult& a, const AmbrelSearchResult& b) {
        return a.kind == b.kind && a.id == b.id && RecordEquality::sameText(a.title, b.title) &&
               RecordEquality::sameText(a.detail, b.detail) && a.projectID == b.projectID;
    }
};
// Nothing in it points into itself (Qt's value types and std::optional of
// them): a list of tens of thousands of hits grows by moving bytes, not hit by hit.
Q_DECLARE_TYPEINFO(AmbrelSearchResult, Q_RELOCATABLE_TYPE);

// The search field's answer: a fresh scan of the given records on every call.
namespace AmbrelSearchIndex {

// Every live task, project and context record with a field that contains the
// trimmed query, ignoring case as the process locale does and treating
// canonically equivalent texts as equal. Task hits first, then projects, then
// context records, each in input order.
QList<AmbrelSearchResult> search(const QString& query, const QList<AmbrelTask>& tasks,
                                 const QList<AmbrelProject>& projects,
                                 const QList<AmbrelContextRecord>& contextRecords);

// Same, with the locale whose case rules apply given explicitly.
QList<AmbrelSearchResult> search(const QString& query, const QList<AmbrelTask>& tasks,
                                 const QList<AmbrelProject>& projects,
                                 const QList<AmbrelContextRecord>& contextRecords, const QLocale& locale);

// Each record's searchable text folded once per record version and kept
// between searches, so that a keystroke only scans. Same results as the
// calls above. Not shared between threads.
class Cache {
public:
    Cache();
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    QList<AmbrelSearchResult> search(const QString& query, const QList<AmbrelTask>& tasks,
                                     const QList<AmbrelProject>& projects,
                                     const QList<AmbrelContextRecord>& contextRecords, const QLocale& locale);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The reference every faster path agrees with: whether `field` contains the
// trimmed `query`, folding each character of the field on its own.
bool containsSlowly(const QString& query, QStringView field, const QLocale& locale);

} // namespace AmbrelSearchIndex
