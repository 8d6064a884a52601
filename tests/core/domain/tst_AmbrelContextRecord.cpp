/*
 * Checks which records AmbrelContextRecord accepts, which rule is reported first when several are
 * broken, and how it goes to and from JSON. The fixtures build on one another: waiting() changes
 * note() and full() changes waiting(), so an edit to note() reaches them all. Validation rows hold
 * a ready record plus the name that outcome() should give for it, either "valid" or the rule that
 * validate() throws. Decoding rows hold one key and value to swap into the JSON of note(). Qt Test
 * calls each _data slot before the slot it is named after, which fetches the columns by name.
 */
#include "DomainTestSupport.h"
#include "domain/AmbrelContextRecord.h"

#include <functional>

using namespace DomainTest;
using RecordChange = std::function<void(AmbrelContextRecord&)>;
Q_DECLARE_METATYPE(RecordChange)

class TestAmbrelContextRecord : public QObject {
    Q_OBJECT

    using R = AmbrelContextRecord;

    // A manual note without links, body, reason or waiting fields.
    static R note() {
        // One instant fills all three required times, so a row that shifts one of them by a second
        // or by days knows exactly how it compares with the others.
        const QDateTime t = at("2026-05-01T08:00:00Z");
        return R(uuid(1), std::nullopt, std::nullopt, std::nullopt, ContextRecordType::note,
                 ContextRecordSource::manual, QStringLiteral("会议纪要"), std::nullopt, std::nullopt, t,
                 std::nullopt, std::nullopt, std::nullopt, std::nullopt, t, t);
    }

    // The type and waitingFor have to change together: a waiting record without a name fails with
    // waitingForRequired, and a note with one fails with waitingFieldsForbidden.
    static R waiting() {
        R r = note();
        r.type = ContextRecordType::waiting;
        r.waitingFor = QStringLiteral("张三");
        return r;
    }

