#include "AgentStoreTestSupport.h"
#include "language/Localization.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

// One entry of a manifest's task list. Without a progress the key is left out altogether, rather
// than written as null or 0.
QJsonObject manifestTask(const QString& id, const QString& title, const QString& updatedAt,
                         std::optional<int> progress = std::nullopt, const QString& status = QStringLiteral("in_progress")) {
    QJsonObject task{{"taskID", id}, {"title", title}, {"status", status}, {"updatedAt", updatedAt}};
    if (progress)
        task.insert("progress", *progress);
    return task;
}

QByteArray manifest(const QString& agent, const QJsonArray& tasks) {
    return QJsonDocument(QJsonObject{{"manifestVersion", 1}, {"agent", agent}, {"tasks", tasks}}).toJson();
}

// Keeps the candidates' order, so a comparison with the result checks the sorting as well as the
// content.
QStringList ids(const QList<AgentTaskCandidate>& candidates) {
    QStringList result;
    for (const AgentTaskCandidate& candidate : candidates)
        result.append(candidate.id());
    return result;
}

// Runs one refresh to its end.
void refresh(AmbrelStore& store) {
    // QTRY_VERIFY runs the event loop while it waits, which lets the scan report back. Call this
    // only when no scan is running: a request made during one gets its callback at once, and the
    // manifest just written might go unread.
    bool done = false;
    store.refreshAgentTaskCandidates([&done] { done = true; });
    QTRY_VERIFY(done);
}

} // namespace

class tst_AmbrelStoreAgentCandidates : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AgentStoreFixture> m_fixture;
    std::unique_ptr<AmbrelStore> m_store;

    AgentStoreFixture& fixture() { return *m_fixture; }
    AmbrelStore& store() { return *m_store; }

    // Writing again under the same name is how a test lets an agent's work move on: the next
    // refresh finds the new content in place of the old.
    void writeManifest(const QString& name, const QByteArray& bytes) {
        writeFile(fixture().syncFolder() + u'/' + name, bytes);
    }

