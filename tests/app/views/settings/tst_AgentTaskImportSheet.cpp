// The import sheet over a live store whose sync folder holds the manifests.
#include "app/stores/AgentStoreTestSupport.h"
#include "language/Localization.h"
#include "views/settings/AgentTaskImportSheet.h"
#include "views/components/LineClampedLabel.h"
#include "views/settings/CandidateRow.h"
#include "views/settings/CandidateRowPresenter.h"

#include <QAccessible>

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The status is fixed at in_progress, which checkBoxesNameTheirTask relies on when it compares the
// end of a box's name with the inProgress label.
QJsonObject manifestTask(const QString& id, const QString& title, const QString& updatedAt) {
    return QJsonObject{{"taskID", id}, {"title", title}, {"status", "in_progress"}, {"updatedAt", updatedAt}};
}

// Tasks go in exactly as given and unchecked, so a test can also write a manifest the store
// refuses, such as one that repeats a taskID.
QByteArray manifest(const QString& agent, const QJsonArray& tasks) {
    return QJsonDocument(QJsonObject{{"manifestVersion", 1}, {"agent", agent}, {"tasks", tasks}}).toJson();
}

} // namespace

// Each test gets its own folder and store from init, already holding three candidates of agent
// "wb": a, b and long. The tests then drive the sheet through object names, clicking its real
// buttons and reading its footers, so a renamed widget has to be renamed here too.
class tst_AgentTaskImportSheet : public QObject {
    Q_OBJECT

private:
    // Declared before the store so that, by reverse destruction order, the store goes first even
    // without cleanup.
    std::unique_ptr<AgentStoreFixture> m_fixture;
    std::unique_ptr<AmbrelStore> m_store;

    QPushButton* button(QWidget& sheet, const QString& name) { return sheet.findChild<QPushButton*>(name); }
    // A label that is missing or hidden reads as an empty string, so comparing with QString()
    // checks that the message is not showing. isVisibleTo asks about the label within the sheet,
    // whether or not the sheet itself is on screen.
    QString footer(QWidget& sheet, const QString& name) {
        auto* label = sheet.findChild<QLabel*>(name);
        return label && label->isVisibleTo(&sheet) ? label->text() : QString();
    }

private slots:
    void init() {
        m_fixture = std::make_unique<AgentStoreFixture>();
        // The manifest has to be on disk before the store is made, since the start-up scan is what
        // turns it into candidates. The 121-character title is the one importFeedback later sees
        // imported shortened.
        writeFile(m_fixture->syncFolder() + u"/agent-tasks-wb.json"_s,
                  manifest(u"wb"_s, {manifestTask(u"a"_s, u"First"_s, u"2026-09-02T00:00:00Z"_s),
                                     manifestTask(u"b"_s, u"Second"_s, u"2026-09-01T00:00:00Z"_s),
                                     manifestTask(u"long"_s, QString(121, u'x'), u"2026-08-01T00:00:00Z"_s)}));
        m_store = m_fixture->makeStore();
        // The start-up scan is done; the sheet starts from no candidates.
        QTRY_VERIFY(!m_store->agentTaskCandidates().isEmpty());
        // Candidates alone do not prove the scan has ended. It must be over here, so that a
        // refresh seen right after show() can only be the one the sheet began.
        QTRY_VERIFY(!m_store->isRefreshingAgentTasks());
    }
    void cleanup() {
        // The store works on the fixture's folder, so it is taken down first.
        m_store.reset();
        m_fixture.reset();
    }

