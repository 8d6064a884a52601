/*
 * Turns manifest JSON into checked task records and, for a whole folder, into import candidates.
 * Bytes are decoded to an object first, then the header, the agent and the task list are checked
 * in turn, and each task goes through its own field checks. The first fault ends the parse with
 * one error, so a manifest is accepted whole or not at all. The folder scan treats each file by
 * itself: a bad one may be recorded as a failure, and the scan goes on with the next.
 */
#include "agent/AgentTaskManifestParser.h"

#include "agent/AgentFieldRules.h"
#include "support/SafeFileReader.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <array>

namespace {

using Error = AgentTaskManifestError;

constexpr std::array<const char16_t*, 7> taskKeys{u"taskID", u"title",   u"status",   u"progress",
                                                  u"detail", u"project", u"updatedAt"};

// The match is exact and case-sensitive, so "taskid" counts as unknown.
bool isTaskKey(const QString& key) {
    for (const char16_t* k : taskKeys)
        if (key == QStringView(k))
            return true;
    return false;
}

bool isTopLevelKey(const QString& key) {
    return key == u"manifestVersion" || key == u"agent" || key == u"tasks";
}

// A required text of 1 to `maxLength` characters; each fault is named as
// what it is, so that an author can act on it.
ParseResult<QString, Error> requiredText(const QJsonObject& o, const QString& key, int maxLength) {
    if (!o.contains(key))
        return Error::missingField(key);
    const QJsonValue value = o.value(key);
    if (!value.isString())
        return Error::wrongType(key, QStringLiteral("a string"));
    const QString text = value.toString();
    // Only a string of no characters counts as empty; blanks alone pass.
    if (text.isEmpty())
        return Error::emptyField(key);
    if (AgentFieldRules::length(text) > maxLength)
        return Error::fieldTooLong(key);
    return text;
}

ParseResult<AgentTaskManifestTask, Error> parseTask(const QJsonObject& o) {
    using namespace AgentFieldRules;
    using P = AgentTaskManifestParser;

    // Unknown keys are refused before any value is read, so a misspelt optional field such as
    // "progres" is reported rather than silently dropped.
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (!isTaskKey(it.key()))
            return Error::invalidField(it.key(), QStringLiteral("unknown task field"));

    const auto taskID = requiredText(o, QStringLiteral("taskID"), P::maxExternalIDLength);
    if (!taskID.isSuccess())
        return taskID.error();
    const auto title = requiredText(o, QStringLiteral("title"), P::maxTitleLength);
    if (!title.isSuccess())
        return title.error();

    // A missing status, or one that is not a string, stays in progress; a string outside the
    // enum's texts is an error.
    AgentWorkStatus status = AgentWorkStatus::inProgress;
    if (const QJsonValue v = o.value(u"status"); v.isString()) {
        const auto parsed = enumFromText<AgentWorkStatus>(v.toString());
        if (!parsed)
            return Error::invalidField(QStringLiteral("status"),
                                       QStringLiteral("must be in_progress|done|blocked|failed"));
        status = *parsed;
    }

    std::optional<qint64> progress;
    // Presence is tested, not type: once the key is there, a value that integerValue cannot turn
    // into 0 to 100 is an error rather than absent.
    if (o.contains(u"progress")) {
        progress = integerValue(o.value(u"progress"));
        if (!progress || *progress < 0 || *progress > 100)
            return Error::invalidField(QStringLiteral("progress"),
                                       QStringLiteral("must be an integer 0-100"));
    }
    // This comes after the range check, so done with 40 becomes 100, while done with 140 is still
    // refused.
    if (completesTask(status))
        progress = 100;

    std::optional<QString> detail;
    // A detail of another type, null included, counts as absent; an empty string is kept as a
    // value.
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
    // A string must parse as a time, whereas a value of another type leaves the field empty for
    // loadCandidates to fill from the file's time.
    if (const QJsonValue v = o.value(u"updatedAt"); v.isString()) {
        updatedAt = internetDateTime(v.toString());
        if (!updatedAt)
            return Error::invalidTime(QStringLiteral("updatedAt"));
    }

    return AgentTaskManifestTask(taskID.value(), title.value(), status, progress, detail, project, updatedAt);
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

    const auto agent = requiredText(o, QStringLiteral("agent"), maxAgentNameLength);
    if (!agent.isSuccess())
        return agent.error();

    if (!o.contains(u"tasks"))
        return Error::missingField(QStringLiteral("tasks"));
    // toArray gives an empty array for a value that is not one, so the isArray test is what tells
    // a wrong type from a valid empty list.
    const QJsonValue tasksValue = o.value(u"tasks");
    const QJsonArray entries = tasksValue.toArray();
    if (!tasksValue.isArray() ||
        std::any_of(entries.begin(), entries.end(), [](const QJsonValue& entry) { return !entry.isObject(); }))
        return Error::wrongType(QStringLiteral("tasks"), QStringLiteral("an array of objects"));
    // Exactly 500 entries pass. The cap also bounds the pairwise identifier check below to 500 ×
    // 499 / 2 = 124,750 comparisons.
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
                return Error::duplicateTask(task.value().taskID);
        tasks.append(task.value());
    }
    return AgentTaskManifest(1, agent.value(), tasks);
}

bool AgentTaskManifestParser::isManifestFileName(const QString& fileName) {
    if (!fileName.startsWith(QStringView(fileNamePrefix)))
        return false;
    // The last dot counts: "agent-tasks-a.b.JSON" gives "JSON" and matches, while "agent-tasks-a"
    // has no dot and does not.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot >= 0 && fileName.mid(dot + 1).toLower() == u"json";
}

QList<AgentTaskCandidate> AgentTaskManifestParser::loadCandidates(const QString& folder, const QDateTime& now,
                                                                  Finished finished, QList<Failure>* failures) {
    QList<AgentTaskCandidate> candidates;
    // Hidden entries are left out; the names are sorted only so that scans repeat.
    const QDir dir(folder);
    // A missing folder, or a path that is a file, yields an empty list and no failure entry.
    if (!QFileInfo(folder).isDir())
        return candidates;
    // QDir::System also lists dangling links and special files, which the reader then refuses, so
    // they can be named in `failures`.
    const QStringList names = dir.entryList(QDir::Files | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!isManifestFileName(name))
            continue;
        // Anyone who can put an entry in the folder could otherwise point one
        // at another user's file or out of the folder.
        const auto contents = SafeFileReader::readAll(dir.filePath(name), maxFileBytes,
                                                      SafeFileReader::Rule::ownRegularFileOnly);
        if (!contents) {
            // One gone since the listing is no fault of its author's.
            const QFileInfo entry(dir.filePath(name));
            // exists() follows links and is false for a dangling one, so a link is tested for
            // separately and still reported.
            if (failures && (entry.isSymLink() || entry.exists()))
                failures->append({name, std::nullopt});
            continue;
        }
        const auto manifest = parse(contents->bytes);
        if (!manifest.isSuccess()) {
            if (failures)
                failures->append({name, manifest.error()});
            continue;
        }
        // Used for tasks with no time of their own; `now` comes in only when the file's time is
        // unknown too.
        const QDateTime fileTime = contents->modifiedAt.value_or(now);
        for (const AgentTaskManifestTask& task : manifest.value().tasks) {
            // Only done is dropped; blocked and failed tasks are still offered.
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
