#pragma once

#include "agent/CodexLocalProject.h"
#include "agent/CodexLocalSession.h"

#include <QList>

struct CodexLocalScanResult {
    // Latest active first.
    QList<CodexLocalProject> projects;
    // Recent sessions, newest first.
    QList<CodexLocalSession> sessions;
    // The unfinished recent sessions offered for import, newest first.
    QList<CodexLocalSession> candidates;
    // Files whose first line was a session start.
    qint64 scannedSessionCount = 0;

    friend bool operator==(const CodexLocalScanResult&, const CodexLocalScanResult&) = default;
};
