#include "agent/AgentProgressReportParser.h"

#include "agent/AgentFieldRules.h"
#include "support/Ids.h"

#include <array>

namespace {

using Error = AgentProgressReportError;

constexpr std::array<const char16_t*, 9> knownKeys{u"reportVersion", u"reportID", u"agent",
                                                   u"taskID",        u"status",   u"progress",
                                                   u"summary",       u"evidence", u"reportedAt"};

bool isKnownKey(const QString& key) {
    for (const char16_t* k : knownKeys)
        if (key == QStringView(k))
            return true;
    return false;
}

} // namespace

AgentProgressReportResult AgentProgressReportParser::parse(const QByteArray& data, const QString& fileName,
                                                           const QDateTime& fileModifiedAt) {
    const qsizetype nameLength = AgentFieldRules::length(fileName);
    if (nameLength < 1 || nameLength > maxReportKeyLength)
        return Error::invalidField(QStringLiteral("fileName"), QStringLiteral("empty or too long"));
    const auto decoded = AgentFieldRules::decodeTopLevel(data);
    if (decoded.error)
        return Error::invalidJSON(*decoded.error);
    return parse(decoded.object, fileName, fileModifiedAt);
}

AgentProgressReportResult AgentProgressReportParser::parse(const QJsonObject& o, const QString& fileName,
                                                           const QDateTime& fileModifiedAt) {
    using namespace AgentFieldRules;

    if (auto error = headerError<Error>(o, QStringLiteral("reportVersion"), isKnownKey))
        return *error;

    const QJsonValue agentValue = o.value(u"agent");
    if (!agentValue.isString() || agentValue.toString().isEmpty())
        return Error::missingField(QStringLiteral("agent"));
    const QString agent = agentValue.toString();
    if (length(agent) > maxAgentNameLength)
        return Error::fieldTooLong(QStringLiteral("agent"));

    QString reportKey = fileName;
    const QJsonValue reportID = o.value(u"reportID");
    if (reportID.isString()) {
        const QString text = reportID.toString();
        const qsizetype n = length(text);
        if (n < 1 || n > maxReportKeyLength)
            return Error::invalidField(QStringLiteral("reportID"), QStringLiteral("empty or too long"));
        reportKey = text;
    }

    std::optional<QUuid> taskID;
    if (o.contains(u"taskID")) {
        const QJsonValue v = o.value(u"taskID");
        taskID = v.isString() ? Ids::parse(v.toString()) : std::nullopt;
        if (!taskID)
            return Error::invalidField(QStringLiteral("taskID"), QStringLiteral("not a UUID"));
    }

    const QJsonValue statusValue = o.value(u"status");
    const auto status =
        statusValue.isString() ? enumFromText<AgentWorkStatus>(statusValue.toString()) : std::nullopt;
    if (!status)
        return Error::invalidField(QStringLiteral("status"),
                                   QStringLiteral("must be in_progress|done|blocked|failed"));

    std::optional<qint64> progress;
    if (o.contains(u"progress")) {
        progress = integerValue(o.value(u"progress"));
        if (!progress || *progress < 0 || *progress > 100)
            return Error::invalidField(QStringLiteral("progress"),
                                       QStringLiteral("must be an integer 0-100"));
    }
    if (completesTask(*status))
        progress = 100;

    std::optional<QString> summary;
    if (const QJsonValue v = o.value(u"summary"); v.isString()) {
        if (length(v.toString()) > maxSummaryLength)
            return Error::fieldTooLong(QStringLiteral("summary"));
        summary = v.toString();
    }

    std::optional<QString> evidence;
    if (const QJsonValue v = o.value(u"evidence"); v.isString()) {
        if (length(v.toString()) > maxEvidenceLength)
            return Error::fieldTooLong(QStringLiteral("evidence"));
        evidence = v.toString();
    }

    QDateTime reportedAt = fileModifiedAt;
    if (const QJsonValue v = o.value(u"reportedAt"); v.isString()) {
        const auto parsed = wholeSecondDateTime(v.toString());
        if (!parsed)
            return Error::invalidField(QStringLiteral("reportedAt"),
                                       QStringLiteral("not ISO 8601 date-time"));
        reportedAt = *parsed;
    }

    return AgentProgressReport(reportKey, agent, taskID, *status, progress, summary, evidence, reportedAt);
}
