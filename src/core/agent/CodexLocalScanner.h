#pragma once

#include "agent/AgentTaskCandidate.h"
#include "agent/CodexLocalScanResult.h"
#include "support/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

// Reads the Codex agent's own session files (never writes them) and reports
// its working folders, recent sessions and the unfinished ones worth
// importing. Stateless; any number of scans may run at once.
class CodexLocalScanner {
public:
    CodexLocalScanner() = delete;

    static constexpr qint64 tailByteLimit = 262144;
    static constexpr qint64 headByteLimit = 1048576;
    static constexpr qint64 firstLineChunk = 65536;
    static constexpr qint64 firstLineCap = 4194304;
    // The index is read whole; past this size it is treated as unreadable.
    static constexpr qint64 indexByteLimit = 64 << 20;
    static constexpr int titleCut = 120;
    static constexpr int shortIdentifierLength = 8;
    static constexpr qint64 defaultRecentWindowSeconds = 1209600;
    static constexpr int defaultMaxStateResolutions = 400;

    // ".codex" in the given home folder.
    static QString defaultRoot(const QString& homeFolder);

    // Never fails; whatever cannot be read is left out. `clock` gives the
    // moment of reading for a session whose start is written nowhere.
    static CodexLocalScanResult scan(const QString& root, const QDateTime& now,
                                     qint64 recentWindowSeconds = defaultRecentWindowSeconds,
                                     int maxStateResolutions = defaultMaxStateResolutions,
                                     const Clock& clock = *Clock::system());

    // The import candidate the store offers for an unfinished session.
    static AgentTaskCandidate importCandidate(const CodexLocalSession& session);

    // The session names of "session_index.jsonl" by session identifier.
    static QHash<QString, QString> loadSessionIndex(const QString& root);
    // The start time written in a "rollout-<date> <time>-…" (or "…T…") file
    // name, read in the system time zone.
    static std::optional<QDateTime> timestampFromFileName(const QString& fileName);
    // The last path component; trailing "/" are ignored.
    static QString lastPathComponent(const QString& path);
};
