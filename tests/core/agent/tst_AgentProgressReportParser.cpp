/*
 * Pins what AgentProgressReportParser::parse accepts and which error it gives otherwise. Two
 * tables carry most cases: a _data function adds rows, and Qt Test runs the function of the same
 * name without that suffix once for each row. reportWith makes the bytes by changing one key of a
 * small valid report, so that a row isolates one rule; raw JSON stands where the spelling or
 * several keys matter. The other tests cover a report with all fields, bytes that cannot be
 * decoded, fractions of a second and the status words.
 */
#include "agent/AgentProgressReportParser.h"
#include "support/Ids.h"
#include "support/IsoDate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// The time given to each parse call here. It comes back as reportedAt when the report names no
// time of its own, which is what acceptedValues checks.
const QDateTime modified = *IsoDate::parse(u"2026-03-01T08:00:00Z");

// n counts units, not characters of the result: a unit of two code points repeated 500 times gives
// a string of size 1000.
QString repeated(const QString& unit, int n) {
    return unit.repeated(n);
}

// A valid report with `key` set to `value` (or removed when `value` is undefined).
QByteArray reportWith(const QString& key, const QJsonValue& value) {
    // The optional fields are absent from this base, so a row that needs one has to add it.
    QJsonObject o{{"reportVersion", 1}, {"agent", "WorkBuddy"}, {"status", "in_progress"}};
    // Undefined and null differ here: Undefined takes the key out, while QJsonValue::Null is
    // written as a JSON null. Removing a key that the base lacks, such as "x", gives the valid
    // report unchanged.
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class TestAgentProgressReportParser : public QObject {
    Q_OBJECT

private slots:
    void failures_data();
    void failures();
    void acceptedValues_data();
    void acceptedValues();
    void fullReport();
    void statusVocabulary();
    void fractionOfASecondIsRead();
};

// RFC 3339 allows a fraction of a second; the time keeps it.
void TestAgentProgressReportParser::fractionOfASecondIsRead() {
    // 17:30:00.250 at +08:00 is 09:30:00.250 in UTC. QDateTime equality compares instants, so the
    // offset does not matter but a lost 250 ms would fail.
    const auto result =
        AgentProgressReportParser::parse(reportWith("reportedAt", "2026-03-01T17:30:00.250+08:00"), "r.json", modified);
    QVERIFY(result.isSuccess());
    QCOMPARE(result.value().reportedAt, IsoDate::parse(u"2026-03-01T09:30:00.250Z").value());
}

// Besides single faults, some rows hold two at once and so fix the order of the checks. The column
// names and types must match the QFETCH lines in failures.
void TestAgentProgressReportParser::failures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("description");

    const QString name = QStringLiteral("report.json");
    const QJsonValue none = QJsonValue(QJsonValue::Undefined);

    // The bytes are a valid report, as "x" is not in the base, so only the name can fail. The next
    // row's name has 124 + 5 = 129 characters, one more than the longest name in
    // acceptedValues_data.
    QTest::newRow("empty file name") << reportWith("x", none) << QString()
                                     << "invalid field fileName: empty or too long";
    // Checked before the bytes: even bytes that are no JSON give this error.
    QTest::newRow("file name of 129") << QByteArray("nonsense") << repeated("a", 124) + ".json"
                                      << "invalid field fileName: empty or too long";
    QTest::newRow("top-level array") << QByteArray("[1]") << name << "not a JSON object";
    QTest::newRow("version 2") << reportWith("reportVersion", 2) << name << "unsupported reportVersion: 2";
    // Text that looks like a number is not converted.
    QTest::newRow("version as text") << reportWith("reportVersion", "1") << name
                                     << "wrong type for field reportVersion: must be an integer";
    QTest::newRow("version missing") << reportWith("reportVersion", none) << name
                                     << "missing required field: reportVersion";
    QTest::newRow("unknown key") << reportWith("note", "x") << name << "invalid field note: unknown field";
    // The version is judged before the keys, so a report of another version is told about its
    // version and not about a key that version 1 does not know.
    QTest::newRow("unknown key, other version")
        << QByteArray(R"({"reportVersion":3,"agent":"a","status":"done","note":"x"})") << name
        << "unsupported reportVersion: 3";
    // Agent and status are both missing too, yet the unknown key is reported: keys are checked
    // before required fields.
    QTest::newRow("unknown key before a missing agent")
        << QByteArray(R"({"reportVersion":1,"note":"x"})") << name << "invalid field note: unknown field";
    QTest::newRow("empty agent") << reportWith("agent", "") << name << "empty field: agent";
    QTest::newRow("agent missing") << reportWith("agent", none) << name << "missing required field: agent";
    QTest::newRow("agent not text") << reportWith("agent", 7) << name << "wrong type for field agent: must be a string";
    QTest::newRow("agent of 65") << reportWith("agent", repeated("a", 65)) << name << "field too long: agent";
    QTest::newRow("empty reportID") << reportWith("reportID", "") << name << "empty field: reportID";
    QTest::newRow("reportID of 129") << reportWith("reportID", repeated("r", 129)) << name
                                     << "field too long: reportID";
    // A null is a value of the wrong type, not a missing field.
    QTest::newRow("taskID null") << reportWith("taskID", QJsonValue::Null) << name
                                 << "wrong type for field taskID: must be a string";
    // QUuid itself would read the form with braces; the parser takes only the bare form, as
    // fullReport shows.
    QTest::newRow("taskID not a UUID") << reportWith("taskID", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}")
                                       << name << "invalid field taskID: not a UUID";
    QTest::newRow("status missing") << reportWith("status", none) << name << "missing required field: status";
    QTest::newRow("status as number") << reportWith("status", 1) << name
                                      << "wrong type for field status: must be a string";
    QTest::newRow("status capitalised") << reportWith("status", "Done") << name
                                        << "invalid field status: must be in_progress|done|blocked|failed";
    // Numbers outside 0-100 and numbers with a fraction share one message. Text and null get the
    // message about the type instead.
    QTest::newRow("progress 101") << reportWith("progress", 101) << name
                                  << "invalid field progress: must be an integer 0-100";
    QTest::newRow("progress -1") << reportWith("progress", -1) << name
                                 << "invalid field progress: must be an integer 0-100";
    QTest::newRow("progress as text")
        << reportWith("progress", "50") << name << "wrong type for field progress: must be an integer";
    QTest::newRow("progress null") << reportWith("progress", QJsonValue::Null) << name
                                   << "wrong type for field progress: must be an integer";
    QTest::newRow("progress fraction")
        << reportWith("progress", 12.5) << name << "invalid field progress: must be an integer 0-100";
    // One over the limit of 500 that acceptedValues_data reaches.
    QTest::newRow("summary of 501") << reportWith("summary", repeated("字", 501)) << name
                                    << "field too long: summary";
    QTest::newRow("evidence of 2001")
        << reportWith("evidence", repeated("e", 2001)) << name << "field too long: evidence";
    // The rows below fail for different reasons (no zone, no time of day, a blank in place of the
    // T) but get the same message.
    const QString timeForm = QStringLiteral("invalid time in field reportedAt: must be an RFC 3339 date-time with "
                                            "a zone, such as 2026-09-01T08:30:00Z");
    QTest::newRow("reportedAt without zone") << reportWith("reportedAt", "2026-03-01T09:30:00") << name
                                             << timeForm;
    QTest::newRow("reportedAt a date only") << reportWith("reportedAt", "2026-03-01") << name << timeForm;
    QTest::newRow("reportedAt with a space") << reportWith("reportedAt", "2026-03-01 09:30:00Z") << name
                                             << timeForm;
}

