#include "agent/AgentTaskManifestParser.h"

#include "agent/AgentFieldRules.h"
#include "support/SafeFileReader.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <array>

namespace {

using Error = AgentTaskManifestError;

constexpr std::array<const char16_t*, 7> taskKeys{u"taskID", u"title",   u"status",   u"progress",
                                                  u"detail", u"project", u"updatedAt"};

bool isTaskKey(const QString& key) {
    for (const char16_t* k : taskKeys)
        if (key == QStringView(k))
            return true;
    return false;
}

bool isTopLevelKey(const QString& key) {
    return key == u"manifestVersion" || key == u"agent" || key == u"tasks";
}

// A string of 1 to `maxLength` characters, or nothing.
std::optional<QString> boundedText(const QJsonValue& value, int maxLength) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const qsizetype n = AgentFieldRules::length(text);
    if (n < 1 || n > maxLength)
        return std::nullopt;
    return text;
}

ParseResult<AgentTaskManifestTask, Error> parseTask(const QJsonObject& o) {
    using namespace AgentFieldRules;
    using P = AgentTaskManifestParser;

    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (!isTaskKey(it.key()))
            return Error::invalidField(it.key(), QStringLiteral("unknown task field"));

    const auto taskID = boundedText(o.value(u"taskID"), P::maxExternalIDLength);
    if (!taskID)
        return Error::missingField(QStringLiteral("taskID"));
    const auto title = boundedText(o.value(u"title"), P::maxTitleLength);
    if (!title)
        return Error::missingField(QStringLiteral("title"));

    AgentWorkStatus status = AgentWorkStatus::inProgress;
    if (const QJsonValue v = o.value(u"status"); v.isString()) {
        const auto parsed = enumFromText<AgentWorkStatus>(v.toString());
        if (!parsed)
            return Error::invalidField(QStringLiteral("status"),
                                       QStringLiteral("must be in_progress|done|blocked|failed"));
        status = *parsed;
    }

    std::optional<qint64> progress;
    if (o.contains(u"progress")) {
        progress = integerValue(o.value(u"progress"));
        if (!progress || *progress < 0 || *progress > 100)
            return Error::invalidField(QStringLiteral("progress"),
                                       QStringLiteral("must be an integer 0-100"));
    }
    if (completesTask(status))
        progress = 100;

    std::optional<QString> detail;
    if (const QJsonValue v = o.value(u"detail"); v.isString()) {
        if (length(v.toString()) > P::maxDetailLength)
            return Error::fieldTooLong(QStringLiteral("detail"));
        detail = v.toString();
    }

    std::optional<QString> project;
    if (const QJsonValue v = o.value(u"project"); v.isString()) {
        if (length(v.toString()) > P::maxTitleLength)
            return Error::fieldTooLong(QStringLiteral("project"));
        project = v.toString();
    }

    std::optional<QDateTime> updatedAt;
    if (const QJsonValue v = o.value(u"updatedAt"); v.isString()) {
        updatedAt = internetDateTime(v.toString());
        if (!updatedAt)
            return Error::invalidTime(QStringLiteral("updatedAt"));
    }

    return AgentTaskManifestTask(*taskID, *title, status, progress, detail, project, updatedAt);
}

} // namespace

AgentTaskManifestResult AgentTaskManifestParser::parse(const QByteArray& data) {
    const auto decoded = AgentFieldRules::decodeTopLevel(data);
    if (decoded.error)
        return Error::invalidJSON(*decoded.error);
    if (decoded.notAnObject)
        return Error::notAnObject();
    return parse(decoded.object);
}

AgentTaskManifestResult AgentTaskManifestParser::parse(const QJsonObject& o) {
    if (auto error = AgentFieldRules::headerError<Error>(o, QStringLiteral("manifestVersion"), isTopLevelKey))
        return *error;

    // A name that is too long counts as missing here, unlike in reports.
    const auto agent = boundedText(o.value(u"agent"), maxAgentNameLength);
    if (!agent)
        return Error::missingField(QStringLiteral("agent"));

    const QJsonValue tasksValue = o.value(u"tasks");
    if (!tasksValue.isArray())
        return Error::missingField(QStringLiteral("tasks"));
    const QJsonArray entries = tasksValue.toArray();
    for (const QJsonValue& entry : entries)
        if (!entry.isObject())
            return Error::missingField(QStringLiteral("tasks"));
    if (entries.size() > maxTasksPerManifest)
        return Error::invalidField(QStringLiteral("tasks"), QStringLiteral("too many tasks"));

    QList<AgentTaskManifestTask> tasks;
    tasks.reserve(entries.size());
    for (const QJsonValue& entry : entries) {
        auto task = parseTask(entry.toObject());
        if (!task.isSuccess())
            return task.error();
        // The agent and the task's identifier name one task: a second entry
        // would be imported or linked in its place.
        for (const AgentTaskManifestTask& earlier : std::as_const(tasks))
            if (earlier.taskID == task.value().taskID)
                return Error::invalidField(QStringLiteral("tasks"), QStringLiteral("duplicate taskID ") +
                                                                        task.value().taskID);
        tasks.append(task.value());
    }
    return AgentTaskManifest(1, *agent, tasks);
}

bool AgentTaskManifestParser::isManifestFileName(const QString& fileName) {
    if (!fileName.startsWith(QStringView(fileNamePrefix)))
        return false;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot >= 0 && fileName.mid(dot + 1).toLower() == u"json";
}

QList<AgentTaskCandidate> AgentTaskManifestParser::loadCandidates(const QString& folder, const QDateTime& now,
                                                                  Finished finished) {
    QList<AgentTaskCandidate> candidates;
    // Hidden entries are left out; the names are sorted only so that scans repeat.
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir())
        return candidates;
    const QStringList names = dir.entryList(QDir::Files | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!isManifestFileName(name))
            continue;
        // Anyone who can put an entry in the folder could otherwise point one
        // at another user's file or out of the folder.
        const auto contents = SafeFileReader::readAll(dir.filePath(name), maxFileBytes,
                                                      SafeFileReader::Rule::ownRegularFileOnly);
        if (!contents)
            continue;
        const auto manifest = parse(contents->bytes);
        if (!manifest.isSuccess())
            continue;
        const QDateTime fileTime = contents->modifiedAt.value_or(now);
        for (const AgentTaskManifestTask& task : manifest.value().tasks) {
            if (task.status == AgentWorkStatus::done && finished == Finished::leftOut)
                continue;
            candidates.append(AgentTaskCandidate(manifest.value().agent, task.taskID, task.title, task.detail,
                                                 task.project, std::nullopt, task.status, task.progress,
                                                 task.updatedAt.value_or(fileTime),
                                                 AgentTaskCandidateOrigin::manifest));
        }
    }
    return candidates;
}
