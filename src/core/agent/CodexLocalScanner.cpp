/*
 * Scans the session files under a root folder and builds a summary of projects, recent sessions
 * and import candidates. Each file's first line identifies the session and counts it towards its
 * working folder, whatever its age. Only sessions inside the recent window go further, newest
 * first: the tail gives state and last activity, and the index or the first user message gives the
 * title. Unreadable files and lines are skipped, so a scan returns what it could gather.
 */
#include "agent/CodexLocalScanner.h"

#include "agent/Utf8Lines.h"
#include "language/Localization.h"
#include "support/IsoDate.h"
#include "support/SafeFileReader.h"
#include "support/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimeZone>
#include <algorithm>

namespace {

struct SessionMeta {
    QString id;
    QString cwd;
    QDateTime startedAt;
    std::optional<QString> originator;
};

// The defaults are the answer when the tail is not read or holds no matching event: in progress,
// with no known activity time.
struct TailState {
    CodexSessionState state = CodexSessionState::inProgress;
    std::optional<QDateTime> lastActivityAt;
};

std::optional<QJsonObject> decodeJSONObject(QByteArrayView line) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// ISO 8601 with a zone designator, with or without a fraction. The parser is
// stateless, so scans share nothing.
std::optional<QDateTime> parseTimestamp(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    return IsoDate::parse(value.toString());
}

// A session file that is a symlink could lead anywhere, another user's files
// included; only the user's own regular files are read.
constexpr SafeFileReader::Rule sessionFileRule = SafeFileReader::Rule::ownRegularFileOnly;

// ageMs <= windowSeconds * 1000, without a product that overflows for a
// window near the ends of the range.
bool withinWindow(qint64 ageMs, qint64 windowSeconds) {
    // Rounded up; division already rounds a negative age up.
    const qint64 ageSeconds = ageMs / 1000 + (ageMs % 1000 > 0 ? 1 : 0);
    // In whole seconds, 1,500 ms counts as 2 and falls outside a window of 1, while -1,500 ms
    // becomes -1 and falls inside a window of 0.
    return ageSeconds <= windowSeconds;
}

void walk(const QString& folder, QStringList& out) {
    // Hidden entries are not listed. A link to a file does get through as a path; sessionFileRule
    // is applied when the file is opened.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // A symlinked folder may lead anywhere, a loop included; it is not followed.
        if (entry.isSymLink() && entry.isDir())
            continue;
        if (entry.isDir())
            walk(entry.filePath(), out);
        else if (entry.suffix().toLower() == u"jsonl")
            out.append(entry.filePath());
    }
}

QStringList rolloutFiles(const QString& root) {
    QStringList files;
    for (const char16_t* name : {u"sessions", u"archived_sessions"}) {
        const QFileInfo folder(QDir(root).filePath(QString::fromUtf16(name)));
        // walk does not test the folder it starts from, so the link rule is applied to the two top
        // folders here.
        if (folder.isDir() && !folder.isSymLink())
            walk(folder.filePath(), files);
    }
    return files;
}

// The bytes before the first newline, read in chunks up to the cap; only
// that line is decoded, so a cut character after it costs nothing.
std::optional<QByteArray> readFirstLine(const QString& path) {
    auto file = SafeFileReader::open(path, sessionFileRule);
    if (!file)
        return std::nullopt;
    QByteArray buffer;
    // With full chunks of 65,536 bytes, the cap of 4,194,304 is reached after 64 reads. A longer
    // line is left cut, and its incomplete JSON object then fails to decode.
    while (buffer.size() < CodexLocalScanner::firstLineCap) {
        const auto chunk = file->read(CodexLocalScanner::firstLineChunk);
        // End of file and a read error both stop here; what was read so far is still tried, so a
        // single line without a newline works.
        if (!chunk || chunk->isEmpty())
            break;
        buffer.append(*chunk);
        if (chunk->contains('\n'))
            break;
    }
    const qsizetype newline = buffer.indexOf('\n');
    if (newline >= 0)
        buffer.truncate(newline);
    if (!Utf8Lines::isValid(buffer))
        return std::nullopt;
    return buffer;
}

