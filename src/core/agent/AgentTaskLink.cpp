#include "agent/AgentTaskLink.h"

#include "domain/RecordEquality.h"
#include "support/Ids.h"
#include "support/Json.h"

AgentTaskLink::AgentTaskLink(QUuid id, QUuid taskID, QString agent, QString externalID, QString title,
                             AgentWorkStatus status, std::optional<qint64> progress, QDateTime updatedAt,
                             QDateTime importedAt)
    : id(id), taskID(taskID), agent(std::move(agent)), externalID(std::move(externalID)),
      title(std::move(title)), status(status), progress(progress), updatedAt(std::move(updatedAt)),
      importedAt(std::move(importedAt)) {}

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
    Json::putOptional(o, QStringLiteral("progress"), progress);
    Json::put(o, QStringLiteral("updatedAt"), updatedAt);
    Json::put(o, QStringLiteral("importedAt"), importedAt);
    return o;
}

AgentTaskLink AgentTaskLink::fromJson(const QJsonObject& o) {
    return AgentTaskLink(Json::requiredUuid(o, QStringLiteral("id")),
                         Json::requiredUuid(o, QStringLiteral("taskID")),
                         Json::requiredString(o, QStringLiteral("agent")),
                         Json::requiredString(o, QStringLiteral("externalID")),
                         Json::requiredString(o, QStringLiteral("title")),
                         Json::requiredEnum<AgentWorkStatus>(o, QStringLiteral("status")),
                         Json::optionalInt64(o, QStringLiteral("progress")),
                         Json::requiredDate(o, QStringLiteral("updatedAt")),
                         Json::requiredDate(o, QStringLiteral("importedAt")));
}

bool operator==(const AgentTaskLink& a, const AgentTaskLink& b) {
    using RecordEquality::sameText;
    return a.id == b.id && a.taskID == b.taskID && sameText(a.agent, b.agent) &&
           sameText(a.externalID, b.externalID) && sameText(a.title, b.title) && a.status == b.status &&
           a.progress == b.progress && a.updatedAt == b.updatedAt && a.importedAt == b.importedAt;
}
