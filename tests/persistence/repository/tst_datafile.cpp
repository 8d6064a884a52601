/*
 * Checks a file-backed repository by writing, damaging and reopening real files in a temporary
 * folder, and by comparing the results with what Qt's own JSON classes read and write. FullData
 * supplies one linked record of each kind, either as a snapshot or stored through a repository,
 * and table rows turn the resulting bytes into a case by replacing a piece of text. init() runs
 * before each row and points m_path at an emptied folder, so the slots start without a data file.
 * Where a slot opens the file a second time it mostly lets the first repository go out of scope
 * beforehand, so that what is compared comes from disk. Slots about failed opening pass in a
 * counting writer and check both the error and that the bytes on disk stayed as they were.
 */
#include "RepositoryFixtures.h"
#include "repository/DataFileLayout.h"
#include "domain/DomainValidationError.h"
#include "support/FastJson.h"
#include "support/Json.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

// Lets a test table carry an optional integer as a column; unreadableFileIsLeftUntouched uses it
// for the schema version it expects to be refused.
Q_DECLARE_METATYPE(std::optional<qint64>)
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Fixture;

namespace {

// Listed in ascending order because QJsonObject::keys() returns sorted keys and the slots compare
// whole lists, so a missing, extra or renamed key fails the comparison. A new top-level array has
// to be added here at its sorted place.
const QStringList allKeys = {u"agentProgressRecords"_s,
                             u"agentTaskLinks"_s,
                             u"captures"_s,
                             u"contextRecords"_s,
                             u"focusSessions"_s,
                             u"goals"_s,
                             u"operations"_s,
                             u"projects"_s,
                             u"relations"_s,
                             u"reviews"_s,
                             u"schemaVersion"_s,
                             u"stages"_s,
                             u"tasks"_s};
// Once a record has changed, its history is there too.
const QStringList allKeysWithHistory = [] {
    // Inserting before "schemaVersion" keeps the list ascending: "revisions" sorts after "reviews"
    // (s follows e at the fifth letter) and before "schemaVersion", so it lands at index 10 and
    // moves the version to 11.
    QStringList keys = allKeys;
    keys.insert(keys.indexOf(u"schemaVersion"_s), u"revisions"_s);
    return keys;
}();

// Whether every object in the raw text lists its keys in ascending order.
bool keysSorted(const QByteArray& s) {
    // One open bracket. expectKey tells a key from a string value, and hasKey is kept apart from
    // lastKey because the first key may itself be the empty string, which could not be told from
    // "no key yet".
    struct Frame {
        bool object;
        bool expectKey;
        QByteArray lastKey;
        bool hasKey;
    };
    QList<Frame> stack;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s.at(i);
        if (c == '"') {
            QByteArray text;
            qsizetype j = i + 1;
            // Copies an escape as two characters, so that an escaped quote does not end the
            // string. Keys are therefore compared in their raw, escaped spelling, byte by byte.
            for (; j < s.size() && s.at(j) != '"'; ++j) {
                if (s.at(j) == '\\')
                    text += s.at(j++);
                text += s.at(j);
            }
            if (!stack.isEmpty() && stack.last().object && stack.last().expectKey) {
                Frame& f = stack.last();
                // The comparison is strict, so a repeated key fails as well as a descending one:
                // in {"a":1,"a":2} the second "a" is not greater than the first and the result is
                // false.
                if (f.hasKey && !(f.lastKey < text))
                    return false;
                f.lastKey = text;
                f.hasKey = true;
                // From here until the next comma directly inside this object, strings are values.
                // Without this, the value in {"b":"a"} would be taken for a key out of order.
                f.expectKey = false;
            }
            i = j;
        } else if (c == '{') {
            stack.append({true, true, {}, false});
        } else if (c == '[') {
            stack.append({false, false, {}, false});
        } else if (c == '}' || c == ']') {
            // Pops without checking that the bracket matches its opener, so the caller must pass
            // balanced JSON. The one use here passes bytes the repository has just written.
            stack.removeLast();
        } else if (c == ',' && !stack.isEmpty() && stack.last().object) {
            // A comma inside an array leaves the flag alone, because its strings are elements and
            // may come in any order.
            stack.last().expectKey = true;
        }
    }
    // Text that ends with a bracket still open does not count as sorted.
    return stack.isEmpty();
}

// Follows symbolic links, so for a link it gives the mode of the target. A path that cannot be
// examined gives -1, which equals no real mode, and so fails a comparison instead of passing by
// chance.
int mode(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Keeps the permission bits with set-id and sticky bits and drops the file type: a regular
    // file's 0100600 becomes 0600.
    return st.st_mode & 07777;
}

QJsonObject fileObject(const QString& path) {
    return Json::parseObject(readAll(path));
}

// Every kind of record, with its references in place.
struct FullData {
    AmbrelStage stage = Fixture::stage();
    AmbrelGoal goal = Fixture::goal(stage);
    AmbrelProject project = Fixture::project(stage, goal.id);
    AmbrelTask task = Fixture::task(stage);
    AmbrelContextRecord waiting = Fixture::record(ContextRecordType::waiting);
    AmbrelCapture capture = Fixture::capture();
    AmbrelFocusSession session = Fixture::focus(std::nullopt);
    AmbrelReview review;
    AmbrelRelation relation;
    AgentProgressRecord progress{u"report-1"_s,         u"codex"_s, std::nullopt,
                                 AgentWorkStatus::done, 100,        u"Finished"_s,
                                 std::nullopt,          at(8),      at(9)};
    AgentTaskLink link{task.id, u"codex"_s, u"ext-1"_s, u"Import"_s, AgentWorkStatus::inProgress,
                       40,      at(8),      at(9)};

    // Fills in the references the fixtures leave open. Review and relation are built here, after
    // the records they point to have their ids.
    FullData() {
        task.goalID = goal.id;
        task.projectID = project.id;
        task.waitingRecordID = waiting.id;
        // The slash and the quotes matter to the rows that follow: Qt writes a slash bare and
        // escapes a quote, and the "escaped slash" row looks for this very text.
        task.note = u"with a / slash and \"quotes\""_s;
        // With at(0) being 2026-09-15T01:00:00Z, at(3600) is 02:00:00Z, the time
        // roundTripOfEveryRecordType looks for under "dueAt".
        task.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, at(3600), std::nullopt,
                                     std::nullopt, at(3000));
        session.taskID = task.id;
        review = AmbrelReview(owner, stage.id, ReviewScope::cycle, at(0), at(100), at(101), at(101), at(101));
        review.status = ReviewStatus::confirmed;
        review.facts = {{u"done"_s, JSONValue::number(3)}};
        relation = AmbrelRelation(owner, AmbrelObjectReference(AmbrelObjectType::project, project.id),
                                  AmbrelObjectReference(AmbrelObjectType::goal, goal.id),
                                  RelationType::supports, at(7), at(7));
    }

    // The same records as a data set, in the order `store` leaves them.
    PersistenceSnapshot snapshot() const {
        // Built by hand and not read back from a repository, so the tests of the reader and the
        // writer can start from known records without relying on a save having worked.
        PersistenceSnapshot s;
        s.schemaVersion = FileAmbrelRepository::currentSchemaVersion;
        s.stages = {stage};
        s.goals = {goal};
        s.projects = {project};
        s.contextRecords = {waiting};
        s.tasks = {task};
        s.captures = {capture};
        s.focusSessions = {session};
        s.reviews = {review};
        s.relations = {relation};
        s.agentProgressRecords = {progress};
        s.agentTaskLinks = {link};
        // The project above is the unedited one and this operation carries no payload, whereas
        // store() goes on to save the project as version 2 with a payload. A snapshot and a stored
        // file therefore differ in these two records and in the history.
        s.operations = {PendingOperation(project.id, OperationEntityType::project, OperationAction::update, 1,
                                         std::nullopt, std::nullopt)};
        return s;
    }

    // Records go in after the ones they refer to: stage first, then goal, project and waiting
    // record, then the task that names them. The repository refuses a goal whose stage it does not
    // hold, as memoryOnly shows, so the order cannot be shuffled freely.
    void store(FileAmbrelRepository& repo) const {
        repo.upsert(stage);
        repo.upsert(goal);
        repo.upsert(project);
        repo.upsert(waiting);
        repo.upsert(task);
        repo.upsert(capture);
        repo.upsert(session);
        repo.upsert(review);
        repo.upsert(relation);
        repo.append(progress);
        repo.upsertAgentTaskLink(link);
        // Edits a copy, so the member stays as it was for later use. The mutation raises the
        // project to version 2 and queues one operation based on version 1, which is what the
        // round trip expects to find.
        AmbrelProject edited = project;
        edited.version = 2;
        // A failing QVERIFY returns from store() alone; the calling slot goes on, although the
        // test is already marked as failed.
        QVERIFY(repo.applyProjectMutation(
            edited, PendingOperation(
                        project.id, OperationEntityType::project, OperationAction::update, 1, std::nullopt,
                        ProjectMutationPayload(project.title, project.outcome, goal.id, ProjectStatus::active,
                                               ProjectHealth::onTrack, std::nullopt))));
    }
};

