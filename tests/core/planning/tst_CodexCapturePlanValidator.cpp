/*
 * Feeds hand-built Codex plans to CodexCapturePlanValidator::validate and checks either the error
 * code it throws or the candidates and questions it returns. Nearly every test is a table: a _data
 * slot adds rows, and Qt Test runs the slot of the same name once per row. A test body starts from
 * a valid plan made with the PlanFixtures helpers, lets the row change it, and validates it
 * against a capture holding the raw text. Expected failures go through outcome(), which turns
 * success into a number so that both results fit one integer column. No test leaves state behind
 * for another, so the slots can run alone or in any order.
 */
#include "PlanFixtures.h"
#include "planning/CaptureCandidateStableID.h"
#include "planning/CodexCapturePlanValidationError.h"
#include "planning/CodexCapturePlanValidator.h"
#include "planning/CodexCapturePromptBuilder.h"

#include <QJsonArray>
#include <QJsonObject>

#include <QtTest>
#include <limits>

using namespace PlanFixtures;
using namespace Qt::StringLiterals;
using Error = CodexCapturePlanValidationError;

namespace {

// -1: the plan passes.
int outcome(const CodexCapturePlan& plan, const AmbrelCapture& source,
            const CaptureCandidateProviderContext& ctx = context(), const QMap<QString, QString>& answers = {}) {
    // Just this exception type becomes a code. Anything else thrown by the validator escapes to Qt
    // Test and shows up as a failure, not as a wrong number.
    try {
        // The result is dropped here, so a test that needs the candidates calls validate itself.
        CodexCapturePlanValidator::validate(plan, source, ctx, answers);
        return -1;
    } catch (const CodexCapturePlanValidationError& error) {
        return error.code();
    }
}

// Used to build texts right at a length limit. Lengths are counted in graphemes, not UTF-16 units:
// the row with one e and 500 accents holds 501 units, yet passes the 160 limit of a note title.
QString repeated(const QString& unit, int count) {
    return unit.repeated(count);
}

// Serves as the default raw text and as the default evidence, so an item built with it passes the
// evidence check unless a row changes one of the two.
const QString quote = QStringLiteral("给客户发报价");

// The smallest plan that passes: no project and one note. Rows edit objects[0], so the note has to
// stay the first object.
CodexCapturePlan oneNote() {
    return plan({}, {object(QStringLiteral("n1"), QStringLiteral("note"), QStringLiteral("发报价"), quote)});
}

} // namespace

// Qt Test finds tests through the private slots, and pairs each table with its test by the _data
// suffix. Renaming one half of a pair breaks that link.
class TestCodexCapturePlanValidator : public QObject {
    Q_OBJECT

private slots:
    void checkOrder_data();
    void checkOrder();
    void clarification_data();
    void clarification();
    void schedules_data();
    void schedules();
    void candidatesFollowThePlan();
    void identifierClashes_data();
    void identifierClashes();
    void sentSchemaLimitsHold_data();
    void sentSchemaLimitsHold();
    void modelTextKeepsNoControls_data();
    void modelTextKeepsNoControls();
    void fullPlansWithoutAProjectGetTheFallback_data();
    void fullPlansWithoutAProjectGetTheFallback();
    void lookalikeProjectsFileUnderTheExistingOne_data();
    void lookalikeProjectsFileUnderTheExistingOne();
};

