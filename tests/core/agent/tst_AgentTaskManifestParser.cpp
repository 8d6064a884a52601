/*
 * Tests the manifest parser at two levels: parse on bytes, and loadCandidates on a folder. The
 * tables change one key of a small valid manifest, at the top level with manifestWith or inside
 * its single task with manifestWithTask. The folder tests then check which files are picked by
 * name, which are refused unread, and how tasks become candidates while the files left out are
 * listed as failures. Some cases make special files and rely on POSIX calls.
 */
#include "agent/AgentTaskManifestParser.h"
#include "support/IsoDate.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The least a task needs. Rows that add an optional field start from here, so status and progress
// are absent unless a row sets them.
QJsonObject validTask() {
    return {{"taskID", "wb-1"}, {"title", "Draft"}};
}

// Changes a key inside the task, not at the top level. An Undefined value removes the key, while a
// null is written as null.
QByteArray manifestWithTask(const QString& key, const QJsonValue& value) {
    QJsonObject task = validTask();
    if (value.isUndefined())
        task.remove(key);
    else
        task.insert(key, value);
    const QJsonObject o{{"manifestVersion", 1}, {"agent", "WorkBuddy"}, {"tasks", QJsonArray{task}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The counterpart of manifestWithTask for the top-level keys. Passing "tasks" replaces the whole
// list.
QByteArray manifestWith(const QString& key, const QJsonValue& value) {
    QJsonObject o{{"manifestVersion", 1}, {"agent", "WorkBuddy"}, {"tasks", QJsonArray{validTask()}}};
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The taskIDs run from "0" to n - 1 and are distinct, so a long list cannot fail as a duplicate
// instead of for its length.
QJsonArray tasks(int n) {
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"taskID", QString::number(i)}, {"title", "t"}});
    return out;
}

const QJsonValue none(QJsonValue::Undefined);

} // namespace

class TestAgentTaskManifestParser : public QObject {
    Q_OBJECT

private slots:
    void failures_data();
    void failures();
    void taskValues_data();
    void taskValues();
    void limitsPass();
    void fileNames_data();
    void fileNames();
    void candidatesFromFolder();
    void onlyOwnRegularFilesWithinTheCapAreRead();
    void missingFolder();
};

