#pragma once

#include "agent/AgentFileError.h"
#include "agent/AgentTaskCandidate.h"
#include "agent/AgentTaskManifest.h"
#include "agent/ParseResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct AgentTaskManifestFormat {
    static constexpr const char16_t* versionKey = u"manifestVersion";
};
using AgentTaskManifestError = AgentFileError<AgentTaskManifestFormat>;
using AgentTaskManifestResult = ParseResult<AgentTaskManifest, AgentTaskManifestError>;

// Reads the task manifests that agents drop into the sync folder and offers
// their unfinished tasks for import.
class AgentTaskManifestParser {
public:
    AgentTaskManifestParser() = delete;

    static constexpr const char16_t* fileNamePrefix = u"agent-tasks-";
    static constexpr int maxAgentNameLength = 64;
    static constexpr int maxExternalIDLength = 128;
    static constexpr int maxTitleLength = 300;
    static constexpr int maxDetailLength = 1000;
    static constexpr int maxTasksPerManifest = 500;
    // 500 tasks of the longest fields fit well within this; larger files are not read.
    static constexpr qint64 maxFileBytes = 16 << 20;

    static AgentTaskManifestResult parse(const QByteArray& data);
    static AgentTaskManifestResult parse(const QJsonObject& object);

    // Whether a file of this name is a manifest: the prefix (case-sensitive)
    // and the extension "json" in any letter case.
    static bool isManifestFileName(const QString& fileName);

    enum class Finished { leftOut, included };

    // A manifest left out: the parser's reason, or none when it is not a
    // regular file of the user's within the size cap.
    struct Failure {
        QString fileName;
        std::optional<AgentTaskManifestError> error;
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    // The unfinished tasks (with `Finished::included`, every task) of every
    // valid manifest lying directly in `folder`, file by file, each in task
    // order. A manifest that cannot be read or parsed is left out, and named
    // in `failures` when given. `now` stands in for a file time the platform
    // cannot tell.
    static QList<AgentTaskCandidate> loadCandidates(const QString& folder, const QDateTime& now,
                                                    Finished finished = Finished::leftOut,
                                                    QList<Failure>* failures = nullptr);
};