// Pins which error wins as well as which inputs fail. Callers see a single code, so a row with two
// faults expects the code of the check that runs first.
void TestCodexCapturePlanValidator::checkOrder_data() {
    QTest::addColumn<QString>("rawText");
    QTest::addColumn<PlanEdit>("edit");
    QTest::addColumn<int>("error");

    // The raw text comes last with a default, so just the rows about quoting need to supply their
    // own.
    const auto row = [](const char* name, PlanEdit edit, int error, const QString& raw = quote) {
        QTest::newRow(name) << raw << edit << error;
    };
    // The change is captured by value because the edit runs much later, in checkOrder, when the
    // argument passed here is long gone.
    const auto onNote = [](std::function<void(CodexObjectPlan&)> change) {
        return PlanEdit([change](CodexCapturePlan& p) { change(p.objects[0]); });
    };
    // Equals what outcome() returns for a plan that passes, cast to the enum so that passing and
    // failing rows read alike.
    const auto none = Error::Code(-1);

    row("minimal plan passes", [](CodexCapturePlan&) {}, none);

    // Each row breaks one check; where two are broken the earlier check wins.
    row("version with a blank, before all else", [](CodexCapturePlan& p) {
        // An empty object list alone gives invalidCount, as the "no items" row shows. Getting
        // schemaVersion here proves that the version is read first, and that it is compared
        // without trimming.
        p.schemaVersion = QStringLiteral("1.0 ");
        p.objects.clear();
    }, Error::schemaVersion);
    row("bare version 1", [](CodexCapturePlan& p) { p.schemaVersion = QStringLiteral("1"); }, Error::schemaVersion);

    // The valid note is still in the plan, so the question alone causes the refusal.
    row("a question in a candidate plan", [](CodexCapturePlan& p) {
        p.clarificationQuestions = {CodexClarificationQuestion("q1", "几点？", "缺时间")};
    }, Error::invalidCount);
    row("no items", [](CodexCapturePlan& p) { p.objects.clear(); }, Error::invalidCount);
    row("six projects", [](CodexCapturePlan& p) {
        // Makes p0 to p5, six projects with distinct references, one more than the five that pass
        // below.
        for (int i = 0; i < 6; ++i)
            p.newProjects.append(project(QStringLiteral("p%1").arg(i), "报价", quote));
    }, Error::invalidCount);
    row("21 items, before any item is read", [](CodexCapturePlan& p) {
        // Twenty are added to the note already there, which makes 21. The added items have a bad
        // reference, an unknown type and no title or evidence, so any check made item by item
        // before the count would return a different code.
        for (int i = 0; i < 20; ++i)
            p.objects.append(object(QStringLiteral("bad ref"), "nonsense", "", ""));
    }, Error::invalidCount);
    row("5 projects and 15 objects fit", [](CodexCapturePlan& p) {
        p.objects.clear();
        for (int i = 0; i < 5; ++i)
            p.newProjects.append(project(QStringLiteral("p%1").arg(i), "报价", quote));
        for (int i = 0; i < 15; ++i) {
            CodexObjectPlan o = object(QStringLiteral("n%1").arg(i), "note", "发报价", quote);
            // Naming p0 keeps the fallback project out of this row. Full plans that do need it are
            // tested in fullPlansWithoutAProjectGetTheFallback.
            o.newProjectRef = QStringLiteral("p0");
            p.objects.append(o);
        }
    }, none);

    // A project is not a valid object type, since projects travel in their own list. The dotted
    // reference would give invalidReference, so the type has to be judged first.
    row("type before reference", onNote([](CodexObjectPlan& o) {
        o.type = QStringLiteral("project");
        o.ref = QStringLiteral("a.b");
    }), Error::invalidType);
    row("type unknown", onNote([](CodexObjectPlan& o) { o.type = QStringLiteral("unknown"); }), Error::invalidType);
    row("type in other case", onNote([](CodexObjectPlan& o) { o.type = QStringLiteral("Note"); }), Error::invalidType);
    row("type empty", onNote([](CodexObjectPlan& o) { o.type.clear(); }), Error::invalidType);

    // The title is emptied as well, which alone would give invalidLength.
    row("reference with a dot, before the title", onNote([](CodexObjectPlan& o) {
        o.ref = QStringLiteral("n.1");
        o.title.clear();
    }), Error::invalidReference);
    // Together with the next row this fixes the limit at exactly 40 characters.
    row("reference of 41", onNote([](CodexObjectPlan& o) { o.ref = repeated("a", 41); }), Error::invalidReference);
    row("reference of 40 passes", onNote([](CodexObjectPlan& o) { o.ref = repeated("a", 40); }), none);
    row("reference empty", onNote([](CodexObjectPlan& o) { o.ref.clear(); }), Error::invalidReference);
    row("reference in Chinese", onNote([](CodexObjectPlan& o) { o.ref = QStringLiteral("任务"); }),
        Error::invalidReference);
    // The full-width 1 counts as a digit for QChar::isDigit, so this row fails if the validator's
    // ASCII test is ever swapped for a Unicode one.
    row("reference with full-width digit", onNote([](CodexObjectPlan& o) { o.ref = QStringLiteral("n１"); }),
        Error::invalidReference);
    // 1 << 20 is 1048576 letters. The answer must be the same plain error as for 41.
    row("huge reference", onNote([](CodexObjectPlan& o) { o.ref = repeated("a", 1 << 20); }),
        Error::invalidReference);

    // References of projects and objects share one namespace, because items are later told apart
    // by identifiers derived from them. The emptied title shows that duplicates are looked for
    // before lengths.
    row("project and object share a reference, before the title", [](CodexCapturePlan& p) {
        p.newProjects = {project("n1", "报价", quote)};
        p.objects[0].title.clear();
    }, Error::duplicateReference);

    row("project title of 121", [](CodexCapturePlan& p) { p.newProjects = {project("p1", repeated("项", 121), quote)}; },
        Error::invalidLength);
    // "nowhere" is not in the raw text and would give invalidEvidence if the evidence were checked
    // before the title.
    row("empty title, before the evidence", onNote([](CodexObjectPlan& o) {
        o.title.clear();
        o.evidence = QStringLiteral("nowhere");
    }), Error::invalidLength);
    row("note title of 160 passes", onNote([](CodexObjectPlan& o) { o.title = repeated("记", 160); }), none);
    row("note title of 161", onNote([](CodexObjectPlan& o) { o.title = repeated("记", 161); }), Error::invalidLength);
    // Title limits depend on the type: a note may have 160 characters, while a task is already
    // refused at 121.
    row("task title of 121", [](CodexCapturePlan& p) { p.objects = {task("t1", repeated("做", 121), quote)}; },
        Error::invalidLength);
    // One base letter with many marks is one character.
    row("title of one long grapheme passes",
        onNote([](CodexObjectPlan& o) { o.title = QStringLiteral("e") + repeated(QStringLiteral("\u0301"), 500); }),
        none);
    // An outcome is required on a new project, unlike the body of an object, which may be empty.
    row("empty outcome", [](CodexCapturePlan& p) {
        p.newProjects = {project("p1", "报价", quote)};
        p.newProjects[0].outcome.clear();
    }, Error::invalidLength);
    row("outcome of 1001", [](CodexCapturePlan& p) {
        p.newProjects = {project("p1", "报价", quote)};
        p.newProjects[0].outcome = repeated("果", 1001);
    }, Error::invalidLength);
    // The same 4001 characters pass as a note body in the next row, so the limit has to be chosen
    // by type.
    row("task body of 4001", [](CodexCapturePlan& p) {
        p.objects = {task("t1", "发报价", quote)};
        p.objects[0].body = repeated("文", 4001);
    }, Error::invalidLength);
    row("note body of 4001 passes", onNote([](CodexObjectPlan& o) { o.body = repeated("文", 4001); }), none);
    row("note body of 20001", onNote([](CodexObjectPlan& o) { o.body = repeated("文", 20001); }), Error::invalidLength);
    // This sets a body that is empty, which is not the same as leaving the optional unset. Both
    // are allowed for a body, but for ids further down an empty string is refused.
    row("empty body passes", onNote([](CodexObjectPlan& o) { o.body = QString(); }), none);

    row("evidence in other letter case", onNote([](CodexObjectPlan& o) { o.evidence = QStringLiteral("Send quote"); }),
        Error::invalidEvidence, QStringLiteral("send quote"));
    // A confidence of 2 is out of range, so this also fixes that evidence is judged before
    // confidence.
    row("evidence not in the text, before the confidence", onNote([](CodexObjectPlan& o) {
        o.evidence = QStringLiteral("给客户发合同");
        o.confidence = 2;
    }), Error::invalidEvidence);
    row("empty evidence", onNote([](CodexObjectPlan& o) { o.evidence.clear(); }), Error::invalidEvidence);
    // The raw text is the same 4001 characters, so the quote is found and its length alone is
    // wrong. It is reported as invalidEvidence, not as invalidLength.
    row("evidence of 4001", onNote([](CodexObjectPlan& o) { o.evidence = repeated("报", 4001); }),
        Error::invalidEvidence, repeated("报", 4001));
    // One side has é as a single code point and the other as e plus U+0301. They match only if the
    // two forms are treated as equal, so a plain substring search is not enough.
    row("evidence composed, text decomposed", onNote([](CodexObjectPlan& o) { o.evidence = QStringLiteral("Café"); }),
        none, QStringLiteral("Cafe\u0301 au lait"));
    // The cut falls between f and é, which are two whole characters, so the quote is good even
    // though the word goes on.
    row("evidence stops before an accent", onNote([](CodexObjectPlan& o) { o.evidence = QStringLiteral("Caf"); }),
        none, QStringLiteral("Café"));
    // Here the quote ends inside a character: the raw text has q plus an accent, and the quote
    // takes the bare q. A code unit search would find it, so the match must also end on a grapheme
    // boundary.
    row("evidence takes the letter without its mark",
        onNote([](CodexObjectPlan& o) { o.evidence = QStringLiteral("买q"); }), Error::invalidEvidence,
        QStringLiteral("买q\u0301"));
    // The family emoji is three people joined by U+200D and counts as one character, so quoting
    // the first person alone cuts it in two.
    row("evidence takes half of an emoji sequence",
        onNote([](CodexObjectPlan& o) { o.evidence = QStringLiteral("带👨"); }), Error::invalidEvidence,
        QStringLiteral("带👨\u200D👩\u200D👧去公园"));
    // 😀 is stored as the two units D83D and DE00. The quote ends after the first and is not valid
    // text by itself.
    row("evidence takes half of a surrogate pair",
        onNote([](CodexObjectPlan& o) { o.evidence = QStringLiteral("带") + QChar(0xD83D); }), Error::invalidEvidence,
        QStringLiteral("带😀"));
    // A reason must be quoted from the raw text too, and this holds even for a note, whose
    // candidate would not keep it.
    row("reason not in the text", onNote([](CodexObjectPlan& o) { o.reason = QStringLiteral("因为合同"); }),
        Error::invalidEvidence);
    row("reason of 4001", onNote([](CodexObjectPlan& o) { o.reason = repeated("因", 4001); }), Error::invalidEvidence,
        repeated("因", 4001));

    // Both ends of the range count as inside: 0 and 1 pass, 1.01 and -0.5 do not.
    row("confidence 1 passes", onNote([](CodexObjectPlan& o) { o.confidence = 1; }), none);
    row("confidence 0 passes", onNote([](CodexObjectPlan& o) { o.confidence = 0; }), none);
    row("confidence 1.01", onNote([](CodexObjectPlan& o) { o.confidence = 1.01; }), Error::invalidConfidence);
    row("confidence -0.5", onNote([](CodexObjectPlan& o) { o.confidence = -0.5; }), Error::invalidConfidence);
    // Comparisons with NaN are false, so a test written as "below 0 or above 1" would let it
    // through.
    row("confidence NaN", onNote([](CodexObjectPlan& o) { o.confidence = std::numeric_limits<double>::quiet_NaN(); }),
        Error::invalidConfidence);
    // Projects carry their own confidence, and it is held to the same range as that of an object.
    row("project confidence infinite", [](CodexCapturePlan& p) {
        p.newProjects = {project("p1", "报价", quote)};
        p.newProjects[0].confidence = std::numeric_limits<double>::infinity();
    }, Error::invalidConfidence);

    row("both project links, before the goal", onNote([](CodexObjectPlan& o) {
        o.existingProjectID = Ids::text(projectID);
        o.newProjectRef = QStringLiteral("p1");
        o.goalID = QStringLiteral("nonsense");
    }), Error::invalidAssociation);
    // Ids are compared as UUID values, so the letter case the model chose does not matter.
    row("lower-case project id passes",
        onNote([](CodexObjectPlan& o) { o.existingProjectID = Ids::lowerText(projectID); }), none);
    // This is a well-formed id, but it belongs to a goal. An id has to be among the projects the
    // context offers, not merely look right.
    row("project id not offered",
        onNote([](CodexObjectPlan& o) { o.existingProjectID = Ids::text(goalID); }), Error::invalidAssociation);
    // An empty string is a set value, so it is read as a bad id and not as "no project".
    row("project id empty", onNote([](CodexObjectPlan& o) { o.existingProjectID = QString(); }),
        Error::invalidAssociation);
    // QUuid itself accepts braces when parsing, so the validator has to insist on the bare form
    // separately.
    row("project id with braces",
        onNote([](CodexObjectPlan& o) { o.existingProjectID = "{" + Ids::text(projectID) + "}"; }),
        Error::invalidAssociation);
    row("goal id not a UUID", onNote([](CodexObjectPlan& o) { o.goalID = QStringLiteral("增长"); }),
        Error::invalidAssociation);
    // The mirror case for goals: a real project id is refused because it is not among the offered
    // goals.
    row("project goal not offered", [](CodexCapturePlan& p) {
        p.newProjects = {project("p1", "报价", quote)};
        p.newProjects[0].goalID = Ids::text(projectID);
    }, Error::invalidAssociation);
    // The reference n1 exists in the plan but names the note. A project reference is looked up
    // among the new projects alone.
    row("project reference names an object", [](CodexCapturePlan& p) {
        p.objects.append(object("n2", "idea", "报价", quote));
        p.objects[1].newProjectRef = QStringLiteral("n1");
    }, Error::invalidAssociation);

    row("task without fields", [](CodexCapturePlan& p) { p.objects = {object("t1", "task", "发报价", quote)}; },
        Error::invalidTaskFields);
    // Even fields that state no time at all are refused on a note. What counts is that they are
    // present.
    row("note with task fields", onNote([](CodexObjectPlan& o) { o.taskFields = noTime(); }),
        Error::invalidTaskFields);
    // The task has its own valid fields, so the extra waiting fields are the one thing wrong.
    row("task with waiting fields", [](CodexCapturePlan& p) {
        p.objects = {task("t1", "发报价", quote)};
        p.objects[0].waitingFields = CodexWaitingFieldsPlan("老王", std::nullopt);
    }, Error::invalidWaitingFields);
    row("waiting without fields", [](CodexCapturePlan& p) { p.objects = {object("w1", "waiting", "等", quote)}; },
        Error::invalidWaitingFields);
    // Having the waiting fields is not enough, they must also name someone.
    row("waiting for nobody", [](CodexCapturePlan& p) {
        p.objects = {object("w1", "waiting", "等", quote)};
        p.objects[0].waitingFields = CodexWaitingFieldsPlan("", std::nullopt);
    }, Error::invalidWaitingFields);
    row("waiting for 241", [](CodexCapturePlan& p) {
        p.objects = {object("w1", "waiting", "等", quote)};
        p.objects[0].waitingFields = CodexWaitingFieldsPlan(repeated("人", 241), std::nullopt);
    }, Error::invalidWaitingFields);
    // A follow-up needs a full instant, not a day. The code is invalidTaskFields although the date
    // sits in the waiting fields, because unreadable dates share one error wherever they occur.
    row("follow-up a bare day", [](CodexCapturePlan& p) {
        p.objects = {object("w1", "waiting", "等", quote)};
        p.objects[0].waitingFields = CodexWaitingFieldsPlan("老王", QStringLiteral("2026-05-02"));
    }, Error::invalidTaskFields);
    // An offset that moves the date out of the years 0001-9999 in UTC: the
    // capture could not save it, so the plan is refused like any unreadable date.
    row("follow-up before year 1 in UTC", [](CodexCapturePlan& p) {
        // Midnight at offset +00:01 is 23:59 of the day before in UTC, which falls in year 0.
        p.objects = {object("w1", "waiting", "等", quote)};
        p.objects[0].waitingFields = CodexWaitingFieldsPlan("老王", QStringLiteral("0001-01-01T00:00:00+00:01"));
    }, Error::invalidTaskFields);
    // Going to UTC adds one minute to 23:59:59, which gives 00:00:59 on the first day of year
    // 10000.
    row("follow-up past year 9999 in UTC", [](CodexCapturePlan& p) {
        p.objects = {object("w1", "waiting", "等", quote)};
        p.objects[0].waitingFields = CodexWaitingFieldsPlan("老王", QStringLiteral("9999-12-31T23:59:59-00:01"));
    }, Error::invalidTaskFields);
    // Taking the one-minute offset from 00:01:00 gives exactly 0001-01-01T00:00:00Z, so the lower
    // bound itself is allowed.
    row("follow-up at the first instant passes", [](CodexCapturePlan& p) {
        p.objects = {object("w1", "waiting", "等", quote)};
        p.objects[0].waitingFields = CodexWaitingFieldsPlan("老王", QStringLiteral("0001-01-01T00:01:00+00:01"));
    }, none);
    row("follow-up with fraction and offset passes", [](CodexCapturePlan& p) {
        p.objects = {object("w1", "waiting", "等", quote)};
        p.objects[0].waitingFields = CodexWaitingFieldsPlan("老王", QStringLiteral("2026-05-02T09:00:00.5+08:00"));
    }, none);
}

