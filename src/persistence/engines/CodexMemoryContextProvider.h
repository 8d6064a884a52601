#pragma once

#include "planning/CodexMemoryExcerpt.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// Picks the few sections of the local Codex memory file that share words with
// a capture, without anything that looks like a credential or a key, to go to
// the model as reference. Best effort: any trouble with the file gives no
// excerpts, never an error.
class CodexMemoryContextProvider {
public:
    static constexpr int maximumExcerpts = 3;
    static constexpr int maximumCharacters = 2400;
    static constexpr qint64 maximumFileBytes = 2000000;

    // Without a path the file is "memories/MEMORY.md" under CODEX_HOME of
    // `environment` (the process environment when absent), else ~/.codex.
    explicit CodexMemoryContextProvider(std::optional<QString> memoryPath = std::nullopt,
                                        std::optional<QMap<QString, QString>> environment = std::nullopt);

    // Most relevant first; empty when nothing matches or the file cannot be read.
    QList<CodexMemoryExcerpt> relevantExcerpts(const QString& text) const;

    // Absent when CODEX_HOME is set but empty: there is no file to read then.
    const std::optional<QString>& memoryPath() const { return m_memoryPath; }

    // Whether a line must never reach the model.
    static bool isSensitive(const QString& line);
    // 64-bit FNV-1a of the UTF-8 bytes, lower-case hex; an excerpt's id is
    // "memory-" and this of its place in the file and its title.
    static QString stableID(const QString& title);
    static int relevance(const QString& title, const QString& text, const QString& query);

private:
    std::optional<QString> m_memoryPath;
};