// Rows with more than one fault show which check comes first. Each row's text is compared in full
// by failures.
void TestAgentTaskManifestParser::failures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("description");

    QTest::newRow("top-level array") << QByteArray("[]") << "not a JSON object";
    QTest::newRow("version 2") << manifestWith("manifestVersion", 2) << "unsupported manifestVersion: 2";
    QTest::newRow("version as text") << manifestWith("manifestVersion", "1")
                                     << "wrong type for field manifestVersion: must be an integer";
    QTest::newRow("extra top-level key")
        << manifestWith("owner", "x") << "invalid field owner: unknown field";
    // The version is checked before the keys, so the unknown "owner" goes unmentioned, as do the
    // missing agent and tasks.
    QTest::newRow("extra key, version 2")
        << QByteArray(R"({"manifestVersion":2,"owner":"x"})") << "unsupported manifestVersion: 2";
    // Each fault is named as what it is: an empty or too long value, or one
    // of another type, is not a missing one.
    QTest::newRow("empty agent") << manifestWith("agent", "") << "empty field: agent";
    QTest::newRow("agent of 65") << manifestWith("agent", QString(65, u'a')) << "field too long: agent";
    QTest::newRow("agent as array") << manifestWith("agent", QJsonArray{"a"})
                                    << "wrong type for field agent: must be a string";
    QTest::newRow("no tasks") << manifestWith("tasks", none) << "missing required field: tasks";
    // A wrong element is reported against the list as a whole, with the same words as a list that
    // is no array.
    QTest::newRow("tasks holding a string")
        << manifestWith("tasks", QJsonArray{"x"}) << "wrong type for field tasks: must be an array of objects";
    QTest::newRow("tasks as one object")
        << manifestWith("tasks", validTask()) << "wrong type for field tasks: must be an array of objects";
    // One more than the 500 that limitsPass accepts.
    QTest::newRow("501 tasks") << manifestWith("tasks", tasks(501)) << "invalid field tasks: too many tasks";
    // Says "unknown task field" where the same key at the top level gives "unknown field", so the
    // message shows the level of the fault.
    QTest::newRow("extra task key") << manifestWithTask("owner", "x")
                                    << "invalid field owner: unknown task field";
    QTest::newRow("taskID of 129") << manifestWithTask("taskID", QString(129, u'x'))
                                   << "field too long: taskID";
    // A number is refused here, whereas a report with a numeric reportID is read as if it had
    // none.
    QTest::newRow("taskID as number") << manifestWithTask("taskID", 7)
                                      << "wrong type for field taskID: must be a string";
    QTest::newRow("empty title") << manifestWithTask("title", "") << "empty field: title";
    QTest::newRow("title of 301") << manifestWithTask("title", QString(301, u't'))
                                  << "field too long: title";
    QTest::newRow("title missing") << manifestWithTask("title", none) << "missing required field: title";
    QTest::newRow("status Done") << manifestWithTask("status", "Done")
                                 << "invalid field status: must be in_progress|done|blocked|failed";
    QTest::newRow("progress 101") << manifestWithTask("progress", 101)
                                  << "invalid field progress: must be an integer 0-100";
    QTest::newRow("progress -1") << manifestWithTask("progress", -1)
                                 << "invalid field progress: must be an integer 0-100";
    // Null and text get the range message in a manifest. The report parser names the wrong type
    // for the same values, so the two tests differ on purpose of the checks and not by a slip in
    // the text.
    QTest::newRow("progress null") << manifestWithTask("progress", QJsonValue::Null)
                                   << "invalid field progress: must be an integer 0-100";
    QTest::newRow("progress as text")
        << manifestWithTask("progress", "5") << "invalid field progress: must be an integer 0-100";
    // The number is checked before done turns it into 100, so 150 is refused even though it would
    // have been replaced.
    QTest::newRow("done with 150")
        << QByteArray(
               R"({"manifestVersion":1,"agent":"a","tasks":[{"taskID":"1","title":"t","status":"done","progress":150}]})")
        << "invalid field progress: must be an integer 0-100";
    QTest::newRow("detail of 1001") << manifestWithTask("detail", QString(1001, u'd'))
                                    << "field too long: detail";
    QTest::newRow("project of 301") << manifestWithTask("project", QString(301, u'p'))
                                    << "field too long: project";
    const QString timeForm = QStringLiteral("invalid time in field updatedAt: must be an RFC 3339 date-time with "
                                            "a zone, such as 2026-09-01T08:30:00Z");
    QTest::newRow("updatedAt without zone") << manifestWithTask("updatedAt", "2026-09-18T10:15:00") << timeForm;
    QTest::newRow("updatedAt date only") << manifestWithTask("updatedAt", "2026-09-18") << timeForm;
    // The titles differ, but the taskID alone decides. One repeat fails the whole manifest.
    QTest::newRow("duplicate taskID")
        << manifestWith("tasks", QJsonArray{QJsonObject{{"taskID", "t1"}, {"title", "a"}},
                                            QJsonObject{{"taskID", "t1"}, {"title", "b"}}})
        << "duplicate taskID: t1";
}

void TestAgentTaskManifestParser::failures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, description);
    const auto result = AgentTaskManifestParser::parse(bytes);
    QVERIFY(!result.isSuccess());
    QCOMPARE(result.error().description(), description);
}

// These rows are all accepted; they fix the defaults and which odd values are passed over.
void TestAgentTaskManifestParser::taskValues_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QVariant>("progress");
    QTest::addColumn<bool>("hasDetail");

    // A missing or null status means in_progress in a manifest, while a report without a status is
    // an error.
    QTest::newRow("no status") << manifestWithTask("status", none) << "in_progress" << QVariant() << false;
    QTest::newRow("status null") << manifestWithTask("status", QJsonValue::Null) << "in_progress"
                                 << QVariant() << false;
    // Done always ends at 100: the 40 given here is replaced, and the next row gets 100 without
    // giving a number.
    QTest::newRow("done with 40")
        << QByteArray(
               R"({"manifestVersion":1,"agent":"a","tasks":[{"taskID":"1","title":"t","status":"done","progress":40}]})")
        << "done" << QVariant(100) << false;
    QTest::newRow("done without progress")
        << QByteArray(
               R"({"manifestVersion":1,"agent":"a","tasks":[{"taskID":"1","title":"t","status":"done"}]})")
        << "done" << QVariant(100) << false;
    // Other states do not fill in a progress; it stays empty.
    QTest::newRow("blocked without progress")
        << manifestWithTask("status", "blocked") << "blocked" << QVariant() << false;
    // Zero has to arrive as a value, not as a missing progress.
    QTest::newRow("progress 0") << manifestWithTask("progress", 0) << "in_progress" << QVariant(0) << false;
    QTest::newRow("progress 100") << manifestWithTask("progress", 100) << "in_progress" << QVariant(100)
                                  << false;
    // A detail of another type is dropped without an error, but one that is too long fails in
    // failures_data.
    QTest::newRow("detail as number ignored")
        << manifestWithTask("detail", 5) << "in_progress" << QVariant() << false;
    // Empty text is kept as present, unlike an empty title or agent, which is an error.
    QTest::newRow("empty detail kept")
        << manifestWithTask("detail", "") << "in_progress" << QVariant() << true;
}