// Every record type, with texts that need escapes and text beyond ASCII.
FullData writtenForm() {
    FullData data;
    data.task.title = u"Call "_s + QChar(0x1f) + u"\t\n \\ \"x\" 中文 😀 \u2028 é"_s;
    // Appending QChar(0) keeps the zero character inside the string, which a zero-terminated
    // literal would have cut off. It must come back from the file as part of the text.
    data.capture.rawText = u"买牛奶\r\n"_s + QChar(0) + QChar(0x7f);
    // The numbers cover different spellings: a plain integer, 0.1 + 0.2, which needs 17 digits to
    // read back as the same double, and 1e20, which is beyond 64-bit integers. The rows that edit
    // a number in a record search for "done":3.
    data.review.facts = {{u"done"_s, JSONValue::number(3)},
                         {u"ratio"_s, JSONValue::number(0.1 + 0.2)},
                         {u"large"_s, JSONValue::number(1e20)},
                         {u"名字"_s, JSONValue::array({JSONValue::string(u"ü"_s), JSONValue::null()})}};
    return data;
}

// What stands beside the data file under a leftover's name.
enum Leftover { regular, symbolicLink, directory, othersFile, dataFileItself, besideLinkTarget, fileNotOpened };

} // namespace

class DataFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Data file of the row being run. init() sets it anew each time, so a slot must not expect it
    // to last beyond its own call.
    QString m_path;

    // Reads `bytes` every way the repository can, with and without spare
    // capacity after them, and compares each with Qt's reading.
    static void compareReadings(const QByteArray& bytes) {
        // Folds a reading into one byte string, so a single comparison covers records, flags and
        // errors. A good reading gives compact JSON, a space and the flags; a refused one gives
        // "error: " and the message. Exceptions other than JsonDecodeError pass through and fail
        // the test.
        const auto outcome =
            [](const std::function<PersistenceSnapshot(PersistenceSnapshot::Canonical&)>& read) {
                try {
                    PersistenceSnapshot::Canonical canonical;
                    const PersistenceSnapshot s = read(canonical);
                    QByteArray flags;
                    // Writes a 1 or 0 for each record, slot after slot, so slots holding {true}
                    // and {true, false} add "110".
                    for (const QList<bool>& slot : canonical)
                        for (bool plain : slot)
                            flags += plain ? '1' : '0';
                    // Going through toJson() compares the records in one normal form, while the
                    // flags still show whether the source bytes were in the written form.
                    return QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact) + ' ' + flags;
                } catch (const JsonDecodeError& e) {
                    return QByteArray("error: ") + e.what();
                }
            };
        // Both ways with and without spare capacity after the bytes.
        QByteArray padded = bytes;
        // Changes the capacity and not the size: the content is the same, but room for at least
        // the padding follows it. Reserving also detaches, so the caller's array is not touched.
        padded.reserve(bytes.size() + Json::FastDocument::padding);
        // Qt's reading is the yardstick for the readings below, whether it ends in records or in
        // an error.
        const QByteArray expected = outcome([&](PersistenceSnapshot::Canonical& c) {
            return PersistenceSnapshot::fromJson(PersistenceSnapshot::parseDocument(bytes), &c);
        });
        QCOMPARE(outcome([&](PersistenceSnapshot::Canonical& c) {
                     return PersistenceSnapshot::fromBytes(padded, &c);
                 }),
                 expected);
        // Copies by pointer and length to get a buffer of its own. A plain copy would share the
        // caller's buffer, with whatever spare capacity earlier edits had left in it.
        const QByteArray tight(bytes.constData(), bytes.size());
        QCOMPARE(outcome([&](PersistenceSnapshot::Canonical& c) {
                     return PersistenceSnapshot::fromBytes(tight, &c);
                 }),
                 expected);
        // Record by record, where the bytes are in the written form.
        if (const auto layout = DataFileLayout::scan(padded))
            QCOMPARE(outcome([&](PersistenceSnapshot::Canonical& c) {
                         // The layout was scanned from padded and is handed over together with
                         // that same array. Input that scan() does not recognise skips this third
                         // reading, so an edited row may be compared two ways and an unedited one
                         // three.
                         return PersistenceSnapshot::fromBytes(padded, &c, &*layout);
                     }),
                     expected);
    }

