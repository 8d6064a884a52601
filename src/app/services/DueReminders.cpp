#include "services/DueReminders.h"

#include "language/Localization.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "support/Ids.h"

namespace DueReminders {

QString line(qsizetype count, const QStringList& titles) {
    const QString separator = AmbrelLocalization::isEnglish() ? QStringLiteral(", ") : QStringLiteral("、");
    const QString named = titles.mid(0, namedTitles).join(separator);
    const QString number = QString::number(count);
    // The count decides the ending, not the titles passed: a count of 5 names the first three and
    // ends in "等".
    if (count > namedTitles)
        return L(QStringLiteral("%@ 条提醒：%@等"), {number, named});
    return L(QStringLiteral("%@ 条提醒：%@"), {number, named});
}

std::optional<QUuid> taskID(const QString& identifier) {
    const QString& prefix = AmbrelReminderPlanner::identifierPrefix();
    if (!identifier.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    return Ids::parse(QStringView(identifier).mid(prefix.size()));
}

} // namespace DueReminders
