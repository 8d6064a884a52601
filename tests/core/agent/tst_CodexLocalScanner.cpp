/*
 * Runs CodexLocalScanner against a checked-in home folder and against homes built in temporary
 * folders, and compares the projects, sessions, titles, states and import candidates it finds. The
 * helpers at the top write JSONL records through one function, so a test can lay out session files
 * record by record and then scan the root that holds them. Time is pinned: the present is an
 * argument of the scan, and a fixed clock supplies the moment of reading, so ages and window edges
 * come out the same on any day. The fixture tests share one read-only folder and expect the same
 * seven sessions, so a change to the fixture touches several of them at once.
 */
#include "agent/CodexLocalScanner.h"
#include "support/IsoDate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid ISO date. Some calls run
// while globals are initialised, before a test could report a failure.
QDateTime at(const char16_t* text) {
    return *IsoDate::parse(text);
}

// The macro must expand to a string literal, because it is joined to the folder name at compile
// time.
const QString fixtureRoot = QStringLiteral(AMBREL_TEST_DATA_DIR "/codex-home");
const QDateTime fixtureNow = at(u"2026-09-18T12:00:00Z");
// The moment of reading, for the session whose start is written nowhere.
const FixedClock readingClock(at(u"2026-09-18T11:59:00Z"));

QStringList ids(const QList<CodexLocalSession>& sessions) {
    QStringList out;
    for (const auto& s : sessions)
        out.append(s.id);
    return out;
}

// Returns a pointer into the list passed in, so that list must outlive it. With a repeated id the
// first match wins, and an absent id gives nullptr.
const CodexLocalSession* find(const QList<CodexLocalSession>& sessions, const QString& id) {
    for (const auto& s : sessions)
        if (s.id == id)
            return &s;
    return nullptr;
}

// Replaces a file that already exists, which the index tests rely on when they write the same path
// again. The result of mkpath is not looked at because a missing folder makes the open fail, and a
// short write also gives false.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Compact JSON holds no raw line break, since one inside a string is escaped, so one object stays
// one JSONL record. QJsonObject writes its keys sorted, not in the order given here.
QByteArray line(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// The same time goes on the line and into the payload, so sessions made here cannot show which of
// the two is preferred; the fixture home covers that.
QByteArray metaLine(const QString& id, const QString& cwd, const QString& timestamp) {
    return line({{"timestamp", timestamp},
                 {"type", "session_meta"},
                 {"payload", QJsonObject{{"id", id}, {"cwd", cwd}, {"timestamp", timestamp}}}});
}

QByteArray userLine(const QString& text) {
    return line(
        {{"type", "response_item"},
         {"payload",
          QJsonObject{{"type", "message"},
                      {"role", "user"},
                      {"content", QJsonArray{QJsonObject{{"type", "input_text"}, {"text", text}}}}}}});
}

QByteArray eventLine(const QString& event, const QString& timestamp) {
    return line({{"timestamp", timestamp}, {"type", "event_msg"}, {"payload", QJsonObject{{"type", event}}}});
}

// In UTF-8 the second and later bytes of a character have the bits 10xxxxxx. For 汉, stored as E6
// B1 89, the offset of B1 gives B1 & C0 = 80 and counts as inside the character, while E6 gives C0
// and does not. The offset must lie within the bytes.
bool isContinuationByte(const QByteArray& bytes, qint64 offset) {
    return (static_cast<unsigned char>(bytes[offset]) & 0xC0) == 0x80;
}

} // namespace

// QtTest calls the private slots by itself, and a slot ending in _data fills the table for the
// slot of the same name, which then runs once for each row. The tests keep no state in the object,
// so they can also be run singly.
class TestCodexLocalScanner : public QObject {
    Q_OBJECT

private slots:
    void scansTheFixtureHome();
    void stateBudget_data();
    void stateBudget();
    void recentWindowBoundary();
    void windowsCutInsideCharacters();
    void titles();
    void symlinkedFoldersAndSpecialFiles();
    void unreadableIndex();
    void missingRoot();
    void timestampFromFileName_data();
    void timestampFromFileName();
    void lastPathComponent_data();
    void lastPathComponent();
};

