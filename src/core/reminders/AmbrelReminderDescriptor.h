/*
 * Carries what is needed to file one task reminder: the identifier, the task, the title and the
 * fire time. Equality covers all four, so descriptors with the same identifier still differ once
 * the title or time changes.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

// One reminder that should be pending in the notification centre.
struct AmbrelReminderDescriptor {
    QString identifier;
    QUuid taskID;
    QString title;
    QDateTime fireDate;

    AmbrelReminderDescriptor() = default;
    AmbrelReminderDescriptor(QString identifier, QUuid taskID, QString title, QDateTime fireDate)
        : identifier(std::move(identifier)), taskID(taskID), title(std::move(title)), fireDate(std::move(fireDate)) {}

    // QDateTime compares instants, so one moment expressed in two time zones counts as equal.
    friend bool operator==(const AmbrelReminderDescriptor&, const AmbrelReminderDescriptor&) = default;
};