// The whole description is compared, so a change of wording in the parser breaks these rows.
void TestAgentProgressReportParser::failures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(QString, description);
    const auto result = AgentProgressReportParser::parse(bytes, fileName, modified);
    QVERIFY(!result.isSuccess());
    QCOMPARE(result.error().description(), description);
}

void TestAgentProgressReportParser::acceptedValues_data() {
    // Each row changes one key of a valid report and names the field it shows in.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reportKey");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QVariant>("progress"); // invalid QVariant: no progress
    QTest::addColumn<QVariant>("summary");

    const QString name = QStringLiteral("report.json");
    // 123 + 5 = 128 characters. Without a reportID the file name becomes the key, extension
    // included.
    QTest::newRow("file name of 128 is the key")
        << reportWith("x", QJsonValue::Undefined) << repeated("n", 123) + ".json"
        << repeated("n", 123) + ".json"
        << "in_progress" << QVariant() << QVariant();
    QTest::newRow("reportID wins over the name") << reportWith("reportID", "wb-17") << name << "wb-17"
                                                 << "in_progress" << QVariant() << QVariant();
    // A reportID of another type counts as absent and the file name takes over, whereas an empty
    // text is an error in failures_data.
    QTest::newRow("numeric reportID ignored")
        << reportWith("reportID", 17) << name << name << "in_progress" << QVariant() << QVariant();
    // 64 characters take 192 bytes in UTF-8, so this passes only while the limit counts characters
    // rather than bytes.
    QTest::newRow("agent of 64 with Chinese") << reportWith("agent", repeated("代", 64)) << name << name
                                              << "in_progress" << QVariant() << QVariant();
    // Zero must stay apart from no progress: QVariant(0) is valid, QVariant() is not.
    QTest::newRow("progress 0") << reportWith("progress", 0) << name << name << "in_progress" << QVariant(0)
                                << QVariant();
    QTest::newRow("progress 100") << reportWith("progress", 100) << name << name << "in_progress"
                                  << QVariant(100) << QVariant();
    // Raw bytes keep the spelling 40.0. A number written with a fraction part passes when its
    // value is whole, unlike 12.5.
    QTest::newRow("progress written 40.0")
        << QByteArray(R"({"reportVersion":1,"agent":"a","status":"in_progress","progress":40.0})") << name
        << name << "in_progress" << QVariant(40) << QVariant();
    // The status overrides the number: done with 40 is read as 100, and in the next row done
    // without a number is 100 as well.
    QTest::newRow("done forces 100")
        << QByteArray(R"({"reportVersion":1,"agent":"a","status":"done","progress":40})") << name << name
        << "done" << QVariant(100) << QVariant();
    QTest::newRow("done without progress") << QByteArray(R"({"reportVersion":1,"agent":"a","status":"done"})")
                                           << name << name << "done" << QVariant(100) << QVariant();
    QTest::newRow("blocked without progress")
        << QByteArray(R"({"reportVersion":1,"agent":"a","status":"blocked"})") << name << name << "blocked"
        << QVariant() << QVariant();
    // QVariant(QString("")) is valid, so the test asks for a summary that is present and empty.
    QTest::newRow("empty summary stays empty")
        << reportWith("summary", "") << name << name << "in_progress" << QVariant() << QVariant(QString(""));
    // Each unit is a letter plus a combining accent, so the string has 1000 code points but 500
    // visible characters. It passes because the limit counts the latter.
    QTest::newRow("summary of 500 clusters")
        << reportWith("summary", repeated(QString::fromUtf8("e\u0301"), 500)) << name << name << "in_progress"
        << QVariant() << QVariant(repeated(QString::fromUtf8("e\u0301"), 500));
    QTest::newRow("summary of another type ignored")
        << reportWith("summary", 5) << name << name << "in_progress" << QVariant() << QVariant();
}