void TestCodexCapturePlanValidator::checkOrder() {
    QFETCH(QString, rawText);
    QFETCH(PlanEdit, edit);
    QFETCH(int, error);
    // Each row gets a fresh plan, so an edit cannot leak into the next one.
    CodexCapturePlan p = oneNote();
    // When a row brings its own raw text, the default quote is not in it and the evidence would
    // fail at once. The whole raw text then stands in as its own quote. This must come before the
    // edit, which may set the evidence again.
    p.objects[0].evidence = p.objects[0].evidence == quote && !rawText.contains(quote) ? rawText : quote;
    edit(p);
    QCOMPARE(outcome(p, capture(rawText)), error);
}

void TestCodexCapturePlanValidator::clarification_data() {
    QTest::addColumn<QList<CodexClarificationQuestion>>("questions");
    QTest::addColumn<bool>("withObject");
    QTest::addColumn<bool>("valid");

    // The defaults are valid, so a row states just the part it breaks. The id goes through
    // fromUtf8 because one row uses a Chinese one.
    const auto q = [](const char* id, const QString& question = QStringLiteral("几点？"),
                      const QString& why = QStringLiteral("缺少时刻")) {
        return CodexClarificationQuestion(QString::fromUtf8(id), question, why);
    };
    QTest::newRow("three in order") << QList{q("q1"), q("q2"), q("q3")} << false << true;
    // Both lengths are the largest allowed. The rows with 201 and 401 characters are each one
    // past.
    QTest::newRow("limits reached") << QList{q("q1", repeated("问", 200), repeated("因", 400))} << false << true;
    // A plan that asks must hold at least one question and at most three.
    QTest::newRow("none") << QList<CodexClarificationQuestion>{} << false << false;
    QTest::newRow("four") << QList{q("q1"), q("q2"), q("q3"), q("q4")} << false << false;
    QTest::newRow("repeated id") << QList{q("q1"), q("q1")} << false << false;
    QTest::newRow("Chinese id") << QList{q("问1")} << false << false;
    QTest::newRow("question of 201") << QList{q("q1", repeated("问", 201))} << false << false;
    QTest::newRow("empty question") << QList{q("q1", QString())} << false << false;
    QTest::newRow("reason of 401") << QList{q("q1", QStringLiteral("几点？"), repeated("因", 401))} << false << false;
    // Questions and objects exclude each other. The object here is valid by itself, so the mix is
    // what fails.
    QTest::newRow("with an object") << QList{q("q1")} << true << false;
}

