/*
 * Checks a report file step by step and stops at the first fault. The overload for bytes examines
 * the file name and decodes the JSON, then hands the object to the other overload, which checks
 * the header and after it the fields one by one. The file name and modification time serve as
 * fallbacks for the report key and the report time. No report is built until every check has
 * passed, so a caller gets a full report or one error.
 */
#include "agent/AgentProgressReportParser.h"

#include "agent/AgentFieldRules.h"
#include "support/Ids.h"

#include <array>

namespace {

using Error = AgentProgressReportError;

// Every key a report may hold, those with ignorable values included. A key read below but not
// listed here would make headerError() refuse the file as having an unknown field.
constexpr std::array<const char16_t*, 9> knownKeys{u"reportVersion", u"reportID", u"agent",
                                                   u"taskID",        u"status",   u"progress",
                                                   u"summary",       u"evidence", u"reportedAt"};

// The match is exact and case-sensitive: "Agent" is unknown, "agent" is not.
bool isKnownKey(const QString& key) {
    for (const char16_t* k : knownKeys)
        if (key == QStringView(k))
            return true;
    return false;
}

} // namespace

AgentProgressReportResult AgentProgressReportParser::parse(const QByteArray& data, const QString& fileName,
                                                           const QDateTime& fileModifiedAt) {
    // Checked before the bytes are decoded, so a bad name is reported even if the JSON is broken
    // too. It also applies when a "reportID" would replace the name as key: a name of 129
    // characters fails either way.
    const qsizetype nameLength = AgentFieldRules::length(fileName);
    if (nameLength < 1 || nameLength > maxReportKeyLength)
        return Error::invalidField(QStringLiteral("fileName"), QStringLiteral("empty or too long"));
    const auto decoded = AgentFieldRules::decodeTopLevel(data);
    if (decoded.error)
        return Error::invalidJSON(*decoded.error);
    if (decoded.notAnObject)
        return Error::notAnObject();
    return parse(decoded.object, fileName, fileModifiedAt);
}

AgentProgressReportResult AgentProgressReportParser::parse(const QJsonObject& o, const QString& fileName,
                                                           const QDateTime& fileModifiedAt) {
    using namespace AgentFieldRules;

    // Version before unknown keys: a file with version 2 and a new key is reported as an
    // unsupported version, not as an invalid field.
    if (auto error = headerError<Error>(o, QStringLiteral("reportVersion"), isKnownKey))
        return *error;

    // Each fault is named as what it is: a value of another type is not a
    // missing one, nor an empty text one that is too long.
    if (!o.contains(u"agent"))
        return Error::missingField(QStringLiteral("agent"));
    // A JSON null counts as present, so it gives a wrong type and not a missing field.
    const QJsonValue agentValue = o.value(u"agent");
    if (!agentValue.isString())
        return Error::wrongType(QStringLiteral("agent"), QStringLiteral("a string"));
    const QString agent = agentValue.toString();
    if (agent.isEmpty())
        return Error::emptyField(QStringLiteral("agent"));
    // Counts user-perceived characters, not UTF-16 units: 64 pass, 65 do not.
    if (length(agent) > maxAgentNameLength)
        return Error::fieldTooLong(QStringLiteral("agent"));

    // A "reportID" of another type leaves the file name as the key, composed
    // (NFC): a sync tool that recomposes a name's letters makes no new report.
    QString reportKey = fileName.normalized(QString::NormalizationForm_C);
    const QJsonValue reportID = o.value(u"reportID");
    if (reportID.isString()) {
        const QString text = reportID.toString();
        if (text.isEmpty())
            return Error::emptyField(QStringLiteral("reportID"));
        if (length(text) > maxReportKeyLength)
            return Error::fieldTooLong(QStringLiteral("reportID"));
        // Taken as written, without the composing done to the file name.
        reportKey = text;
    }

    std::optional<QUuid> taskID;
    // Stricter than "reportID": a present value of another type, null included, is an error and is
    // not passed over.
    if (o.contains(u"taskID")) {
        const QJsonValue v = o.value(u"taskID");
        if (!v.isString())
            return Error::wrongType(QStringLiteral("taskID"), QStringLiteral("a string"));
        taskID = Ids::parse(v.toString());
        if (!taskID)
            return Error::invalidField(QStringLiteral("taskID"), QStringLiteral("not a UUID"));
    }

    if (!o.contains(u"status"))
        return Error::missingField(QStringLiteral("status"));
    const QJsonValue statusValue = o.value(u"status");
    if (!statusValue.isString())
        return Error::wrongType(QStringLiteral("status"), QStringLiteral("a string"));
    const auto status = enumFromText<AgentWorkStatus>(statusValue.toString());
    if (!status)
        return Error::invalidField(QStringLiteral("status"),
                                   QStringLiteral("must be in_progress|done|blocked|failed"));

    std::optional<qint64> progress;
    if (o.contains(u"progress")) {
        const QJsonValue v = o.value(u"progress");
        // Splits two faults: the text "50" is a wrong type, while the numbers 50.5 and 101 are
        // invalid values. 50.0 is read as 50.
        if (!v.isDouble())
            return Error::wrongType(QStringLiteral("progress"), QStringLiteral("an integer"));
        progress = integerValue(v);
        if (!progress || *progress < 0 || *progress > 100)
            return Error::invalidField(QStringLiteral("progress"),
                                       QStringLiteral("must be an integer 0-100"));
    }
    // A completing status overrides the number given: 40 or none becomes 100. This comes after the
    // range check, so 150 is still an error.
    if (completesTask(*status))
        progress = 100;

    // Texts of another type are ignored.
    std::optional<QString> summary;
    if (const QJsonValue v = o.value(u"summary"); v.isString()) {
        // A text that is too long is refused, not cut. An empty one is kept as an empty summary,
        // distinct from none.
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

    // Stands when "reportedAt" is absent or no text. A text that cannot be read is an error
    // instead of falling back: "2026-09-01T08:30:00" fails for want of a zone.
    QDateTime reportedAt = fileModifiedAt;
    if (const QJsonValue v = o.value(u"reportedAt"); v.isString()) {
        const auto parsed = internetDateTime(v.toString());
        if (!parsed)
            return Error::invalidTime(QStringLiteral("reportedAt"));
        reportedAt = *parsed;
    }

    return AgentProgressReport(reportKey, agent, taskID, *status, progress, summary, evidence, reportedAt);
}