    // Opening reads the manifests again, keeping the held list on screen; a
    // rescan does the same and only busies its own button.
    void appearingAndRescan() {
        AgentTaskImportSheet sheet(*m_store);
        sheet.show();
        // Checked without waiting: the refresh has to be running by the time show() returns.
        QVERIFY(m_store->isRefreshingAgentTasks());
        // The candidates from the start-up scan are still held, so the list stays; only an empty
        // store gives the loading state, as appearingWithoutCandidatesScans shows.
        QCOMPARE(sheet.content(), AgentImportPresenter::Content::list);
        QTRY_VERIFY(!m_store->isRefreshingAgentTasks());
        // The candidates are listed but none is ticked, so there is nothing to import.
        QVERIFY(!button(sheet, u"importButton"_s)->isEnabled());

        button(sheet, u"rescanButton"_s)->click();
        QVERIFY(m_store->isRefreshingAgentTasks());
        QVERIFY(!button(sheet, u"rescanButton"_s)->isEnabled());
        QCOMPARE(sheet.content(), AgentImportPresenter::Content::list);
        QTRY_VERIFY(button(sheet, u"rescanButton"_s)->isEnabled());
    }

    // Each box is heard with the task it ticks: its title, agent and state.
    void checkBoxesNameTheirTask() {
        AgentTaskImportSheet sheet(*m_store);
        sheet.show();
        QStringList names;
        // Rows already imported hide their box, so only boxes the user could tick are collected.
        for (QCheckBox* tick : sheet.findChildren<QCheckBox*>(u"candidateTick"_s))
            if (tick->isVisibleTo(&sheet))
                names << QAccessible::queryAccessibleInterface(tick)->text(QAccessible::Name);
        // Sorting makes the positions independent of row order: "First", then "Second", then the
        // title of x's, as capitals sort before small letters.
        names.sort();
        QCOMPARE(names.size(), 3);
        QVERIFY2(names.at(0).startsWith(u"First，"_s) && names.at(0).contains(AgentImportPresenter::agentDisplayName(u"wb"_s)),
                 qPrintable(names.join(u'|')));
        QVERIFY(names.at(0).endsWith(CandidateRowPresenter::statusLabel(AgentWorkStatus::inProgress)));
        QVERIFY(names.at(1).startsWith(u"Second，"_s));
    }

    // A manifest left out is named in the sheet with why, in place of its
    // agent's tasks, until a read takes it whole again.
    void invalidManifestIsNamed() {
        const QString path = m_fixture->syncFolder() + u"/agent-tasks-wb.json"_s;
        // Both tasks carry the taskID "a", which makes the whole manifest invalid, not just the
        // second task.
        writeFile(path, manifest(u"wb"_s, {manifestTask(u"a"_s, u"First"_s, u"2026-09-02T00:00:00Z"_s),
                                           manifestTask(u"a"_s, u"Again"_s, u"2026-09-01T00:00:00Z"_s)}));
        AgentTaskImportSheet sheet(*m_store);
        sheet.show();
        // This was the only manifest, so refusing it also takes away the tasks that init's scan
        // had read from it, and the list ends up empty.
        QTRY_COMPARE(sheet.content(), AgentImportPresenter::Content::empty);
        QCOMPARE(footer(sheet, u"badManifests"_s),
                 L(u"无法读取 Agent 任务清单 %@：%@"_s,
                   {u"agent-tasks-wb.json"_s, L(u"taskID %@ 在清单中出现了不止一次"_s, {u"a"_s})}));

        writeFile(path, manifest(u"wb"_s, {manifestTask(u"a"_s, u"First"_s, u"2026-09-02T00:00:00Z"_s)}));
        button(sheet, u"rescanButton"_s)->click();
        QTRY_COMPARE(sheet.content(), AgentImportPresenter::Content::list);
        QCOMPARE(footer(sheet, u"badManifests"_s), QString());
    }