void TestCodexCapturePlanValidator::clarification() {
    QFETCH(QList<CodexClarificationQuestion>, questions);
    QFETCH(bool, withObject);
    QFETCH(bool, valid);

    CodexCapturePlan p(true, questions, {}, withObject ? oneNote().objects : QList<CodexObjectPlan>{});
    // Whatever is wrong with a clarification plan, the code is the same, so a yes or no column is
    // enough to describe a row.
    if (!valid) {
        QCOMPARE(outcome(p, capture(quote)), int(Error::invalidClarification));
        return;
    }
    // Question texts are not looked for in the raw text, and the context is not read.
    const CaptureCandidateProviderResult result =
        CodexCapturePlanValidator::validate(p, capture(QStringLiteral("下周处理")), context(QStringLiteral("Nowhere")));
    // Questions come back in the plan's order with their ids kept, which is why they are compared
    // index by index.
    QVERIFY(result.isClarification());
    QCOMPARE(result.questions().size(), questions.size());
    for (qsizetype i = 0; i < questions.size(); ++i)
        QCOMPARE(result.questions()[i], CaptureClarificationQuestion(questions[i].id, questions[i].question,
                                                                     questions[i].whyNeeded));
}

// Shows how the user's wording, not the model's claim, decides the schedule. The claim must be
// well formed, but the values expected here are read from the quoted fragments. Tomorrow means
// 2026-05-02 in these rows, since the captures are dated 2026-05-01.
void TestCodexCapturePlanValidator::schedules_data() {
    QTest::addColumn<QString>("rawText");
    QTest::addColumn<QString>("answer"); // empty: no answers
    QTest::addColumn<QString>("timezone");
    QTest::addColumn<CodexTaskFieldsPlan>("fields");
    QTest::addColumn<QString>("expected"); // "precision/relation due-at due-on remind-at", or "invalid"

    const QString shanghai = QStringLiteral("Asia/Shanghai");
    // An empty zone stands for Shanghai. The strings are UTF-8 literals and are converted here so
    // that the rows stay short.
    const auto row = [&](const char* name, const char* raw, CodexTaskFieldsPlan fields, const char* expected,
                         const char* answer = "", const QString& zone = QString()) {
        QTest::newRow(name) << QString::fromUtf8(raw) << QString::fromUtf8(answer) << (zone.isEmpty() ? shanghai : zone)
                            << fields << QString::fromUtf8(expected);
    };
    // This is 15:00 in Shanghai, eight hours ahead of UTC, and so the same instant as 明天下午3点. A
    // reminder falls on the due time.
    const QString remindAt = QStringLiteral("2026-05-02T07:00:00Z");

    row("no wording, no time", "发报价", noTime(), "none/none - - -");
    row("exact with a reminder", "明天下午3点提醒我开会", exactAt({"明天下午3点"}, remindAt),
        "exact/at 2026-05-02T07:00:00Z - 2026-05-02T07:00:00Z");
    // The raw text asks for a reminder and the model claims none. The reminder is still set, at
    // the due time.
    row("reminder asked but not claimed", "明天下午3点提醒我开会", exactAt({"明天下午3点"}),
        "exact/at 2026-05-02T07:00:00Z - 2026-05-02T07:00:00Z");
    // The model proposes 06:30Z, half an hour early, and the result is 07:00Z all the same.
    row("the model's reminder time is never used", "明天下午3点提醒我开会",
        exactAt({"明天下午3点"}, QStringLiteral("2026-05-02T06:30:00Z")),
        "exact/at 2026-05-02T07:00:00Z - 2026-05-02T07:00:00Z");
    row("reminder declined", "明天下午3点开会，不用提醒", exactAt({"明天下午3点"}), "exact/at 2026-05-02T07:00:00Z - -");
    // Leaving a reminder out is repaired, but claiming one that the user declined is refused.
    row("declined reminder claimed", "明天下午3点开会，不用提醒", exactAt({"明天下午3点"}, remindAt), "invalid");
    // The text 不要设置提醒 contains 设置提醒, which asks for a reminder. The refusal has to be looked for
    // first, or the claim would pass.
    row("declined with 设置 wins over 设置提醒", "明天下午3点开会，不要设置提醒", exactAt({"明天下午3点"}, remindAt),
        "invalid");
    row("a bare 提醒 asks for nothing", "明天下午3点开会提醒", exactAt({"明天下午3点"}, remindAt), "invalid");
    row("a bare 提醒 gives no reminder", "明天下午3点开会提醒", exactAt({"明天下午3点"}), "exact/at 2026-05-02T07:00:00Z - -");
    // A reminder needs a clock time to fall on. With just a day the plan is refused, even though
    // the model claimed no reminder.
    row("reminder without a clock time", "明天记得提醒我交报告", onDay({"明天"}), "invalid");
    row("叫我 with only a day", "明天叫我交报告", onDay({"明天"}), "invalid");
    // The model claims a whole day while its own quote says 9 in the morning. The result is exact,
    // 09:00 in Shanghai being 01:00Z.
    row("the wording beats the model's date", "明天上午9点交报告", onDay({"明天上午9点"}),
        "exact/at 2026-05-02T01:00:00Z - -");
    // Claiming no time while quoting a day does not drop the day. A due day is stored as the
    // instant it starts in the user's zone: 2026-05-02 00:00 in Shanghai is 2026-05-01T16:00Z.
    row("a none claim with a day quoted", "明天交报告", CodexTaskFieldsPlan("work", "normal", "none", "none",
                                                                   std::nullopt, std::nullopt, std::nullopt,
                                                                   std::nullopt, {"明天"}),
        "date/on - 2026-05-01T16:00:00Z -");
    // The model says "by" and the wording gives "on". The claimed relation is allowed for a date
    // but is then replaced.
    row("the relation is the parser's", "明天交报告", onDay({"明天"}, QStringLiteral("by")),
        "date/on - 2026-05-01T16:00:00Z -");
    row("period", "明天下午整理照片",
        CodexTaskFieldsPlan("life", "normal", "period", "within", std::nullopt, "2026-05-02", "下午", std::nullopt,
                            {"明天下午"}),
        "period/within - 2026-05-01T16:00:00Z -");
    // Tonight belongs to the day of the capture, 2026-05-01, which starts at 2026-04-30T16:00Z.
    row("tonight quoted", "buy milk tonight",
        CodexTaskFieldsPlan("life", "normal", "period", "within", std::nullopt, "2026-05-01", "evening", std::nullopt,
                            {"tonight"}),
        "period/within - 2026-04-30T16:00:00Z -");
    // The two fragments are not next to each other in the text. Read together they give the Friday
    // of the next week, 2026-05-08, at 15:00, which is 07:00Z.
    row("two fragments joined", "下周五开评审会，时间是下午3点", exactAt({"下周五", "下午3点"}),
        "exact/at 2026-05-08T07:00:00Z - -");
    // The raw text has no time at all, so the fragment can only be found in the user's answer.
    row("a fragment from an answer", "开会", exactAt({"明天下午3点"}), "exact/at 2026-05-02T07:00:00Z - -",
        "明天下午3点");
    // Answers count for the reminder as well: the request stands in the answer alone, outside the
    // quoted fragment.
    row("a reminder asked in an answer", "开会", exactAt({"明天下午3点"}, remindAt),
        "exact/at 2026-05-02T07:00:00Z - 2026-05-02T07:00:00Z", "明天下午3点，提醒我");
    row("a fragment found nowhere", "开会", exactAt({"明天下午3点"}), "invalid");
    // Fragments follow the same boundary rule as evidence: the quote ends on a q whose accent is
    // left behind.
    row("a fragment that splits a character", "明天下午3点开会q\u0301", exactAt({"明天下午3点开会q"}), "invalid");
    // All four are in the text, so it is their number that is refused. Two are accepted above.
    row("four fragments", "明天下午3点开会", exactAt({"明天", "下午", "3点", "开会"}), "invalid");
    // An empty string is found in any text, so it needs a check of its own.
    row("an empty fragment", "明天下午3点开会", exactAt({"明天下午3点", ""}), "invalid");
    row("a fragment of 81", "明天下午3点开会", exactAt({QString(81, u'会')}), "invalid");
    // The wording is quoted correctly but names no day. The plan is refused instead of falling
    // back on the day the model claimed.
    row("wording the parser cannot place", "下周处理", onDay({"下周"}), "invalid");
    row("a fragment without time", "开会", onDay({"开会"}), "invalid");
    row("a dated claim without evidence", "明天交报告", onDay({}), "invalid");
    // An exact claim carries an instant and no day, even when the day agrees with it.
    row("exact with a due day too", "明天下午3点开会",
        CodexTaskFieldsPlan("work", "normal", "exact", "at", "2026-05-02T07:00:00Z", "2026-05-02", std::nullopt,
                            std::nullopt, {"明天下午3点"}),
        "invalid");
    // A label that is present but empty is refused, just like other optional texts that must say
    // something once set.
    row("period with an empty label", "明天下午整理照片",
        CodexTaskFieldsPlan("life", "normal", "period", "within", std::nullopt, "2026-05-02", "", std::nullopt,
                            {"明天下午"}),
        "invalid");
    row("label of 41", "明天下午整理照片",
        CodexTaskFieldsPlan("life", "normal", "period", "within", std::nullopt, "2026-05-02", QString(41, u'午'),
                            std::nullopt, {"明天下午"}),
        "invalid");
    // The relation has to suit the precision. "by" is accepted for a date further up, while
    // "within" goes with a period.
    row("date with within", "明天交报告", onDay({"明天"}, QStringLiteral("within")), "invalid");
    // The model's instant would not be used, but it must still be readable. A malformed claim is
    // refused even when the wording alone would give a good schedule.
    row("unreadable due instant", "明天下午3点开会",
        CodexTaskFieldsPlan("work", "normal", "exact", "at", "tomorrow 3pm", std::nullopt, std::nullopt,
                            std::nullopt, {"明天下午3点"}),
        "invalid");
    row("due instant before year 1 in UTC", "明天下午3点开会",
        CodexTaskFieldsPlan("work", "normal", "exact", "at", "0001-01-01T00:00:00+00:01", std::nullopt, std::nullopt,
                            std::nullopt, {"明天下午3点"}),
        "invalid");
    // The reminder lands in year 10000 in UTC. It is refused although the text asks for a reminder
    // and the value itself would be replaced.
    row("reminder past year 9999 in UTC", "明天下午3点提醒我开会",
        exactAt({"明天下午3点"}, QStringLiteral("9999-12-31T23:59:59-00:01")), "invalid");
    // Its start in Shanghai is still in year 0 in UTC.
    row("due day that starts before year 1 in UTC", "明天交报告",
        CodexTaskFieldsPlan("work", "normal", "date", "on", std::nullopt, "0001-01-01", std::nullopt, std::nullopt,
                            {"明天"}),
        "invalid");
    // Days must be written with two digits for month and day.
    row("single-digit month", "明天交报告",
        CodexTaskFieldsPlan("work", "normal", "date", "on", std::nullopt, "2026-5-02", std::nullopt, std::nullopt,
                            {"明天"}),
        "invalid");
    row("a day that does not exist", "明天交报告",
        CodexTaskFieldsPlan("work", "normal", "date", "on", std::nullopt, "2026-02-30", std::nullopt, std::nullopt,
                            {"明天"}),
        "invalid");
    // Domain names are matched with their letter case, so "Work" is not "work".
    row("unknown domain", "发报价",
        CodexTaskFieldsPlan("Work", "normal", "none", "none", std::nullopt, std::nullopt, std::nullopt, std::nullopt),
        "invalid");
    row("unknown precision", "发报价",
        CodexTaskFieldsPlan("work", "normal", "fuzzy", "none", std::nullopt, std::nullopt, std::nullopt, std::nullopt),
        "invalid");
    // The zone is needed to turn the wording into an instant. The next row has no wording and
    // passes with the same unknown zone.
    row("unknown zone with evidence", "明天下午3点开会", exactAt({"明天下午3点"}), "invalid", "",
        QStringLiteral("Mars/Base"));
    row("unknown zone without evidence", "发报价", noTime(), "none/none - - -", "", QStringLiteral("Mars/Base"));
}