void TestAgentTaskManifestParser::taskValues() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, status);
    QFETCH(QVariant, progress);
    QFETCH(bool, hasDetail);
    const auto result = AgentTaskManifestParser::parse(bytes);
    QVERIFY2(result.isSuccess(), qPrintable(result.isSuccess() ? QString() : result.error().description()));
    // Has to hold before first() is called, which needs a list with an element.
    QCOMPARE(result.value().tasks.size(), 1);
    const AgentTaskManifestTask& task = result.value().tasks.first();
    QCOMPARE(textValue(task.status), status);
    QCOMPARE(task.progress.has_value(), progress.isValid());
    if (progress.isValid())
        QCOMPARE(*task.progress, progress.toLongLong());
    QCOMPARE(task.detail.has_value(), hasDetail);
}

// The accepted side of the limits: each length here is the largest allowed, and failures_data
// holds the rows that are one longer.
void TestAgentTaskManifestParser::limitsPass() {
    // 64 characters are 192 bytes in UTF-8, so the agent passes only while characters are counted.
    const QJsonObject big{{"manifestVersion", 1}, {"agent", QString(64, u'代')}, {"tasks", tasks(500)}};
    const auto full = AgentTaskManifestParser::parse(QJsonDocument(big).toJson());
    QVERIFY(full.isSuccess());
    QCOMPARE(full.value().tasks.size(), 500);

    // An empty list is a valid manifest, unlike a missing "tasks" key.
    const auto empty = AgentTaskManifestParser::parse(manifestWith("tasks", QJsonArray()));
    QVERIFY(empty.isSuccess());
    QVERIFY(empty.value().tasks.isEmpty());

    // The title is a single blank, which counts as not empty and is not trimmed.
    QJsonObject task{
        {"taskID", QString(128, u'x')},  {"title", " "},       {"detail", QString(1000, u'd')},
        {"project", QString(300, u'p')}, {"status", "failed"}, {"updatedAt", "2026-09-18T10:15:00+08:00"}};
    const auto edge = AgentTaskManifestParser::parse(
        QJsonDocument(QJsonObject{{"manifestVersion", 1}, {"agent", "a"}, {"tasks", QJsonArray{task}}})
            .toJson());
    QVERIFY(edge.isSuccess());
    // 10:15 at +08:00 is 02:15 UTC. A failed task without a number keeps its progress empty.
    const AgentTaskManifestTask expected(QString(128, u'x'), " ", AgentWorkStatus::failed, std::nullopt,
                                         QString(1000, u'd'), QString(300, u'p'),
                                         IsoDate::parse(u"2026-09-18T02:15:00Z"));
    QCOMPARE(edge.value(), AgentTaskManifest(1, "a", {expected}));

    const auto broken = AgentTaskManifestParser::parse("{\"manifestVersion\":1,");
    QVERIFY(!broken.isSuccess());
    QCOMPARE(broken.error().kind(), AgentTaskManifestError::Kind::invalidJSON);
    // Only the prefix is fixed; the reason after it is left open.
    QVERIFY(broken.error().description().startsWith("invalid JSON: "));
}