    // Fills all nine optionals while staying valid, which ties some lines together. The source
    // must be capture because captureID is set, and resolvedAt must not precede occurredAt; here
    // it is three days later.
    static R full() {
        R r = waiting();
        r.projectID = uuid(2);
        r.goalID = uuid(3);
        r.captureID = uuid(4);
        r.source = ContextRecordSource::capture;
        r.body = QStringLiteral("正文");
        r.reason = QStringLiteral("原因");
        r.followUpAt = at("2026-05-03T08:00:00Z");
        r.resolvedAt = at("2026-05-04T08:00:00Z");
        r.version = 3;
        r.deletedAt = at("2026-05-05T08:00:00Z");
        return r;
    }

private slots:
    void validationFollowsRuleOrder_data() {
        QTest::addColumn<R>("record");
        QTest::addColumn<QString>("expected");
        // Takes the record by value and changes that copy at once, so the row stores the finished
        // record and not the function.
        auto make = [](R r, const std::function<void(R&)>& change) {
            change(r);
            return r;
        };
        QTest::newRow("note") << note() << "valid";
        QTest::newRow("waiting") << waiting() << "valid";
        QTest::newRow("every field") << full() << "valid";
        // This row and the next pin the limit from both sides: 160 characters pass, 161 fail.
        QTest::newRow("title 160") << make(note(), [](R& r) { r.title = repeated("t", 160); }) << "valid";
        QTest::newRow("title 161") << make(note(), [](R& r) { r.title = repeated("t", 161); })
                                   << "invalidContextTitle";
        QTest::newRow("empty title") << make(note(), [](R& r) { r.title.clear(); }) << "invalidContextTitle";
        // A title is not trimmed before the empty check, so one space counts as text. The
        // waitingFor rows below expect the opposite for blanks.
        QTest::newRow("blank title") << make(note(), [](R& r) { r.title = " "; }) << "valid";
        QTest::newRow("body 20000") << make(note(), [](R& r) { r.body = repeated("b", 20000); }) << "valid";
        // Each of these characters takes three bytes in UTF-8, so 20000 of them are 60000 bytes.
        // The row would fail if the limit counted bytes.
        QTest::newRow("body 20000 Chinese")
            << make(note(), [](R& r) { r.body = repeated("文", 20000); }) << "valid";
        QTest::newRow("body 20001") << make(note(), [](R& r) { r.body = repeated("b", 20001); })
                                    << "contextBodyTooLong";
        QTest::newRow("empty body") << make(note(), [](R& r) { r.body = QString(); }) << "valid";
        QTest::newRow("reason 4000") << make(note(), [](R& r) { r.reason = repeated("r", 4000); }) << "valid";
        QTest::newRow("reason 4001") << make(note(), [](R& r) { r.reason = repeated("r", 4001); })
                                     << "contextReasonTooLong";
        // Breaks two rules at once. The expected name shows that the title is checked before the
        // body, so reordering the checks in validate() would fail here.
        QTest::newRow("empty title, long body") << make(note(), [](R& r) {
            r.title.clear();
            r.body = repeated("b", 20001);
        }) << "invalidContextTitle";
        QTest::newRow("version before capture rules") << make(note(), [](R& r) {
            r.version = 0;
            r.source = ContextRecordSource::capture;
        }) << "invalidVersion";
        QTest::newRow("capture without id")
            << make(note(), [](R& r) { r.source = ContextRecordSource::capture; })
            << "captureReferenceRequired";
        QTest::newRow("capture with id") << make(note(), [](R& r) {
            r.source = ContextRecordSource::capture;
            r.captureID = uuid(9);
        }) << "valid";
        // A capture id is refused for each source other than capture, even though the record is
        // otherwise a valid note.
        for (auto source :
             {ContextRecordSource::manual, ContextRecordSource::focus, ContextRecordSource::review})
            QTest::addRow("%s with capture id", qPrintable(textValue(source))) << make(note(), [source](
                                                                                                   R& r) {
                r.source = source;
                r.captureID = uuid(9);
            }) << "captureReferenceForbidden";
        // The manual source forbids the capture id and the waiting type lacks its name; the
        // capture rule has to be the one reported.
        QTest::newRow("capture rule before waiting rule") << make(waiting(), [](R& r) {
            r.captureID = uuid(9);
            r.waitingFor = std::nullopt;
        }) << "captureReferenceForbidden";
        QTest::newRow("waiting without whom")
            << make(waiting(), [](R& r) { r.waitingFor = std::nullopt; }) << "waitingForRequired";
        // The blanks include an ideographic space, a no-break space and a line separator, so a
        // check that knew only ASCII whitespace would let this name through.
        QTest::newRow("waiting for blanks")
            << make(waiting(), [](R& r) { r.waitingFor = QStringLiteral(" \t\r\n\u3000\u00A0\u2028"); })
            << "waitingForRequired";
        QTest::newRow("waiting for empty")
            << make(waiting(), [](R& r) { r.waitingFor = QString(); }) << "waitingForRequired";
        QTest::newRow("name between blanks")
            << make(waiting(), [](R& r) { r.waitingFor = "  李四  "; }) << "valid";
        QTest::newRow("blank whom before resolution") << make(waiting(), [](R& r) {
            r.waitingFor = "  ";
            r.resolvedAt = r.occurredAt.addSecs(-1);
        }) << "waitingForRequired";
        // One second before occurredAt is refused, while the next row accepts the very same
        // instant.
        QTest::newRow("resolved before occurred")
            << make(waiting(), [](R& r) { r.resolvedAt = r.occurredAt.addSecs(-1); }) << "invalidResolvedAt";
        QTest::newRow("resolved when occurred")
            << make(waiting(), [](R& r) { r.resolvedAt = r.occurredAt; }) << "valid";
        // Only resolvedAt is held against occurredAt; a follow-up three days earlier is accepted.
        QTest::newRow("follow-up before occurred")
            << make(waiting(), [](R& r) { r.followUpAt = r.occurredAt.addDays(-3); }) << "valid";
        // An empty QString still leaves the optional engaged, so the rule for these types looks at
        // whether waitingFor is present and not at whether it has text.
        for (auto type : {ContextRecordType::note, ContextRecordType::idea, ContextRecordType::reference,
                          ContextRecordType::decision, ContextRecordType::projectUpdate})
            QTest::addRow("%s with empty waitingFor", qPrintable(textValue(type))) << make(note(), [type](
                                                                                                       R& r) {
                r.type = type;
                r.waitingFor = QString();
            }) << "waitingFieldsForbidden";
        QTest::newRow("note with follow-up")
            << make(note(), [](R& r) { r.followUpAt = r.occurredAt; }) << "waitingFieldsForbidden";
        QTest::newRow("note with resolution")
            << make(note(), [](R& r) { r.resolvedAt = r.occurredAt; }) << "waitingFieldsForbidden";
        QTest::newRow("project update without project")
            << make(note(), [](R& r) { r.type = ContextRecordType::projectUpdate; }) << "valid";
        QTest::newRow("occurred after created")
            << make(note(), [](R& r) { r.occurredAt = r.createdAt.addDays(2); }) << "valid";
    }
    void validationFollowsRuleOrder() {
        QFETCH(R, record);
        QFETCH(QString, expected);
        // Kept to show that validate() leaves the record as it was, for instance without trimming
        // a name.
        const R before = record;
        QCOMPARE(outcome(record), expected);
        QVERIFY(record == before);
    }

