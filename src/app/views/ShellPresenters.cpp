/*
 * Turns store contents and search hits into the texts, symbols and groups that the sidebar, search
 * results, tray menu and compact window show. The functions keep no state and touch no widgets, so
 * a caller asks again after a change. Where a line or number may be missing, an empty optional
 * tells the caller to leave it out. Titles are shortened and cleaned here, before they reach a
 * menu.
 */
#include "views/ShellPresenters.h"
#include "support/OutsideText.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/Text.h"
#include "views/detail/DetailPresenters.h"

#include <QLocale>

namespace SidebarPresenter {

// No value means the section has no number at all, which differs from a count of 0, though
// countText() shows neither. Sections without a case of their own fall to taskCount(), so a new
// section that doesn't hold tasks needs its own case. Goals and review are answered too, although
// groups() doesn't list them.
std::optional<int> count(const AmbrelStore& store, AmbrelSection section) {
    switch (section.value()) {
    case AmbrelSection::ambrel: return std::nullopt;
    case AmbrelSection::inbox: return int(store.reviewCaptures().size());
    case AmbrelSection::projects: return int(store.projects().size());
    case AmbrelSection::goals: return int(store.goals().size());
    case AmbrelSection::records: return int(store.contextRecords().size());
    case AmbrelSection::review: return int(store.reviews().size());
    default: return store.taskCount(section);
    }
}

QString countText(std::optional<int> count) {
    if (!count || *count < 1)
        return {};
    return AmbrelLocalization::displayLocale().toString(*count);
}

// The order written here is the order of the result. The counts are read during the call and don't
// follow the store afterwards.
QList<Group> groups(const AmbrelStore& store) {
    const auto row = [&store](AmbrelSection section) {
        return Row{section, section.title(), section.systemImage(), count(store, section)};
    };
    using S = AmbrelSection;
    return {
        Group{QString(), {row(S::ambrel)}},
        Group{L(QStringLiteral("计划")), {row(S::inbox), row(S::projects)}},
        Group{L(QStringLiteral("待办")),
              {row(S::today), row(S::nextSevenDays), row(S::allTasks), row(S::unscheduled), row(S::completed),
               row(S::cancelled), row(S::trash)}},
        Group{L(QStringLiteral("资料")), {row(S::records)}},
    };
}

} // namespace SidebarPresenter

namespace SearchResultsPresenter {

bool showsResults(const QString& searchText) { return !Text::isBlank(searchText); }

// There is no default case, so a compiler that checks switches over enums can point out a kind
// added later. The return at the end covers values outside the enum.
QString sectionTitle(AmbrelSearchResultKind kind) {
    switch (kind) {
    case AmbrelSearchResultKind::task: return L(QStringLiteral("待办"));
    case AmbrelSearchResultKind::project: return L(QStringLiteral("项目"));
    case AmbrelSearchResultKind::contextRecord: return L(QStringLiteral("记录"));
    }
    return {};
}

QString systemImage(AmbrelSearchResultKind kind) {
    switch (kind) {
    case AmbrelSearchResultKind::task: return QStringLiteral("checklist");
    case AmbrelSearchResultKind::project: return QStringLiteral("folder");
    case AmbrelSearchResultKind::contextRecord: return QStringLiteral("doc.text");
    }
    return {};
}

// Goes through the hits once per kind, so hits that come as record, task, project, task give a
// task group of two, then a project, then a record.
QList<Group> groups(const QList<AmbrelSearchResult>& hits) {
    QList<Group> result;
    for (const auto kind :
         {AmbrelSearchResultKind::task, AmbrelSearchResultKind::project, AmbrelSearchResultKind::contextRecord}) {
        Group group{kind, sectionTitle(kind), systemImage(kind), {}};
        for (const AmbrelSearchResult& hit : hits)
            if (hit.kind == kind)
                group.hits.append(hit);
        if (!group.hits.isEmpty())
            result.append(group);
    }
    return result;
}

// The separator appears only when there is text on both sides of it: a record without a detail
// shows its type alone. Without a known type, a record hit falls back to its detail like the other
// kinds.
QString caption(const AmbrelSearchResult& hit, std::optional<ContextRecordType> recordType) {
    const QString detail = hit.detail.value_or(QString());
    if (hit.kind != AmbrelSearchResultKind::contextRecord || !recordType)
        return detail;
    const QString type = ContextRecordPresenter::label(*recordType);
    return detail.isEmpty() ? type : type + QStringLiteral(" · ") + OutsideText::line(detail);
}

} // namespace SearchResultsPresenter

namespace MenuBarPresenter {

QString shortTitle(const QString& title) {
    // Only the start of the title is looked at. A tab would show as a
    // shortcut in the menu and a line break split the item: they become
    // spaces, and a right-to-left title is isolated.
    const QString head = Text::graphemePrefix(QStringView(title).left(31 * 8), 31);
    // Reading up to 31 characters is enough to tell 30 from more. The size check catches a title
    // whose characters are so long in code units that the 248-unit limit cut it before 31 were
    // reached. A title of 30 normally stays whole; one of 31 becomes 27 and the ellipsis.
    if (Text::graphemeCount(head) <= 30 && head.size() == title.size())
        return OutsideText::line(head);
    return OutsideText::line(Text::graphemePrefix(head, 27) + QStringLiteral("…"));
}

QStringList taskLines(const QList<AmbrelTask>& todayTasks) {
    if (todayTasks.isEmpty())
        return {L(QStringLiteral("今天没有事项"))};
    QStringList lines;
    // mid() copes with fewer than three tasks. The recurrence sign is put on after shortening, so
    // it doesn't count towards the title's limit.
    for (const AmbrelTask& task : todayTasks.mid(0, 3))
        lines.append((task.recurrenceRule ? QStringLiteral("↻ ") : QString()) + shortTitle(task.title));
    return lines;
}

// With nothing returned, the tray menu leaves out the separator above the line as well.
std::optional<QString> reviewLine(int reviewCaptureCount) {
    if (reviewCaptureCount <= 0)
        return std::nullopt;
    return L(QStringLiteral("待整理 %@ 项"), {QString::number(reviewCaptureCount)});
}

} // namespace MenuBarPresenter

namespace CompactPresenter {

// 5 tasks with 3 shown gives 2 in the text. Equal numbers, or more shown than counted, give no
// link, so it can't offer zero or fewer.
std::optional<QString> moreLink(int todayTaskCount, int shownCount) {
    if (shownCount >= todayTaskCount)
        return std::nullopt;
    return L(QStringLiteral("还有 %@ 项，打开全部"), {QString::number(todayTaskCount - shownCount)});
}

// The caller hides the button when nothing is returned, so a count of 0 is not displayed.
std::optional<QString> inboxButton(int unresolvedCaptureCount) {
    if (unresolvedCaptureCount <= 0)
        return std::nullopt;
    return L(QStringLiteral("待整理 %@"), {QString::number(unresolvedCaptureCount)});
}

} // namespace CompactPresenter
