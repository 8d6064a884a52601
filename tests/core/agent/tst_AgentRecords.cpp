/*
 * Checks the stored forms of agent data: progress records and task links go to JSON and back, and
 * candidates are told apart by id and key. The round trips build an object, write it with toJson
 * and expect fromJson to return an equal one. The reading tables feed hand-written JSON to
 * fromJson, which has to throw JsonDecodeError for a bad row. Reading is looser than parsing a
 * report file: unknown keys are passed over and a null progress counts as none.
 */
#include "agent/AgentProgressRecord.h"
#include "agent/AgentTaskCandidate.h"
#include "agent/AgentTaskLink.h"
#include "support/Ids.h"
#include "support/IsoDate.h"
#include "support/Json.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// The result is dereferenced unchecked, so the text has to be a valid time.
QDateTime at(const char16_t* text) {
    return *IsoDate::parse(text);
}

// Only the three texts vary; the other fields are fixed, so a difference between two candidates
// comes from these arguments alone.
AgentTaskCandidate candidate(const QString& agent, const QString& externalID, const QString& title) {
    return AgentTaskCandidate(agent, externalID, title, std::nullopt, std::nullopt, std::nullopt,
                              AgentWorkStatus::inProgress, std::nullopt, at(u"2026-09-18T10:00:00Z"),
                              AgentTaskCandidateOrigin::manifest);
}

} // namespace

class TestAgentRecords : public QObject {
    Q_OBJECT

private slots:
    void progressRecordRoundTrip();
    void progressRecordReading_data();
    void progressRecordReading();
    void candidateIdentity();
    void linkRoundTrip();
    void linkReading_data();
    void linkReading();
};

// Runs the round trip twice, once with every optional field empty and once with them all set.
void TestAgentRecords::progressRecordRoundTrip() {
    const AgentProgressReport bare(QStringLiteral("report.json"), QStringLiteral("WorkBuddy"), std::nullopt,
                                   AgentWorkStatus::inProgress, std::nullopt, std::nullopt, std::nullopt,
                                   at(u"2026-03-01T09:30:00Z"));
    const QDateTime applied = at(u"2026-03-01T09:31:00Z");
    const AgentProgressRecord record(bare, applied);
    const QJsonObject json = record.toJson();
    // Empty optionals are left out of the JSON, not written as null. The key is passed as the
    // message to show which one failed.
    for (const char* absent : {"taskID", "progress", "summary", "evidence"})
        QVERIFY2(!json.contains(QLatin1String(absent)), absent);
    QCOMPARE(json.value("status").toString(), "in_progress");
    QCOMPARE(json.value("id").toString(), Ids::text(record.id));
    QCOMPARE(AgentProgressRecord::fromJson(json), record);

    // A fresh identifier each time, so the same report makes distinct records.
    const AgentProgressRecord again(bare, applied);
    QVERIFY(again.id != record.id);
    QVERIFY(!(again == record));

    // No limit of the file format applies to a record.
    AgentProgressReport full = bare;
    full.taskID = Ids::newId();
    full.status = AgentWorkStatus::done;
    full.progress = 100;
    // Longer than the 500 characters the report parser allows, so it fails if that limit is ever
    // applied to records.
    full.summary = QString(600, u'字');
    // Assigning a QString, even a null one, makes the optional hold a value. The empty evidence
    // must therefore be written and read back as present.
    full.evidence = QString();
    const AgentProgressRecord fullRecord(full, applied);
    QCOMPARE(fullRecord.summary, full.summary);
    QCOMPARE(AgentProgressRecord::fromJson(fullRecord.toJson()), fullRecord);
}

void TestAgentRecords::progressRecordReading_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("hasProgress");

    // A fragment without braces, status and appliedAt; each row that uses it adds the rest and
    // closes the object.
    const QByteArray base = R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","reportKey":"k","agent":"a",)"
                            R"("reportedAt":"2026-03-01T09:30:00Z")";
    QTest::newRow("null progress, extra key")
        << "{" + base + R"(,"status":"done","appliedAt":"2026-03-01T09:31:00Z","progress":null,"note":1})"
        << true << false;
    QTest::newRow("progress 0") << "{" + base +
                                       R"(,"status":"done","appliedAt":"2026-03-01T09:31:00Z","progress":0})"
                                << true << true;
    QTest::newRow("no appliedAt") << "{" + base + R"(,"status":"done"})" << false << false;
    QTest::newRow("unknown status") << "{" + base + R"(,"status":"Done","appliedAt":"2026-03-01T09:31:00Z"})"
                                    << false << false;
    // Written out in full because the fragment already has an agent, and a second one would make a
    // duplicate key.
    QTest::newRow("null agent")
        << QByteArray(
               R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","reportKey":"k","agent":null,"status":"done","reportedAt":"2026-03-01T09:30:00Z","appliedAt":"2026-03-01T09:31:00Z"})")
        << false << false;
}

void TestAgentRecords::progressRecordReading() {
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(bool, hasProgress);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // Malformed JSON gives a null document and thus an empty object. Without this check a typo in
    // a row could pass as an unreadable record.
    QVERIFY(!object.isEmpty());
    if (!readable) {
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, AgentProgressRecord::fromJson(object));
        return;
    }
    const AgentProgressRecord record = AgentProgressRecord::fromJson(object);
    QCOMPARE(record.progress.has_value(), hasProgress);
    // The unknown key is dropped on reading, so it is not written back.
    QCOMPARE(record.toJson().contains("note"), false);
}

