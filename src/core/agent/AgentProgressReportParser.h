#pragma once

#include "agent/AgentFileError.h"
#include "agent/AgentProgressReport.h"
#include "agent/ParseResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

struct AgentProgressReportFormat {
    static constexpr const char16_t* versionKey = u"reportVersion";
};
using AgentProgressReportError = AgentFileError<AgentProgressReportFormat>;
using AgentProgressReportResult = ParseResult<AgentProgressReport, AgentProgressReportError>;

// Turns one progress-report file into a report or the first fault found,
// checking in a fixed order so the same file always gives the same error.
class AgentProgressReportParser {
public:
    AgentProgressReportParser() = delete;

    static constexpr int maxAgentNameLength = 64;
    static constexpr int maxReportKeyLength = 128;
    static constexpr int maxSummaryLength = 500;
    static constexpr int maxEvidenceLength = 2000;
    // Larger files are not read at all: a report is a few hundred bytes.
    static constexpr qint64 maxFileBytes = 1 << 20;

    static AgentProgressReportResult parse(const QByteArray& data, const QString& fileName,
                                           const QDateTime& fileModifiedAt);
    // The same on a decoded object; the file name's length is not examined.
    static AgentProgressReportResult parse(const QJsonObject& object, const QString& fileName,
                                           const QDateTime& fileModifiedAt);
};
