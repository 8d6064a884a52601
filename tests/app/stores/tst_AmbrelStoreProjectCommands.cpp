/*
 * Drives the project and focus commands of AmbrelStore and checks what they leave in the store's
 * lists, the selection, the repository, the operation log and the error texts. A test builds a
 * StoreFixture at a fixed time, puts its records, runs a command and compares the results, so
 * records must be put before the command that needs them. The failure test also makes the folder
 * refuse or fail writes and later reads the file back. Versions and log entries are compared with
 * exact numbers, which hold because a fixture starts afresh in every test.
 */
#include "StoreFixture.h"

namespace {

// The fixtures start at this fixed time, so a stamp such as a focus session's startedAt can be
// compared exactly.
const QDateTime now = utc("2026-09-15T01:00:00Z");
const QString wrongNextAction = QStringLiteral("下一步只能选择这个项目的未完成待办。");

// The outcome carries spaces on purpose: the project must end with "ship it", while the logged
// payload keeps the text as it was given.
ProjectMutationPayload payload(const QString& title, std::optional<QUuid> nextAction = std::nullopt) {
    return ProjectMutationPayload(title, QStringLiteral(" ship it "), std::nullopt, ProjectStatus::active,
                                  ProjectHealth::onTrack, nextAction);
}

} // namespace

