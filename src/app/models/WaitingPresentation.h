#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

// One waiting or blocked item; `id` is the record or project it shows.
struct WaitingPresentation {
    QUuid id;
    QString title;
    QString detail;
    std::optional<QDateTime> followUpAt;
    bool isBlocked = false;
};
