/*
 * Pins the wording rules behind the capture review screen: row keys, status and routing labels,
 * the spoken row, the detail line under a candidate, the notes on open times, and when the
 * clarification sheet lets the user go on. Most tests pass hand-built values to free functions and
 * compare whole strings, so a changed separator or punctuation mark fails them. Table-driven tests
 * take their rows from the slot of the same name ending in _data. The interface language is shared
 * global state, put back to Chinese before each test; tests that need English switch it
 * themselves.
 */
#include "app/views/capture/CaptureViewFixture.h"
#include "views/capture/CaptureClarificationSheet.h"
#include "views/capture/CaptureReviewPresenter.h"

#include <QtTest>

using namespace CaptureReviewPresenter;

namespace {

using F = CaptureViewFixture;
// Raw capture text whose wording makes an unfiled task or note show the project hint.
// candidateDetails() sets it against a plain text, so the same candidate can be checked with and
// without that demand.
const QString asksForProject = QStringLiteral("启动官网改版项目，先整理需求");

// Every call makes a fresh id, so a candidate counts as filed under the project only when it is
// given the id of the returned object.
AmbrelProject existing(const QString& title) {
    AmbrelProject p;
    p.id = Ids::newId();
    p.title = title;
    return p;
}

// Without a label the schedule stays as the fixture made it. With one, the task is due within a
// part of 16 September 2026, the same day candidateDetails() passes as the present moment, which
// is why «下午» is expected as «今天 下午».
CaptureRouteCandidate taskWithLabel(std::optional<QUuid> projectID, std::optional<QString> label) {
    CaptureRouteCandidate c = F::candidate(CaptureCandidateType::task, QStringLiteral("写需求"), projectID);
    if (label)
        c.taskFields->schedule = TaskSchedule(TimePrecision::period, TimeRelation::within, std::nullopt,
                                              QDateTime(QDate(2026, 9, 16), QTime(0, 0), Qt::UTC), label);
    return c;
}

} // namespace

class CaptureReviewPresenterTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. statusLabels() and
    // typeLabelsInBothLanguages() end with English still switched on, so without this reset the
    // Chinese strings expected after them would fail.
    void init() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    void rowKeyJoinsIdentifierVersionAndStatus() {
        F f;
        AmbrelCapture capture = f.capture(QStringLiteral("x"), CaptureStatus::needsReview);
        const QString id = Ids::text(capture.id);
        // The key already carries 0 before the test assigns a remote version, and assigning 0
        // outright leaves it unchanged.
        QCOMPARE(rowKey(capture), id + QStringLiteral("-0-needs_review"));
        capture.remoteVersion = 0;
        QCOMPARE(rowKey(capture), id + QStringLiteral("-0-needs_review"));
        capture.remoteVersion = 12;
        capture.status = CaptureStatus::needsClarification;
        // Version and status both feed the key, so a change in either gives the row a new one.
        QCOMPARE(rowKey(capture), id + QStringLiteral("-12-needs_clarification"));
        // The id text is upper case and without braces: 32 hex digits and 4 hyphens make 36.
        // QUuid::toString() by default gives lower case in braces, 38 characters, and would not
        // match.
        QVERIFY(id == id.toUpper() && id.size() == 36);
    }

    void statusLabels() {
        // Must follow the order in which allCases() yields the statuses, since the loop below
        // pairs the two by position. A new status needs its label inserted at the same place; a
        // seventh would run at() past the end of the list.
        const QStringList zh{QStringLiteral("已保存"), QStringLiteral("整理中…"), QStringLiteral("待补充"),
                             QStringLiteral("待确认"), QStringLiteral("已加入"), QStringLiteral("整理失败")};
        int i = 0;
        for (const CaptureStatus status : allCases<CaptureStatus>())
            QCOMPARE(statusLabel(status), zh.at(i++));
        // The ellipsis is the single character U+2026, not three full stops.
        QVERIFY(statusLabel(CaptureStatus::parsing).endsWith(QChar(0x2026)));
        // "Saved" only once the write has succeeded.
        QCOMPARE(statusLabel(CaptureStatus::received, false, SaveState::saving), QStringLiteral("正在保存…"));
        QCOMPARE(statusLabel(CaptureStatus::received, false, SaveState::failed), QStringLiteral("未能保存"));
        // With the flag set, a received capture reads «已记录» even while the save state is still
        // saving.
        QCOMPARE(statusLabel(CaptureStatus::received, true, SaveState::saving), QStringLiteral("已记录"));
        // A failed save changes the label of a received capture but not of one already waiting for
        // review.
        QCOMPARE(statusLabel(CaptureStatus::needsReview, false, SaveState::failed), QStringLiteral("待确认"));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(statusLabel(CaptureStatus::failed), QStringLiteral("Organize failed"));
    }

    void routing_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("label");
        // A QString column cannot hold a missing value, and an empty string would reach
        // routingLabel() as a value that is present. This marker stands for absence and routing()
        // turns it back into std::nullopt.
        const QString none = QStringLiteral("<none>");
        const QString codex = QStringLiteral("本机 Codex 整理"), server = QStringLiteral("服务器智能整理"),
                      rules = QStringLiteral("规则整理"), pending = QStringLiteral("整理方式待确认");
        QTest::newRow("client_codex") << "client_codex" << none << codex;
        QTest::newRow("local_codex") << "local_codex" << none << codex;
        QTest::newRow("hybrid_minimax") << "hybrid_minimax" << none << server;
        QTest::newRow("hybrid_fallback") << "hybrid_fallback" << none << rules;
        QTest::newRow("deterministic") << "deterministic" << none << rules;
        // For the mode "stored" the version decides: "mac-codex-exec-1" gives the Codex label,
        // "hybrid_minimax" the server one, and a version with neither word, or no version, falls
        // back to rules.
        QTest::newRow("stored codex") << "stored" << "mac-codex-exec-1" << codex;
        QTest::newRow("stored minimax") << "stored" << "hybrid_minimax" << server;
        QTest::newRow("stored rules") << "stored" << "mac-local-rules-1" << rules;
        QTest::newRow("stored without version") << "stored" << none << rules;
        // The words are matched by case, so "Codex" and "MiniMax" are not recognised in a version
        // and end at the rules label.
        QTest::newRow("stored Codex capitalised") << "stored" << "mac-Codex-1" << rules;
        QTest::newRow("stored MiniMax capitalised") << "stored" << "MiniMax" << rules;
        // A pending mode reads like its settled counterpart: local_rules_pending as local_rules,
        // local_codex_pending as local_codex.
        QTest::newRow("rules pending") << "local_rules_pending" << "mac-local-rules-1" << rules;
        QTest::newRow("rules") << "local_rules" << none << rules;
        QTest::newRow("codex pending") << "local_codex_pending" << none << codex;
        QTest::newRow("custom api") << "custom_api" << none << QStringLiteral("自定义 API 整理");
        QTest::newRow("custom api pending") << "custom_api_pending" << "v" << QStringLiteral("自定义 API 整理");
        // An unrecognised mode gives no label while there is no version either. Once a version is
        // present, a missing or unrecognised mode gives «整理方式待确认», as the last two rows show.
        QTest::newRow("other mode without version") << "remote_thing" << none << none;
        QTest::newRow("nothing") << none << none << none;
        QTest::newRow("version only") << none << "v1" << pending;
        QTest::newRow("mode case differs") << "Local_codex" << "v" << pending;
    }

    void routing() {
        QFETCH(QString, mode);
        QFETCH(QString, version);
        QFETCH(QString, label);
        const auto opt = [](const QString& s) {
            return s == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(s);
        };
        QCOMPARE(routingLabel(opt(mode), opt(version)), opt(label));
    }

    void expandToggleCountsCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("120 Chinese") << QStringLiteral("字").repeated(120) << false;
        QTest::newRow("121 Chinese") << QStringLiteral("字").repeated(121) << true;
        // Each family emoji is three emoji held together by two joiners, 8 UTF-16 units in all.
        // QString::size() would report 960 here, yet the user sees 120 characters, and the toggle
        // appears only above 120.
        QTest::newRow("120 emoji of several code points") << QStringLiteral("👩‍👩‍👧").repeated(120) << false;
        QTest::newRow("121 latin") << QStringLiteral("a").repeated(121) << true;
    }

    void expandToggleCountsCharacters() {
        QFETCH(QString, text);
        QFETCH(bool, shown);
        QCOMPARE(showsExpandToggle(text), shown);
    }

    // A row says what its capture was split into, in the interface language:
    // the count and up to three titles; before the split, the text alone.
    void spokenRowSaysTheSplit_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("spoken");
        const QStringList four{QStringLiteral("交房租"), QStringLiteral("买牛奶"), QStringLiteral("写周报"),
                               QStringLiteral("订机票")};
        QTest::newRow("not split yet") << false << QStringList() << QStringLiteral("周末的事");
        QTest::newRow("one") << false << four.mid(0, 1) << QStringLiteral("周末的事，拆成 1 条：交房租");
        QTest::newRow("three named") << false << four.mid(0, 3)
                                     << QStringLiteral("周末的事，拆成 3 条：交房租、买牛奶、写周报");
        // The count stays at the full 4 though only three titles are named; «等» stands for the
        // rest.
        QTest::newRow("four, three named") << false << four
                                           << QStringLiteral("周末的事，拆成 4 条：交房租、买牛奶、写周报等");
        QTest::newRow("English, four") << true << four
                                       << QStringLiteral("周末的事, split into 4: 交房租, 买牛奶, 写周报 and more");
    }

    void spokenRowSaysTheSplit() {
        QFETCH(bool, english);
        QFETCH(QStringList, titles);
        QFETCH(QString, spoken);
        const LanguageScope language(english ? AppLanguage::english : AppLanguage::chinese);
        QCOMPARE(spokenRow(QStringLiteral("周末的事"), titles), spoken);
    }

    void deleteMessageFollowsRemoteVersion() {
        // Here a missing version and version 0 differ, unlike in rowKey(): without one the text
        // warns of deletion on every computer sharing the data folder, while any version, 0
        // included, promises that the server copy stays.
        QCOMPARE(deleteMessage(std::nullopt), QStringLiteral("这条记录会从数据文件中删除；同步这个数据文件夹的每台电脑上都会删除。"));
        QCOMPARE(deleteMessage(0), QStringLiteral("这条记录只会从本机删除；服务端副本仍会保留。"));
        QCOMPARE(deleteMessage(3), QStringLiteral("这条记录只会从本机删除；服务端副本仍会保留。"));
    }

    void candidateDetails() {
        const AmbrelProject alpha = existing(QStringLiteral("官网"));
        const QList<AmbrelProject> projects{alpha};
        const QString plain = QStringLiteral("买牛奶");
        const QString hint = QStringLiteral("需要归入项目后确认");
        // Leaving out the list means the capture has no other candidates, so a project id can then
        // be resolved only through `projects`.
        const auto detail = [&](const CaptureRouteCandidate& c, const QString& raw,
                                const QList<CaptureRouteCandidate>& list = {}) {
            // The labelled tasks' own day: a filed row leaves it out, the review row says «今天».
            return candidateDetail(c, list, projects, raw, QDateTime(QDate(2026, 9, 16), QTime(2, 0), Qt::UTC));
        };

        // The project comes first and the time second, joined by « · ».
        QCOMPARE(detail(taskWithLabel(alpha.id, QStringLiteral("下午")), asksForProject),
                 QStringLiteral("归入：官网 · 今天 下午"));
        // The hint takes the place of the project and the time still follows it.
        QCOMPARE(detail(taskWithLabel(std::nullopt, QStringLiteral("下午")), asksForProject),
                 hint + QStringLiteral(" · 今天 下午"));
        // No project, no time and no project wording leave nothing to say, which is std::nullopt
        // and not an empty string.
        QCOMPARE(detail(taskWithLabel(std::nullopt, std::nullopt), plain), std::nullopt);

        // A due day of today alone reads «今天», unlike a candidate without a day.
        CaptureRouteCandidate dated = taskWithLabel(std::nullopt, std::nullopt);
        dated.taskFields->schedule = TaskSchedule(TimePrecision::date, TimeRelation::on, std::nullopt,
                                                  QDateTime(QDate(2026, 9, 16), QTime(0, 0), Qt::UTC));
        QCOMPARE(detail(dated, plain), QStringLiteral("今天"));
        {
            const LanguageScope english(AppLanguage::english);
            QCOMPARE(detail(dated, plain), QStringLiteral("Today"));
        }

        // Filed under a project candidate of the same capture: its current title.
        CaptureRouteCandidate proposed = F::candidate(CaptureCandidateType::project, QStringLiteral("新官网"));
        // Filed by the id of another candidate, not of a stored project. The lists below hold
        // copies, so each call passes `proposed` again after it changes; a list built once would
        // keep the old title.
        const CaptureRouteCandidate filed = taskWithLabel(proposed.id, std::nullopt);
        QCOMPARE(detail(filed, asksForProject, {proposed, filed}), QStringLiteral("归入：新官网"));
        proposed.title = QStringLiteral("官网 2.0");
        QCOMPARE(detail(filed, asksForProject, {proposed, filed}), QStringLiteral("归入：官网 2.0"));
        // Turned into a note, it is no project any more.
        proposed.type = CaptureCandidateType::note;
        // The id still matches a candidate in the list, but the match counts only while that
        // candidate is a project.
        QCOMPARE(detail(filed, asksForProject, {proposed, filed}), hint);

        // An identifier the commit would drop (a project deleted since) counts
        // as no project: the hint shows where one is needed, else the row
        // says the item goes without one.
        const CaptureRouteCandidate dangling = taskWithLabel(Ids::newId(), std::nullopt);
        // Asked alone, the label function answers an id it cannot find with a general «已关联项目». The
        // detail line must not repeat that, since it would promise a project the item will not
        // get.
        QCOMPARE(candidateProjectLabel(dangling, {}, projects), QStringLiteral("已关联项目"));
        QCOMPARE(detail(dangling, asksForProject), hint);
        QCOMPARE(detail(dangling, plain), QStringLiteral("所选项目已不存在，将不归入项目"));
        const CaptureRouteCandidate danglingNote =
            F::candidate(CaptureCandidateType::note, QStringLiteral("n"), Ids::newId());
        QCOMPARE(detail(danglingNote, asksForProject), hint);

        // Waiting items never ask for a project.
        const CaptureRouteCandidate waiting = F::candidate(CaptureCandidateType::waiting, QStringLiteral("供应商回复"));
        QCOMPARE(detail(waiting, asksForProject), QStringLiteral("供应商回复"));
        const CaptureRouteCandidate filedWaiting =
            F::candidate(CaptureCandidateType::waiting, QStringLiteral("供应商回复"), alpha.id);
        // A waiting item puts its own text before the project, the reverse of a task, where the
        // project leads.
        QCOMPARE(detail(filedWaiting, plain), QStringLiteral("供应商回复 · 归入：官网"));

        // The hint counts no candidates: several loose items without project wording show none.
        const CaptureRouteCandidate idea = F::candidate(CaptureCandidateType::idea, QStringLiteral("i"));
        QCOMPARE(detail(idea, plain, {idea, waiting, dated}), std::nullopt);
        QCOMPARE(detail(F::candidate(CaptureCandidateType::decision, QStringLiteral("d"), alpha.id), plain),
                 QStringLiteral("归入：官网"));

        CaptureRouteCandidate project = F::candidate(CaptureCandidateType::project, QStringLiteral("p"));
        project.projectFields->outcome.clear();
        // With the outcome cleared the result is present but empty, while missing project fields
        // give std::nullopt. Neither shows the hint, though the raw text asks for a project.
        QCOMPARE(detail(project, asksForProject), QString());
        project.projectFields.reset();
        QCOMPARE(detail(project, asksForProject), std::nullopt);
    }

    // What the reading left open follows the time, in the interface's
    // language, until the user edits the candidate and so picks its time.
    void timeNotesFollowTheTime() {
        // The wording goes into the evidence and the title stays the same, so differing notes
        // below can only come from the evidence.
        const auto task = [](const QString& wording) {
            CaptureRouteCandidate c = F::candidate(CaptureCandidateType::task, QStringLiteral("交报告"));
            c.evidence = wording;
            return c;
        };
        const QDateTime at(QDate(2026, 9, 16), QTime(2, 0), Qt::UTC);
        AmbrelCapture capture =
            AmbrelCapture::received(std::nullopt, QStringLiteral("x"), TaskSource::macText, at, at);
        const CaptureRouteCandidate nextWeek = task(QStringLiteral("下周交报告"));
        // The surrounding spaces and the line break must not keep the reminder wording from being
        // recognised.
        const CaptureRouteCandidate reminder = task(QStringLiteral("  明天提醒我交报告\n"));
        const CaptureRouteCandidate plain = task(QStringLiteral("明天交报告"));
        // Holds «下周» like the first task, yet gets no note because it is not a task.
        CaptureRouteCandidate note = F::candidate(CaptureCandidateType::note, QStringLiteral("下周再说"));
        capture.routeCandidates = {nextWeek, reminder, plain, note};

        const QStringList nextWeekNotes = timeNotes(nextWeek, capture);
        QCOMPARE(nextWeekNotes, QStringList{QStringLiteral("下周缺少具体日期")});
        // The notes are worked out first and handed in, and candidateDetail() places them where
        // the time would stand.
        QCOMPARE(candidateDetail(nextWeek, capture.routeCandidates, {}, capture.rawText, at, nextWeekNotes),
                 QStringLiteral("下周缺少具体日期"));
        QCOMPARE(timeNotes(reminder, capture), QStringList{QStringLiteral("提醒时间缺少具体时刻")});
        QCOMPARE(timeNotes(plain, capture), QStringList());
        QCOMPARE(timeNotes(note, capture), QStringList());
        {
            const LanguageScope english(AppLanguage::english);
            QCOMPARE(timeNotes(reminder, capture), QStringList{QStringLiteral("The reminder has no exact time")});
        }

        // The copy keeps its id and evidence, and the capture still holds the unedited candidate.
        // Only the schedule differs, and that alone must silence the note.
        CaptureRouteCandidate edited = nextWeek;
        edited.taskFields->schedule = TaskSchedule(TimePrecision::date, TimeRelation::on, std::nullopt, at);
        QCOMPARE(timeNotes(edited, capture), QStringList());
    }

    void typeLabelsInBothLanguages() {
        QCOMPARE(candidateTypeLabel(CaptureCandidateType::projectUpdate), QStringLiteral("项目进展"));
        QCOMPARE(candidateTypeLabel(CaptureCandidateType::unknown), QStringLiteral("待确认"));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        // One candidate's kind is singular, though the sidebar's headings are not.
        QCOMPARE(candidateTypeLabel(CaptureCandidateType::project), QStringLiteral("Project"));
        QCOMPARE(candidateTypeLabel(CaptureCandidateType::task), QStringLiteral("Todo"));
        QCOMPARE(candidateTypeLabel(CaptureCandidateType::waiting), QStringLiteral("Waiting"));
    }

    void clarificationContinueRule_data() {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("canContinue");
        const QString a500 = QStringLiteral("答").repeated(500);
        QTest::newRow("all answered") << QStringList{"a", "b", "c"} << true;
        QTest::newRow("one missing") << QStringList{"a", "b"} << false;
        // Spaces and line breaks alone count as no answer.
        QTest::newRow("one blank") << QStringList{"a", " \n", "c"} << false;
        QTest::newRow("500 each") << QStringList{a500, a500, a500} << true;
        QTest::newRow("501") << QStringList{"a", a500 + "x", "c"} << false;
        // Length is measured without the outer spaces: 498 characters and 3 spaces make 501 as
        // typed, but 498 count against the limit of 500.
        QTest::newRow("498 plus three spaces") << QStringList{"a", QStringLiteral("答").repeated(498) + "   ", "c"}
                                               << true;
    }

    void clarificationContinueRule() {
        QFETCH(QStringList, answers);
        QFETCH(bool, canContinue);
        const QList<CaptureClarificationQuestion> questions{{"q1", "?", "."}, {"q2", "?", "."}, {"q3", "?", "."}};
        // The stray entry belongs to none of the questions and is empty, so this also checks that
        // only answers to the questions asked can block continuing.
        QMap<QString, QString> map{{QStringLiteral("stray"), QString()}};
        // Runs over the answers, not the questions: with two answers q3 has no entry at all, which
        // must block just as a blank one does.
        for (int i = 0; i < answers.size(); ++i)
            map.insert(questions.at(i).id, answers.at(i));
        QCOMPARE(CaptureClarificationSheet::canContinue(questions, map), canContinue);
        // With no questions there is nothing left to answer, so continuing is allowed.
        QVERIFY(CaptureClarificationSheet::canContinue({}, {}));
    }
};

QTEST_MAIN(CaptureReviewPresenterTest)
#include "tst_CaptureReviewPresenter.moc"