void TestCodexCapturePlanValidator::schedules() {
    QFETCH(QString, rawText);
    QFETCH(QString, answer);
    QFETCH(QString, timezone);
    QFETCH(CodexTaskFieldsPlan, fields);
    QFETCH(QString, expected);

    // The answer sits in the answers map only; the evidence must quote the raw text.
    const CodexCapturePlan p = plan({}, {task("t1", QStringLiteral("开会"), rawText, fields)});
    QMap<QString, QString> answers;
    if (!answer.isEmpty())
        answers.insert(QStringLiteral("q1"), answer);
    // Whatever is wrong with the schedule, the code is the same, so the table needs just this one
    // word.
    if (expected == u"invalid") {
        QCOMPARE(outcome(p, capture(rawText), context(timezone), answers), int(Error::invalidTaskFields));
        return;
    }
    const auto result = CodexCapturePlanValidator::validate(p, capture(rawText), context(timezone), answers);
    // The fields are copied out of the result, and the schedule below refers into that local copy.
    const CaptureTaskFields taskFields = *result.candidateList().at(0).taskFields;
    const TaskSchedule& s = taskFields.schedule;
    // An unset instant becomes a dash, which keeps the five parts of the expected string in fixed
    // places.
    const auto text = [](const std::optional<QDateTime>& at) { return at ? IsoDate::format(*at) : QStringLiteral("-"); };
    // Comparing one string instead of five fields makes a failing row print the whole schedule at
    // once.
    QCOMPARE(QStringLiteral("%1/%2 %3 %4 %5")
                 .arg(textValue(s.precision), textValue(s.relation), text(s.dueAt), text(s.dueOn), text(s.remindAt)),
             expected);
    // Domain and priority are the model's to choose and come through unchanged, unlike the
    // schedule.
    QCOMPARE(textValue(taskFields.domain), fields.domain);
    QCOMPARE(textValue(taskFields.priority), fields.priority);
    // The model's label never reaches an exact schedule.
    if (s.precision == TimePrecision::exact)
        QVERIFY(!s.timeLabel);
}