private slots:
    void init() {
        m_fixture = std::make_unique<AgentStoreFixture>();
        m_store = fixture().makeStore();
        // Let the start-up scan finish on an empty folder.
        QTRY_VERIFY(QFileInfo(fixture().syncFolder()).isDir());
        // If the first scan were still running, a test's own refresh would return without
        // scanning.
        QTRY_VERIFY(!store().isRefreshingAgentTasks());
    }

    // The store goes before the fixture, since it works on the fixture's folders and data file.
    void cleanup() {
        m_store.reset();
        m_fixture.reset();
    }

    // The expected order is new (9 September), the two ties (5 September) as the manifest lists
    // them, then old (1 September). The entry "fin" has the latest time of all but is done, so it
    // is not offered.
    void newestFirstAndStableForEqualTimes() {
        writeManifest(QStringLiteral("agent-tasks-a.json"),
                      manifest(QStringLiteral("wb"), {manifestTask("old", "Old", "2026-09-01T00:00:00Z"),
                                                      manifestTask("tie-1", "Tie one", "2026-09-05T00:00:00Z"),
                                                      manifestTask("tie-2", "Tie two", "2026-09-05T00:00:00Z"),
                                                      manifestTask("new", "New", "2026-09-09T00:00:00Z"),
                                                      manifestTask("fin", "Finished", "2026-09-10T00:00:00Z",
                                                                   100, QStringLiteral("done"))}));
        QSignalSpy refreshing(&store(), &AmbrelStore::isRefreshingAgentTasksChanged);
        bool secondDone = false;
        store().refreshAgentTaskCandidates();
        // Checked before the event loop turns: the flag is already set when the call returns,
        // which is what lets the second request see a scan under way.
        QVERIFY(store().isRefreshingAgentTasks());
        // A second request while one runs returns at once and scans nothing.
        store().refreshAgentTaskCandidates([&] { secondDone = true; });
        QVERIFY(secondDone);
        QTRY_VERIFY(!store().isRefreshingAgentTasks());
        // One change to true and one to false. The second request adds no signal of its own.
        QCOMPARE(refreshing.count(), 2);
        QCOMPARE(ids(store().agentTaskCandidates()),
                 (QStringList{"wb#new", "wb#tie-1", "wb#tie-2", "wb#old"}));
        QVERIFY(store().codexLocalProjects().isEmpty());
        QCOMPARE(store().codexScannedSessionCount(), 0);
    }

    void linksFollowTheAgentsProgress() {
        writeManifest(QStringLiteral("agent-tasks-wb.json"),
                      manifest(QStringLiteral("wb"), {manifestTask("t1", "Draft the plan", "2026-09-01T00:00:00Z", 40)}));
        refresh(store());
        QCOMPARE(store().importAgentTasks({QStringLiteral("wb#t1")}), 1);
        QCOMPARE(store().agentTaskLinks().size(), 1);
        // Counted after the import, because the import leaves a record too.
        const qsizetype recordsAfterImport = store().agentProgressRecords().size();

        // Unchanged: nothing recorded, nothing written.
        refresh(store());
        QCOMPARE(store().agentProgressRecords().size(), recordsAfterImport);

        writeManifest(QStringLiteral("agent-tasks-wb.json"),
                      manifest(QStringLiteral("wb"),
                               {manifestTask("t1", "Draft the whole plan", "2026-09-02T00:00:00Z", 60)}));
        refresh(store());
        QCOMPARE(store().agentProgressRecords().size(), recordsAfterImport + 1);
        const AgentProgressRecord record = store().agentProgressRecords().last();
        // The key is made of agent, task, status and progress, so going from 40 to 60 within the
        // same status still gives a new record.
        QCOMPARE(record.reportKey, QStringLiteral("agentlink:wb:t1:in_progress:60"));
        // The settings count report files; a manifest's progress is none.
        QCOMPARE(store().appliedAgentReportFileCount(), 0);
        QCOMPARE(record.taskID, std::optional<QUuid>(store().agentTaskLinks().first().taskID));
        const AgentTaskLink link = store().agentTaskLinks().first();
        QCOMPARE(link.progress, std::optional<qint64>(60));
        QCOMPARE(link.title, QStringLiteral("Draft the whole plan"));
        QCOMPARE(link.updatedAt, QDateTime::fromString(QStringLiteral("2026-09-02T00:00:00Z"), Qt::ISODate));
        // The link must have changed in the repository as well as in the store's list.
        QCOMPARE(AmbrelStoreTestAccess::repository(store()).fetchAgentTaskLinks(), store().agentTaskLinks());
        refresh(store());
        // The link now stands at 60, so the same manifest read again adds nothing.
        QCOMPARE(store().agentProgressRecords().size(), recordsAfterImport + 1);

        // Finished work is no longer offered, but its linked task is completed,
        // with its pending operation, once.
        const QUuid taskID = link.taskID;
        // Taken just before the agent finishes, so that the one operation more below is the
        // completion's.
        const qsizetype operationsBefore = AmbrelStoreTestAccess::repository(store()).fetchOperations().size();
        writeManifest(QStringLiteral("agent-tasks-wb.json"),
                      manifest(QStringLiteral("wb"), {manifestTask("t1", "Draft the whole plan", "2026-09-03T00:00:00Z",
                                                                   100, QStringLiteral("done"))}));
        refresh(store());
        QVERIFY(store().agentTaskCandidates().isEmpty());
        QCOMPARE(store().tasks().first().id, taskID);
        QCOMPARE(store().tasks().first().status, TaskStatus::completed);
        QCOMPARE(store().agentTaskLinks().first().status, AgentWorkStatus::done);
        QCOMPARE(store().agentProgressRecords().last().reportKey, QStringLiteral("agentlink:wb:t1:done:100"));
        const QList<PendingOperation> operations = AmbrelStoreTestAccess::repository(store()).fetchOperations();
        QCOMPARE(operations.size(), operationsBefore + 1);
        QCOMPARE(operations.last().action, OperationAction::complete);
        QCOMPARE(operations.last().entityID, taskID);

        // Reopened by hand, it stays open: the agent's "done" was applied already.
        store().undoCompleteTask(taskID);
        refresh(store());
        QCOMPARE(store().tasks().first().status, TaskStatus::pending);
        // Two more than before: the completion and the undo. The last refresh added none, although
        // the manifest still says done.
        QCOMPARE(AmbrelStoreTestAccess::repository(store()).fetchOperations().size(), operationsBefore + 2);
    }

    void importMakesPendingTasksWithTheirNotes() {
        writeManifest(QStringLiteral("agent-tasks-wb.json"),
                      manifest(QStringLiteral("WorkBuddy"), {manifestTask("plain", "Plain one", "2026-09-01T00:00:00Z", 30)}));
        QJsonObject full = manifestTask("full", "Full one", "2026-09-02T00:00:00Z");
        full.insert("project", "finance");
        full.insert("detail", "codex_cli_rs");
        writeManifest(QStringLiteral("agent-tasks-cx.json"), manifest(QStringLiteral("codex"), {full}));
        refresh(store());

        QCOMPARE(store().importAgentTasks({}), 0);
        // Three identifiers are asked for but "gone#x" matches no candidate, so it is passed over
        // and the count is 2.
        QCOMPARE(store().importAgentTasks({QStringLiteral("WorkBuddy#plain"), QStringLiteral("codex#full"),
                                           QStringLiteral("gone#x")}),
                 2);
        QCOMPARE(store().tasks().size(), 2);
        // Looked up by title, so the test does not depend on the order in which the two were
        // imported.
        QHash<QString, AmbrelTask> byTitle;
        for (const AmbrelTask& task : store().tasks())
            byTitle.insert(task.title, task);
        const AmbrelTask plain = byTitle.value(QStringLiteral("Plain one"));
        QCOMPARE(plain.note, std::optional<QString>(L(QStringLiteral("来自 %@ 的任务"), {QStringLiteral("WorkBuddy")})));
        // The note has a line each for the agent, the project and the detail. "Plain one" has
        // neither project nor detail, so its note is the first line alone.
        QCOMPARE(byTitle.value(QStringLiteral("Full one")).note,
                 std::optional<QString>(L(QStringLiteral("来自 %@ 的任务"), {QStringLiteral("codex")}) + u'\n' +
                                        L(QStringLiteral("项目：%@"), {QStringLiteral("finance")}) +
                                        QStringLiteral("\ncodex_cli_rs")));
        QCOMPARE(plain.status, TaskStatus::pending);
        QCOMPARE(plain.source, TaskSource::import);
        QCOMPARE(plain.version, 1);
        QCOMPARE(plain.schedule, TaskSchedule());
        QCOMPARE(plain.ownerID, AmbrelStoreTestAccess::ownerID(store()));
        QCOMPARE(plain.stageID, AmbrelStoreTestAccess::stageID(store()));
        QCOMPARE(plain.originalInput, QStringLiteral("Plain one"));

        // Each import left one link and one import record, stored as activity.
        QCOMPARE(store().agentTaskLinks().size(), 2);
        const auto link = std::find_if(store().agentTaskLinks().cbegin(), store().agentTaskLinks().cend(),
                                       [](const AgentTaskLink& l) { return l.externalID == u"plain"; });
        QCOMPARE(link->taskID, plain.id);
        QCOMPARE(link->progress, std::optional<qint64>(30));
        // The import's record has a key of its own form, apart from those that later progress
        // makes.
        QCOMPARE(store().latestAgentProgress(plain.id)->reportKey, QStringLiteral("agentlink:import:WorkBuddy:plain"));

        // Already linked: nothing happens, not even a reload.
        QSignalSpy reloaded(&store(), &AmbrelStore::recordsChanged);
        QCOMPARE(store().importAgentTasks({QStringLiteral("WorkBuddy#plain")}), 0);
        QCOMPARE(reloaded.count(), 0);
        QCOMPARE(store().tasks().size(), 2);
    }

    // A manifest allows longer titles than a todo: such a title is shortened
    // and kept whole at the head of the note; 120 characters stay as they are.
    void longTitlesAreShortenedIntoTheNote_data() {
        // Length in characters, not in QString's units: each character used here takes two.
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("120") << 120 << false;
        QTest::newRow("121") << 121 << true;
        QTest::newRow("300, the manifest's limit") << 300 << true;
    }
    void longTitlesAreShortenedIntoTheNote() {
        QFETCH(int, length);
        QFETCH(bool, shortened);
        // Two-unit characters, so a cut inside one would show.
        QString title;
        for (int i = 0; i < length; ++i)
            title += QString::fromUcs4(U"\U0001F600", 1);
        writeManifest(QStringLiteral("agent-tasks-wb.json"),
                      manifest(QStringLiteral("wb"), {manifestTask("long", title, "2026-09-02T00:00:00Z")}));
        refresh(store());
        QCOMPARE(store().importAgentTasks({QStringLiteral("wb#long")}), 1);
        QVERIFY(!store().errorMessage().has_value());
        const AmbrelTask& task = store().tasks().first();
        // For 121 characters the title keeps the first 119, which are 238 units, and the ellipsis
        // makes it 120 again. Counting units instead would cut far too early, or through the
        // middle of a pair.
        QCOMPARE(task.title, shortened ? title.left(119 * 2) + u'…' : title);
        // The first line of the note is the whole title if it was shortened, and otherwise the
        // usual line naming the agent.
        QCOMPARE(task.note->section(u'\n', 0, 0), shortened ? title : L(QStringLiteral("来自 %@ 的任务"), {u"wb"_qs}));
    }

    // One task is imported while writes still work, so there is something stored that the failed
    // save must leave as it was.
    void aFailingCandidateDoesNotStopTheOthers() {
        writeManifest(QStringLiteral("agent-tasks-wb.json"),
                      manifest(QStringLiteral("wb"), {manifestTask("ok", "Fine", "2026-09-01T00:00:00Z")}));
        refresh(store());
        QCOMPARE(store().importAgentTasks({QStringLiteral("wb#ok")}), 1);
        QCOMPARE(store().tasks().size(), 1);

        // Several tasks are imported in one save; when it fails, none stays.
        std::shared_ptr<FailingWriter> writer = fixture().controlWrites(store());
        writeManifest(QStringLiteral("agent-tasks-wb.json"),
                      manifest(QStringLiteral("wb"), {manifestTask("next", "Next", "2026-09-03T00:00:00Z"),
                                                      manifestTask("then", "Then", "2026-09-04T00:00:00Z")}));
        refresh(store());
        // Cleared so that the message compared below can only come from the import.
        store().setErrorMessage(std::nullopt);
        writer->failNext(0, 1);
        const QSet<QString> both{QStringLiteral("wb#next"), QStringLiteral("wb#then")};
        QCOMPARE(store().importAgentTasks(both), 0);
        QCOMPARE(store().errorMessage(),
                 std::optional<QString>(L(QStringLiteral("导入 Agent 任务失败：%@"), {QStringLiteral("disk full")})));
        QCOMPARE(store().tasks().size(), 1);
        // Read through a new repository on the same file, so this shows what is on disk and not
        // what the store holds in memory.
        QCOMPARE(FileAmbrelRepository(fixture().dataFile()).fetchTasks().size(), 1);
        QCOMPARE(FileAmbrelRepository(fixture().dataFile()).fetchAgentTaskLinks().size(), 1);
        // The failed attempt counts as a write. A total of 1 also shows that the refresh wrote
        // nothing and that both tasks shared one save.
        QCOMPARE(writer->writes, 1);
        // The same identifiers work again without another refresh: the failed import left both
        // candidates on offer and unlinked.
        QCOMPARE(store().importAgentTasks(both), 2);
        QCOMPARE(writer->writes, 2);
        QCOMPARE(store().tasks().size(), 3);
        QCOMPARE(FileAmbrelRepository(fixture().dataFile()).fetchAgentTaskLinks().size(), 3);
    }
};

// Runs with a QCoreApplication, which gives the waits their event loop without needing a display.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_AmbrelStoreAgentCandidates)
#include "tst_AmbrelStoreAgentCandidates.moc"