class tst_AmbrelStoreProjectCommands : public QObject {
    Q_OBJECT

private slots:
    void createTrimsSelectsAndLogsThePayloadAsGiven() {
        StoreFixture f(now);
        const AmbrelTask task = f.task(QStringLiteral("t"));
        f.put(task);
        // With a task selected first, the later selection checks prove that creating a project
        // moves the selection to it.
        f.store->selectTask(task.id);
        const ProjectMutationPayload given = payload(QStringLiteral("  garden  "), task.id);

        f.store->createProject(given);

        QCOMPARE(f.store->projects().size(), 1);
        const AmbrelProject project = f.store->projects().first();
        QCOMPARE(project.title, QStringLiteral("garden"));
        QCOMPARE(project.outcome, QStringLiteral("ship it"));
        // The payload names the task as the next action, but the new project starts without one.
        // The logged payload below still names it.
        QVERIFY(!project.nextActionTaskID);
        QCOMPARE(project.healthSource, ProjectHealthSource::user);
        QCOMPARE(project.ownerID, f.ownerID());
        QCOMPARE(project.cycleID, f.stageID());
        QCOMPARE(project.version, 1);
        QCOMPARE(f.store->selectedSection(), AmbrelSection(AmbrelSection::projects));
        QCOMPARE(f.store->selectedProjectID(), std::optional(project.id));
        QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection::project(project.id)));
        const PendingOperation op = f.operations().last();
        QCOMPARE(op.action, OperationAction::create);
        QCOMPARE(op.entityType, std::optional(OperationEntityType::project));
        // A create has no earlier version to build on, so its log entry carries no base version.
        QVERIFY(!op.baseVersion);
        // The log holds the raw input, with "  garden  " untrimmed, although the project itself
        // got the trimmed title.
        QCOMPARE(op.projectPayload, std::optional(given));
        QCOMPARE(f.takeReconciliation(), Reconcile::none);
    }

    void editChecksTheNextAction_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("own pending task") << "own" << true;
        QTest::newRow("task of another project") << "other" << false;
        QTest::newRow("completed task") << "completed" << false;
        QTest::newRow("cancelled task") << "cancelled" << false;
        QTest::newRow("task in the trash") << "trashed" << false;
        QTest::newRow("unknown task") << "unknown" << false;
    }

    void editChecksTheNextAction() {
        QFETCH(QString, which);
        QFETCH(bool, accepted);
        StoreFixture f(now);
        AmbrelProject project = f.project(QStringLiteral("p"));
        // Starting from system lets the accepted row show that an edit turns the health source to
        // user, and the refused rows that it stays as it was.
        project.healthSource = ProjectHealthSource::system;
        const AmbrelProject other = f.project(QStringLiteral("other"));
        AmbrelTask task = f.task(QStringLiteral("t"));
        // Only the "other" row gives the task to another project. The remaining rows keep it in
        // the edited one, so that a single property decides the outcome.
        task.projectID = which == QLatin1String("other") ? other.id : project.id;
        if (which == QLatin1String("completed"))
            task.status = TaskStatus::completed, task.completedAt = now;
        if (which == QLatin1String("cancelled"))
            task.status = TaskStatus::cancelled;
        if (which == QLatin1String("trashed"))
            task.deletedAt = now;
        f.put(project, other, task);
        // A new id matches no record. The task is still put in that row, so the refusal comes from
        // the id and not from an empty task list.
        const QUuid next = which == QLatin1String("unknown") ? Ids::newId() : task.id;

        f.store->editProject(project.id, payload(QStringLiteral(" renamed "), next));

        const AmbrelProject after = f.store->projects().first();
        if (accepted) {
            QVERIFY(!f.store->errorMessage());
            QCOMPARE(after.title, QStringLiteral("renamed"));
            QCOMPARE(after.nextActionTaskID, std::optional(task.id));
            QCOMPARE(after.healthSource, ProjectHealthSource::user);
            // One edit takes the version from 1 to 2, and the log keeps 1 as the version the edit
            // was based on.
            QCOMPARE(after.version, 2);
            QCOMPARE(f.operations().last().baseVersion, std::optional<qint64>(1));
            QCOMPARE(f.operations().last().action, OperationAction::update);
        } else {
            QCOMPARE(f.store->errorMessage(), std::optional(wrongNextAction));
            // The whole record is compared, so a refused edit may not leave even the trimmed
            // title, the new health source or a raised version behind.
            QCOMPARE(after, project);
            QVERIFY(f.operations().isEmpty());
        }
    }

    void selectionAfterArchiveOrDelete_data() {
        QTest::addColumn<bool>("archive");
        // Both numbers are places in the list as first built. With p0, p1 and p2, removing p1
        // selects p0, and removing p0 selects p1.
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("replacement"); // -1: none
        QTest::addColumn<int>("projectCount");
        QTest::newRow("archive the second") << true << 1 << 0 << 3;
        QTest::newRow("archive the first") << true << 0 << 1 << 3;
        QTest::newRow("archive the only one") << true << 0 << -1 << 1;
        QTest::newRow("delete the first") << false << 0 << 1 << 3;
        QTest::newRow("delete the second") << false << 1 << 0 << 3;
        QTest::newRow("delete the only one") << false << 0 << -1 << 1;
    }

    void selectionAfterArchiveOrDelete() {
        QFETCH(bool, archive);
        QFETCH(int, removed);
        QFETCH(int, replacement);
        QFETCH(int, projectCount);
        StoreFixture f(now);
        QList<AmbrelProject> projects;
        for (int i = 0; i < projectCount; ++i) {
            projects.append(f.project(QStringLiteral("p%1").arg(i)));
            f.repository().upsert(projects.last());
        }
        const AmbrelTask task = f.task(QStringLiteral("selected"));
        f.put(task);
        // A task is selected beforehand, so the command has to take the selection away from it,
        // even when no project remains to be selected.
        f.store->selectTask(task.id);
        const AmbrelProject target = projects.at(removed);

        if (archive)
            f.store->archiveProject(target.id);
        else
            f.store->deleteProject(target.id);

        QVERIFY(!f.store->errorMessage());
        // -1 becomes nullopt: with the only project archived or deleted, neither a project nor any
        // other entity stays selected.
        const std::optional<QUuid> expected =
            replacement < 0 ? std::nullopt : std::optional(projects.at(replacement).id);
        QCOMPARE(f.store->selectedProjectID(), expected);
        QCOMPARE(f.store->selectedEntity(),
                 expected ? std::optional(AmbrelEntitySelection::project(*expected)) : std::nullopt);
        // An archived project stays listed; a deleted one leaves the list.
        QCOMPARE(f.store->projects().size(), archive ? projectCount : projectCount - 1);
        // Passing true brings deleted projects along, so the original index still finds the target
        // after a delete.
        const AmbrelProject stored = f.repository().fetchProjects(true).at(removed);
        QCOMPARE(stored.version, 2);
        // In the delete rows both sides are the same constant, so the status is compared only for
        // an archive.
        QCOMPARE(archive ? stored.status : ProjectStatus::archived, ProjectStatus::archived);
        QCOMPARE(stored.deletedAt.has_value(), !archive);
        const PendingOperation op = f.operations().last();
        QCOMPARE(op.action, archive ? OperationAction::archive : OperationAction::remove);
        QCOMPARE(op.baseVersion, std::optional<qint64>(1));
        // The entry for an archive or a delete carries only the action and its base version, with
        // no project payload.
        QVERIFY(!op.projectPayload);
    }

    void failedWritesKeepStateAndSelection_data() {
        // The five commands run in both failure modes, which makes ten rows. The known column
        // picks the mode.
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("known");
        for (const char* command : {"create", "edit", "archive", "delete", "focus"}) {
            // The folder known not to take saves: the change is refused at once.
            QTest::addRow("%s, refused", command) << QString::fromLatin1(command) << true;
            // Its write fails on its own thread: the change stays for the next.
            QTest::addRow("%s, write fails", command) << QString::fromLatin1(command) << false;
        }
    }

    void failedWritesKeepStateAndSelection() {
        QFETCH(QString, command);
        QFETCH(bool, known);
        StoreFixture f(now);
        const AmbrelProject project = f.project(QStringLiteral("p"));
        const AmbrelTask task = f.task(QStringLiteral("t"));
        f.put(project, task);
        // The selected task is the state that a refused command must leave alone, and it is
        // checked at the end.
        f.store->selectTask(task.id);
        if (known) {
            f.refuseWrites();
            // Clearing the message here means that a later one can only come from the command
            // itself.
            f.store->setErrorMessage(std::nullopt);
        } else {
            // The writes of the setup must end first, or the failure could strike them instead of
            // the write of the command.
            QVERIFY(writesEnded(*f.store));
            f.failWrites();
        }

        if (command == QLatin1String("create"))
            f.store->createProject(payload(QStringLiteral("new")));
        else if (command == QLatin1String("edit"))
            f.store->editProject(project.id, payload(QStringLiteral("new")));
        else if (command == QLatin1String("archive"))
            f.store->archiveProject(project.id);
        else if (command == QLatin1String("delete"))
            f.store->deleteProject(project.id);
        else
            f.store->toggleFocus();

        if (!known) {
            // The command returns before its write has failed, so the message has to be waited
            // for.
            QTRY_VERIFY(f.store->errorMessage().value_or(QString()).startsWith(QStringLiteral("保存失败：")));
            const QList<AmbrelProject> projects = f.repository().fetchProjects(true);
            const QList<AmbrelFocusSession> sessions = f.repository().fetchFocusSessions();
            // The change must be present in memory despite the failed write. Four commands alter
            // the project list, while focus leaves it alone and adds a session, hence the two
            // alternatives.
            QVERIFY(projects != QList<AmbrelProject>{project} || !sessions.isEmpty());
            const qsizetype operations = f.operations().size();
            f.restoreWrites();
            // Once writes work again, quitting must bring the kept change to disk. The file is
            // opened anew and compared with the lists taken from memory before the restore.
            FileAmbrelRepository file = f.fileAfterQuit();
            QCOMPARE(file.fetchProjects(true), projects);
            QCOMPARE(file.fetchFocusSessions(), sessions);
            QCOMPARE(file.fetchOperations().size(), operations);
            return;
        }
        // A refusal is told through the folder notice, not through the error message, which must
        // stay empty.
        QVERIFY(f.store->dataFolderNotice().value_or(QString()).startsWith(QStringLiteral("刚才的更改没有保存")));
        QVERIFY(!f.store->errorMessage());
        QCOMPARE(f.repository().fetchProjects(true), QList<AmbrelProject>{project});
        QCOMPARE(f.store->projects(), QList<AmbrelProject>{project});
        QVERIFY(f.repository().fetchFocusSessions().isEmpty());
        QVERIFY(f.operations().isEmpty());
        QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection::task(task.id)));
        // A create that went through would have switched to the projects section, so the unchanged
        // section shows that it stopped before that.
        QCOMPARE(f.store->selectedSection(), AmbrelSection(AmbrelSection::ambrel));
    }

    void blankTitleIsRefused() {
        StoreFixture f(now);
        const AmbrelProject project = f.project(QStringLiteral("p"));
        f.put(project);
        // The title is two spaces and is blank once trimmed, so the edit fails and the version
        // stays at 1.
        f.store->editProject(project.id, payload(QStringLiteral("  ")));
        QVERIFY(f.store->errorMessage()->startsWith(QStringLiteral("保存项目失败：")));
        QCOMPARE(f.store->projects().first().version, 1);
    }

    void unknownProjectChangesNothing() {
        StoreFixture f(now);
        // Ids without a project are passed over quietly: no error is shown and nothing is logged.
        f.store->editProject(Ids::newId(), payload(QStringLiteral("x")));
        f.store->archiveProject(Ids::newId());
        f.store->deleteProject(Ids::newId());
        QVERIFY(!f.store->errorMessage());
        QVERIFY(f.operations().isEmpty());
    }

    void focusToggle() {
        StoreFixture f(now);
        // With no project at all there is nothing to focus on, so the toggle explains itself and
        // starts no session.
        f.store->toggleFocus();
        QCOMPARE(f.store->errorMessage(), std::optional(QStringLiteral("先建立或选择一个项目，再开始处理。")));
        QVERIFY(f.store->focusSessions().isEmpty());
        f.store->setErrorMessage(std::nullopt);

        const AmbrelProject first = f.project(QStringLiteral("first"));
        const AmbrelProject second = f.project(QStringLiteral("second"));
        AmbrelTask task = f.task(QStringLiteral("next step"));
        // The task belongs to the second project, which lets the test tell apart a session with a
        // task from one without.
        task.projectID = second.id;
        f.put(first, second, task);

        // Nothing selected: the first project, which has no open task.
        f.store->toggleFocus();
        QCOMPARE(f.store->focusSessions().size(), 1);
        AmbrelFocusSession session = f.store->focusSessions().first();
        QCOMPARE(session.projectID, std::optional(first.id));
        QVERIFY(!session.taskID);
        QCOMPARE(session.status, FocusSessionStatus::active);
        QCOMPARE(session.plannedMinutes, 50);
        QCOMPARE(session.startedAt, now);

        // Three hours go far past the 50 planned minutes. The second toggle still ends the same
        // session, and plannedMinutes stays at 50.
        f.clock->advance(3 * 3600 * 1000);
        f.store->toggleFocus();
        session = f.store->focusSessions().first();
        QCOMPARE(session.status, FocusSessionStatus::completed);
        // The end and the last update carry the same time, and ending the session raises its
        // version from 1 to 2.
        QCOMPARE(session.endedAt, std::optional(session.updatedAt));
        QCOMPARE(session.version, 2);
        QCOMPARE(session.plannedMinutes, 50);

        // A selected project goes before the first in the list, and its open task becomes the task
        // of the session.
        f.store->selectProject(second.id);
        f.store->toggleFocus();
        QCOMPARE(f.store->activeFocusSession()->taskID, std::optional(task.id));
        // Starting and ending focus sessions adds nothing to the operation log.
        QVERIFY(f.operations().isEmpty());
        QVERIFY(!f.store->errorMessage());
    }
    // With a project in the trash the store's list is its own copy of the
    // live ones; it still follows every write, and a reload after none
    // says nothing changed.
    void projectsFollowWritesBesideADeletedOne() {
        StoreFixture f(now);
        QList<AmbrelProject> projects;
        for (int i = 0; i < 5; ++i)
            projects.append(f.project(QStringLiteral("p%1").arg(i)));
        // With p1 in the trash the live list is p0, p2, p3 and p4, so places in the store differ
        // from those in the repository.
        projects[1].deletedAt = now;
        for (const AmbrelProject& project : projects)
            f.put(project);
        QSignalSpy changes(f.store.get(), &AmbrelStore::recordsChanged);
        // Rebuilds the expected list from the repository on every call, so both the members and
        // their order are compared.
        const auto follows = [&] {
            QList<AmbrelProject> live;
            for (const AmbrelProject& project : f.repository().fetchProjects(true))
                if (!project.deletedAt)
                    live.append(project);
            return f.store->projects() == live;
        };
        QVERIFY(follows());
        f.store->reload();
        QCOMPARE(changes.count(), 0);

        AmbrelProject renamed = projects[3];
        renamed.title = QStringLiteral("renamed");
        f.put(renamed);
        QVERIFY(follows());
        // p3 sits at index 2 because p1 is left out of the live list.
        QCOMPARE(f.store->projects().at(2).title, QStringLiteral("renamed"));
        f.store->deleteProject(projects[0].id);
        QVERIFY(follows());
        AmbrelProject restored = projects[1];
        restored.deletedAt.reset();
        f.put(restored);
        QVERIFY(follows());
        // p0 is gone and p1 is back, so p1 to p4 make four.
        QCOMPARE(f.store->projects().size(), 4);
        f.store->createProject(payload(QStringLiteral("added")));
        QVERIFY(follows());
        // Commands may announce changes of their own, so the count is taken just before the
        // reload, which must add none.
        const int before = int(changes.count());
        f.store->reload();
        QCOMPARE(changes.count(), before);
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelStoreProjectCommands)
#include "tst_AmbrelStoreProjectCommands.moc"