    // The opposite start to appearingAndRescan: with no candidates held, opening the sheet shows
    // loading first and then empty.
    void appearingWithoutCandidatesScans() {
        QFile::remove(m_fixture->syncFolder() + u"/agent-tasks-wb.json"_s);
        bool done = false;
        // The test runs its own refresh and waits for its callback, so the store has really
        // dropped the old candidates before the sheet opens. The callback writes to a local, so
        // the wait must end before the test does.
        m_store->refreshAgentTaskCandidates([&] { done = true; });
        QTRY_VERIFY(done);
        QVERIFY(m_store->agentTaskCandidates().isEmpty());

        AgentTaskImportSheet sheet(*m_store);
        sheet.show();
        QVERIFY(m_store->isRefreshingAgentTasks());
        QCOMPARE(sheet.content(), AgentImportPresenter::Content::loading);
        QTRY_COMPARE(sheet.content(), AgentImportPresenter::Content::empty);
        QVERIFY(!button(sheet, u"selectAllButton"_s)->isEnabled());
    }

    // Lines too long for the row end in "…"; the whole text is the tool tip.
    void longTextsAreCutWithAnEllipsis() {
        // 239 characters here and over 280 in the detail, far more than two lines and one line can
        // hold in a row 420 wide.
        const QString title = u"title "_s.repeated(40).trimmed();
        const QString detail = u"detail "_s.repeated(40) + u"\nsecond line"_s;
        const AgentTaskCandidate candidate(u"wb"_s, u"x"_s, title, detail, u"Project"_s, std::nullopt,
                                           AgentWorkStatus::inProgress, std::nullopt, QDateTime::currentDateTimeUtc(),
                                           AgentTaskCandidateOrigin::manifest);
        CandidateRow row(candidate, false, false);
        row.resize(420, 160);
        row.show();
        // Where a line breaks depends on the laid-out width, so the shown lines are read only once
        // the row is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const QStringList titleLines = row.titleLabel()->shownLines();
        QCOMPARE(titleLines.size(), 2);
        QVERIFY2(titleLines.last().endsWith(u'…'), qPrintable(titleLines.last()));
        const QStringList detailLines = row.detailLabel()->shownLines();
        QCOMPARE(detailLines.size(), 1);
        QVERIFY2(detailLines.first().endsWith(u'…'), qPrintable(detailLines.first()));
        QVERIFY(row.titleLabel()->toolTip().contains(title.right(10)));
        // The second line lies beyond the cut, so the tool tip is where it can still be read.
        QVERIFY(row.detailLabel()->toolTip().contains(u"second line"_s));
    }

    // One sheet goes through four imports in turn, and each builds on the last: task a, imported
    // first, is what select-all must later leave out, and the failed import of long must leave it
    // free to be chosen again.
    void importFeedback() {
        AgentTaskImportSheet sheet(*m_store);
        sheet.show();
        // For these tasks the id is the agent and taskID joined by "#", so task a of wb is "wb#a",
        // and the row's object name puts "row:" before it.
        auto* first = sheet.findChild<CandidateRow*>(u"row:wb#a"_s);
        QVERIFY(first);
        first->tickBox()->click();
        QCOMPARE(sheet.selected(), QSet<QString>{u"wb#a"_s});
        QCOMPARE(button(sheet, u"importButton"_s)->text(), u"导入所选（1）"_s);

        // Success: the row turns into the imported mark.
        button(sheet, u"importButton"_s)->click();
        // Read straight after the click with no wait, so the import has to finish within it.
        QCOMPARE(footer(sheet, u"importResult"_s), u"已导入 1 条待办"_s);
        QCOMPARE(footer(sheet, u"importFailure"_s), QString());
        QVERIFY(sheet.selected().isEmpty());
        QVERIFY(first->alreadyImported());
        QVERIFY(!first->tickBox()->isVisibleTo(first));

        // A candidate gone since it was ticked imports nothing.
        sheet.toggle(u"wb#gone"_s);
        button(sheet, u"importButton"_s)->click();
        QCOMPARE(footer(sheet, u"importResult"_s), u"没有新导入的任务"_s);

        // A failed import shows the store's own message, not "nothing new".
        std::shared_ptr<FailingWriter> writer = m_fixture->controlWrites(*m_store);
        // Set just before the click, so the failing write is the import's own.
        writer->failNext(0, 1);
        sheet.toggle(u"wb#long"_s);
        button(sheet, u"importButton"_s)->click();
        QVERIFY(m_store->errorMessage().has_value());
        QCOMPARE(footer(sheet, u"importFailure"_s), *m_store->errorMessage());
        QVERIFY(footer(sheet, u"importFailure"_s).startsWith(u"导入 Agent 任务失败："_s));
        // The "nothing new" text of the import before must be gone, since only one of the two
        // footers may speak for this import.
        QCOMPARE(footer(sheet, u"importResult"_s), QString());

        // Select-all leaves the imported one out; a title longer than a
        // todo's is imported shortened.
        button(sheet, u"selectAllButton"_s)->click();
        // Long is offered again because its failed import left no link behind; a is absent because
        // it was imported at the start.
        QCOMPARE(sheet.selected(), (QSet<QString>{u"wb#b"_s, u"wb#long"_s}));
        m_store->setErrorMessage(std::nullopt);
        button(sheet, u"importButton"_s)->click();
        QCOMPARE(footer(sheet, u"importResult"_s), u"已导入 2 条待办"_s);
        QVERIFY(footer(sheet, u"importFailure"_s).isEmpty());
    }

