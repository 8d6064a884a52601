#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// The home page's focus card: the running focus session or a suggestion.
struct FocusPresentation {
    QUuid id;
    QString title;
    std::optional<QString> projectTitle;
    QString reason;
    QString nextAction;
    int plannedMinutes = 0;
    bool isActive = false;
};