void TestCodexLocalScanner::scansTheFixtureHome() {
    // 1209600 s is 14 days, so the window opens at 2026-09-04T12:00Z. It leaves out gamma's July
    // session and one of beta's three, which is why seven are scanned but five are listed below.
    // The budget of 400 is far above the number of sessions, so state reading is not limited here.
    const CodexLocalScanResult result =
        CodexLocalScanner::scan(fixtureRoot, fixtureNow, 1209600, 400, readingClock);

    // Skipped without counting: a hidden folder and file, a .json file, a file
    // in the root, an empty session_id, an empty or missing cwd, another type.
    QCOMPARE(result.scannedSessionCount, 7);

    // Projects come newest first by the latest session start, not by activity: beta shows 08:00,
    // when its newest session began, although that session was active until 08:12. The path keeps
    // its trailing slash as written, while the name drops it.
    const QList<CodexLocalProject> projects{
        {"/home/demo/delta", "delta", 1, at(u"2026-09-18T11:59:00Z")},
        {"/home/demo/alpha", "alpha", 2, at(u"2026-09-18T10:00:00Z")},
        {"/home/demo/beta/", "beta", 3, at(u"2026-09-16T08:00:00Z")},
        // Old sessions still make a project.
        {"/home/demo/gamma", "gamma", 1, at(u"2026-07-01T08:00:00Z")},
    };
    QCOMPARE(result.projects, projects);

    QCOMPARE(ids(result.sessions), QStringList({"gggggggg-7777", "aaaaaaaa-1111", "bbbbbbbb-2222",
                                                "cccccccc-3333", "ffffffff-6666"}));

    // The pointers from find are used without a null check. That holds because the id comparison
    // above returns from the test when it fails, so these ids are present from here on.
    const CodexLocalSession* a = find(result.sessions, "aaaaaaaa-1111");
    QCOMPARE(a->state, CodexSessionState::completed);
    QCOMPARE(a->title, "修复登录页的跳转"); // the later index line wins
    QCOMPARE(a->lastActivityAt, at(u"2026-09-18T10:20:00.250Z"));
    QCOMPARE(a->originator, "codex_cli_rs");
    QCOMPARE(a->projectName(), "alpha");

    const CodexLocalSession* b = find(result.sessions, "bbbbbbbb-2222");
    QCOMPARE(b->state, CodexSessionState::interrupted);
    // The index name is empty, and the first user message is context in angle brackets.
    QCOMPARE(b->title, "请帮我整理周报的格式，顺便检查错别字");
    // The payload's time wins over the line's; the last line has no timestamp.
    QCOMPARE(b->startedAt, at(u"2026-09-17T09:00:00Z"));
    // 09:30 comes from an earlier line of the file: a last line without a time must not clear the
    // activity already found.
    QCOMPARE(b->lastActivityAt, at(u"2026-09-17T09:30:00Z"));
    QVERIFY(!b->originator);

    const CodexLocalSession* c = find(result.sessions, "cccccccc-3333");
    QCOMPARE(c->state, CodexSessionState::inProgress); // task_complete, then task_started
    QCOMPARE(c->lastActivityAt, at(u"2026-09-16T08:12:00Z"));
    QCOMPARE(c->startedAt, at(u"2026-09-16T08:00:00Z")); // from the line
    QVERIFY(c->filePath.endsWith(".JSONL"));

    const CodexLocalSession* f = find(result.sessions, "ffffffff-6666");
    QCOMPARE(f->startedAt, at(u"2026-09-15T08:30:00Z")); // from the file name
    QVERIFY(!f->lastActivityAt);

    // With no start written in the file or its name, the injected clock supplies one, which also
    // puts this session at the head of the list. Its title falls back to a fixed prefix and
    // "gggggggg" out of the id "gggggggg-7777".
    const CodexLocalSession* g = find(result.sessions, "gggggggg-7777");
    QCOMPARE(g->startedAt, readingClock.now());
    QCOMPARE(g->title, "Codex 会话 gggggggg");
    QCOMPARE(g->state, CodexSessionState::inProgress);

    // The completed session is no candidate; of two unfinished sessions with
    // one folder and title only the newer is offered.
    QCOMPARE(ids(result.candidates), QStringList({"gggggggg-7777", "bbbbbbbb-2222", "cccccccc-3333"}));

    // An interrupted session is offered as blocked. The candidate's time is the last activity,
    // 09:30, and not the start at 09:00.
    const AgentTaskCandidate candidate = CodexLocalScanner::importCandidate(*b);
    QCOMPARE(candidate,
             AgentTaskCandidate("codex", "bbbbbbbb-2222", b->title, std::nullopt, "alpha", "/home/demo/alpha",
                                AgentWorkStatus::blocked, std::nullopt, at(u"2026-09-17T09:30:00Z"),
                                AgentTaskCandidateOrigin::codexSession));
    // This session has no last activity, so the candidate takes its start time instead of going
    // without one.
    QCOMPARE(CodexLocalScanner::importCandidate(*f).updatedAt, f->startedAt);
    QCOMPARE(CodexLocalScanner::importCandidate(*c).status, AgentWorkStatus::inProgress);
}

