/*
 * Builds the link between an imported task and the agent's own, and carries it to JSON and back.
 * New links get their identifier from the shorter constructor, while decoding passes the stored
 * one to the full constructor. toJson() and fromJson() share the key names and have to change
 * together; progress is the one field that may be absent.
 */
#include "agent/AgentTaskLink.h"

#include "domain/RecordEquality.h"
#include "support/Ids.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

AgentTaskLink::AgentTaskLink(QUuid id, QUuid taskID, QString agent, QString externalID, QString title,
                             AgentWorkStatus status, std::optional<qint64> progress, QDateTime updatedAt,
                             QDateTime importedAt)
    : id(id), taskID(taskID), agent(std::move(agent)), externalID(std::move(externalID)),
      title(std::move(title)), status(status), progress(progress), updatedAt(std::move(updatedAt)),
      importedAt(std::move(importedAt)) {}

// Differs from the full constructor by the leading identifier alone: the single QUuid here is the
// task's, not the link's.
AgentTaskLink::AgentTaskLink(QUuid taskID, QString agent, QString externalID, QString title,
                             AgentWorkStatus status, std::optional<qint64> progress, QDateTime updatedAt,
                             QDateTime importedAt)
    : AgentTaskLink(Ids::newId(), taskID, std::move(agent), std::move(externalID), std::move(title), status,
                    progress, std::move(updatedAt), std::move(importedAt)) {}

QJsonObject AgentTaskLink::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("taskID"), taskID);
    Json::put(o, QStringLiteral("agent"), agent);
    Json::put(o, QStringLiteral("externalID"), externalID);
    Json::put(o, QStringLiteral("title"), title);
    Json::put(o, QStringLiteral("status"), status);
    // Written as optional to match optionalInt64() in fromJson(); the other fields are read as
    // required.
    Json::putOptional(o, QStringLiteral("progress"), progress);
    Json::put(o, QStringLiteral("updatedAt"), updatedAt);
    Json::put(o, QStringLiteral("importedAt"), importedAt);
    return o;
}

AgentTaskLink AgentTaskLink::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

// Locals fix the reading order, which arguments of a constructor call would not. A new key belongs
// at its sorted place among these lines.
AgentTaskLink AgentTaskLink::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    const QString agent = r.requiredString("agent"_L1);
    const QString externalID = r.requiredString("externalID"_L1);
    const QUuid id = r.requiredUuid("id"_L1);
    const QDateTime importedAt = r.requiredDate("importedAt"_L1);
    const std::optional<qint64> progress = r.optionalInt64("progress"_L1);
    const auto status = r.requiredEnum<AgentWorkStatus>("status"_L1);
    const QUuid taskID = r.requiredUuid("taskID"_L1);
    const QString title = r.requiredString("title"_L1);
    const QDateTime updatedAt = r.requiredDate("updatedAt"_L1);
    // id and taskID are both QUuid and stand side by side, so exchanging them would compile and
    // tie the link to the wrong task.
    return AgentTaskLink(id, taskID, agent, externalID, title, status, progress, updatedAt, importedAt);
}

bool operator==(const AgentTaskLink& a, const AgentTaskLink& b) {
    using RecordEquality::sameText;
    // Includes the link's own identifier: two links made separately for the same task and agent
    // work are unequal.
    return a.id == b.id && a.taskID == b.taskID && sameText(a.agent, b.agent) &&
           sameText(a.externalID, b.externalID) && sameText(a.title, b.title) && a.status == b.status &&
           a.progress == b.progress && a.updatedAt == b.updatedAt && a.importedAt == b.importedAt;
}
