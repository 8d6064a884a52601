/*
 * Checks how strictly a capture plan is read from JSON and how it is written back. One full plan
 * serves as the base; a data row changes or removes a single value by its path, turns the result
 * into bytes and expects the reader to accept it or to throw. Reading judges the presence and kind
 * of values, not whether they make sense, so an unknown version or a confidence of 7 gets through.
 * Further tests cover optional values, the round trip and input that is malformed, very deep or
 * too large.
 */
#include "planning/CodexCapturePlan.h"
#include "support/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// A plan in the strict form a model following the schema writes: every key
// present, optionals as null.
QJsonObject fullPlan() {
    // t1 belongs to the new project p1 and carries task fields; w1 carries waiting fields. Between
    // them, both nested forms occur once filled and once null.
    return QJsonDocument::fromJson(R"({
        "schema_version": "1.0",
        "needs_clarification": false,
        "clarification_questions": [{"id": "q1", "question": "几点？", "why_needed": "缺少时刻"}],
        "new_projects": [{"ref": "p1", "title": "发布", "outcome": "上线", "goal_id": null,
                          "evidence": "发布", "confidence": 0.9}],
        "objects": [{"ref": "t1", "type": "task", "title": "写稿", "body": null, "reason": null,
                     "evidence": "写稿", "confidence": 0.8, "goal_id": null, "existing_project_id": null,
                     "new_project_ref": "p1",
                     "task_fields": {"domain": "work", "priority": "normal", "time_precision": "none",
                                     "time_relation": "none", "due_at": null, "due_on": null,
                                     "time_label": null, "remind_at": null, "time_evidence": []},
                     "waiting_fields": null},
                    {"ref": "w1", "type": "waiting", "title": "等回复", "body": null, "reason": null,
                     "evidence": "等", "confidence": 0.5, "goal_id": null, "existing_project_id": null,
                     "new_project_ref": null, "task_fields": null,
                     "waiting_fields": {"waiting_for": "老王", "follow_up_at": null}}]
    })").object();
}

// Replaces (or with an invalid `value`, removes) the value at a path of keys
// and array indexes separated by "/".
QJsonValue edited(const QJsonValue& at, QStringList path, const QJsonValue& value, bool remove) {
    // Takes one step off the path, calls itself on the value there and puts the changed copy back.
    // For objects/0/body it goes through the plan and the array to the object at index 0, where
    // body is the last step. A path must end at an object key: after an array index there has to
    // be another step to take.
    const QString step = path.takeFirst();
    if (at.isArray()) {
        QJsonArray array = at.toArray();
        // The index must already exist; nothing is appended.
        const int index = step.toInt();
        array[index] = edited(array[index], path, value, remove);
        return array;
    }
    QJsonObject object = at.toObject();
    if (path.isEmpty()) {
        // The flag alone decides; when it is set, the value passed along is not looked at.
        if (remove)
            object.remove(step);
        else
            object.insert(step, value);
    } else {
        object.insert(step, edited(object.value(step), path, value, remove));
    }
    return object;
}

enum class Edit { remove, set };

} // namespace

// Lets a QTest data column hold the enum.
Q_DECLARE_METATYPE(Edit)

class TestCodexCapturePlan : public QObject {
    Q_OBJECT

private slots:
    void strictReading_data();
    void strictReading();
    void optionalsReadAbsentWhenMissingOrNull();
    void writesBackWithoutNulls();
    void hostileDocuments_data();
    void hostileDocuments();
};