// The budget limits how many session tails are read, and it is spent from the newest session on. A
// session left unread has no known state and is still offered, so a smaller budget can add
// candidates but does not hide unfinished ones.
void TestCodexLocalScanner::stateBudget_data() {
    QTest::addColumn<int>("budget");
    QTest::addColumn<QStringList>("candidates");
    // With one tail read only the newest session (which has no events) is
    // resolved; the completed one is then unknown and offered.
    QTest::newRow("one") << 1
                         << QStringList{"gggggggg-7777", "aaaaaaaa-1111", "bbbbbbbb-2222", "cccccccc-3333"};
    QTest::newRow("none") << 0
                          << QStringList{"gggggggg-7777", "aaaaaaaa-1111", "bbbbbbbb-2222", "cccccccc-3333"};
    // Two reads reach gggg and aaaa. The second turns out to be completed and drops out, and bbbb
    // is offered without having been read.
    QTest::newRow("two") << 2 << QStringList{"gggggggg-7777", "bbbbbbbb-2222", "cccccccc-3333"};
}

void TestCodexLocalScanner::stateBudget() {
    QFETCH(int, budget);
    QFETCH(QStringList, candidates);
    const auto result = CodexLocalScanner::scan(fixtureRoot, fixtureNow, 1209600, budget, readingClock);
    QCOMPARE(ids(result.candidates), candidates);
    const CodexLocalSession* b = find(result.sessions, "bbbbbbbb-2222");
    // bbbb is third from the newest, so its tail is read only from a budget of three on. The rows
    // stop at two, so each expects no activity time.
    QCOMPARE(b->lastActivityAt.has_value(), budget > 2);
}

// 187,200 s is 52 hours, which puts the window's start at 2026-09-16T08:00:00Z, exactly when cccc
// began. That session is still inside, so the edge is inclusive; one second less moves the edge to
// 08:00:01 and drops it.
void TestCodexLocalScanner::recentWindowBoundary() {
    // cccc started 187,200 s before now.
    const auto inside = CodexLocalScanner::scan(fixtureRoot, fixtureNow, 187200, 400, readingClock);
    QVERIFY(find(inside.sessions, "cccccccc-3333"));
    const auto outside = CodexLocalScanner::scan(fixtureRoot, fixtureNow, 187199, 400, readingClock);
    QVERIFY(!find(outside.sessions, "cccccccc-3333"));
    // The window narrows only the session list. Projects and the scanned count cover every session
    // found, so they must not change with it.
    QCOMPARE(outside.projects, inside.projects);
    QCOMPARE(outside.scannedSessionCount, 7);

    // Windows at the ends of the range hold every session or none.
    const auto widest = CodexLocalScanner::scan(fixtureRoot, fixtureNow, std::numeric_limits<qint64>::max(),
                                                400, readingClock);
    // Counted in milliseconds, either extreme is too large for a qint64, so a cutoff worked out by
    // plain multiplication would overflow and could turn the result round. The two sessions
    // outside the usual 14 days appear here.
    QCOMPARE(widest.sessions.size(), 7);
    const auto narrowest = CodexLocalScanner::scan(fixtureRoot, fixtureNow,
                                                   std::numeric_limits<qint64>::min(), 400, readingClock);
    QVERIFY(narrowest.sessions.isEmpty());
}