// The prefix is matched with its case and the extension without it: "agent-tasks-a.JSON" counts,
// "Agent-tasks-a.json" does not. The extension has to be the end of the name, so ".json.bak" is
// refused.
void TestAgentTaskManifestParser::fileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("manifest");
    QTest::newRow("plain") << "agent-tasks-a.json" << true;
    QTest::newRow("capital extension") << "agent-tasks-a.JSON" << true;
    QTest::newRow("other extension") << "agent-tasks-a.txt" << false;
    QTest::newRow("capital prefix") << "Agent-tasks-a.json" << false;
    QTest::newRow("no prefix") << "tasks-a.json" << false;
    QTest::newRow("json inside the name") << "agent-tasks-a.json.bak" << false;
}

void TestAgentTaskManifestParser::fileNames() {
    QFETCH(QString, name);
    QFETCH(bool, manifest);
    QCOMPARE(AgentTaskManifestParser::isManifestFileName(name), manifest);
}

// AMBREL_TEST_DATA_DIR has to be defined as a string literal by the build, since it is joined to
// the literal after it. The expected values depend on the contents of that folder, so a manifest
// added there can break this test.
void TestAgentTaskManifestParser::candidatesFromFolder() {
    // The fixture folder holds a broken manifest, one whose second task is
    // invalid, one whose tasks are all done, files that are no manifests by
    // name, a hidden one and one in a subfolder.
    const QString folder = QStringLiteral(AMBREL_TEST_DATA_DIR "/sync");
    // Later than the dates in the expected candidates, none of which takes this time.
    const QDateTime now = *IsoDate::parse(u"2030-01-01T00:00:00Z");
    QList<AgentTaskManifestParser::Failure> failures;
    const QList<AgentTaskCandidate> found =
        AgentTaskManifestParser::loadCandidates(folder, now, AgentTaskManifestParser::Finished::leftOut, &failures);

    // Read from the disk at run time because a checkout sets its own file times. The last expected
    // task carries this time as its date.
    const QDateTime fileTime = QFileInfo(folder + "/agent-tasks-workbuddy.json").lastModified().toUTC();
    // The list is compared by index, so the order of the result is part of what is tested and not
    // only its contents.
    const QList<AgentTaskCandidate> expected{
        AgentTaskCandidate("WorkBuddy", "wb-2026-0918-01", "Draft the launch checklist", std::nullopt,
                           std::nullopt, std::nullopt, AgentWorkStatus::failed, std::nullopt,
                           *IsoDate::parse(u"2026-09-18T03:00:00Z"), AgentTaskCandidateOrigin::manifest),
        AgentTaskCandidate("WorkBuddy", "wb-2026-0918-01", "起草上线检查清单",
                           "已覆盖权限与数据迁移，还差回滚步骤。", "发布准备", std::nullopt,
                           AgentWorkStatus::inProgress, 60, *IsoDate::parse(u"2026-09-18T02:15:00Z"),
                           AgentTaskCandidateOrigin::manifest),
        AgentTaskCandidate("WorkBuddy", "wb-2026-0918-02", " ", std::nullopt, std::nullopt, std::nullopt,
                           AgentWorkStatus::blocked, std::nullopt, fileTime,
                           AgentTaskCandidateOrigin::manifest),
    };
    // Keeps expected[i] within range in the loop below.
    QCOMPARE(found.size(), expected.size());
    for (qsizetype i = 0; i < found.size(); ++i)
        QVERIFY2(found[i] == expected[i], qPrintable(found[i].id()));
    // Two manifests may list the same task; both are offered.
    QCOMPARE(found[0].id(), found[1].id());
    // The manifests left out are named with the parser's reason.
    QCOMPARE(failures.size(), 2);
    QCOMPARE(failures[0].fileName, QStringLiteral("agent-tasks-bad-task.json"));
    // The error is optional, so this also fails when the file was refused without being parsed.
    // One invalid task costs the whole manifest.
    QVERIFY(failures[0].error == AgentTaskManifestError::invalidField(QStringLiteral("owner"),
                                                                       QStringLiteral("unknown task field")));
    QCOMPARE(failures[1].fileName, QStringLiteral("agent-tasks-broken.json"));
    QCOMPARE(failures[1].error->kind(), AgentTaskManifestError::Kind::invalidJSON);
}