void TestAgentRecords::candidateIdentity() {
    QCOMPARE(candidate("WorkBuddy", "wb-2026-0918-01", "t").id(),
             QStringLiteral("WorkBuddy#wb-2026-0918-01"));
    // Joined as they stand: two different pairs can meet in one identifier,
    // but never in one key.
    QCOMPARE(candidate("a#b", "c", "t").id(), candidate("a", "b#c", "t").id());
    // With neither # nor a backslash in the parts, the key looks the same as the id.
    QCOMPARE(candidate("WorkBuddy", "wb-1", "t").key(), QStringLiteral("WorkBuddy#wb-1"));
    // In C++ source "\\" is one backslash. Joined plainly, the first two pairs both give a#b#c and
    // the next two both give a\##c, so the key has to mark which # is the separator.
    const QList<std::pair<const char*, const char*>> pairs{
        {"a#b", "c"}, {"a", "b#c"}, {"a\\", "#c"}, {"a\\#", "c"}, {"a", "\\#c"}, {"a\\", "\\#c"}, {"", "a#c"}};
    QSet<QString> keys;
    for (const auto& [agent, task] : pairs)
        keys.insert(candidate(agent, task, "t").key());
    // The set drops duplicates, so equal sizes mean that all the keys differ.
    QCOMPARE(keys.size(), pairs.size());
    const auto one = candidate("WorkBuddy", "wb-1", "old title");
    const auto other = candidate("WorkBuddy", "wb-1", "new title");
    // The title has no part in the id, but it does count in the comparison of whole candidates.
    QCOMPARE(one.id(), other.id());
    QVERIFY(!(one == other));
    QCOMPARE(textValue(AgentTaskCandidateOrigin::codexSession), "codex_session");
    QVERIFY(!enumFromText<AgentTaskCandidateOrigin>(u"Manifest"));
}

void TestAgentRecords::linkRoundTrip() {
    const QUuid task = Ids::newId();
    const AgentTaskLink first(task, "WorkBuddy", "wb-1", "起草清单", AgentWorkStatus::inProgress,
                              std::nullopt, at(u"2026-09-18T10:00:00Z"), at(u"2026-09-18T11:00:00Z"));
    const AgentTaskLink second(task, "WorkBuddy", "wb-1", "起草清单", AgentWorkStatus::inProgress,
                               std::nullopt, at(u"2026-09-18T10:00:00Z"), at(u"2026-09-18T11:00:00Z"));
    // Both links have the same arguments; only the id made for each sets them apart, and equality
    // takes it into account.
    QVERIFY(first.id != second.id);
    QVERIFY(!(first == second));

    const QJsonObject json = first.toJson();
    QVERIFY(!json.contains("progress"));
    // The eight keys are id, taskID, agent, externalID, title, status, updatedAt and importedAt. A
    // further key that is written each time has to be counted here.
    QCOMPARE(json.size(), 8);
    QCOMPARE(json.value("taskID").toString(), Ids::text(task));
    QCOMPARE(AgentTaskLink::fromJson(json), first);

    AgentTaskLink zero = first;
    // A progress of 0 is a value and has to be written, unlike the missing one above.
    zero.progress = 0;
    QCOMPARE(zero.toJson().value("progress"), QJsonValue(0));
    QCOMPARE(AgentTaskLink::fromJson(zero.toJson()).progress, std::optional<qint64>(0));
}

void TestAgentRecords::linkReading_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");

    // Has every required key but status, so the "no status" row only needs to close the object.
    const QByteArray base =
        R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","taskID":"7F9619FF-8B86-D011-B42D-00C04FC964FF",)"
        R"("agent":"a","externalID":"x","title":"t","updatedAt":"2026-09-18T10:00:00Z",)"
        R"("importedAt":"2026-09-18T11:00:00Z")";
    QTest::newRow("extra key, null progress")
        << "{" + base + R"(,"status":"blocked","note":"n","progress":null})" << true;
    QTest::newRow("status Done") << "{" + base + R"(,"status":"Done"})" << false;
    QTest::newRow("no status") << "{" + base + "}" << false;
    // A null progress is read as none, but one of another type makes the link unreadable.
    QTest::newRow("progress as text") << "{" + base + R"(,"status":"done","progress":"5"})" << false;
    QTest::newRow("title not text")
        << QByteArray(
               R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","taskID":"7F9619FF-8B86-D011-B42D-00C04FC964FF","agent":"a","externalID":"x","title":3,"status":"done","updatedAt":"2026-09-18T10:00:00Z","importedAt":"2026-09-18T11:00:00Z"})")
        << false;
}

void TestAgentRecords::linkReading() {
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // Guards against a malformed row, which would otherwise be mistaken for a link that cannot be
    // read.
    QVERIFY(!object.isEmpty());
    if (!readable) {
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, AgentTaskLink::fromJson(object));
        return;
    }
    const AgentTaskLink link = AgentTaskLink::fromJson(object);
    // Holds for each readable row as the table stands; a row with a progress would need a column
    // for the expected value.
    QVERIFY(!link.progress);
    QVERIFY(!link.toJson().contains("note"));
}

QTEST_APPLESS_MAIN(TestAgentRecords)
#include "tst_AgentRecords.moc"