void TestAgentProgressReportParser::acceptedValues() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(QString, reportKey);
    QFETCH(QString, status);
    QFETCH(QVariant, progress);
    QFETCH(QVariant, summary);
    const auto result = AgentProgressReportParser::parse(bytes, fileName, modified);
    // The inner condition keeps error() from being called on a success.
    QVERIFY2(result.isSuccess(), qPrintable(result.isSuccess() ? QString() : result.error().description()));
    const AgentProgressReport& r = result.value();
    QCOMPARE(r.reportKey, reportKey);
    QCOMPARE(textValue(r.status), status);
    // Presence is compared first; on a mismatch QCOMPARE leaves the function, so the dereference
    // below never meets an empty optional.
    QCOMPARE(r.progress.has_value(), progress.isValid());
    if (progress.isValid())
        QCOMPARE(*r.progress, progress.toLongLong());
    QCOMPARE(r.summary.has_value(), summary.isValid());
    if (summary.isValid())
        QCOMPARE(*r.summary, summary.toString());
    // No row sets reportedAt, so each report takes the time passed in.
    QCOMPARE(r.reportedAt, modified);
}

// The blanks around the agent survive, the lower-case taskID equals its upper-case form, and the
// empty evidence is present rather than missing. 17:30 at +08:00 is 09:30 UTC.
void TestAgentProgressReportParser::fullReport() {
    const QByteArray bytes = R"({"reportVersion":1,"reportID":"r-1","agent":"  豆包  ",
        "taskID":"6f9619ff-8b86-d011-b42d-00c04fc964ff","status":"blocked","progress":30,
        "summary":"等待评审","evidence":"","reportedAt":"2026-03-01T17:30:00+08:00"})";
    const auto result = AgentProgressReportParser::parse(bytes, QStringLiteral("a.json"), modified);
    QVERIFY(result.isSuccess());
    const AgentProgressReport expected(QStringLiteral("r-1"), QStringLiteral("  豆包  "),
                                       Ids::parse(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                                       AgentWorkStatus::blocked, 30, QStringLiteral("等待评审"), QString(),
                                       *IsoDate::parse(u"2026-03-01T09:30:00Z"));
    QCOMPARE(result.value(), expected);
    // The constructor above is given no version, so the version is checked by itself.
    QCOMPARE(result.value().reportVersion, 1);

    const auto broken =
        AgentProgressReportParser::parse("{\"reportVersion\":", QStringLiteral("a.json"), modified);
    QVERIFY(!broken.isSuccess());
    QCOMPARE(broken.error().kind(), AgentProgressReportError::Kind::invalidJSON);
    // The rest of the message is not fixed; the next check only asks that something follows the
    // prefix.
    QVERIFY(broken.error().description().startsWith("invalid JSON: "));
    QVERIFY(broken.error().description().size() > QStringLiteral("invalid JSON: ").size());

    // Text in GBK is told apart from other bytes that are not UTF-8.
    const auto faultOf = [&](const QByteArray& file) {
        // error() is read without a check, so this helper is only for bytes that fail to parse.
        return AgentProgressReportParser::parse(file, QStringLiteral("a.json"), modified).error().text();
    };
    QCOMPARE(faultOf("{\"summary\":\"" + QByteArray::fromHex("b5c8b4fdc6c0c9f3") + "\"}"),
             QStringLiteral("not UTF-8 (GBK?)"));
    // The byte \xe9 opens a sequence in UTF-8, but a quote follows it where a continuation byte
    // has to stand.
    QCOMPARE(faultOf("{\"summary\":\"caf\xe9\"}"), QStringLiteral("invalid UTF8 string"));
    QCOMPARE(faultOf("{\"summary\":\"open"), QStringLiteral("unterminated string"));
}

void TestAgentProgressReportParser::statusVocabulary() {
    // A new status makes this count fail, a reminder that the loop's rule about done has to hold
    // for it too.
    QCOMPARE(allCases<AgentWorkStatus>().size(), std::size_t(4));
    for (AgentWorkStatus s : allCases<AgentWorkStatus>()) {
        QCOMPARE(enumFromText<AgentWorkStatus>(textValue(s)), s);
        QCOMPARE(completesTask(s), s == AgentWorkStatus::done);
    }
    // Matching is exact: the trailing blank is not trimmed.
    QVERIFY(!enumFromText<AgentWorkStatus>(u"in_progress "));
}

QTEST_APPLESS_MAIN(TestAgentProgressReportParser)
#include "tst_AgentProgressReportParser.moc"
