#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// Reminders that come due at one look at the clock are shown and spoken as
// one: thirty notifications (or thirty lines, each cutting off the last)
// tell a user less than one that says how many and names the first.
namespace DueReminders {

// How many titles a line names before it says there are more.
constexpr qsizetype namedTitles = 3;

// "3 条提醒：交房租、买牛奶、写周报" / "3 reminders: …"; with more than
// `namedTitles`, only those and "等" / "and more". `titles` in due order.
QString line(qsizetype count, const QStringList& titles);

// The todo a reminder's identifier names, if it names one.
std::optional<QUuid> taskID(const QString& identifier);

} // namespace DueReminders
