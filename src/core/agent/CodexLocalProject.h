#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// One Codex working folder with the sessions started in it.
struct CodexLocalProject {
    QString path;
    QString name;
    qint64 sessionCount = 0;
    std::optional<QDateTime> lastActiveAt;

    friend bool operator==(const CodexLocalProject&, const CodexLocalProject&) = default;
};