std::optional<SessionMeta> readSessionMeta(const QString& path, const Clock& clock) {
    const auto line = readFirstLine(path);
    if (!line)
        return std::nullopt;
    const auto object = decodeJSONObject(*line);
    if (!object || object->value(u"type") != QJsonValue(QStringLiteral("session_meta")) ||
        !object->value(u"payload").isObject())
        return std::nullopt;
    const QJsonObject payload = object->value(u"payload").toObject();

    QString id;
    // session_id wins over id whenever it is a string, even an empty one, which then drops the
    // file.
    if (payload.value(u"session_id").isString())
        id = payload.value(u"session_id").toString();
    else if (payload.value(u"id").isString())
        id = payload.value(u"id").toString();
    if (id.isEmpty())
        return std::nullopt;
    // toString gives an empty string for a missing or non-string value, so one test covers them
    // all. Without a folder the session could not be tallied to a project.
    const QString cwd = payload.value(u"cwd").toString();
    if (cwd.isEmpty())
        return std::nullopt;

    // The start is looked for in the payload, then the line's own timestamp, the file name and
    // last the clock. It is thus always set, which the sorting and window test in scan rely on.
    std::optional<QDateTime> startedAt = parseTimestamp(payload.value(u"timestamp"));
    if (!startedAt)
        startedAt = parseTimestamp(object->value(u"timestamp"));
    if (!startedAt)
        startedAt = CodexLocalScanner::timestampFromFileName(QFileInfo(path).fileName());
    if (!startedAt)
        startedAt = clock.now();

    std::optional<QString> originator;
    if (payload.value(u"originator").isString())
        originator = payload.value(u"originator").toString();
    return SessionMeta{id, cwd, *startedAt, originator};
}

TailState readTailState(const QString& path) {
    TailState result;
    auto file = SafeFileReader::open(path, sessionFileRule);
    if (!file)
        return result;
    // For a file of 300,000 bytes, start is 300,000 - 262,144 = 37,856, and the read begins at
    // 37,855 for 262,145 bytes. A file within the limit is read from 0.
    const qint64 start = qMax<qint64>(0, file->size() - CodexLocalScanner::tailByteLimit);
    // Reading from one byte earlier tells whether the window starts on a line
    // boundary; when it does not, the cut first line is dropped.
    const qint64 from = start > 0 ? start - 1 : 0;
    const auto window = file->readAt(from, CodexLocalScanner::tailByteLimit + (start - from));
    if (!window || window->isEmpty())
        return result;
    QByteArrayView view(*window);
    // If the extra byte is itself a newline, it is found at index 0 and the whole window is kept.
    // With no newline at all, the window lies inside one line and nothing is left to parse.
    if (start > 0) {
        const qsizetype newline = view.indexOf('\n');
        view = newline < 0 ? QByteArrayView() : view.sliced(newline + 1);
    }
    for (const QByteArray& line : Utf8Lines::validLines(view)) {
        const auto object = decodeJSONObject(line);
        if (!object)
            continue;
        // Taken before the event filter, so lines of other types also count as activity. The last
        // readable timestamp in file order wins, not the greatest.
        if (const auto t = parseTimestamp(object->value(u"timestamp")))
            result.lastActivityAt = t;
        if (object->value(u"type") != QJsonValue(QStringLiteral("event_msg")) ||
            !object->value(u"payload").isObject())
            continue;
        // Later events overwrite earlier ones: started, complete, started ends as in progress.
        // Other event types leave the state as it was.
        const QJsonValue event = object->value(u"payload").toObject().value(u"type");
        if (event == QJsonValue(QStringLiteral("task_started")))
            result.state = CodexSessionState::inProgress;
        else if (event == QJsonValue(QStringLiteral("task_complete")))
            result.state = CodexSessionState::completed;
        else if (event == QJsonValue(QStringLiteral("turn_aborted")))
            result.state = CodexSessionState::interrupted;
    }
    return result;
}