// Fills a temporary folder with names that all look like manifests, of which just one may be read.
// The rest differ in size, file type or owner.
void TestAgentTaskManifestParser::onlyOwnRegularFilesWithinTheCapAreRead() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime now = *IsoDate::parse(u"2030-01-01T00:00:00Z");
    // The QFile is destroyed at the end of each call, which flushes and closes it, so the loader
    // finds the file complete.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    };
    const QByteArray valid = R"({"manifestVersion":1,"agent":"A","tasks":[{"taskID":"at-cap","title":"t"}]})";
    // Taken from the parser, so the two sizes below follow when the cap is changed.
    const qint64 cap = AgentTaskManifestParser::maxFileBytes;
    // Padded with trailing blanks, which JSON allows: at the cap it is read,
    // one byte over it is not.
    write("agent-tasks-at-cap.json", valid + QByteArray(cap - valid.size(), ' '));
    // The new taskID has six characters like the old one, so the size stays equal and the padding
    // of cap - size + 1 gives exactly cap + 1 bytes. The different ID would also show if the file
    // were read.
    QByteArray over = valid;
    over.replace("at-cap", "over-c");
    write("agent-tasks-over-cap.json", over + QByteArray(cap - over.size() + 1, ' '));
    // Neither a FIFO nor a device may stall or flood the reader.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("agent-tasks-fifo.json")).constData(), 0600), 0);
    // Opening a FIFO to read normally waits for a writer, and /dev/zero never ends, so a careless
    // reader would hang here rather than fail.
    QVERIFY(QFile::link("/dev/zero", dir.filePath("agent-tasks-zero.json")));
    // The name fits a manifest, but a folder is passed over entirely: it is missing from the
    // expected failures too.
    QVERIFY(QDir(dir.path()).mkdir("agent-tasks-folder.json"));
    // Nor a symlink, which could lead out of the folder, nor another user's file.
    QTemporaryDir outside;
    // The copy holds a manifest that would be accepted, so the link to it is refused for being a
    // link. If it were followed, a second candidate would appear.
    QFile::copy(dir.filePath("agent-tasks-at-cap.json"), outside.filePath("agent-tasks-outside.json"));
    QVERIFY(
        QFile::link(outside.filePath("agent-tasks-outside.json"), dir.filePath("agent-tasks-linked.json")));
    // Only root may give a file to another user, so this case is added just for such a run, and
    // the expected names below change to match.
    if (::geteuid() == 0) {
        write("agent-tasks-foreign.json", valid);
        QCOMPARE(
            ::chown(QFile::encodeName(dir.filePath("agent-tasks-foreign.json")).constData(), 65534, 65534),
            0);
    }

    QList<AgentTaskManifestParser::Failure> failures;
    const auto found =
        AgentTaskManifestParser::loadCandidates(dir.path(), now, AgentTaskManifestParser::Finished::leftOut, &failures);
    // Has to hold before first() is used. The single ID proves that the file at the cap was the
    // one read.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().externalID, "at-cap");
    // Each file left out is named, as not read.
    QStringList named;
    for (const AgentTaskManifestParser::Failure& failure : failures) {
        // An empty error marks a file that was refused before parsing; candidatesFromFolder shows
        // failures that do carry the parser's error.
        QVERIFY(!failure.error);
        named.append(failure.fileName);
    }
    // The failures come in the order of their names, and the comparison relies on it.
    QStringList expected{"agent-tasks-fifo.json", "agent-tasks-linked.json", "agent-tasks-over-cap.json",
                         "agent-tasks-zero.json"};
    // "fifo" sorts before "foreign" and "foreign" before "linked", hence index 1.
    if (::geteuid() == 0)
        expected.insert(1, "agent-tasks-foreign.json");
    QCOMPARE(named, expected);
}

// A path that cannot be listed gives an empty result instead of an error. The second path exists
// but is a file, so checking for existence alone would not cover it. Both calls leave out the last
// two arguments, so those need their defaults.
void TestAgentTaskManifestParser::missingFolder() {
    const QDateTime now = *IsoDate::parse(u"2030-01-01T00:00:00Z");
    QVERIFY(
        AgentTaskManifestParser::loadCandidates(QStringLiteral(AMBREL_TEST_DATA_DIR "/no-such-folder"), now)
            .isEmpty());
    // A file in place of the folder.
    QVERIFY(AgentTaskManifestParser::loadCandidates(
                QStringLiteral(AMBREL_TEST_DATA_DIR "/sync/agent-tasks-workbuddy.json"), now)
                .isEmpty());
}

// Makes a main without an application object, so the code tested here must not need an event loop.
// The .moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestAgentTaskManifestParser)
#include "tst_AgentTaskManifestParser.moc"
