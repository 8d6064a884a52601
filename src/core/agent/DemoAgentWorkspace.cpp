/*
 * Builds a small made-up agent workspace on disk: JSON Lines session files with an index in one
 * folder, and two task manifests in another. makeRunFolder offers a throwaway folder, while
 * prepare fills whatever base directory it is passed. In prepare the fixed sessions become text in
 * sessionFile and the tasks in manifestFile, and both are written through the private-file
 * helpers. The times written are counted back from the one `now` argument, so the demo looks
 * recent whenever it runs.
 */
#include "agent/DemoAgentWorkspace.h"
#include "agent/DemoRunFolder.h"

#include "language/Localization.h"
#include "support/IsoDate.h"
#include "support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct DemoSession {
    QString id;
    QString threadName;
    QString firstMessage;
    // Written as text into the `cwd` value only; no folder is made at this path.
    QString projectPath;
    QString originator;
    // Seconds before `now` at which the session starts; prepare multiplies it by 1000 for
    // milliseconds.
    qint64 age;
    // Event type of the file's last line. The session state is read from the last turn event, so
    // this value decides it.
    QString terminalEvent;
};

struct DemoManifestTask {
    QString taskID;
    QString title;
    QString status;
    int progress;
    QString detail;
    QString project;
    // Minutes before `now`, unlike the seconds of DemoSession; manifestFile turns it into
    // `updatedAt`.
    qint64 ageMinutes;
};

// Built at each call, so the texts follow the language in effect.
QList<DemoSession> demoSessions() {
    const QString origin = QStringLiteral("codex_cli_rs");
    // Newest first: 2700, 10800, 93600 and 345600 seconds are 45 minutes, 3 hours, 26 hours and 4
    // days. The ending events differ so that the sessions do not all show one state.
    return {
        {QStringLiteral("11111111-1111-4111-8111-111111111111"), L(QStringLiteral("重构设置页的信息层级")),
         L(QStringLiteral("帮我按信息层级重构设置页，把高级配置收起来。")),
         QStringLiteral("/Users/demo/Projects/ambrel"), origin, 2700, QStringLiteral("task_started")},
        {QStringLiteral("22222222-2222-4222-8222-222222222222"), L(QStringLiteral("补齐导出 CSV 的边界用例")),
         L(QStringLiteral("导出 CSV 的空表头和超长字段还缺测试，补一下。")),
         QStringLiteral("/Users/demo/Projects/ambrel"), origin, 10800, QStringLiteral("turn_aborted")},
        {QStringLiteral("33333333-3333-4333-8333-333333333333"), L(QStringLiteral("核对季度预算表")),
         L(QStringLiteral("把季度预算表和上月实际数据核对一遍，标出差异。")),
         QStringLiteral("/Users/demo/Projects/finance"), origin, 93600, QStringLiteral("task_started")},
        {QStringLiteral("44444444-4444-4444-8444-444444444444"), L(QStringLiteral("整理每周复盘模板")),
         L(QStringLiteral("把这周的复盘整理成固定模板。")), QStringLiteral("/Users/demo/Projects/finance"),
         origin, 345600, QStringLiteral("task_complete")},
    };
}

QString json(const QString& text) {
    return DemoAgentWorkspace::jsonString(text);
}

// The demo never fails: what cannot be written is left out.
void makePrivateFolder(const QString& path) {
    static_cast<void>(PrivateFiles::makeFolder(path));
}

void writePrivateFile(const QString& path, const QString& text) {
    static_cast<void>(PrivateFiles::writeFile(path, text.toUtf8()));
}