// Follows one plan with several types through to its candidates, comparing whole values where it
// can so that an unexpected extra field also fails.
void TestCodexCapturePlanValidator::candidatesFollowThePlan() {
    const QString raw = QStringLiteral("筹备发布会：决定用大厅，因为场地大。记一下灵感。等老王回复。");
    CodexObjectPlan decision = object("d1", "decision", "用大厅", "决定用大厅");
    decision.reason = QStringLiteral("因为场地大");
    decision.newProjectRef = QStringLiteral("p2"); // a project listed after another
    // Given in lower case here, and expected back as the same goal below.
    decision.goalID = Ids::lowerText(goalID);
    CodexObjectPlan idea = object("i1", "idea", "灵感", "记一下灵感");
    idea.reason = QStringLiteral("因为场地大"); // checked, but only a decision keeps it
    idea.body = QStringLiteral("细节");
    idea.existingProjectID = Ids::text(projectID);
    CodexObjectPlan waiting = object("w1", "waiting", "等回复", "等老王回复");
    // 09:00 at offset +08:00 is 01:00Z, the value expected below.
    waiting.waitingFields = CodexWaitingFieldsPlan("老王", QStringLiteral("2026-05-03T09:00:00+08:00"));
    waiting.newProjectRef = QStringLiteral("p1");
    CodexNewProjectPlan launch = project("p1", "发布会", "筹备发布会");
    launch.goalID = Ids::text(goalID);
    const CodexCapturePlan p = plan({launch, project("p2", "场地", "用大厅")}, {decision, idea, waiting});

    const auto result = CodexCapturePlanValidator::validate(p, capture(raw), context());
    const QList<CaptureRouteCandidate>& out = result.candidateList();
    // Works out the identifier a reference must get. It depends on the capture and the reference,
    // so links between items can be checked without reading them from the result.
    const auto id = [](const char* ref) { return CaptureCandidateStableID::make(captureID, QString::fromUtf8(ref)); };

    // Two projects and three objects. Each object names a project, so no fallback is added.
    QCOMPARE(out.size(), 5);
    // Projects come out first, in the plan's order, and the objects follow in theirs.
    QCOMPARE(out[0], CaptureRouteCandidate(id("p1"), CaptureCandidateType::project, "发布会", std::nullopt,
                                           std::nullopt, goalID, std::nullopt, 0.8, "筹备发布会",
                                           CaptureProjectFields("按时交付")));
    QCOMPARE(out[1].id, id("p2"));
    // The decision keeps its reason, and its link p2 has become the identifier of the second
    // project.
    QCOMPARE(out[2], CaptureRouteCandidate(id("d1"), CaptureCandidateType::decision, "用大厅", std::nullopt,
                                           QStringLiteral("因为场地大"), goalID, id("p2"), 0.9, "决定用大厅"));
    // The idea loses its reason, keeps its body, and points straight at the existing project's id.
    QCOMPARE(out[3], CaptureRouteCandidate(id("i1"), CaptureCandidateType::idea, "灵感", QStringLiteral("细节"),
                                           std::nullopt, std::nullopt, projectID, 0.9, "记一下灵感"));
    QCOMPARE(out[4].waitingFields,
             std::optional(CaptureWaitingFields("老王", *IsoDate::parse(u"2026-05-03T01:00:00Z"))));
    QCOMPARE(out[4].projectID, std::optional(id("p1")));

    // Stable: the same plan gives the same identifiers, another capture others.
    QCOMPARE(CodexCapturePlanValidator::validate(p, capture(raw), context()), result);
    // A new capture id with the same text and plan must give other identifiers, or items of two
    // captures would be taken for one another.
    const auto other = CodexCapturePlanValidator::validate(p, capture(raw, QUuid::createUuid()), context());
    QVERIFY(other.candidateList()[0].id != out[0].id);
}

// References can differ and still lead to the same identifier, so the validator has to compare the
// derived identifiers as well as the references.
void TestCodexCapturePlanValidator::identifierClashes_data() {
    QTest::addColumn<QString>("rawText");
    QTest::addColumn<QStringList>("refs");
    QTest::addColumn<int>("error");

    // The mixing folds these pairs onto one identifier under every capture.
    QTest::newRow("seventh byte apart by 32") << QStringLiteral("买牛奶") << QStringList{"abcdefA", "abcdefQ"}
                                              << int(Error::duplicateReference);
    // The ninth characters are 0 (0x30) and p (0x70), which are 64 apart.
    QTest::newRow("ninth byte apart by 64") << QStringLiteral("买牛奶") << QStringList{"abcdefgh0", "abcdefghp"}
                                            << int(Error::duplicateReference);
    // Two items need a project; the fallback's identifier is taken by a model ref.
    QTest::newRow("a model item named like the fallback")
        << QStringLiteral("买牛奶") << QStringList{"fallback_project", "n2"} << int(Error::invalidAssociation);
    // Just the fallback that is really used claims its identifier. Buying milk gets the general
    // one, so a model item may carry the health fallback's name.
    QTest::newRow("named like the health fallback, but general chosen")
        << QStringLiteral("买牛奶") << QStringList{"fallback_health_project", "n2"} << -1;
}

void TestCodexCapturePlanValidator::identifierClashes() {
    QFETCH(QString, rawText);
    QFETCH(QStringList, refs);
    QFETCH(int, error);
    // The notes are given no project, which is what brings the fallback into play when there are
    // two of them.
    CodexCapturePlan p = plan({}, {});
    for (const QString& ref : refs)
        p.objects.append(object(ref, "note", "牛奶", rawText));
    QCOMPARE(outcome(p, capture(rawText)), error);
}

namespace {

// The number at `path` in the schema the model is sent ("3" indexes an array).
int schemaLimit(const QStringList& path) {
    // Walks down one step at a time. A step that is missing gives an undefined value, later steps
    // keep it undefined, and the end result is -1.
    QJsonValue at = CodexCapturePromptBuilder::schema();
    for (const QString& step : path) {
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        // A step made of digits is always taken as an array index, so an object key that is a
        // number cannot be reached this way.
        at = isIndex ? at.toArray().at(index) : at.toObject().value(step);
    }
    return at.toInt(-1);
}

// A plan to which every field below can be set: a project, a task, a note,
// a decision and a waiting item, with questions kept apart.
using LimitEdit = std::function<void(CodexCapturePlan&, int)>;

} // namespace