void TestCodexLocalScanner::windowsCutInsideCharacters() {
    // A session file over 1 MiB of Chinese text, laid out so that the first
    // 64 KiB chunk, the 1 MiB head and the 256 KiB tail all begin or end
    // inside a three-byte character. Each window must lose at most the line
    // it cuts.
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString path = root + "/sessions/2026/09/18/rollout-2026-09-18T09-00-00-big.jsonl";

    // 1300 KiB is enough for the 1 MiB head and the 256 KiB tail not to meet: the tail starts at
    // about 1044 KiB, so some 20 KiB lie in neither window. The filler records carry no user
    // message and no event, so title and state must come from the two ends.
    QByteArray body;
    const QString chunk = QString(200, u'汉');
    for (int i = 0; body.size() < 1300 * 1024; ++i)
        body += line({{"timestamp", "2026-09-18T09:05:00Z"},
                      {"type", "response_item"},
                      {"payload", QJsonObject{{"type", "reasoning"}, {"text", chunk}}}});
    // The head is settled before the tail. Bytes added at the end leave the offsets counted from
    // the start alone, whereas a change to the first line would move everything after it.
    QByteArray bytes;
    // Pad the first line until the 64 KiB and 1 MiB boundaries fall inside a character.
    for (int pad = 0;; ++pad) {
        QJsonObject payload{
            {"id", "big-session"}, {"cwd", "/home/demo/中文项目"}, {"timestamp", "2026-09-18T09:00:00Z"}};
        // An x takes one byte and each Chinese character three, so one more x shifts all later
        // text by a single byte. Successive passes thus try the different positions of the two
        // boundaries within a character.
        payload.insert("note", QString(pad, u'x') + QString(300, u'长'));
        QByteArray first = line({{"type", "session_meta"}, {"payload", payload}});
        bytes = first + userLine("把这份超长的会话也导入进来") + body;
        // The first line must end before the 64 KiB boundary, so that the cut falls in a later
        // record and the session's own data stays whole.
        if (first.size() < CodexLocalScanner::firstLineChunk &&
            isContinuationByte(bytes, CodexLocalScanner::firstLineChunk) &&
            isContinuationByte(bytes, CodexLocalScanner::headByteLimit))
            break;
        // Ends the test with a failure if no padding fits, for instance after the limits or the
        // filler change, instead of looping for ever.
        QVERIFY(pad < 200);
    }
    // Pad the last lines until the tail window starts inside a character.
    for (int pad = 0;; ++pad) {
        // The spaces form a blank line of their own after the last event, so the scanner also has
        // to pass over it to find turn_aborted. One more space lengthens the file by a byte and so
        // moves the start of the tail window forward by a byte.
        const QByteArray tail = eventLine("task_started", "2026-09-18T09:10:00Z") +
                                eventLine("turn_aborted", "2026-09-18T09:20:00Z") + QByteArray(pad, ' ') +
                                "\n";
        const QByteArray all = bytes + tail;
        if (isContinuationByte(all, all.size() - CodexLocalScanner::tailByteLimit)) {
            bytes = all;
            break;
        }
        QVERIFY(pad < 200);
    }
    QVERIFY(writeFile(path, bytes));

    const auto result =
        CodexLocalScanner::scan(root, at(u"2026-09-18T12:00:00Z"), 1209600, 400, readingClock);
    QCOMPARE(result.scannedSessionCount, 1);
    QCOMPARE(result.sessions.size(), 1);
    // Path and title can only come from the head, state and last activity only from the tail. The
    // later turn_aborted at 09:20 wins over task_started at 09:10, hence interrupted.
    const CodexLocalSession& s = result.sessions.first();
    QCOMPARE(s.projectPath, "/home/demo/中文项目");
    QCOMPARE(s.projectName(), "中文项目");
    QCOMPARE(s.title, "把这份超长的会话也导入进来");
    QCOMPARE(s.state, CodexSessionState::interrupted);
    QCOMPARE(s.lastActivityAt, at(u"2026-09-18T09:20:00Z"));
}