void TestCodexCapturePlan::strictReading_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("json"); // the new value, as JSON text
    QTest::addColumn<bool>("reads");

    const auto row = [](const char* name, const char* path, Edit edit, const char* json, bool reads) {
        QTest::newRow(name) << QString::fromUtf8(path) << edit << QString::fromUtf8(json) << reads;
    };
    // Writes back the value already there. This shows that the base plan reads, so the failures
    // below come from the edit and not from the base.
    row("the full plan", "schema_version", Edit::set, R"("1.0")", true);
    // Required strings.
    row("version missing", "schema_version", Edit::remove, "", false);
    row("version null", "schema_version", Edit::set, "null", false);
    row("version a number", "schema_version", Edit::set, "1", false);
    row("another version reads", "schema_version", Edit::set, R"("2.0")", true);
    row("question text missing", "clarification_questions/0/why_needed", Edit::remove, "", false);
    row("evidence missing", "objects/0/evidence", Edit::remove, "", false);
    row("evidence null", "objects/0/evidence", Edit::set, "null", false);
    row("type in other case reads", "objects/0/type", Edit::set, R"("Task")", true);
    row("empty title reads", "objects/0/title", Edit::set, R"("")", true);
    // Booleans and numbers are never converted.
    row("flag as 1", "needs_clarification", Edit::set, "1", false);
    row("flag as text", "needs_clarification", Edit::set, R"("false")", false);
    row("flag missing", "needs_clarification", Edit::remove, "", false);
    row("confidence as text", "objects/0/confidence", Edit::set, R"("0.8")", false);
    row("confidence as boolean", "new_projects/0/confidence", Edit::set, "true", false);
    row("confidence integer reads", "objects/0/confidence", Edit::set, "1", true);
    row("confidence 7 reads", "objects/0/confidence", Edit::set, "7", true);
    // Arrays.
    row("objects missing", "objects", Edit::remove, "", false);
    row("projects null", "new_projects", Edit::set, "null", false);
    row("projects as object", "new_projects", Edit::set, "{}", false);
    row("empty arrays read", "objects", Edit::set, "[]", true);
    row("element not an object", "clarification_questions", Edit::set, "[1]", false);
    // 24 copies with a comma and a last one without make 25. They share one ref and omit the
    // optional keys, and reading accepts both.
    row("25 objects read", "objects", Edit::set,
        "[" + QByteArray("{\"ref\":\"a\",\"type\":\"note\",\"title\":\"x\",\"evidence\":\"x\",\"confidence\":0},").repeated(24) +
            "{\"ref\":\"a\",\"type\":\"note\",\"title\":\"x\",\"evidence\":\"x\",\"confidence\":0}]",
        true);
    // Optionals: wrong types fail.
    row("body a number", "objects/0/body", Edit::set, "3", false);
    row("goal an array", "new_projects/0/goal_id", Edit::set, "[]", false);
    row("project ref a boolean", "objects/0/new_project_ref", Edit::set, "false", false);
    // Nested objects read in full or not at all.
    row("task fields a string", "objects/0/task_fields", Edit::set, R"("none")", false);
    // An empty object is not the same as null: it counts as present, so its required keys are
    // missing.
    row("task fields empty", "objects/0/task_fields", Edit::set, "{}", false);
    row("time evidence missing", "objects/0/task_fields/time_evidence", Edit::remove, "", false);
    row("time evidence a string", "objects/0/task_fields/time_evidence", Edit::set, R"("明天")", false);
    row("time evidence with a number", "objects/0/task_fields/time_evidence", Edit::set, R"(["明天", 3])", false);
    // The digits look like a day, but a number is not turned into text.
    row("due day a number", "objects/0/task_fields/due_on", Edit::set, "20260501", false);
    row("waiting fields empty", "objects/1/waiting_fields", Edit::set, "{}", false);
    row("follow-up a number", "objects/1/waiting_fields/follow_up_at", Edit::set, "0", false);
    // Keys nobody knows are ignored at every depth.
    row("unknown top key", "extra", Edit::set, "[1,2]", true);
    row("unknown nested key", "objects/0/task_fields/extra", Edit::set, "null", true);
}

void TestCodexCapturePlan::strictReading() {
    QFETCH(QString, path);
    QFETCH(Edit, edit);
    QFETCH(QString, json);
    QFETCH(bool, reads);

    // The brackets allow a bare value such as null or 1 to be parsed as part of an array, whatever
    // the parser accepts at the top level; at(0) takes it out again.
    const QJsonValue value = edit == Edit::set ? QJsonDocument::fromJson("[" + json.toUtf8() + "]").array().at(0)
                                               : QJsonValue();
    const QJsonObject plan = edited(fullPlan(), path.split(u'/'), value, edit == Edit::remove).toObject();
    const QByteArray bytes = QJsonDocument(plan).toJson();
    // A row that should read passes simply by not throwing, since an escaped exception fails the
    // test.
    if (reads)
        CodexCapturePlan::fromJsonBytes(bytes);
    else
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, CodexCapturePlan::fromJsonBytes(bytes));
}

