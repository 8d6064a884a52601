#pragma once

#include "agent/CodexSessionState.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One recent Codex session as the scanner found it.
struct CodexLocalSession {
    QString id;
    QString title;
    // The session's working folder exactly as the file wrote it.
    QString projectPath;
    QDateTime startedAt;
    std::optional<QDateTime> lastActivityAt;
    CodexSessionState state = CodexSessionState::inProgress;
    std::optional<QString> originator;
    QString filePath;

    CodexLocalSession(QString id, QString title, QString projectPath, QDateTime startedAt,
                      std::optional<QDateTime> lastActivityAt, CodexSessionState state,
                      std::optional<QString> originator, QString filePath);

    QString projectName() const;

    friend bool operator==(const CodexLocalSession& a, const CodexLocalSession& b);
};