void TestCodexLocalScanner::titles() {
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString long200 = QString(200, u'题');
    QVERIFY(writeFile(root + "/sessions/a.jsonl",
                      metaLine("long-message", "/p/one", "2026-09-18T08:00:00Z") + userLine(long200)));
    QVERIFY(writeFile(root + "/sessions/b.jsonl", metaLine("long-name", "/p/two", "2026-09-18T08:00:00Z")));
    QVERIFY(writeFile(root + "/sessions/c.jsonl", metaLine("short", "/p/three", "2026-09-18T08:00:00Z")));
    QVERIFY(writeFile(root + "/session_index.jsonl",
                      line({{"id", "long-name"}, {"thread_name", QString(200, u'名')}})));

    const auto result =
        CodexLocalScanner::scan(root, at(u"2026-09-18T12:00:00Z"), 1209600, 400, readingClock);
    // A title taken from a message is cut to 120 of its 200 characters, but a name from the index
    // is kept at its full 200. With neither, the id is used, here whole because it is short.
    QCOMPARE(find(result.sessions, "long-message")->title, QString(120, u'题'));
    QCOMPARE(find(result.sessions, "long-name")->title, QString(200, u'名'));
    QCOMPARE(find(result.sessions, "short")->title, "Codex 会话 short");
}

void TestCodexLocalScanner::symlinkedFoldersAndSpecialFiles() {
    QTemporaryDir dir;
    const QString root = dir.path() + "/home";
    const QString elsewhere = dir.path() + "/elsewhere";
    const QByteArray session = metaLine("real", "/p", "2026-09-18T08:00:00Z");
    QVERIFY(writeFile(root + "/sessions/2026/rollout-real.jsonl", session));
    QVERIFY(
        writeFile(elsewhere + "/rollout-outside.jsonl", metaLine("outside", "/p", "2026-09-18T08:00:00Z")));
    // A symlinked folder is not followed, and a loop cannot trap the walk.
    QVERIFY(QFile::link(elsewhere, root + "/sessions/linked"));
    // Following this link would lead back to its own ancestor, giving sessions/2026/loop/2026/loop
    // and so on without end.
    QVERIFY(QFile::link(root + "/sessions", root + "/sessions/2026/loop"));
    QVERIFY(QFile::link(elsewhere, root + "/archived_sessions"));
    // A FIFO must not stall the scan, nor a device flood it.
    QCOMPARE(::mkfifo(QFile::encodeName(root + "/sessions/2026/rollout-fifo.jsonl").constData(), 0600), 0);
    QVERIFY(QFile::link("/dev/zero", root + "/sessions/2026/rollout-zero.jsonl"));
    // The index is opened apart from the session files, so it needs the same care: opening a FIFO
    // to read blocks until some process opens it to write, and none does here.
    QCOMPARE(::mkfifo(QFile::encodeName(root + "/session_index.jsonl").constData(), 0600), 0);
    // A session file that is a symlink to one outside, or another user's file, is not read.
    QVERIFY(QFile::link(elsewhere + "/rollout-outside.jsonl", root + "/sessions/2026/rollout-linked.jsonl"));
    // Only root can give a file away, so this case is left out for other users. Root could read
    // the file whoever owns it, so its absence from the result shows that ownership is checked,
    // not that opening failed.
    if (::geteuid() == 0) {
        const QString foreign = root + "/sessions/2026/rollout-foreign.jsonl";
        QVERIFY(writeFile(foreign, metaLine("foreign", "/p", "2026-09-18T08:00:00Z")));
        QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }

    const auto result =
        CodexLocalScanner::scan(root, at(u"2026-09-18T12:00:00Z"), 1209600, 400, readingClock);
    QCOMPARE(ids(result.sessions), QStringList{"real"});
    // The links and special files are left out of the count as well, not just out of the list.
    QCOMPARE(result.scannedSessionCount, 1);

    // The same file under both folders counts twice but is offered once.
    QVERIFY(QFile::remove(root + "/archived_sessions"));
    // The link had to go first: through it the file would have landed in the outside folder, and
    // the scanner would not have followed it.
    QVERIFY(writeFile(root + "/archived_sessions/rollout-real.jsonl", session));
    const auto twice = CodexLocalScanner::scan(root, at(u"2026-09-18T12:00:00Z"), 1209600, 400, readingClock);
    QCOMPARE(twice.scannedSessionCount, 2);
    QCOMPARE(twice.projects.first().sessionCount, 2);
    QCOMPARE(twice.sessions.size(), 2);
    QCOMPARE(twice.candidates.size(), 1);
}