// Lets the function type be stored in a table column and fetched again. It has to stand at global
// scope, before the first use in addColumn.
Q_DECLARE_METATYPE(LimitEdit)

// A plan at every limit the sent schema states passes, and one past it is
// refused: the schema and the validator cannot drift apart.
void TestCodexCapturePlanValidator::sentSchemaLimitsHold_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<LimitEdit>("edit");
    QTest::addColumn<bool>("question");

    // The schema describes objects as alternatives: index 0 is the task's shape and index 1 the
    // shape of the other types. Reordering them in the schema changes which limits these paths
    // reach.
    const QStringList newProject{"properties", "new_projects", "items", "properties"};
    const QStringList task{"properties", "objects", "items", "anyOf", "0", "properties"};
    const QStringList other{"properties", "objects", "items", "anyOf", "1", "properties"};
    const QStringList asked{"properties", "clarification_questions", "items", "properties"};
    // An edit takes the size as a number, so one function serves both the plan at the limit and
    // the plan one past it.
    const auto row = [](const char* name, const QStringList& path, LimitEdit edit, bool question = false) {
        QTest::newRow(name) << path << edit << question;
    };
    row("project title", newProject + QStringList{"title", "maxLength"},
        [](CodexCapturePlan& p, int n) { p.newProjects[0].title = repeated("项", n); });
    row("project outcome", newProject + QStringList{"outcome", "maxLength"},
        [](CodexCapturePlan& p, int n) { p.newProjects[0].outcome = repeated("果", n); });
    row("task title", task + QStringList{"title", "maxLength"},
        [](CodexCapturePlan& p, int n) { p.objects[0].title = repeated("做", n); });
    row("task body", task + QStringList{"body", "maxLength"},
        [](CodexCapturePlan& p, int n) { p.objects[0].body = repeated("文", n); });
    row("note title", other + QStringList{"title", "maxLength"},
        [](CodexCapturePlan& p, int n) { p.objects[1].title = repeated("记", n); });
    row("note body", other + QStringList{"body", "maxLength"},
        [](CodexCapturePlan& p, int n) { p.objects[1].body = repeated("文", n); });
    // Index 2 is the decision in the plan built by the test. The character repeated here has to be
    // the one that fills the raw text, or the reason would fail as not quoted.
    row("decision reason", other + QStringList{"reason", "maxLength"}, [](CodexCapturePlan& p, int n) {
        p.objects[2].reason = repeated("报", n);
    });
    row("evidence", task + QStringList{"evidence", "maxLength"},
        [](CodexCapturePlan& p, int n) { p.objects[0].evidence = repeated("报", n); });
    row("reference", task + QStringList{"ref", "maxLength"},
        [](CodexCapturePlan& p, int n) { p.objects[0].ref = repeated("r", n); });
    // The edit writes through the optional, so the test must set the waiting fields before it runs
    // the edit.
    row("waiting for", other + QStringList{"waiting_fields", "anyOf", "1", "properties", "waiting_for", "maxLength"},
        [](CodexCapturePlan& p, int n) { p.objects[3].waitingFields->waitingFor = repeated("王", n); });
    // The plan starts with p0, so counting from the current size gives p1, p2 and so on without
    // repeating a reference.
    row("projects", {"properties", "new_projects", "maxItems"}, [](CodexCapturePlan& p, int n) {
        while (p.newProjects.size() < n)
            p.newProjects.append(project(QStringLiteral("p%1").arg(p.newProjects.size()), "报价", quote));
    });
    // Filling the projects first shows that the two counts are limited separately, and that both
    // can be full at once.
    row("objects, beside the most projects", {"properties", "objects", "maxItems"}, [](CodexCapturePlan& p, int n) {
        while (p.newProjects.size() < 5)
            p.newProjects.append(project(QStringLiteral("p%1").arg(p.newProjects.size()), "报价", quote));
        while (p.objects.size() < n)
            p.objects.append(object(QStringLiteral("x%1").arg(p.objects.size()), "note", "发报价", quote));
    });
    row("question", asked + QStringList{"question", "maxLength"},
        [](CodexCapturePlan& p, int n) { p.clarificationQuestions[0].question = repeated("问", n); }, true);
    row("why needed", asked + QStringList{"why_needed", "maxLength"},
        [](CodexCapturePlan& p, int n) { p.clarificationQuestions[0].whyNeeded = repeated("因", n); }, true);
    // These edits work on a plan that asks questions, which is what the last argument of the row
    // selects. The plan starts with q0.
    row("questions", {"properties", "clarification_questions", "maxItems"}, [](CodexCapturePlan& p, int n) {
        while (p.clarificationQuestions.size() < n)
            p.clarificationQuestions.append(CodexClarificationQuestion(
                QStringLiteral("q%1").arg(p.clarificationQuestions.size()), "几点？", "缺时间"));
    }, true);
}

void TestCodexCapturePlanValidator::sentSchemaLimitsHold() {
    QFETCH(QStringList, path);
    QFETCH(LimitEdit, edit);
    QFETCH(bool, question);

    const int limit = schemaLimit(path);
    // A path that no longer leads to a number gives -1 and stops here with the path printed.
    // Without this the test would build plans of a senseless size.
    QVERIFY2(limit > 0, qPrintable(path.join(u'/')));
    // Long enough for evidence and reasons at their limit.
    const AmbrelCapture source = capture(quote + repeated("报", 5000));
    // Builds a new plan on each call, because the edit changes it and two sizes are tried.
    const auto build = [&](int n) {
        CodexCapturePlan p = question
                                 ? CodexCapturePlan(true, {CodexClarificationQuestion("q0", "几点？", "缺时间")}, {}, {})
                                 : plan({project("p0", "报价", quote)},
                                        {task("t1", "发报价", quote), object("n1", "note", "发报价", quote),
                                         object("d1", "decision", "发报价", quote),
                                         object("w1", "waiting", "等报价", quote)});
        if (!question)
            p.objects[3].waitingFields = CodexWaitingFieldsPlan("老王", std::nullopt);
        // Comes after the waiting fields are set and before the links are filled in, so objects
        // added by the edit get a project as well.
        edit(p, n);
        // With several new projects every object must name its own.
        for (CodexObjectPlan& o : p.objects)
            o.newProjectRef = QStringLiteral("p0");
        return p;
    };
    QCOMPARE(outcome(build(limit), source), -1);
    // Which code is returned differs from field to field, so it is enough that the plan is
    // refused.
    QVERIFY(outcome(build(limit + 1), source) != -1);
}

