/*
 * Builds the stored form of an applied report and carries it to JSON and back. The constructors
 * feed one another: the one taking a report calls the one without an identifier, which calls the
 * full one. Decoding calls the full one directly, so a stored identifier survives. toJson() and
 * fromJson() have to agree on key names and on which fields are optional, since the one reads what
 * the other writes.
 */
#include "agent/AgentProgressRecord.h"

#include "domain/RecordEquality.h"
#include "support/Ids.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

AgentProgressRecord::AgentProgressRecord(QUuid id, QString reportKey, QString agent,
                                         std::optional<QUuid> taskID, AgentWorkStatus status,
                                         std::optional<qint64> progress, std::optional<QString> summary,
                                         std::optional<QString> evidence, QDateTime reportedAt,
                                         QDateTime appliedAt)
    : id(id), reportKey(std::move(reportKey)), agent(std::move(agent)), taskID(taskID), status(status),
      progress(progress), summary(std::move(summary)), evidence(std::move(evidence)),
      reportedAt(std::move(reportedAt)), appliedAt(std::move(appliedAt)) {}

// Draws a new identifier at each call, so two records made from the same values do not compare
// equal.
AgentProgressRecord::AgentProgressRecord(QString reportKey, QString agent, std::optional<QUuid> taskID,
                                         AgentWorkStatus status, std::optional<qint64> progress,
                                         std::optional<QString> summary, std::optional<QString> evidence,
                                         QDateTime reportedAt, QDateTime appliedAt)
    : AgentProgressRecord(Ids::newId(), std::move(reportKey), std::move(agent), taskID, status, progress,
                          std::move(summary), std::move(evidence), std::move(reportedAt),
                          std::move(appliedAt)) {}

// Takes over every field of the report except reportVersion, for which the record has no place.
AgentProgressRecord::AgentProgressRecord(const AgentProgressReport& report, QDateTime appliedAt)
    : AgentProgressRecord(report.reportKey, report.agent, report.taskID, report.status, report.progress,
                          report.summary, report.evidence, report.reportedAt, std::move(appliedAt)) {}

// The calls may stand in any order, since QJsonObject keeps its keys sorted by itself; fromJson()
// has no such freedom.
QJsonObject AgentProgressRecord::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("reportKey"), reportKey);
    Json::put(o, QStringLiteral("agent"), agent);
    Json::putOptional(o, QStringLiteral("taskID"), taskID);
    Json::put(o, QStringLiteral("status"), status);
    Json::putOptional(o, QStringLiteral("progress"), progress);
    Json::putOptional(o, QStringLiteral("summary"), summary);
    Json::putOptional(o, QStringLiteral("evidence"), evidence);
    Json::put(o, QStringLiteral("reportedAt"), reportedAt);
    Json::put(o, QStringLiteral("appliedAt"), appliedAt);
    return o;
}

AgentProgressRecord AgentProgressRecord::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

// Reads into locals and not straight into the constructor call, because C++ leaves open in which
// order arguments are evaluated.
AgentProgressRecord AgentProgressRecord::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    const QString agent = r.requiredString("agent"_L1);
    const QDateTime appliedAt = r.requiredDate("appliedAt"_L1);
    const std::optional<QString> evidence = r.optionalString("evidence"_L1);
    const QUuid id = r.requiredUuid("id"_L1);
    const std::optional<qint64> progress = r.optionalInt64("progress"_L1);
    // Capitals sort before small letters, so "reportKey" comes before "reportedAt". A new key has
    // to be read at its sorted place too.
    const QString reportKey = r.requiredString("reportKey"_L1);
    const QDateTime reportedAt = r.requiredDate("reportedAt"_L1);
    const auto status = r.requiredEnum<AgentWorkStatus>("status"_L1);
    const std::optional<QString> summary = r.optionalString("summary"_L1);
    const std::optional<QUuid> taskID = r.optionalUuid("taskID"_L1);
    // The constructor's order is not the reading order: summary and evidence, like the two times,
    // are neighbours of one type, so a swap would still compile.
    return AgentProgressRecord(id, reportKey, agent, taskID, status, progress, summary, evidence, reportedAt,
                               appliedAt);
}

bool operator==(const AgentProgressRecord& a, const AgentProgressRecord& b) {
    using RecordEquality::sameText;
    // The identifier counts as well, so this asks for the same record, not for two records of the
    // same report. QDateTime compares moments: 08:00Z equals 10:00+02:00.
    return a.id == b.id && sameText(a.reportKey, b.reportKey) && sameText(a.agent, b.agent) &&
           a.taskID == b.taskID && a.status == b.status && a.progress == b.progress &&
           sameText(a.summary, b.summary) && sameText(a.evidence, b.evidence) &&
           a.reportedAt == b.reportedAt && a.appliedAt == b.appliedAt;
}
