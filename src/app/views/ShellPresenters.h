#pragma once

#include "domain/AmbrelTask.h"
#include "language/AmbrelSearch.h"
#include "models/AmbrelSection.h"

#include <QList>
#include <QString>
#include <optional>

class AmbrelStore;

// What the sidebar lists: groups of sections, each row with its count.
namespace SidebarPresenter {

struct Row {
    AmbrelSection section;
    QString title;
    QString symbol;
    // Shown only when 1 or more.
    std::optional<int> count;
};
struct Group {
    // Empty for the leading group without a header.
    QString header;
    QList<Row> rows;
};

QList<Group> groups(const AmbrelStore& store);
std::optional<int> count(const AmbrelStore& store, AmbrelSection section);
// The number beside a row, grouped for the locale; empty for none or zero.
QString countText(std::optional<int> count);

} // namespace SidebarPresenter

// The search results, grouped by kind in a fixed order.
namespace SearchResultsPresenter {

struct Group {
    AmbrelSearchResultKind kind;
    QString title;
    QString symbol;
    QList<AmbrelSearchResult> hits;
};

// Results replace the section while the trimmed search text is not empty.
bool showsResults(const QString& searchText);
QString sectionTitle(AmbrelSearchResultKind kind);
QString systemImage(AmbrelSearchResultKind kind);
// Kinds without hits get no group; hits keep the order they came in.
QList<Group> groups(const QList<AmbrelSearchResult>& hits);
// The line under a hit's title: its detail, after the record's type by name
// for a record hit.
QString caption(const AmbrelSearchResult& hit, std::optional<ContextRecordType> recordType);

} // namespace SearchResultsPresenter

// The tray menu's inactive lines.
namespace MenuBarPresenter {

// Titles over 30 characters are cut to 27 and "…".
QString shortTitle(const QString& title);
// The first three of today's tasks ("↻ " before recurring ones), or the one
// "nothing today" line.
QStringList taskLines(const QList<AmbrelTask>& todayTasks);
// The review line, absent without captures to review.
std::optional<QString> reviewLine(int reviewCaptureCount);

} // namespace MenuBarPresenter

// The compact window's derived texts.
namespace CompactPresenter {

// "还有 %@ 项，打开全部" when today has more tasks than the rows show.
std::optional<QString> moreLink(int todayTaskCount, int shownCount);
// "待整理 %@" while captures wait, else absent.
std::optional<QString> inboxButton(int unresolvedCaptureCount);

} // namespace CompactPresenter