std::optional<QString> readFirstUserMessage(const QString& path) {
    auto file = SafeFileReader::open(path, sessionFileRule);
    if (!file)
        return std::nullopt;
    const auto head = file->read(CodexLocalScanner::headByteLimit);
    if (!head)
        return std::nullopt;
    for (const QByteArray& line : Utf8Lines::validLines(*head)) {
        const auto object = decodeJSONObject(line);
        if (!object || object->value(u"type") != QJsonValue(QStringLiteral("response_item")))
            continue;
        const QJsonObject payload = object->value(u"payload").toObject();
        if (payload.value(u"type") != QJsonValue(QStringLiteral("message")) ||
            payload.value(u"role") != QJsonValue(QStringLiteral("user")) ||
            !payload.value(u"content").isArray())
            continue;
        const QJsonArray content = payload.value(u"content").toArray();
        // The emptiness test must stay, because all_of is true for an empty array and first()
        // needs an element.
        if (content.isEmpty() ||
            !std::all_of(content.begin(), content.end(), [](const QJsonValue& v) { return v.isObject(); }))
            continue;
        const QJsonValue text = content.first().toObject().value(u"text");
        if (!text.isString())
            continue;
        const QString trimmed = Text::trimmed(text.toString());
        // Texts in angle brackets are context the client injected, not the user's words.
        if (trimmed.isEmpty() || trimmed.startsWith(u'<'))
            continue;
        return Text::graphemePrefix(trimmed, CodexLocalScanner::titleCut);
    }
    return std::nullopt;
}

struct RecentFile {
    QString path;
    SessionMeta meta;
};

// lastActiveAt is the latest session start in the folder, not the latest activity read from a
// tail.
struct ProjectTally {
    qint64 count = 0;
    std::optional<QDateTime> lastActiveAt;
};

} // namespace

QString CodexLocalScanner::defaultRoot(const QString& homeFolder) {
    return QDir(homeFolder).filePath(QStringLiteral(".codex"));
}

QString CodexLocalScanner::lastPathComponent(const QString& path) {
    qsizetype end = path.size();
    // Stopping at one character keeps the root: "///" shrinks to "/", while "/a/b//" becomes
    // "/a/b", whose last part is "b".
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == u"/")
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QHash<QString, QString> CodexLocalScanner::loadSessionIndex(const QString& root) {
    QHash<QString, QString> names;
    const auto contents = SafeFileReader::readAll(QDir(root).filePath(QStringLiteral("session_index.jsonl")),
                                                  indexByteLimit, sessionFileRule);
    if (!contents || !Utf8Lines::isValid(contents->bytes))
        return names;
    for (const QByteArray& line : Utf8Lines::validLines(contents->bytes)) {
        const auto object = decodeJSONObject(line);
        if (!object)
            continue;
        const QJsonValue id = object->value(u"id");
        const QJsonValue name = object->value(u"thread_name");
        // insert replaces, so the last line for an identifier gives its name; an empty name is
        // skipped and leaves an earlier one standing.
        if (id.isString() && name.isString() && !name.toString().isEmpty())
            names.insert(id.toString(), name.toString());
    }
    return names;
}

std::optional<QDateTime> CodexLocalScanner::timestampFromFileName(const QString& fileName) {
    static const QString prefix = QStringLiteral("rollout-");
    if (!fileName.startsWith(prefix))
        return std::nullopt;
    QString stamp = fileName.mid(prefix.size(), 19);
    if (stamp.size() < 10)
        return std::nullopt;
    // The date's own hyphens sit in the first 10 characters and stay. "2025-01-02T03-04-05"
    // becomes "2025-01-02T03:04:05", which is then split at the T into date and time.
    for (qsizetype i = 10; i < stamp.size(); ++i)
        if (stamp[i] == u'-')
            stamp[i] = u':';
    // Codex itself separates date and time with "T"; a blank is read as well.
    QStringList parts{QString()};
    for (QChar c : stamp) {
        if (c == u' ' || c == u'T')
            parts.append(QString());
        else
            parts.last().append(c);
    }
    if (parts.size() != 2)
        return std::nullopt;
    const QDateTime local =
        QDateTime::fromString(parts[0] + u' ' + parts[1], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!local.isValid())
        return std::nullopt;
    const QDateTime zoned(local.date(), local.time(), QTimeZone::systemTimeZone());
    if (!zoned.isValid())
        return std::nullopt;
    return zoned.toUTC();
}