// An index that cannot be used must cost only the names: loading gives an empty map, and the scan
// still lists the session under its fallback title.
void TestCodexLocalScanner::unreadableIndex() {
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(writeFile(root + "/sessions/a.jsonl", metaLine("named", "/p", "2026-09-18T08:00:00Z")));
    const QByteArray names = line({{"id", "named"}, {"thread_name", "有名字"}});

    QVERIFY(writeFile(root + "/session_index.jsonl", names));
    // Shows that these names load by themselves, so the empty results further down come from the
    // bad byte and from the size alone.
    QCOMPARE(CodexLocalScanner::loadSessionIndex(root).value("named"), "有名字");

    // One byte that is not UTF-8 makes the whole index unreadable.
    QVERIFY(writeFile(root + "/session_index.jsonl", names + "{\"id\":\"x\",\"thread_name\":\"\xff\"}\n"));
    QVERIFY(CodexLocalScanner::loadSessionIndex(root).isEmpty());

    // Past the cap the index is not read (a sparse file costs no disk).
    QVERIFY(writeFile(root + "/session_index.jsonl", names));
    // Growing the file leaves the valid record at its start. A reader that took the first part up
    // to the cap would still find the name, so the empty map shows that the size is checked as a
    // whole.
    QVERIFY(QFile::resize(root + "/session_index.jsonl", CodexLocalScanner::indexByteLimit + 1));
    QVERIFY(CodexLocalScanner::loadSessionIndex(root).isEmpty());
    const auto result =
        CodexLocalScanner::scan(root, at(u"2026-09-18T12:00:00Z"), 1209600, 400, readingClock);
    QCOMPARE(result.sessions.first().title, "Codex 会话 named");
}

void TestCodexLocalScanner::missingRoot() {
    const auto result =
        CodexLocalScanner::scan(fixtureRoot + "/missing", fixtureNow, 1209600, 400, readingClock);
    // A root that does not exist gives the same result as a default-constructed one, not an error
    // that callers would have to handle.
    QCOMPARE(result, CodexLocalScanResult());
    QCOMPARE(CodexLocalScanner::defaultRoot("/home/someone"), "/home/someone/.codex");
}

void TestCodexLocalScanner::timestampFromFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // empty: no time
    // The tests run in UTC, the zone these names are read in.
    QTest::newRow("T separator") << "rollout-2026-09-15T08-30-00-abc.jsonl"
                                 << "2026-09-15T08:30:00Z";
    QTest::newRow("blank separator") << "rollout-2026-09-15 08-30-00-abc.jsonl"
                                     << "2026-09-15T08:30:00Z";
    QTest::newRow("date only") << "rollout-2026-09-15-abc.jsonl"
                               << "";
    QTest::newRow("too short") << "rollout-2026-09.jsonl"
                               << "";
    QTest::newRow("other prefix") << "session-2026-09-15T08-30-00.jsonl"
                                  << "";
    // The shape is right but the hour is 28, so matching the digits is not enough: the time itself
    // must be valid.
    QTest::newRow("impossible time") << "rollout-2026-09-15T28-30-00-abc.jsonl"
                                     << "";
}

// Both sides of the comparison are optionals, so a name that wrongly gives no time fails there
// too. An empty expectation is not passed to the parser; it means that no time may come back.
void TestCodexLocalScanner::timestampFromFileName() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const auto parsed = CodexLocalScanner::timestampFromFileName(name);
    if (expected.isEmpty())
        QVERIFY(!parsed);
    else
        QCOMPARE(parsed, IsoDate::parse(expected));
}

// Trailing slashes are dropped before the last part is taken, but a path that is nothing but a
// slash stays as it is, so the root folder still has a name to show.
void TestCodexLocalScanner::lastPathComponent_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "/Users/demo/Projects/ambrel"
                           << "ambrel";
    QTest::newRow("trailing slashes") << "/Users/demo/Projects/ambrel//"
                                      << "ambrel";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("relative") << "ambrel"
                              << "ambrel";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCodexLocalScanner::lastPathComponent() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(CodexLocalScanner::lastPathComponent(path), name);
}

// Makes a main without an application object, so the code tested here must not need an event loop.
// The moc include after it is required because the Q_OBJECT class is declared in a .cpp.
QTEST_APPLESS_MAIN(TestCodexLocalScanner)
#include "tst_CodexLocalScanner.moc"