    // Agent "a#b" with task "c" and agent "a" with task "b#c" are two rows,
    // and ticking one imports that one alone.
    void pairsThatJoinAlikeStayApart() {
        // Joined with a plain "#", both pairs would read "a#b#c": "a#b" with "c", and "a" with
        // "b#c".
        writeFile(m_fixture->syncFolder() + u"/agent-tasks-one.json"_s,
                  manifest(u"a#b"_s, {manifestTask(u"c"_s, u"One"_s, u"2026-09-03T00:00:00Z"_s)}));
        writeFile(m_fixture->syncFolder() + u"/agent-tasks-two.json"_s,
                  manifest(u"a"_s, {manifestTask(u"b#c"_s, u"Two"_s, u"2026-09-03T00:00:00Z"_s)}));
        bool done = false;
        // These manifests were written after init's scan, so the store has to read the folder
        // again before the sheet opens.
        m_store->refreshAgentTaskCandidates([&] { done = true; });
        QTRY_VERIFY(done);

        AgentTaskImportSheet sheet(*m_store);
        sheet.show();
        // The rows by the titles they show.
        QHash<QString, CandidateRow*> rows;
        // Rows are found by title because their ids are what is under test. The three rows from
        // init's manifest are here too and are passed over.
        for (CandidateRow* row : sheet.findChildren<CandidateRow*>())
            if (auto* title = row->findChild<LineClampedLabel*>(u"candidateTitle"_s);
                title && (title->text() == u"One"_s || title->text() == u"Two"_s))
                rows.insert(title->text(), row);
        // The map is keyed by title, so two entries mean that both tasks got a row.
        QCOMPARE(rows.size(), 2);
        CandidateRow* one = rows.value(u"One"_s);
        CandidateRow* two = rows.value(u"Two"_s);
        QVERIFY(one != two);
        one->tickBox()->click();
        QCOMPARE(sheet.selected().size(), 1);
        button(sheet, u"importButton"_s)->click();
        QCOMPARE(footer(sheet, u"importResult"_s), u"已导入 1 条待办"_s);
        QCOMPARE(m_store->agentTaskLinks().size(), 1);
        // The count alone could not tell which task was taken; the agent and externalID show that
        // it was the ticked one, split at the right "#".
        QCOMPARE(m_store->agentTaskLinks().first().agent, u"a#b"_s);
        QCOMPARE(m_store->agentTaskLinks().first().externalID, u"c"_s);
        QVERIFY(one->alreadyImported());
        QVERIFY(!two->alreadyImported());
        QVERIFY(two->tickBox()->isVisibleTo(two));
    }
};

QTEST_MAIN(tst_AgentTaskImportSheet)
#include "tst_AgentTaskImportSheet.moc"
