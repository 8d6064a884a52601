/*
 * Builds and compares import candidates and forms the key that tells them apart by agent and
 * external identifier.
 */
#include "agent/AgentTaskCandidate.h"

#include "domain/RecordEquality.h"

AgentTaskCandidate::AgentTaskCandidate(QString agent, QString externalID, QString title,
                                       std::optional<QString> detail, std::optional<QString> projectName,
                                       std::optional<QString> projectPath, AgentWorkStatus status,
                                       std::optional<qint64> progress, QDateTime updatedAt,
                                       AgentTaskCandidateOrigin origin)
    : agent(std::move(agent)), externalID(std::move(externalID)), title(std::move(title)),
      detail(std::move(detail)), projectName(std::move(projectName)), projectPath(std::move(projectPath)),
      status(status), progress(progress), updatedAt(std::move(updatedAt)), origin(origin) {}

QString AgentTaskCandidate::key() const {
    QString escaped = agent;
    // Backslashes go first; otherwise those added before "#" would be doubled. Agent "a#b" with
    // "c" gives "a\#b#c", and agent "a" with "b#c" gives "a#b#c", where id() returns "a#b#c" for
    // both.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'#', QStringLiteral("\\#"));
    // externalID needs no escaping, as it is all that follows the first bare "#".
    return escaped + u'#' + externalID;
}

bool operator==(const AgentTaskCandidate& a, const AgentTaskCandidate& b) {
    using RecordEquality::sameText;
    // Compares every field, so a candidate whose status or time has moved on is unequal though its
    // key() is the same.
    return sameText(a.agent, b.agent) && sameText(a.externalID, b.externalID) && sameText(a.title, b.title) &&
           sameText(a.detail, b.detail) && sameText(a.projectName, b.projectName) &&
           sameText(a.projectPath, b.projectPath) && a.status == b.status && a.progress == b.progress &&
           a.updatedAt == b.updatedAt && a.origin == b.origin;
}