    void roundTrip_data() {
        QTest::addColumn<R>("record");
        QTest::addColumn<int>("keys");
        QTest::newRow("every optional present") << full() << 18;
        QTest::newRow("every optional absent") << note() << 9;
        // Empty texts must be written as keys, not dropped: the nine required keys plus body,
        // reason and waitingFor make 12.
        R empty = note();
        empty.title.clear();
        empty.body = QString();
        empty.reason = QString();
        empty.waitingFor = QString();
        QTest::newRow("empty texts stay present") << empty << 12;
    }
    void roundTrip() {
        QFETCH(R, record);
        QFETCH(int, keys);
        QCOMPARE(record.toJson().size(), keys);
        const R back = throughJson(record);
        QVERIFY(back == record);
        QCOMPARE(back.waitingFor.has_value(), record.waitingFor.has_value());
        QCOMPARE(back.body.has_value(), record.body.has_value());
    }

    void decodingDoesNotValidate() {
        const R base = note();
        // The added key makes a note that breaks a rule. Decoding still returns it, and the error
        // appears only once outcome() calls validate().
        const R read = R::fromJson(with(base.toJson(), "waitingFor", "someone"));
        QCOMPARE(read.waitingFor, std::optional<QString>(QStringLiteral("someone")));
        QCOMPARE(outcome(read), QStringLiteral("waitingFieldsForbidden"));
    }

    void decodingFails_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // missing() is an undefined value, which with() takes as an order to remove the key.
        for (const char* key : {"occurredAt", "version", "type", "source", "title", "ownerID"})
            QTest::addRow("no %s", key) << QString::fromLatin1(key) << missing();
        // The C++ case name is not the text used in JSON, so it must be refused.
        QTest::newRow("type as case name") << "type" << QJsonValue("projectUpdate");
        QTest::newRow("unknown source") << "source" << QJsonValue("email");
        QTest::newRow("body an array") << "body" << QJsonValue(QJsonArray{"x"});
    }
    void decodingFails() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, R::fromJson(with(note().toJson(), key, value)));
    }
};

// The Q_OBJECT class lives in a .cpp file, so its generated moc code has to be included below it
// for the test to link.
QTEST_GUILESS_MAIN(TestAmbrelContextRecord)
#include "tst_AmbrelContextRecord.moc"