void TestCodexCapturePlan::optionalsReadAbsentWhenMissingOrNull() {
    QJsonObject plan = fullPlan();
    // Takes the key out entirely, whereas reason stays in the plan as null; both must read as
    // absent.
    plan = edited(plan, {"objects", "0", "body"}, {}, true).toObject();
    plan = edited(plan, {"new_projects", "0", "goal_id"}, {}, true).toObject();
    const CodexCapturePlan read = CodexCapturePlan::fromJson(plan);

    QCOMPARE(read.schemaVersion, QStringLiteral("1.0"));
    QVERIFY(!read.needsClarification);
    QCOMPARE(read.clarificationQuestions.at(0).whyNeeded, QStringLiteral("缺少时刻"));
    QVERIFY(!read.newProjects[0].goalID);
    const CodexObjectPlan& task = read.objects[0];
    QVERIFY(!task.body);   // missing
    QVERIFY(!task.reason); // null
    QCOMPARE(task.newProjectRef, std::optional<QString>(QStringLiteral("p1")));
    QVERIFY(task.taskFields && !task.waitingFields);
    QVERIFY(task.taskFields->timeEvidence.isEmpty());
    QVERIFY(!task.taskFields->dueAt);
    const CodexObjectPlan& waiting = read.objects[1];
    QVERIFY(!waiting.taskFields);
    QCOMPARE(waiting.waitingFields, std::optional(CodexWaitingFieldsPlan(QStringLiteral("老王"), std::nullopt)));
}

void TestCodexCapturePlan::writesBackWithoutNulls() {
    const CodexCapturePlan read = CodexCapturePlan::fromJson(fullPlan());
    const QJsonObject written = read.toJson();
    QVERIFY(!written.value("objects").toArray().at(0).toObject().contains("body"));
    QVERIFY(!written.value("objects").toArray().at(1).toObject().contains("task_fields"));
    // Dropping the nulls loses nothing, because a missing optional reads the same as a null one.
    QCOMPARE(CodexCapturePlan::fromJson(written), read);
}

void TestCodexCapturePlan::hostileDocuments_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("schema_version: 1.0");
    // Valid JSON, but the top level has to be an object.
    QTest::newRow("an array") << QByteArray("[]");
    // 200000 levels must end in an error and not exhaust the stack.
    QTest::newRow("deeply nested") << QByteArray(200000, '[') + QByteArray(200000, ']');
    // Here the depth sits under objects, behind keys that are in order, so the outer shape gives
    // no early reason to refuse.
    QTest::newRow("deeply nested inside the plan")
        << QByteArray(R"({"schema_version":"1.0","needs_clarification":false,"clarification_questions":[],)"
                      R"("new_projects":[],"objects":)") +
               QByteArray(5000, '[') + QByteArray(5000, ']') + "}";
    // The filler alone is as long as the limit; the 19 bytes before it and the 2 after it take the
    // document 21 bytes over.
    QTest::newRow("too large") << QByteArray(R"({"schema_version":")") +
                                      QByteArray(CodexCapturePlan::maximumDocumentBytes, 'x') + "\"}";
}

void TestCodexCapturePlan::hostileDocuments() {
    // Bad syntax, a wrong top level, depth and size must all surface as JsonDecodeError, so a
    // caller has one type to catch.
    QFETCH(QByteArray, bytes);
    QVERIFY_THROWS_EXCEPTION(JsonDecodeError, CodexCapturePlan::fromJsonBytes(bytes));
}

QTEST_APPLESS_MAIN(TestCodexCapturePlan)
#include "tst_CodexCapturePlan.moc"