private slots:
    // Qt Test calls this before each row of each slot, which is why the data tag is already known
    // here.
    void init() {
        QVERIFY(m_dir.isValid());
        // The tag becomes part of the folder name with spaces turned into dashes: "zero bytes"
        // gives case-zero-bytes. A slot without rows has no tag and uses "case-".
        m_path = m_dir.filePath(u"case-%1/ambrel-v1.json"_s.arg(QTest::currentDataTag()).replace(u' ', u'-'));
        // Needed because names repeat: untagged slots share one folder, and tags such as "written
        // form" occur in more than one table. Without it a slot could open the file that an
        // earlier one left.
        QDir(QFileInfo(m_path).absolutePath()).removeRecursively();
    }

    // Nothing is written until the first change; then missing folders are
    // made private, the file is private, and all thirteen keys are there.
    void firstChangeCreatesPrivateFolderAndFile() {
        const QString root = m_dir.filePath(u"fresh"_s);
        const QString path = root + u"/deep/Ambrel/ambrel-v1.json"_s;
        FileAmbrelRepository repo(path);
        // Checked after the constructor and before the first upsert, so opening by itself is shown
        // to create neither the folders nor the file.
        QVERIFY(!QFileInfo::exists(root));
        repo.upsert(stage());
        QCOMPARE(mode(root), 0700);
        QCOMPARE(mode(root + u"/deep"_s), 0700);
        QCOMPARE(mode(root + u"/deep/Ambrel"_s), 0700);
        QCOMPARE(mode(path), 0600);
        const QJsonObject o = fileObject(path);
        QCOMPARE(o.keys(), allKeysWithHistory);
        QCOMPARE(o.value(u"schemaVersion").toInteger(), 4);
        // Lists hidden files too, so a temporary file left behind by the save would show up here.
        QCOMPARE(QDir(root + u"/deep/Ambrel"_s).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"ambrel-v1.json"_s});

        // A folder that already exists keeps its mode; the file stays private.
        QFile::setPermissions(path,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        ::chmod(QFile::encodeName(root).constData(), 0755);
        repo.upsert(stage(u"second"_s));
        QCOMPARE(mode(root), 0755);
        QCOMPARE(mode(path), 0600);
    }

    void roundTripOfEveryRecordType() {
        const FullData data;
        {
            // The inner block destroys the repository before the file is read, so the bytes and
            // the reopened data come from disk and not from shared memory.
            FileAmbrelRepository repo(m_path);
            data.store(repo);
        }
        const QByteArray raw = readAll(m_path);
        // A line break in a text is escaped, so a bare one could come only from indentation; this
        // shows the compact form.
        QVERIFY(!raw.contains('\n'));
        QVERIFY(keysSorted(raw));
        // Identifiers are written in upper case. The second check makes sure that the lower-case
        // spelling does not occur anywhere, references included.
        QVERIFY(raw.contains(Ids::text(data.task.id).toUtf8()));
        QVERIFY(!raw.contains(Ids::lowerText(data.task.id).toUtf8()));
        QVERIFY(raw.contains(R"("dueAt":"2026-09-15T02:00:00Z")"));

        FileAmbrelRepository reopened(m_path);
        QCOMPARE(reopened.fetchStages(), QList<AmbrelStage>{data.stage});
        QCOMPARE(reopened.fetchGoals(), QList<AmbrelGoal>{data.goal});
        QCOMPARE(reopened.fetchTasks(), QList<AmbrelTask>{data.task});
        QCOMPARE(reopened.fetchContextRecords(), QList<AmbrelContextRecord>{data.waiting});
        QCOMPARE(reopened.fetchCaptures(), QList<AmbrelCapture>{data.capture});
        QCOMPARE(reopened.fetchFocusSessions(), QList<AmbrelFocusSession>{data.session});
        QCOMPARE(reopened.fetchReviews(), QList<AmbrelReview>{data.review});
        QCOMPARE(reopened.fetchRelations(), QList<AmbrelRelation>{data.relation});
        QCOMPARE(reopened.fetchAgentProgressRecords(), QList<AgentProgressRecord>{data.progress});
        QCOMPARE(reopened.fetchAgentTaskLinks(), QList<AgentTaskLink>{data.link});
        // The project is checked by fields because store() saved an edited copy: the file holds
        // version 2, while data.project still has the version from before.
        QCOMPARE(reopened.fetchProjects().size(), 1);
        QCOMPARE(reopened.fetchProjects().first().version, 2);
        QCOMPARE(reopened.fetchOperations().size(), 1);
        QCOMPARE(reopened.fetchOperations().first().projectPayload->health, ProjectHealth::onTrack);

        // Rewriting what was read gives the same bytes.
        reopened.upsert(data.stage);
        // The compared bytes include the revisions, so storing an equal record must neither add to
        // its history nor reorder or respell anything.
        QCOMPARE(readAll(m_path), raw);
    }

    // The SIMD reader gives what QJsonDocument gives, or steps aside for it:
    // the same records, the same written-form flags, the same first error.
    void fastReaderReadsAsQtDoes_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        // Reading of a row: both texts empty leaves the written form alone, an empty "from" makes
        // "to" the whole input, and otherwise the first place where "from" occurs is replaced by
        // "to".
        const auto row = [](const char* tag, QByteArray from, QByteArray to) {
            QTest::newRow(tag) << from << to;
        };
        row("written form", {}, {});
        row("whitespace", R"("stages":[{)", "\n \"stages\" :\t[ {");
        row("escaped key", R"("title":)", R"("\u0074itle":)");
        row("duplicate key", R"("title":)", R"("title":7,"title":)");
        row("duplicate top-level key", R"("schemaVersion":4,)", R"("schemaVersion":4,"schemaVersion":4,)");
        row("keys out of order", R"({"createdAt")", R"({"zz":1,"createdAt")");
        row("lone surrogate", "Call", "\\ud800Call");
        row("lone surrogate in a key", R"({"createdAt")", R"({"\udc00":1,"createdAt")");
        // The literal is split because a hex escape takes in as many hex digits as follow: joined,
        // "\xffCall" would go on through C and a.
        row("invalid UTF-8", "Call",
            "\xff"
            "Call");
        // Renames the original member to "parseConfidencf" so that the new value is the one under
        // the real key and no duplicate arises. The changed last letter keeps the keys ascending.
        // "schedulf" and "goalt" below work the same way.
        row("negative zero", R"("parseConfidence":)", R"("parseConfidence":-0.0,"parseConfidencf":)");
        // This is 2^64, one more than the largest unsigned 64-bit integer; the next row has 2^63,
        // one more than the largest signed one.
        row("integer beyond 64 bits", R"("version":1)", R"("version":18446744073709551616)");
        row("integer beyond 63 bits", R"("version":1)", R"("version":9223372036854775808)");
        // Far above the largest double, about 1.8e308, so the number has no finite value.
        row("huge fraction", R"("version":1)", R"("version":1e400)");
        // Qt refuses a number that rounds to zero although a digit is not
        // zero, anywhere in the file; the smallest subnormal still reads.
        row("number that underflows, in no field", "", R"({"schemaVersion":4,"x":1e-400})");
        // The smallest subnormal is about 4.94e-324. 2e-324 is less than half of that and rounds
        // to zero, while 5e-324 two rows further on rounds to the subnormal itself.
        row("number that underflows, in a record", R"("done":3)", R"("done":2e-324)");
        // Four hundred zeros and then a 1 make 1e-401 without an exponent, so a reader that looked
        // at the exponent alone would miss the underflow.
        row("long fraction that underflows", R"("done":3)", "\"done\":0." + QByteArray(400, '0') + '1');
        row("smallest subnormal", R"("done":3)", R"("done":5e-324)");
        row("string for a number", R"("version":1)", R"("version":"1")");
        row("array for an object", R"("schedule":{)", R"("schedule":[],"schedulf":{)");
        row("top-level array", "", "[]");
        row("top-level number", "", "4");
        row("array of wrong type", R"("goals":[)", R"("goals":{},"goalt":[)");
        row("element of wrong type", R"("goals":[)", R"("goals":[7,)");
        row("truncated", "", "{\"stages\":[");
        // A record that does not read, then one the parser refuses, in one
        // slice: the parser's error is the one Qt gives.
        row("bad record, then invalid UTF-8", R"("tasks":[)",
            R"("tasks":[{"version":"1"},{"title":")"
            "\xff"
            R"("},)");
        const QByteArray ownerID = Ids::text(owner).toUtf8();
        row("lower-case identifier", ownerID, ownerID.toLower());
        // Replaces the quotes together with the identifier, so the braces stand inside the string:
        // a spelling of the same id that differs from the written form.
        row("identifier with braces", '"' + ownerID + '"', "\"{" + ownerID + "}\"");
        // Each character just outside the digits' ranges, and the ranges' ends.
        for (const char c : {'/', ':', '@', 'G', '`', 'g', '-', 'a', 'f', '0', '9', 'F'}) {
            // Index 20 lies in the fourth group of an 8-4-4-4-12 identifier, whose dashes are at
            // 8, 13, 18 and 23, so a digit is replaced and the length stays 36.
            const QByteArray changed = ownerID.left(20) + c + ownerID.mid(21);
            QTest::addRow("identifier with %c", c) << ownerID << changed;
        }
        // Keeps 35 characters and adds one that takes two bytes in UTF-8: still 36 characters, but
        // 37 bytes.
        row("identifier with a non-ASCII character", ownerID, ownerID.left(35) + "\u00e9");
        // Swaps the dash at index 8 with the digit after it. The length stays 36, so the position
        // of the dash is the one thing that gives it away.
        row("identifier with a dash moved", ownerID, ownerID.left(8) + ownerID.mid(9, 1) + '-' + ownerID.mid(10));
        row("date on a day that does not exist", R"("2026-09-15T01:00:04Z")", R"("2026-02-30T01:00:04Z")");
        row("date at hour 24", R"("2026-09-15T01:00:04Z")", R"("2026-09-15T24:00:04Z")");
        row("date in year 0", R"("2026-09-15T01:00:04Z")", R"("0000-09-15T01:00:04Z")");
        // The opening quote of the old value now closes "X", so bare letters follow a finished
        // string and the text is no longer JSON.
        row("text value with a stray letter", R"("confirmationState":")", R"("confirmationState":"X)");
        row("unknown text value", R"("confirmationState":"confirmed")", R"("confirmationState":"confirmedd")");
        row("text value cut short", R"("confirmationState":"confirmed")", R"("confirmationState":"confirme")");
        row("escaped text value", R"("confirmationState":"confirmed")", R"("confirmationState":"confirm\u0065d")");
        row("date with a letter for a digit", R"("2026-09-15T01:00:04Z")", R"("2026-09-1xT01:00:04Z")");
    }
    void fastReaderReadsAsQtDoes() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        // Built by Qt from the snapshot and not by the repository, so each row starts from the
        // same form without a file being written.
        QByteArray bytes = QJsonDocument(writtenForm().snapshot().toJson()).toJson(QJsonDocument::Compact);
        if (from.isEmpty() && !to.isEmpty()) {
            bytes = to;
        } else if (!from.isEmpty()) {
            // A row whose text no longer occurs, after a change to the fixtures for instance,
            // fails here instead of quietly testing unedited bytes.
            QVERIFY(bytes.contains(from));
            bytes.replace(bytes.indexOf(from), from.size(), to);
        }
        compareReadings(bytes);
    }

    // Seeded random edits of the written form: a byte changed to one that
    // matters to some reader (digits, hex letters, quotes, escapes, date and
    // identifier punctuation, a UTF-8 lead byte), a byte dropped, or a run
    // doubled. Every reader must give what Qt's gives, value or error.
    void randomEditsReadAsQtDoes() {
        const QByteArray original = QJsonDocument(writtenForm().snapshot().toJson()).toJson(QJsonDocument::Compact);
        // The last two bytes are a UTF-8 lead byte and a continuation byte; either one put in
        // alone usually breaks the encoding. sizeof counts the closing zero, hence the - 1 where a
        // byte is picked.
        static const char alphabet[] = "0123456789afAFgG-:TZ.\\\"{}[],e +u\xc3\x80";
        for (quint32 seed = 1; seed <= 1500; ++seed) {
            // A generator for each seed makes a case depend on its number alone, so the seed
            // printed on failure is enough to repeat it.
            QRandomGenerator random(seed);
            QByteArray bytes = original;
            // One to three edits, since bounded(3) gives 0, 1 or 2. Few edits leave much of the
            // text valid, so that readers get past the beginning.
            const int edits = 1 + int(random.bounded(3));
            for (int e = 0; e < edits; ++e) {
                const qsizetype at = qsizetype(random.bounded(quint32(bytes.size())));
                switch (random.bounded(3)) {
                case 0:
                    bytes[at] = alphabet[random.bounded(quint32(sizeof(alphabet) - 1))];
                    break;
                case 1:
                    bytes.remove(at, 1);
                    break;
                default:
                    // Inserts a copy of 1 to 12 bytes in front of themselves: in "abc" at index 1
                    // with length 2 the result is "abcbc". Near the end mid() returns what is
                    // left.
                    bytes.insert(at, bytes.mid(at, 1 + qsizetype(random.bounded(12))));
                    break;
                }
            }
            compareReadings(bytes);
            // QCOMPARE in compareReadings returns from that function alone, so the loop has to ask
            // whether it failed. Stopping here keeps the first failing seed as the last thing
            // printed.
            if (QTest::currentTestFailed()) {
                qWarning("seed %u", seed);
                return;
            }
        }
    }

    // Unchanged records are written from the bytes they were read from, or
    // encoded once; either way the file is exactly what encoding the whole
    // data set with QJsonDocument gives, whatever form the file had.
    void writtenBytesMatchTheDocumentWriter_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("indented");
        const auto row = [](const char* tag, QByteArray from, QByteArray to, bool indented = false) {
            QTest::newRow(tag) << from << to << indented;
        };
        const QByteArray ownerID = Ids::text(owner).toUtf8();
        // The rows below this one keep the meaning of the records but spell it differently from
        // the writer, so the bytes read cannot simply be copied in full to the new file.
        row("written form", {}, {});
        row("indented", {}, {}, true);
        row("lower-case identifier", ownerID, ownerID.toLower());
        // 09:00:04 at +08:00 is the same instant as 01:00:04Z, which is how it has to be written
        // again.
        row("date with an offset", R"("2026-09-15T01:00:04Z")", R"("2026-09-15T09:00:04+08:00")");
        row("date with a fraction", R"("2026-09-15T01:00:04Z")", R"("2026-09-15T01:00:04.000Z")");
        row("unknown member", R"({"createdAt")", R"({"comment":"x","createdAt")");
        row("null member", R"("stages":[{)", R"("stages":[{"endsOn":null,)");
        row("escaped slash", R"(a / slash)", R"(a \/ slash)");
        row("upper-case escape", "\\u001f", "\\u001F");
        row("escaped letter", "Call", "\\u0043all");
        row("number with a fraction", R"("version":1)", R"("version":1.0)");
        row("number with an exponent", R"("done":3)", R"("done":3e0)");
        // Removes the member, so the reader has to supply the default and the writer has to put
        // the member back.
        row("default left out", R"("hasLocalCandidateEdits":false,)", "");
        // The version moves to the front (below).
        row("members out of order", R"("schemaVersion":4,)", "");
    }
    void writtenBytesMatchTheDocumentWriter() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, indented);
        const FullData data = writtenForm();
        PersistenceSnapshot s = data.snapshot();
        QByteArray bytes =
            QJsonDocument(s.toJson()).toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact);
        if (!from.isEmpty()) {
            QVERIFY(bytes.contains(from));
            bytes.replace(bytes.indexOf(from), from.size(), to);
        }
        // Index 1 is just after the opening brace. The row has removed the version from its sorted
        // place, so it ends up once in the file, at the front.
        if (QByteArrayView(QTest::currentDataTag()) == "members out of order")
            bytes.insert(1, R"("schemaVersion":4,)");
        writeAll(m_path, bytes);
        // Read again from the edited bytes, so the expectation follows what the file now says and
        // not what FullData held before the edit.
        s = PersistenceSnapshot::fromJson(Json::parseObject(bytes));

        FileAmbrelRepository repo(m_path);
        AmbrelTask changed = data.task;
        changed.title = u"Changed \u2028 \"title\""_s;
        // Changes one record, which makes the repository write the whole file: this task encoded
        // anew, the others by whichever way suits their bytes.
        repo.upsert(changed);
        s.tasks[0] = changed;
        // The history is the change's own (its bytes are checked elsewhere).
        s.history = PersistenceSnapshot::fromJson(Json::parseObject(readAll(m_path))).history;
        // The expected history was borrowed from the file itself, so the comparison below could
        // not notice a missing entry; this line does.
        QVERIFY(s.history.records[PersistenceSnapshot::tasksSlot].contains(changed.id));
        QCOMPARE(readAll(m_path), QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact));
    }

    // Another program's version, not in the written form, taken in after
    // this run has written: its records are encoded again on the next write,
    // not left out of it.
    void versionTakenInIsWrittenWhole_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("reloaded") << u"reload"_s;
        QTest::newRow("merged") << u"merge"_s;
        QTest::newRow("merged from a copy") << u"copy"_s;
    }
    void versionTakenInIsWrittenWhole() {
        QFETCH(QString, how);
        const FullData data = writtenForm();
        {
            FileAmbrelRepository first(m_path);
            data.store(first);
        }
        FileAmbrelRepository repo(m_path);
        AmbrelCapture capture = data.capture;
        capture.rawText = u"mine"_s;
        // A copy is an older version: it was made before this run's change.
        const QByteArray before = readAll(m_path);
        // In the copy case this run makes a change that the copy lacks. In the other two
        // writeNow() gives the repository a write of its own while the records stay as they were.
        if (how == u"copy")
            repo.upsert(capture);
        else
            repo.writeNow();

        PersistenceSnapshot theirs =
            PersistenceSnapshot::fromJson(Json::parseObject(how == u"copy" ? before : readAll(m_path)));
        // The title marks the other program's version, and the higher version number makes its
        // task the newer one.
        theirs.tasks[0].title = u"theirs"_s;
        theirs.tasks[0].version += 1;
        // Indentation alone takes the file out of the written form, so no record can be passed on
        // by its position in the old bytes.
        const QByteArray indented = QJsonDocument(theirs.toJson()).toJson(QJsonDocument::Indented);
        const QString copy = m_path + u".copy"_s;
        writeAll(how == u"copy" ? copy : m_path, indented);
        // Three ways for the same version to get into memory; each must report that it changed
        // something, or the write below would prove nothing.
        if (how == u"reload")
            QVERIFY(repo.reloadFromFile());
        else if (how == u"merge")
            QVERIFY(repo.mergeFromFile()->changedMemory);
        else
            QVERIFY(repo.mergeCopy(copy, false)->changedMemory);

        // An unrelated edit triggers the next write. The task taken in is not touched again, so it
        // reaches the file only if its record is encoded from memory.
        AmbrelGoal goal = data.goal;
        goal.title = u"after"_s;
        repo.upsert(goal);
        const QByteArray written = readAll(m_path);
        const PersistenceSnapshot s = PersistenceSnapshot::fromJson(Json::parseObject(written));
        // Parsing the file and writing it with Qt must give the same bytes, which shows that the
        // merged file is back in the written form throughout.
        QCOMPARE(written, QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact));
        QCOMPARE(s.tasks.at(0).title, u"theirs"_s);
        QCOMPARE(s.goals.at(0).title, u"after"_s);
        // The copy was older than this run's edit, so "mine" must survive the merge. In the other
        // cases the edited capture was never stored and the original text stands.
        QCOMPARE(s.captures.at(0).rawText, how == u"copy" ? u"mine"_s : data.capture.rawText);
        QCOMPARE(s.agentProgressRecords.size(), 1);
    }

    // This run's change keeps its milliseconds in memory, the file whole
    // seconds: a version that holds the same records as the file holds them
    // is no change of memory and nothing to write (else every copy of this
    // run's own version read back wrote the same bytes again).
    void sameRecordsInTheFileChangeNothing_data() {
        QTest::addColumn<bool>("copy");
        QTest::newRow("the file in another layout") << false;
        QTest::newRow("a copy of the file") << true;
    }
    void sameRecordsInTheFileChangeNothing() {
        QFETCH(bool, copy);
        const AmbrelStage s = stage();
        AmbrelTask t = task(s);
        // The 640 milliseconds exist in memory alone: the file holds at(3) as a whole second, so
        // comparing the two times directly would report a difference.
        t.updatedAt = at(3).addMSecs(640);
        const auto writer = std::make_shared<ControlledWriter>();
        FileAmbrelRepository repo(m_path, writer);
        repo.upsert(s);
        repo.upsert(t);
        // Counted after both upserts, so that the last check sees just the writes a merge would
        // add.
        const int writes = writer->writes;
        // Same records, other bytes: the repository cannot recognise its own version by comparing
        // the file with what it last wrote.
        const QByteArray indented =
            QJsonDocument(Json::parseObject(readAll(m_path))).toJson(QJsonDocument::Indented);
        const QString other = copy ? m_path + u".copy"_s : m_path;
        writeAll(other, indented);

        const std::optional<FileAmbrelRepository::Merge> merge = copy ? repo.mergeCopy(other, false) : repo.mergeFromFile();
        QVERIFY(merge);
        QVERIFY(!merge->changedMemory);
        QVERIFY(!merge->needsWrite);
        // Taking over the file's time would cut 640 milliseconds off the task in memory, without
        // any change having been made.
        QCOMPARE(repo.fetchTasks().first().updatedAt, t.updatedAt);
        QCOMPARE(writer->writes, writes);
    }

    // Each change counts once for the machine that made it, under the name
    // it keeps from one run to the next; a removed capture leaves a
    // tombstone; a batch taken back takes its counts back; and the file
    // stays in the written form, so the next start reads it record by record.
    void historyIsWrittenAndReadBack() {
        // Lies beside the data folder and not in it, so the name of the machine does not travel
        // with the data.
        const QString machineFile = QFileInfo(m_path).absolutePath() + u"-state/machine"_s;
        const AmbrelStage s = stage();
        AmbrelTask t = task(s);
        const AmbrelCapture c = capture();
        QString name;
        {
            FileAmbrelRepository repo(m_path);
            repo.keepMachineIn(machineFile);
            // Asked for after keepMachineIn(), which ties the name to the file; the changes that
            // follow are counted under it.
            name = repo.machine();
            repo.upsert(s);
            repo.upsert(t);
            repo.upsert(c);
            t.title = u"later"_s;
            ++t.version;
            repo.upsert(t);
            repo.deleteCapture(c.id);
            // A copy is edited, so t still matches what is stored after the batch has failed and
            // can be used for the next change.
            AmbrelTask untaken = t;
            untaken.title = u"taken back"_s;
            ++untaken.version;
            // The exception has to come through performBatch() to the caller, and the upsert made
            // before it has to be undone, its count included.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, repo.performBatch([&] {
                repo.upsert(untaken);
                throw std::runtime_error("no");
            }));
        }
        QCOMPARE(QString::fromLatin1(readAll(machineFile).trimmed()), name);
        const QByteArray bytes = readAll(m_path);
        // Parsing and writing again with Qt changes nothing, so the history too is compact with
        // sorted keys. scan() on the next line confirms that it is accepted for reading record by
        // record.
        QCOMPARE(bytes, QJsonDocument(Json::parseObject(bytes)).toJson(QJsonDocument::Compact));
        QVERIFY(DataFileLayout::scan(bytes));
        const QString id = t.id.toString(QUuid::WithoutBraces).toUpper();
        const QJsonObject revisions = Json::parseObject(bytes).value(u"revisions"_s).toObject();
        const QJsonObject todo = revisions[u"records"_s][u"tasks"_s][id].toObject();
        // Two counts: storing the task and renaming it. The batch taken back would have made it
        // three.
        QCOMPARE(todo[u"v"_s].toObject(), (QJsonObject{{name, 2}}));
        QCOMPARE(todo[u"f"_s][u"title"_s].toArray().at(0).toString(), name);
        // The capture is gone from the records, yet its id must still be listed under the removed
        // ones.
        QVERIFY(!revisions[u"removed"_s][u"captures"_s][c.id.toString(QUuid::WithoutBraces).toUpper()].isUndefined());

        FileAmbrelRepository again(m_path);
        again.keepMachineIn(machineFile);
        // The same name file gives the same name, so the next change raises the count from 2 to 3
        // instead of starting a second counter.
        QCOMPARE(again.machine(), name);
        t.title = u"third"_s;
        ++t.version;
        again.upsert(t);
        const QJsonObject after = Json::parseObject(readAll(m_path)).value(u"revisions"_s).toObject();
        QCOMPARE(after[u"records"_s][u"tasks"_s][id][u"v"_s].toObject(), (QJsonObject{{name, 3}}));
        // A name that does not read is made anew.
        writeAll(machineFile, "??\n");
        FileAmbrelRepository third(m_path);
        third.keepMachineIn(machineFile);
        QVERIFY(third.machine() != name);
        QCOMPARE(QString::fromLatin1(readAll(machineFile).trimmed()), third.machine());
    }

    // A data file that went back in time (a stale folder carried over it
    // while Ambrel was closed) is caught at the next start: what this
    // machine last wrote is offered, outside the data folder, and holds the
    // change the file lost; let go, it is offered no more. A file that holds
    // this machine's last write, or a machine made anew, offers nothing.
    void aFileThatWentBackOffersWhatThisMachineWrote() {
        const QString machineFile = QFileInfo(m_path).absolutePath() + u"-state/machine"_s;
        const AmbrelStage s = stage();
        AmbrelTask t = task(s, u"first"_s);
        QByteArray stale;
        {
            FileAmbrelRepository repo(m_path);
            repo.keepMachineIn(machineFile);
            repo.upsert(s);
            repo.upsert(t);
            // Taken between the two saves: it has the task under its first title and lacks the
            // rename. Written back later, it plays the part of the stale file.
            stale = readAll(m_path);
            t.title = u"renamed since"_s;
            ++t.version;
            repo.upsert(t);
        }
        {
            FileAmbrelRepository current(m_path);
            current.keepMachineIn(machineFile);
            // Nothing has gone back yet, so an ordinary restart must not offer anything.
            QVERIFY(!current.olderFileOffer());
        }
        writeAll(m_path, stale);
        {
            FileAmbrelRepository repo(m_path);
            repo.keepMachineIn(machineFile);
            const std::optional<QString> offer = repo.olderFileOffer();
            QVERIFY(offer);
            // The slash matters: the "-state" folder has the data folder's path as its beginning,
            // and without the slash a file in it would count as being inside.
            QVERIFY(!offer->startsWith(QFileInfo(m_path).absolutePath() + u'/'));
            // Opening takes the file as it stands; the lost rename comes back through the merge
            // below and not by itself.
            QCOMPARE(repo.fetchTasks().first().title, u"first"_s);
            const std::optional<FileAmbrelRepository::Merge> merge = repo.mergeCopy(*offer, false);
            QVERIFY(merge && merge->changedMemory);
            QCOMPARE(repo.fetchTasks().first().title, u"renamed since"_s);
            // Asked again before an answer: still offered.
            FileAmbrelRepository again(m_path);
            again.keepMachineIn(machineFile);
            QCOMPARE(again.olderFileOffer(), offer);
            again.forgetOlderFileOffer();
        }
        FileAmbrelRepository answered(m_path);
        answered.keepMachineIn(machineFile);
        QVERIFY(!answered.olderFileOffer());
        // This machine's name made anew: its last write is another's.
        writeAll(m_path, stale);
        // Without the name file the machine gets a new name. The stale file is back in place, so
        // the name is what makes the difference from the case above.
        QVERIFY(QFile::remove(machineFile));
        FileAmbrelRepository anew(m_path);
        anew.keepMachineIn(machineFile);
        QVERIFY(!anew.olderFileOffer());
    }

    // A file without history (an older Ambrel's) opens as it is, and only
    // what changes gains history: a start writes nothing, and the first
    // write adds the changed record's.
    void aFileWithoutHistoryGainsItAtTheFirstWrite() {
        const AmbrelStage s = stage();
        const AmbrelTask kept = task(s, u"kept"_s);
        AmbrelTask changed = task(s, u"changed"_s);
        changed.id = QUuid::createUuid();
        {
            FileAmbrelRepository repo(m_path);
            repo.upsert(s);
            repo.upsert(kept);
            repo.upsert(changed);
        }
        // Taking the history out of a file just written gives the same records as a file that
        // never had one.
        QJsonObject old = Json::parseObject(readAll(m_path));
        old.remove(u"revisions"_s);
        const QByteArray oldBytes = QJsonDocument(old).toJson(QJsonDocument::Compact);
        writeAll(m_path, oldBytes);
        auto writer = std::make_shared<ControlledWriter>();
        FileAmbrelRepository repo(m_path, writer);
        // The writer counts from its creation, so this covers the opening; the bytes are compared
        // as well.
        QCOMPARE(writer->writes, 0);
        QCOMPARE(readAll(m_path), oldBytes);
        changed.title = u"changed again"_s;
        ++changed.version;
        repo.upsert(changed);
        const QJsonObject tasks =
            Json::parseObject(readAll(m_path)).value(u"revisions"_s)[u"records"_s][u"tasks"_s].toObject();
        // Comparing the complete list of keys shows both that the changed task gained an entry and
        // that the kept one did not.
        QCOMPARE(tasks.keys(), QStringList{changed.id.toString(QUuid::WithoutBraces).toUpper()});
    }

    // The history is kept entry by entry as the file holds it: a change
    // adds to the changed record's, and every other entry (another todo's,
    // a tombstone) is written back as it was, however the file wrote ids
    // and whatever else the history held.
    void historyKeptThroughAChange_data() {
        QTest::addColumn<QString>("form");
        QTest::newRow("as written") << u"written"_s;
        QTest::newRow("ids in lower case") << u"lower"_s;
        QTest::newRow("another member beside") << u"other"_s;
    }
    void historyKeptThroughAChange() {
        QFETCH(QString, form);
        const AmbrelStage s = stage();
        AmbrelTask kept = task(s, u"kept"_s);
        AmbrelTask changed = task(s, u"changed"_s);
        changed.id = QUuid::createUuid();
        const AmbrelCapture c = capture();
        const QString machineFile = QFileInfo(m_path).absolutePath() + u"-state/machine"_s;
        {
            FileAmbrelRepository repo(m_path);
            repo.keepMachineIn(machineFile);
            repo.upsert(s);
            repo.upsert(kept);
            repo.upsert(changed);
            repo.upsert(c);
            repo.deleteCapture(c.id);
            kept.title = u"kept, renamed"_s;
            ++kept.version;
            repo.upsert(kept);
        }
        // Read before the file is respelled, so it holds the entries under their usual upper-case
        // ids, whichever form the row then gives the file.
        const QJsonObject before = Json::parseObject(readAll(m_path)).value(u"revisions"_s).toObject();
        const auto keyOf = [](const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); };
        QByteArray bytes = readAll(m_path);
        if (form == u"lower"_s) {
            // Replaces each of these ids wherever it occurs, in the records as well as in the
            // history. The stage keeps its upper-case id.
            for (const QUuid& id : {kept.id, changed.id, c.id})
                bytes.replace(keyOf(id).toLatin1(), keyOf(id).toLower().toLatin1());
        } else if (form == u"other"_s) {
            QJsonObject o = Json::parseObject(bytes);
            QJsonObject r = o.value(u"revisions"_s).toObject();
            // A member beside "records" and "removed" that the lookups below do not read; the
            // entries have to be kept although it is there.
            r.insert(u"later"_s, QJsonObject{{u"x"_s, 1}});
            o.insert(u"revisions"_s, r);
            bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
        }
        writeAll(m_path, bytes);
        {
            FileAmbrelRepository repo(m_path);
            repo.keepMachineIn(machineFile);
            changed.title = u"changed again"_s;
            ++changed.version;
            repo.upsert(changed);
        }
        const QByteArray written = readAll(m_path);
        QCOMPARE(written, QJsonDocument(Json::parseObject(written)).toJson(QJsonDocument::Compact));
        const QJsonObject after = Json::parseObject(written).value(u"revisions"_s).toObject();
        // Looks an id up in upper case, so in the lower-case row the entries are found only if the
        // save has written them back in the usual spelling. A path that does not exist gives an
        // empty object.
        const auto entry = [&](const QJsonObject& r, const char* section, const char* array, const QUuid& id) {
            return r[QLatin1StringView(section)][QLatin1StringView(array)][keyOf(id)].toObject();
        };
        QCOMPARE(entry(after, "records", "tasks", kept.id), entry(before, "records", "tasks", kept.id));
        // Two entries that are both missing would compare as equal empty objects, so the one that
        // was found must also have content. The tombstone is treated the same way.
        QVERIFY(!entry(after, "records", "tasks", kept.id).isEmpty());
        QCOMPARE(entry(after, "removed", "captures", c.id), entry(before, "removed", "captures", c.id));
        QVERIFY(!entry(after, "removed", "captures", c.id).isEmpty());
        QCOMPARE(entry(after, "records", "stages", s.id), entry(before, "records", "stages", s.id));
        // One count more than it had, not a history begun again.
        const QJsonObject was = entry(before, "records", "tasks", changed.id)[u"v"_s].toObject();
        const QJsonObject now = entry(after, "records", "tasks", changed.id)[u"v"_s].toObject();
        QCOMPARE(now.size(), 1);
        // The task had one count, from being stored, and now has two. The shared machine file
        // keeps both under one name, which is why a single member is expected.
        QCOMPARE(now.begin().value().toInteger(), was.value(now.begin().key()).toInteger() + 1);
    }

    // A date the reader would refuse is refused before it is stored, so the
    // file keeps opening.
    void unwritableDatesAreRefused_data() {
        QTest::addColumn<QDateTime>("start");
        // An invalid QDateTime; the other two rows are valid dates that do not fit a year of four
        // digits from 0001 to 9999. Qt's calendar has no year 0, so year -1 comes directly before
        // year 1.
        QTest::newRow("unset") << QDateTime();
        QTest::newRow("year 10000") << QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("before year 1") << QDateTime(QDate(-1, 12, 31), QTime(0, 0), Qt::UTC);
    }
    void unwritableDatesAreRefused() {
        QFETCH(QDateTime, start);
        const AmbrelStage kept = stage();
        {
            FileAmbrelRepository repo(m_path);
            repo.upsert(kept);
            AmbrelStage bad = stage(u"bad"_s);
            bad.startsOn = start;
            QVERIFY_THROWS_EXCEPTION(JsonEncodeError, repo.upsert(bad));
            // The refusal must come before the record reaches memory, or a later save of something
            // else would meet it again.
            QCOMPARE(repo.fetchStages(), QList<AmbrelStage>{kept});
        }
        QCOMPARE(FileAmbrelRepository(m_path).fetchStages(), QList<AmbrelStage>{kept});
    }

    void fractionsOfASecondAreNotWritten() {
        AmbrelStage s = stage();
        AmbrelTask t = task(s);
        // 750 milliseconds would round up to the next second; the expected 01:00:00Z shows that
        // the fraction is cut off.
        t.createdAt = at(0).addMSecs(750);
        {
            FileAmbrelRepository repo(m_path);
            repo.upsert(s);
            repo.upsert(t);
        }
        QVERIFY(readAll(m_path).contains(R"("createdAt":"2026-09-15T01:00:00Z")"));
        QCOMPARE(FileAmbrelRepository(m_path).fetchTasks().first().createdAt, at(0));
    }

    // Older files read with the same rules and are rewritten as version 4 at
    // once, before any change.
    void upgrades_data() {
        // An undefined value means that the key is left out, while null is written as null; both
        // have to be upgraded.
        QTest::addColumn<QJsonValue>("version");
        // True leaves "goals" out of the file and false writes it as null. The other arrays are
        // missing either way, so both forms of an empty list are read.
        QTest::addColumn<bool>("dropArrays");
        QTest::newRow("no version") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("null version") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("version 1") << QJsonValue(1) << true;
        QTest::newRow("version 2") << QJsonValue(2) << true;
        QTest::newRow("version 3") << QJsonValue(3) << false;
    }
    void upgrades() {
        QFETCH(QJsonValue, version);
        QFETCH(bool, dropArrays);
        const AmbrelStage s = stage();
        const AmbrelTask t = task(s);
        QJsonObject o;
        o.insert(u"stages"_s, QJsonArray{s.toJson()});
        o.insert(u"tasks"_s, QJsonArray{t.toJson()});
        if (!dropArrays)
            o.insert(u"goals"_s, QJsonValue::Null);
        if (!version.isUndefined())
            o.insert(u"schemaVersion"_s, version);
        // A key the current form does not know. The exact comparison of the keys below shows that
        // the upgrade drops it.
        o.insert(u"legacyExtra"_s, true);
        writeAll(m_path, QJsonDocument(o).toJson());

        FileAmbrelRepository repo(m_path);
        // Read right after opening, so the rewrite was made by the constructor. The keys are those
        // without history, because an upgrade changes no record.
        const QJsonObject rewritten = fileObject(m_path);
        QCOMPARE(rewritten.keys(), allKeys);
        QCOMPARE(rewritten.value(u"schemaVersion").toInteger(), 4);
        QCOMPARE(repo.fetchTasks(), QList<AmbrelTask>{t});
        QCOMPARE(FileAmbrelRepository(m_path).fetchStages(), QList<AmbrelStage>{s});
    }

    void emptyObjectUpgradesToEmptyDataSet() {
        writeAll(m_path, "{}");
        FileAmbrelRepository repo(m_path);
        QVERIFY(repo.fetchTasks().isEmpty());
        const QJsonObject o = fileObject(m_path);
        QCOMPARE(o.keys(), allKeys);
        // An empty list for each kind must be written out; the version is skipped because it is a
        // number.
        for (const QString& key : allKeys)
            if (key != u"schemaVersion")
                QCOMPARE(o.value(key).toArray().size(), 0);
    }

    // A current file is only read; an extra key or a null array stays on disk
    // until the first change rewrites the file without it.
    void currentVersionIsNotRewrittenOnOpen() {
        const QByteArray bytes = R"({"schemaVersion":4,"tasks":null,"somethingElse":[1,2]})";
        writeAll(m_path, bytes);
        FileAmbrelRepository repo(m_path);
        QVERIFY(repo.fetchTasks().isEmpty());
        QCOMPARE(readAll(m_path), bytes);
        repo.upsert(stage());
        QCOMPARE(fileObject(m_path).keys(), allKeysWithHistory);
    }

    // Nothing that cannot be read is ever replaced: the bytes stay as they
    // were and no stray file is left next to them.
    void unreadableFileIsLeftUntouched_data() {
        // "reason" may be empty, in which case any JsonDecodeError will do. Rows that set it check
        // that the message names the actual problem.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<qint64>>("unsupportedVersion"); // absent: a decoding error
        QTest::addColumn<QString>("reason"); // what the decoding error must name
        // Left empty on purpose and named so that the rows below read clearly.
        const std::optional<qint64> decoding;
        const AmbrelStage s = stage();
        const QByteArray valid = QJsonDocument(QJsonObject{{u"schemaVersion"_s, 4},
                                                           {u"stages"_s, QJsonArray{s.toJson()}},
                                                           {u"tasks"_s, QJsonArray{task(s).toJson()}}})
                                     .toJson(QJsonDocument::Compact);
        // A complete task without one required field, so the title is the only thing that can be
        // refused.
        QJsonObject untitled = task(s).toJson();
        untitled.remove(u"title"_s);
        QTest::newRow("zero bytes") << QByteArray() << decoding << QString();
        QTest::newRow("top-level array") << QByteArray("[]") << decoding << QString();
        QTest::newRow("not JSON") << QByteArray("schemaVersion = 4") << decoding << QString();
        QTest::newRow("truncated") << valid.left(valid.size() / 2) << decoding << QString();
        QTest::newRow("version as text") << QByteArray(R"({"schemaVersion":"4"})") << decoding << QString();
        QTest::newRow("fractional version") << QByteArray(R"({"schemaVersion":2.5})") << decoding << QString();
        QTest::newRow("number as stage") << QByteArray(R"({"schemaVersion":4,"stages":[7]})") << decoding << QString();
        QTest::newRow("array of wrong type") << QByteArray(R"({"schemaVersion":4,"goals":{}})") << decoding << QString();
        QTest::newRow("task without title")
            << QJsonDocument(QJsonObject{{u"tasks"_s, QJsonArray{untitled}}}).toJson() << decoding << QString();
        // Versions outside what is supported, whether below (0 and -1) or above the current 4, are
        // well-formed numbers. They must therefore raise PersistenceError with that number and not
        // a decoding error.
        QTest::newRow("version 0") << QByteArray(R"({"schemaVersion":0})") << std::optional<qint64>(0) << QString();
        QTest::newRow("version 5") << QByteArray(R"({"schemaVersion":5,"tasks":[]})")
                                   << std::optional<qint64>(5) << QString();
        QTest::newRow("version 7") << QByteArray(R"({"schemaVersion":7})") << std::optional<qint64>(7) << QString();
        QTest::newRow("number that underflows")
            << QByteArray(R"({"schemaVersion":4,"x":1e-400})") << decoding << QString();
        QTest::newRow("negative version")
            << QByteArray(R"({"schemaVersion":-1})") << std::optional<qint64>(-1) << QString();
        // A key held twice reads as neither value: a bad merge's second empty
        // list must not open as no todos at all.
        QTest::newRow("top-level key twice")
            << valid.left(valid.size() - 1) + R"(,"tasks":[]})" << decoding
            << u"数据文件中的待办列表（tasks）出现了不止一次"_s;
        // Named as the user knows the list, with the key to mend by hand.
        QTest::newRow("records key twice")
            << valid.left(valid.size() - 1) + R"(,"contextRecords":[],"contextRecords":[]})" << decoding
            << u"数据文件中的记录列表（contextRecords）出现了不止一次"_s;
        QTest::newRow("unknown key twice")
            << valid.left(valid.size() - 1) + R"(,"extra":1,"extra":2})" << decoding
            << u"数据文件顶层的键“extra”出现了不止一次"_s;
        QByteArray twiceInRecord = valid;
        twiceInRecord.replace(R"("title":)", R"("title":"Other","title":)");
        QTest::newRow("record key twice") << twiceInRecord << decoding
                                          << u"数据文件的待办列表（tasks）中有一条的字段“title”出现了不止一次"_s;
        // The escape stands for t, so the two keys are equal only once it has been decoded.
        // Comparing raw bytes would find two different names.
        QByteArray escapedTwice = valid;
        escapedTwice.replace(R"("title":)", R"("title":"Other","\u0074itle":)");
        QTest::newRow("record key twice, once escaped") << escapedTwice << decoding << u"title"_s;
        const QString text = QString::fromUtf8(valid);
        // Two bytes for each UTF-16 unit, in the byte order of the machine; the row with a mark
        // puts the little-endian one in front.
        QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QTest::newRow("UTF-16 without a mark") << utf16 << decoding << u"UTF-16"_s;
        QTest::newRow("UTF-16 with a mark") << QByteArray("\xff\xfe") + utf16 << decoding << u"UTF-16"_s;
        // 0xE9 is a whole character in Latin-1, but in UTF-8 it announces two more bytes, and a
        // quote follows instead.
        QTest::newRow("Latin-1") << QByteArray("{\"schemaVersion\":4,\"x\":\"caf\xe9\"}") << decoding
                                 << u"UTF-8"_s;
        // Too small is refused as too large is, never saturated.
        QByteArray tooLarge = valid, tooSmall = valid;
        // 2^63 and -2^63 - 1, each one step outside the signed 64-bit range.
        tooLarge.replace(R"("version":1)", R"("version":9223372036854775808)");
        tooSmall.replace(R"("version":1)", R"("version":-9223372036854775809)");
        QTest::newRow("integer too large") << tooLarge << decoding << u"in range"_s;
        QTest::newRow("integer too small") << tooSmall << decoding << u"in range"_s;
        QTest::newRow("version too small")
            << QByteArray(R"({"schemaVersion":-9223372036854775809})") << decoding << u"in range"_s;
    }
    void unreadableFileIsLeftUntouched() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<qint64>, unsupportedVersion);
        QFETCH(QString, reason);
        writeAll(m_path, bytes);
        // Shared with the repository so that the count can still be read after the constructor has
        // thrown.
        const auto writer = std::make_shared<ControlledWriter>();
        if (!unsupportedVersion) {
            try {
                FileAmbrelRepository repo(m_path, writer);
                // Reached when the opening wrongly succeeds. An exception of another type is not
                // caught here and fails the test too.
                QFAIL("opened");
            } catch (const JsonDecodeError& e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
            }
        } else {
            try {
                FileAmbrelRepository repo(m_path, writer);
                QFAIL("opened");
            } catch (const PersistenceError& e) {
                QCOMPARE(e, PersistenceError::schemaVersion(*unsupportedVersion));
            }
        }
        QCOMPARE(writer->writes, 0);
        QCOMPARE(readAll(m_path), bytes);
        // The folder must hold the data file and nothing else, hidden files included: no backup,
        // lock or temporary copy.
        QCOMPARE(QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"ambrel-v1.json"_s});
    }

    // A save killed while it commits leaves its temporary copy beside the
    // file. Opening removes such copies of ours, and nothing else.
    void saveLeftoversAreRemovedOnOpen_data() {
        QTest::addColumn<QString>("name");
        // Held as int because the enum is not registered for test tables; the switch in the slot
        // compares it with the enumerators.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("removed");
        const auto row = [](const char* tag, const QString& name, Leftover kind, bool removed) {
            QTest::newRow(tag) << name << int(kind) << removed;
        };
        // Taken together, the rows draw the line: the data file's own name, a dot and six letters
        // of mixed case is a leftover. Six letters in one case, a capitalised word, a digit, a
        // seventh letter or another file's name are left alone.
        row("leftover", u"ambrel-v1.json.kQzWbX"_s, regular, true);
        // The same six letters, wrapped in a prefix and ".tmp". Without them, as in the next row,
        // the file belongs to another program.
        row("leftover of a guarded write", u"~syncthing~ambrel-v1.json.kQzWbX.tmp"_s, regular, true);
        row("another program's temporary file", u"~syncthing~ambrel-v1.json.tmp"_s, regular, false);
        row("leftover beside a link's target", u"data.json.JqaWvZ"_s, besideLinkTarget, true);
        row("leftover of a file that does not open", u"ambrel-v1.json.kQzWbX"_s, fileNotOpened, false);
        row("word in lower case", u"ambrel-v1.json.broken"_s, regular, false);
        row("capitalised word", u"ambrel-v1.json.Backup"_s, regular, false);
        row("word in upper case", u"ambrel-v1.json.BACKUP"_s, regular, false);
        row("with a digit", u"ambrel-v1.json.kQz1bX"_s, regular, false);
        row("seven letters", u"ambrel-v1.json.kQzWbXy"_s, regular, false);
        row("lock file", u"ambrel-v1.json.lock"_s, regular, false);
        row("another file's leftover", u"other.json.kQzWbX"_s, regular, false);
        row("symlink", u"ambrel-v1.json.kQzWbX"_s, symbolicLink, false);
        row("folder", u"ambrel-v1.json.kQzWbX"_s, directory, false);
        row("another user's file", u"ambrel-v1.json.kQzWbX"_s, othersFile, false);
        row("the data file itself", u"ambrel-v1.json.kQzWbX"_s, dataFileItself, false);
    }
    void saveLeftoversAreRemovedOnOpen() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(bool, removed);
        const QString folder = QFileInfo(m_path).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        // Already the current version, so opening has no upgrade to write and the data file can be
        // compared byte for byte afterwards.
        const QByteArray data = R"({"schemaVersion":4})";
        QString leftover = folder + u'/' + name;
        QString dataFile = m_path;
        switch (kind) {
        case symbolicLink:
            writeAll(folder + u"/kept.json"_s, "kept");
            QVERIFY(QFile::link(folder + u"/kept.json"_s, leftover));
            break;
        case directory:
            QVERIFY(QDir().mkpath(leftover));
            break;
        case othersFile:
            // Changing the owner of a file needs root, so other users skip this row.
            if (::geteuid() != 0)
                QSKIP("only root makes a file of another user");
            writeAll(leftover, data);
            QCOMPARE(::chown(QFile::encodeName(leftover).constData(), 65534, 65534), 0);
            break;
        case dataFileItself:
            writeAll(leftover, data);
            // A relative link, resolved in its own folder: m_path points to a file that is named
            // like a leftover. Removing that file would remove the data.
            QVERIFY(QFile::link(name, m_path));
            break;
        // The leftover is named after the link's target and lies beside it, so it is found only if
        // the link is resolved before the folder is searched.
        case besideLinkTarget:
            dataFile = folder + u"/elsewhere/data.json"_s;
            leftover = folder + u"/elsewhere/"_s + name;
            writeAll(dataFile, data);
            writeAll(leftover, data);
            QVERIFY(QFile::link(dataFile, m_path));
            break;
        default:
            writeAll(leftover, data);
        }
        // In the two cases left out, m_path is already a link to a file that has its content. For
        // fileNotOpened a lone brace makes the opening fail.
        if (kind != dataFileItself && kind != besideLinkTarget)
            writeAll(m_path, kind == fileNotOpened ? QByteArray("{") : data);
        const QByteArray before = readAll(dataFile);

        if (kind == fileNotOpened)
            QVERIFY_THROWS_EXCEPTION(JsonDecodeError, FileAmbrelRepository repo(m_path));
        else
            FileAmbrelRepository repo(m_path);
        // exists() follows links, so a link whose target had been removed would seem to be gone;
        // isSymLink() still counts it as present.
        QCOMPARE(QFileInfo::exists(leftover) || QFileInfo(leftover).isSymLink(), !removed);
        QCOMPARE(readAll(dataFile), before);
        if (kind == symbolicLink)
            QCOMPARE(readAll(folder + u"/kept.json"_s), QByteArray("kept"));
    }

    // Large arrays are read and written in slices; order and failures are
    // those of a plain sequential pass.
    void largeArraysKeepTheirOrder() {
        const AmbrelStage s = stage();
        QList<AmbrelTask> tasks;
        {
            FileAmbrelRepository repo(m_path);
            // Stores 1301 records as one batch, and keeps the tasks in the order in which they
            // were stored for the comparison.
            repo.performBatch([&] {
                repo.upsert(s);
                for (int i = 0; i < 1300; ++i) {
                    tasks.append(task(s, u"Task %1"_s.arg(i)));
                    repo.upsert(tasks.last());
                }
            });
        }
        QCOMPARE(FileAmbrelRepository(m_path).fetchTasks(), tasks);

        QJsonObject o = fileObject(m_path);
        QJsonArray array = o.value(u"tasks").toArray();
        // Two faults far apart: entry 1100 lacks its owner and entry 1200 is no object. A pass
        // from the front meets 1100 first, so "ownerID: missing" has to be reported even if a
        // later slice fails earlier in time.
        QJsonObject late = array.at(1100).toObject();
        late.remove(u"ownerID"_s);
        array.replace(1100, late);
        array.replace(1200, 7);
        o.insert(u"tasks"_s, array);
        writeAll(m_path, QJsonDocument(o).toJson());
        try {
            FileAmbrelRepository repo(m_path);
            QFAIL("opened");
        } catch (const JsonDecodeError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), u"ownerID: missing"_s);
        }
    }

    // Arrays are read together, yet the failure reported is the first one in
    // the order the arrays are read.
    void firstFailureInReadingOrder_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The expected messages show the order: stages before tasks, tasks before goals. It is not
        // alphabetical, as that would report the bad goal first in the second row. In the third
        // row the null array is no error.
        QTest::newRow("bad stage, then an array of wrong type")
            << QByteArray(R"({"stages":[7],"tasks":"none"})") << u"stages[0]: expected an object"_s;
        QTest::newRow("array of wrong type, then a bad goal")
            << QByteArray(R"({"tasks":{},"goals":[true]})") << u"tasks: expected an array"_s;
        QTest::newRow("bad stage, then a null array and an array of wrong type")
            << QByteArray(R"({"stages":[[]],"tasks":null,"operations":7})")
            << u"stages[0]: expected an object"_s;
    }
    void firstFailureInReadingOrder() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        writeAll(m_path, bytes);
        try {
            FileAmbrelRepository repo(m_path);
            QFAIL("opened");
        } catch (const JsonDecodeError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }

    void folderInPlaceOfFile() {
        // Makes a folder with the name of the data file. Something is there, so this must be a
        // read error and not an empty start.
        QDir().mkpath(m_path);
        try {
            FileAmbrelRepository repo(m_path);
            QFAIL("opened");
        } catch (const DataFileError& e) {
            QCOMPARE(e.kind(), DataFileError::read);
        }
        QVERIFY(QFileInfo(m_path).isDir());
    }

    // Only a path where plainly nothing is starts an empty data set. One that
    // cannot be examined fails the opening, and nothing is written: the first
    // save would otherwise create a symlink's target elsewhere or replace it.
    void pathThatCannotBeExamined_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("dangling symlink") << 0;
        QTest::newRow("symlink loop") << 1;
        QTest::newRow("file in place of its folder") << 2;
        QTest::newRow("folder without search permission") << 3;
    }
    void pathThatCannotBeExamined() {
        QFETCH(int, kind);
        const QString folder = QFileInfo(m_path).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        const QString other = folder + u"/other.json"_s;
        QString path = m_path;
        if (kind == 0) {
            // The target does not exist, so a plain check for existence would say that there is no
            // data file yet.
            QVERIFY(QFile::link(other, m_path));
        } else if (kind == 1) {
            // Two links that point to each other; resolving either one never ends at a file.
            QVERIFY(QFile::link(other, m_path));
            QVERIFY(QFile::link(m_path, other));
        } else if (kind == 2) {
            writeAll(folder + u"/blocker"_s, "not a folder");
            // A path that runs through a regular file, so the lookup fails at "blocker" and not at
            // the last name.
            path = folder + u"/blocker/ambrel-v1.json"_s;
        } else {
            // The permission does not stop root, so the row would open an empty data set and show
            // nothing.
            if (::geteuid() == 0)
                QSKIP("root searches every folder");
            QVERIFY(QDir().mkpath(folder + u"/locked"_s));
            path = folder + u"/locked/ambrel-v1.json"_s;
            // Without the execute bit a folder can be listed by its owner, but nothing inside it
            // can be examined, so whether the file exists stays unknown.
            QFile::setPermissions(folder + u"/locked"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        const auto writer = std::make_shared<ControlledWriter>();
        try {
            FileAmbrelRepository repo(path, writer);
            QFAIL("opened");
        } catch (const DataFileError& e) {
            QCOMPARE(e.kind(), DataFileError::read);
        }
        QCOMPARE(writer->writes, 0);
        // Gives the search permission back, so that the folder can be examined and removed again.
        if (kind == 3)
            QFile::setPermissions(folder + u"/locked"_s,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (kind <= 1)
            QVERIFY(QFileInfo(m_path).isSymLink());
        // Looks for a file as well as a link at the target, since a save through the dangling link
        // would have created one there.
        if (kind == 0)
            QVERIFY(!QFileInfo::exists(other) && !QFileInfo(other).isSymLink());
        if (kind == 2)
            QCOMPARE(readAll(folder + u"/blocker"_s), QByteArray("not a folder"));
    }

    // A symlink to a data file elsewhere is opened, and saves go to its target.
    void symlinkToTheDataFileIsFollowed() {
        const QString target = m_dir.filePath(u"linked-target/ambrel-v1.json"_s);
        // The temporary repository is gone at the end of the statement, so the file is complete
        // before the link to it is opened.
        FileAmbrelRepository(target).upsert(stage(u"一"_s));
        QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
        QVERIFY(QFile::link(target, m_path));

        FileAmbrelRepository repo(m_path);
        QCOMPARE(repo.fetchStages().size(), 1);
        repo.upsert(stage(u"二"_s));
        // Replacing m_path itself by a new file would turn the link into a regular file and leave
        // the target without the second stage.
        QVERIFY(QFileInfo(m_path).isSymLink());
        QCOMPARE(FileAmbrelRepository(target).fetchStages(), repo.fetchStages());
        QCOMPARE(mode(target), 0600);
    }

    void fileWithoutReadPermission() {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        // Version 2 would be rewritten at once if it could be read, so the unchanged bytes at the
        // end show that the opening stopped earlier.
        writeAll(m_path, R"({"schemaVersion":2})");
        QFile::setPermissions(m_path, QFileDevice::WriteOwner);
        QVERIFY_THROWS_EXCEPTION(DataFileError, FileAmbrelRepository repo(m_path));
        // The permission has to come back before readAll() can look at the file.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(readAll(m_path), QByteArray(R"({"schemaVersion":2})"));
    }

    void failedUpgradeWriteAbortsOpening() {
        const QByteArray bytes = R"({"schemaVersion":2,"stages":[]})";
        writeAll(m_path, bytes);
        const auto writer = std::make_shared<ControlledWriter>();
        // Version 2 has to be written anew on opening, so the constructor is the one that meets
        // the failing writer. One failure means that it did not try again.
        writer->failing = true;
        QVERIFY_THROWS_EXCEPTION(DataFileError, FileAmbrelRepository repo(m_path, writer));
        QCOMPARE(writer->failures, 1);
        QCOMPARE(readAll(m_path), bytes);
    }

    // Without a location every operation works in memory, checks included.
    void memoryOnly() {
        const auto writer = std::make_shared<ControlledWriter>();
        // A writer is given although there is no path, so that its count can show that nothing was
        // written, even after the batch.
        FileAmbrelRepository repo(std::nullopt, writer);
        const FullData data;
        data.store(repo);
        QCOMPARE(repo.fetchTasks(), QList<AmbrelTask>{data.task});
        // Refers to a stage that was never stored. On the next line the stage is known, and the
        // empty title is what is refused.
        QVERIFY_THROWS_EXCEPTION(PersistenceError, repo.upsert(goal(stage())));
        QVERIFY_THROWS_EXCEPTION(DomainValidationError, repo.upsert(task(data.stage, QString())));
        repo.performBatch([&] { repo.upsert(stage()); });
        QCOMPARE(writer->writes, 0);
    }
};

// Runs the slots without creating an application object, which they do not need. The include after
// it brings in the generated meta-object code, because a Q_OBJECT class is defined in this source
// file.
QTEST_APPLESS_MAIN(DataFileTest)
#include "tst_datafile.moc"
