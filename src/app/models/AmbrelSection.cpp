/*
 * Keeps the raw name, title key and symbol of the sections in one table indexed by enum value. The
 * accessors read their row from it, while parsing and listing turn row positions back into
 * sections.
 */
#include "models/AmbrelSection.h"
#include "language/Localization.h"

#include <array>

namespace {

struct Row {
    const char16_t* rawValue;
    const char16_t* titleKey;
    const char16_t* symbol;
};

// Row order must match the enum in the header: today has value 4 and so reads the fifth row. A new
// section needs its row at the same position and a larger array size.
constexpr std::array<Row, 13> rows{{
    {u"ambrel", u"总览", u"house"},
    {u"inbox", u"待整理", u"tray"},
    {u"projects", u"项目", u"folder"},
    {u"goals", u"想实现的事", u"scope"},
    {u"today", u"今日待办", u"sun.max"},
    {u"nextSevenDays", u"未来 7 天", u"calendar"},
    {u"allTasks", u"全部待办", u"checklist"},
    {u"unscheduled", u"待安排", u"calendar"},
    {u"completed", u"已完成", u"checkmark.circle"},
    {u"cancelled", u"已取消", u"xmark.circle"},
    {u"trash", u"回收站", u"trash"},
    {u"records", u"记录", u"doc.text"},
    {u"review", u"今日总结", u"chart.bar"},
}};

const Row& row(AmbrelSection section) {
    return rows[std::size_t(section.value())];
}

} // namespace

std::optional<AmbrelSection> AmbrelSection::fromRawValue(const QString& rawValue) {
    // The index of the matching row is the enum value, so "trash" at index 10 gives trash.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rawValue == QStringView(rows[i].rawValue))
            return AmbrelSection(Value(i));
    return std::nullopt;
}

QList<AmbrelSection> AmbrelSection::allCases() {
    QList<AmbrelSection> out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.append(AmbrelSection(Value(i)));
    return out;
}

QString AmbrelSection::rawValue() const {
    return QString::fromUtf16(row(*this).rawValue);
}

QString AmbrelSection::titleKey() const {
    return QString::fromUtf16(row(*this).titleKey);
}

QString AmbrelSection::title() const {
    return L(titleKey());
}

QString AmbrelSection::systemImage() const {
    return QString::fromUtf16(row(*this).symbol);
}