// Returns four JSON lines, each ended by a newline: session data, the user's first message, a
// task_started event and the ending event. The first three carry the start time, the last one
// `terminal`. Varying strings go through json(), which adds the quotes, so the literals around
// them must not.
QString sessionFile(const DemoSession& demo, const QDateTime& start, const QDateTime& terminal) {
    const QString s = json(IsoDate::formatWithMilliseconds(start));
    const QString t = json(IsoDate::formatWithMilliseconds(terminal));
    QString out;
    out += QStringLiteral("{\"timestamp\":") + s +
           QStringLiteral(",\"type\":\"session_meta\",\"payload\":{\"id\":") + json(demo.id) +
           QStringLiteral(",\"session_id\":") + json(demo.id) + QStringLiteral(",\"timestamp\":") + s +
           QStringLiteral(",\"cwd\":") + json(demo.projectPath) + QStringLiteral(",\"originator\":") +
           json(demo.originator) + QStringLiteral(",\"cli_version\":\"0.0.0\"}}\n");
    out +=
        QStringLiteral("{\"timestamp\":") + s +
        QStringLiteral(
            ",\"type\":\"response_item\",\"payload\":{\"type\":\"message\",\"role\":\"user\",\"content\":[{"
            "\"type\":\"input_text\",\"text\":") +
        json(demo.firstMessage) + QStringLiteral("}]}}\n");
    out += QStringLiteral("{\"timestamp\":") + s +
           QStringLiteral(",\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\"}}\n");
    // Must stay the last line, as the last turn event gives the state. With a terminalEvent of
    // task_started the file holds two such events and still ends as a running turn.
    out += QStringLiteral("{\"timestamp\":") + t +
           QStringLiteral(",\"type\":\"event_msg\",\"payload\":{\"type\":") + json(demo.terminalEvent) +
           QStringLiteral("}}\n");
    return out;
}

// Builds the whole manifest as indented JSON, tasks in list order, with no newline after the last
// brace.
QString manifestFile(const QString& agent, const QList<DemoManifestTask>& tasks, const QDateTime& now) {
    QString out = QStringLiteral("{\n  \"manifestVersion\": 1,\n  \"agent\": ") + json(agent) +
                  QStringLiteral(",\n  \"tasks\": [\n");
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const DemoManifestTask& task = tasks[i];
        // An age of 12 adds -12 * 60 = -720 seconds to `now`. Progress is a bare number, so it
        // skips json(). The last task gets no comma, because JSON allows no trailing one.
        out += QStringLiteral("    {\n      \"taskID\": ") + json(task.taskID) +
               QStringLiteral(",\n      \"title\": ") + json(task.title) +
               QStringLiteral(",\n      \"status\": ") + json(task.status) +
               QStringLiteral(",\n      \"progress\": ") + QString::number(task.progress) +
               QStringLiteral(",\n      \"detail\": ") + json(task.detail) +
               QStringLiteral(",\n      \"project\": ") + json(task.project) +
               QStringLiteral(",\n      \"updatedAt\": ") +
               json(IsoDate::format(now.addSecs(-task.ageMinutes * 60))) + QStringLiteral("\n    }") +
               (i + 1 < tasks.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
    }
    out += QStringLiteral("  ]\n}");
    return out;
}

} // namespace

std::unique_ptr<DemoRunFolder> DemoAgentWorkspace::makeRunFolder() {
    // XDG_RUNTIME_DIR is read as it is: Qt's own lookup would make a folder
    // of its own (and warn) where the variable is not set.
    QStringList parents;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable reads as an empty string, which is not absolute, so only the temporary
    // folder is tried then.
    if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        parents.append(runtime);
    parents.append(QDir::tempPath());
    for (const QString& parent : std::as_const(parents)) {
        // QTemporaryDir makes the folder 0700 under a name no other run has.
        auto folder = std::make_unique<DemoRunFolder>(QDir(parent).filePath(QStringLiteral("ambrel-demo-XXXXXX")));
        if (folder->isValid())
            return folder;
    }
    return nullptr;
}