// A completed session would come out as in progress here, so completed ones must be filtered out
// first, as scan does. The originator goes where manifest candidates carry their detail, and the
// folder path fills a slot they leave empty.
AgentTaskCandidate CodexLocalScanner::importCandidate(const CodexLocalSession& session) {
    return AgentTaskCandidate(QStringLiteral("codex"), session.id, session.title, session.originator,
                              session.projectName(), session.projectPath,
                              session.state == CodexSessionState::interrupted ? AgentWorkStatus::blocked
                                                                              : AgentWorkStatus::inProgress,
                              std::nullopt, session.lastActivityAt.value_or(session.startedAt),
                              AgentTaskCandidateOrigin::codexSession);
}

CodexLocalScanResult CodexLocalScanner::scan(const QString& root, const QDateTime& now,
                                             qint64 recentWindowSeconds, int maxStateResolutions,
                                             const Clock& clock) {
    CodexLocalScanResult result;
    const QHash<QString, QString> names = loadSessionIndex(root);

    QHash<QString, ProjectTally> tallies;
    QStringList projectOrder;
    QList<RecentFile> recent;
    for (const QString& path : rolloutFiles(root)) {
        const auto meta = readSessionMeta(path, clock);
        if (!meta)
            continue;
        ++result.scannedSessionCount;
        auto it = tallies.find(meta->cwd);
        if (it == tallies.end()) {
            it = tallies.insert(meta->cwd, {});
            projectOrder.append(meta->cwd);
        }
        ++it->count;
        if (!it->lastActiveAt || *it->lastActiveAt < meta->startedAt)
            it->lastActiveAt = meta->startedAt;
        // A start in the future counts as recent.
        if (withinWindow(meta->startedAt.msecsTo(now), recentWindowSeconds))
            recent.append({path, *meta});
    }

    // Newest first matters twice below: the tail-read budget goes to the newest sessions, and the
    // first of several duplicates is the newest. Equal start times keep the order of the file
    // list.
    std::stable_sort(recent.begin(), recent.end(), [](const RecentFile& a, const RecentFile& b) {
        return a.meta.startedAt > b.meta.startedAt;
    });

    int budget = maxStateResolutions;
    QSet<QString> offeredKeys;
    for (const RecentFile& file : recent) {
        // Once the budget is spent, sessions keep the default state, so they count as unfinished
        // and have no activity time.
        TailState tail;
        if (budget > 0) {
            tail = readTailState(file.path);
            --budget;
        }
        QString title = names.value(file.meta.id);
        // contains is asked because value gives an empty string for an unknown identifier; the
        // file's head is read only when the index has no name.
        if (!names.contains(file.meta.id)) {
            if (const auto message = readFirstUserMessage(file.path))
                title = *message;
            else
                title = L(QStringLiteral("Codex 会话 %@"),
                          {Text::graphemePrefix(file.meta.id, shortIdentifierLength)});
        }
        CodexLocalSession session(file.meta.id, title, file.meta.cwd, file.meta.startedAt,
                                  tail.lastActivityAt, tail.state, file.meta.originator, file.path);
        result.sessions.append(session);
        if (session.state == CodexSessionState::completed)
            continue;
        // Of several unfinished sessions with one folder and title, only the newest is offered.
        const QString key = session.projectPath + u'#' + session.title;
        // Completed sessions were skipped above and so never take a key; an older unfinished one
        // with the same folder and title is still offered.
        if (!offeredKeys.contains(key)) {
            offeredKeys.insert(key);
            result.candidates.append(session);
        }
    }

    for (const QString& path : projectOrder) {
        const ProjectTally& tally = tallies[path];
        result.projects.append({path, lastPathComponent(path), tally.count, tally.lastActiveAt});
    }
    std::stable_sort(result.projects.begin(), result.projects.end(),
                     [](const CodexLocalProject& a, const CodexLocalProject& b) {
                         // Latest start first; equal times fall back to the path, which is unique
                         // here, so the order does not depend on the file list.
                         if (a.lastActiveAt != b.lastActiveAt)
                             return b.lastActiveAt < a.lastActiveAt;
                         return a.path < b.path;
                     });
    return result;
}
