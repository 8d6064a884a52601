/*
 * Builds the record of one session and compares two of them. The constructor moves its arguments
 * into place unchecked, and the project's name is derived from its path on request rather than
 * stored.
 */
#include "agent/CodexLocalSession.h"

#include "agent/CodexLocalScanner.h"

CodexLocalSession::CodexLocalSession(QString id, QString title, QString projectPath, QDateTime startedAt,
                                     std::optional<QDateTime> lastActivityAt, CodexSessionState state,
                                     std::optional<QString> originator, QString filePath)
    : id(std::move(id)), title(std::move(title)), projectPath(std::move(projectPath)),
      startedAt(std::move(startedAt)), lastActivityAt(std::move(lastActivityAt)), state(state),
      originator(std::move(originator)), filePath(std::move(filePath)) {}

QString CodexLocalSession::projectName() const {
    return CodexLocalScanner::lastPathComponent(projectPath);
}

bool operator==(const CodexLocalSession& a, const CodexLocalSession& b) {
    // The project name needs no comparison of its own, since it follows from projectPath. Text is
    // compared exactly, letter case included.
    return a.id == b.id && a.title == b.title && a.projectPath == b.projectPath &&
           a.startedAt == b.startedAt && a.lastActivityAt == b.lastActivityAt && a.state == b.state &&
           a.originator == b.originator && a.filePath == b.filePath;
}