DemoAgentWorkspace::Location DemoAgentWorkspace::prepare(const QString& baseDirectory, const QDateTime& now) {
    const QDir base(baseDirectory);
    Location location{base.filePath(QStringLiteral("codex")), base.filePath(QStringLiteral("sync")), false};
    // Must be asked before anything is written, since the steps below create this folder.
    location.alreadyExisted = QFileInfo::exists(location.codexRoot);

    const QDir codex(location.codexRoot);
    QStringList indexLines;
    for (const DemoSession& demo : demoSessions()) {
        const QDateTime start = now.addMSecs(-demo.age * 1000);
        // Half the age in milliseconds, so the last event lies midway between start and `now`:
        // with age 2700 the session starts 45 minutes ago and its last event is 22.5 minutes ago.
        const QDateTime terminal = now.addMSecs(-demo.age * 500);
        const QDateTime utc = start.toUTC();
        const QDate day = utc.date();
        const QTime time = utc.time();
        // The folder is named by the UTC day and the file by the same UTC time, so the two agree
        // whatever zone `now` is in. Padding keeps the widths fixed: month 3, day 5 gives 03/05,
        // and 07:08:09 gives T07-08-09 in the stamp.
        const QString folder = codex.filePath(QStringLiteral("sessions/%1/%2/%3")
                                                  .arg(day.year(), 4, 10, QLatin1Char('0'))
                                                  .arg(day.month(), 2, 10, QLatin1Char('0'))
                                                  .arg(day.day(), 2, 10, QLatin1Char('0')));
        const QString stamp = QStringLiteral("%1-%2-%3T%4-%5-%6")
                                  .arg(day.year(), 4, 10, QLatin1Char('0'))
                                  .arg(day.month(), 2, 10, QLatin1Char('0'))
                                  .arg(day.day(), 2, 10, QLatin1Char('0'))
                                  .arg(time.hour(), 2, 10, QLatin1Char('0'))
                                  .arg(time.minute(), 2, 10, QLatin1Char('0'))
                                  .arg(time.second(), 2, 10, QLatin1Char('0'));
        makePrivateFolder(folder);
        writePrivateFile(QDir(folder).filePath(QStringLiteral("rollout-") + stamp + u'-' + demo.id +
                                               QStringLiteral(".jsonl")),
                         sessionFile(demo, start, terminal));
        indexLines.append(QStringLiteral("{\"id\":") + json(demo.id) + QStringLiteral(",\"thread_name\":") +
                          json(demo.threadName) + u'}');
    }
    makePrivateFolder(location.codexRoot);
    writePrivateFile(codex.filePath(QStringLiteral("session_index.jsonl")), indexLines.join(u'\n') + u'\n');

    makePrivateFolder(location.syncFolder);
    const QDir sync(location.syncFolder);
    // Titles, details and projects go through L() and follow the language; ids, agent names and
    // status values are fixed and stay the same in every language.
    writePrivateFile(
        sync.filePath(QStringLiteral("agent-tasks-workbuddy.json")),
        manifestFile(
            QStringLiteral("WorkBuddy"),
            {{QStringLiteral("wb-2026-0918-01"), L(QStringLiteral("起草上线检查清单")),
              QStringLiteral("in_progress"), 60, L(QStringLiteral("已覆盖权限与数据迁移，还差回滚步骤。")),
              L(QStringLiteral("发布准备")), 12},
             {QStringLiteral("wb-2026-0918-02"), L(QStringLiteral("迁移旧版笔记")), QStringLiteral("blocked"),
              30, L(QStringLiteral("等待旧库导出完成后再继续。")), L(QStringLiteral("资料整理")), 90}},
            now));
    writePrivateFile(
        sync.filePath(QStringLiteral("agent-tasks-doubao.json")),
        manifestFile(QStringLiteral("Doubao"),
                     {{QStringLiteral("db-2026-0918-07"), L(QStringLiteral("修复同步测试的不稳定用例")),
                       QStringLiteral("in_progress"), 45, L(QStringLiteral("连续三次运行仍有一次偶发失败。")),
                       L(QStringLiteral("质量修复")), 35}},
                     now));
    return location;
}

// Today's texts need no escaping, but a translation might; "/" is left as it is.
QString DemoAgentWorkspace::jsonString(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out.append(u'"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out.append(QStringLiteral("\\\""));
            break;
        case u'\\':
            out.append(QStringLiteral("\\\\"));
            break;
        case u'\n':
            out.append(QStringLiteral("\\n"));
            break;
        case u'\r':
            out.append(QStringLiteral("\\r"));
            break;
        case u'\t':
            out.append(QStringLiteral("\\t"));
            break;
        default:
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(u'"');
    return out;
}