// A plan at the schema's counts whose items name no project is never refused
// for the fallback project it needs: that one is ours, beyond the counts.
// A model's titles, notes and questions never carry a direction control or
// another control character into a row, an editor or the data file.
void TestCodexCapturePlanValidator::modelTextKeepsNoControls_data() {
    // The same text is used for a title and for a body, since line breaks are the point where the
    // two are treated differently.
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    // Direction controls vanish without leaving a space, while the control characters in the rows
    // below turn into one.
    QTest::newRow("right-to-left override") << u"发报价\u202Egpj.exe"_s << u"发报价gpj.exe"_s << u"发报价gpj.exe"_s;
    QTest::newRow("isolates and embeddings")
        << u"\u2066a\u2069\u202Ab\u202C\u2067c\u2068d"_s << u"abcd"_s << u"abcd"_s;
    // Just the escape character itself is replaced. The [2J after it is ordinary text and stays.
    QTest::newRow("bell and escape") << u"发\u0007报价\u001b[2J"_s << u"发 报价 [2J"_s << u"发 报价 [2J"_s;
    QTest::newRow("C1 control and a tab") << u"发\u0085报\t价"_s << u"发 报 价"_s << u"发 报 价"_s;
    // A carriage return with its line feed counts as one break: one space in the title, one plain
    // line feed in the body.
    QTest::newRow("line breaks: a title's one line, a note's kept")
        << u"第一行\r\n第二行"_s << u"第一行 第二行"_s << u"第一行\n第二行"_s;
    QTest::newRow("plain text as it is") << u"写周报 & review"_s << u"写周报 & review"_s << u"写周报 & review"_s;
}

void TestCodexCapturePlanValidator::modelTextKeepsNoControls() {
    QFETCH(QString, written);
    QFETCH(QString, title);
    QFETCH(QString, body);
    CodexObjectPlan note = object("n1", "note", written, quote);
    note.body = written;
    const auto result = CodexCapturePlanValidator::validate(plan({}, {note}), capture(quote), context());
    QCOMPARE(result.candidateList().first().title, title);
    QCOMPARE(result.candidateList().first().body, std::optional(body));

    // Question texts are shown on one line, so both the question and its reason follow the rule
    // for titles.
    CodexCapturePlan asking(true, {CodexClarificationQuestion(u"q1"_s, written, written)});
    const auto questions = CodexCapturePlanValidator::validate(asking, capture(quote), context());
    QCOMPARE(questions.questions().first(), CaptureClarificationQuestion(u"q1"_s, title, title));
}

void TestCodexCapturePlanValidator::fullPlansWithoutAProjectGetTheFallback_data() {
    QTest::addColumn<int>("projects");
    QTest::addColumn<int>("tasks");
    QTest::newRow("twenty todos") << 0 << 20;
    // The result holds 5 + 20 + 1 = 26 candidates, so the limits on the plan must not be applied
    // again after the fallback is added.
    QTest::newRow("five projects and twenty todos") << 5 << 20;
}

void TestCodexCapturePlanValidator::fullPlansWithoutAProjectGetTheFallback() {
    QFETCH(int, projects);
    QFETCH(int, tasks);
    CodexCapturePlan p = plan({}, {});
    for (int i = 0; i < projects; ++i)
        p.newProjects.append(project(QStringLiteral("p%1").arg(i), "报价", quote));
    // The tasks name no project, even when the plan proposes five. They are not guessed into one
    // of those.
    for (int i = 0; i < tasks; ++i)
        p.objects.append(task(QStringLiteral("t%1").arg(i), QStringLiteral("发报价 %1").arg(i), quote));
    const auto result = CodexCapturePlanValidator::validate(p, capture(quote), context());
    const QList<CaptureRouteCandidate> list = result.candidateList();
    QCOMPARE(list.size(), projects + tasks + 1);
    // The fallback is appended at the end, so the places of the plan's own items do not shift.
    QCOMPARE(list.constLast().type, CaptureCandidateType::project);
    // Skips the proposed projects at the front and the fallback at the end, leaving exactly the
    // tasks.
    for (qsizetype i = projects; i < list.size() - 1; ++i)
        QCOMPARE(list[i].projectID, std::optional(list.constLast().id));
}

// A proposed project that reads like one the user has is that project: its
// items file under it and no second project shown alike is made.
void TestCodexCapturePlanValidator::lookalikeProjectsFileUnderTheExistingOne_data() {
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("filedUnder"); // the existing project's title, empty for the new one
    QTest::newRow("Cyrillic capital A") << u"\u0410pollo launch"_s << u"Apollo launch"_s;
    QTest::newRow("the same title") << u"Apollo launch"_s << u"Apollo launch"_s;
    QTest::newRow("Greek omicron and Cyrillic a") << u"Ap\u03BFll\u043E launch"_s << u"Apollo launch"_s;
    // The extra character has no width, so both titles look the same on screen and have to be
    // compared without it.
    QTest::newRow("zero-width space inside") << u"Apo\u200Bllo launch"_s << u"Apollo launch"_s;
    QTest::newRow("trailing combining mark") << u"Apollo launch\u0301"_s << u"Apollo launch"_s;
    QTest::newRow("full-width letters") << u"\uFF21pollo launch"_s << u"Apollo launch"_s;
    // Of two existing projects that look alike, the one with the same title.
    QTest::newRow("the same title beats a look-alike") << u"\u0410rtemis"_s << u"\u0410rtemis"_s;
    // Sharing the first word is not enough to be taken for the existing project.
    QTest::newRow("a different name is new") << u"Apollo landing"_s << QString();
    // The existing project's title 客户项目 is the beginning of this one, so a match on the start
    // alone would be wrong.
    QTest::newRow("a Chinese name is new") << u"客户项目二期"_s << QString();
}

void TestCodexCapturePlanValidator::lookalikeProjectsFileUnderTheExistingOne() {
    QFETCH(QString, proposed);
    QFETCH(QString, filedUnder);
    const QUuid apollo = uuid("A0000000-0000-4000-8000-00000000000A");
    const QUuid artemisLatin = uuid("A0000000-0000-4000-8000-00000000000B");
    const QUuid artemisCyrillic = uuid("A0000000-0000-4000-8000-00000000000C");
    // The two Artemis titles differ just in their first letter, Latin or Cyrillic. The map is
    // sorted by id and reaches the Latin one first, so taking the first look-alike would fail the
    // row that expects the Cyrillic one.
    const QMap<QUuid, QString> projects{{projectID, u"客户项目"_s},
                                        {apollo, u"Apollo launch"_s},
                                        {artemisLatin, u"Artemis"_s},
                                        {artemisCyrillic, u"\u0410rtemis"_s}};
    const CaptureCandidateProviderContext ctx(projects, {}, {}, anchor);
    const QString raw = u"Apollo launch: book the hall"_s;
    CodexObjectPlan booking = task(u"t1"_s, u"Book the hall"_s, raw);
    booking.newProjectRef = u"p1"_s;
    const CodexCapturePlan p = plan({project(u"p1"_s, proposed, raw)}, {booking});

    const QList<CaptureRouteCandidate> out = CodexCapturePlanValidator::validate(p, capture(raw), ctx).candidateList();
    if (filedUnder.isEmpty()) {
        // A new name gives the project itself and the task, with the task pointing at the new
        // identifier.
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0].type, CaptureCandidateType::project);
        QCOMPARE(out[0].title, proposed);
        QCOMPARE(out[1].projectID, std::optional(out[0].id));
    } else {
        // The proposed project is dropped and the task alone remains, now carrying the id of the
        // existing project.
        QCOMPARE(out.size(), 1);
        // Ends the test here if there is no link, before the optional is read on the next line.
        QVERIFY(out[0].projectID);
        QCOMPARE(projects.value(*out[0].projectID), filedUnder);
    }
}

// Runs the tests without creating an application object, as nothing here needs an event loop. The
// moc output is included because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_APPLESS_MAIN(TestCodexCapturePlanValidator)
#include "tst_CodexCapturePlanValidator.moc"
