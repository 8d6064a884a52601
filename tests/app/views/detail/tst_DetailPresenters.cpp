// What the content column and its lists derive, checked without a display:
// task lifecycle and menus per section, the frame's counts, project groups
// and the deferred selection, record details and order, review marks.
#include "app/stores/StoreFixture.h"
#include "language/Localization.h"
#include "views/detail/DetailPresenters.h"

#include <QTest>

// QTest keeps data columns as QVariant, so a custom type must be declared as a metatype before
// addColumn and QFETCH can carry it. A new column type in one of the _data slots below needs its
// own line here. TaskDomain has none, which is why metadata() passes it as an int.
Q_DECLARE_METATYPE(AmbrelSection)
Q_DECLARE_METATYPE(TaskStatus)
Q_DECLARE_METATYPE(TaskListPresenter::Command)
Q_DECLARE_METATYPE(SystemColor)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(TaskSchedule)

namespace {

// Fixed so that nothing depends on the clock of the machine. 02:00 UTC is 10:00 at UTC+8, on
// Tuesday 10 March; the expected times and weekday below follow from that.
const QDateTime now = utc("2026-03-10T02:00:00Z");

// The title stays the same for all callers, so expected texts that name a task can spell out 写周报.
// Of the schedule only the label is set, and by default not even that.
AmbrelTask task(TaskStatus status, std::optional<QString> timeLabel = std::nullopt,
                TaskDomain domain = TaskDomain::unclassified) {
    AmbrelTask result;
    result.title = QStringLiteral("写周报");
    result.status = status;
    result.domain = domain;
    result.schedule.timeLabel = std::move(timeLabel);
    return result;
}

// Turns a menu into plain strings, with a dash for each divider, so that one comparison covers
// order, wording, dividers and missing items together.
QStringList texts(const QList<TaskListPresenter::MenuItem>& items) {
    QStringList result;
    for (const auto& item : items)
        result << (item.kind == TaskListPresenter::MenuItemKind::divider ? QStringLiteral("—") : item.text);
    return result;
}

// Sets only what sorting needs. Type, body, reason and waitingFor keep their defaults, and
// recordDetails() relies on that when it expects a plain record to have no detail.
AmbrelContextRecord record(const QString& title, const QDateTime& at) {
    AmbrelContextRecord result;
    result.title = title;
    result.occurredAt = at;
    return result;
}

} // namespace

// QTest runs each private slot as a test and uses a slot ending in _data to supply the rows for
// the slot of the same name. Most tests call static presenter functions directly; only the frame
// counts and the deferred selection build a store.
class DetailPresentersTest : public QObject {
    Q_OBJECT

private slots:
    // The language is global state that several tests switch to English. QTest calls this after
    // every test function and data row, also when a failed check returned early, so the next test
    // finds Chinese texts again.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    // The values of a row must follow the order and exact types of these columns, as QTest checks
    // them against the column type when the row is added.
    void lifecycle_data() {
        QTest::addColumn<AmbrelSection>("section");
        QTest::addColumn<TaskStatus>("status");
        QTest::addColumn<QString>("image");
        QTest::addColumn<SystemColor>("color");
        QTest::addColumn<QString>("help");
        QTest::addColumn<TaskListPresenter::Command>("command");
        using C = TaskListPresenter::Command;
        // The section is wrapped explicitly because the bare enumerator has another type than the
        // AmbrelSection column. The plain literals are fine: QTest turns them into QString for a
        // string column.
        QTest::newRow("today pending") << AmbrelSection(AmbrelSection::today) << TaskStatus::pending << "circle"
                                       << SystemColor::secondary << "标记为完成" << C::complete;
        // For a finished task the button shows the state as its image but names the way back in
        // its help, so image and command point in opposite directions.
        QTest::newRow("completed") << AmbrelSection(AmbrelSection::completed) << TaskStatus::completed
                                   << "checkmark.circle.fill" << SystemColor::green << "撤销完成" << C::undoComplete;
        // Grey like a pending task, not green: only completion gets a colour of its own.
        QTest::newRow("cancelled") << AmbrelSection(AmbrelSection::cancelled) << TaskStatus::cancelled
                                   << "xmark.circle.fill" << SystemColor::secondary << "撤销取消" << C::undoCancel;
        // The trash decides before the status does.
        for (const TaskStatus status : {TaskStatus::pending, TaskStatus::completed, TaskStatus::cancelled})
            QTest::newRow(qPrintable(QStringLiteral("trash %1").arg(int(status))))
                << AmbrelSection(AmbrelSection::trash) << status << "arrow.uturn.backward.circle"
                << SystemColor::secondary << "恢复待办" << C::restore;
        // Only the status counts outside the trash, whatever the section.
        QTest::newRow("completed task in all") << AmbrelSection(AmbrelSection::allTasks) << TaskStatus::completed
                                               << "checkmark.circle.fill" << SystemColor::green << "撤销完成"
                                               << C::undoComplete;
    }
    // Checks the look of the row button first and then compares it with the menu, since both offer
    // the same action and must not drift apart.
    void lifecycle() {
        QFETCH(AmbrelSection, section);
        QFETCH(TaskStatus, status);
        QFETCH(QString, image);
        QFETCH(SystemColor, color);
        QFETCH(QString, help);
        QFETCH(TaskListPresenter::Command, command);
        // The look depends on section and status here; the task's title and schedule play no part
        // in the expected values.
        const auto look = TaskListPresenter::lifecycle(section, task(status));
        QCOMPARE(look.image, image);
        QCOMPARE(look.color, color);
        QCOMPARE(look.help, help);
        QCOMPARE(look.command, command);
        // Button, tool tip and first menu item always agree.
        const auto items = TaskListPresenter::menuItems(section, task(status), false, std::nullopt);
        // A menu item holds its command as an optional, so the expected command is wrapped to give
        // both sides of QCOMPARE the same type.
        QCOMPARE(items.first().command, std::optional<TaskListPresenter::Command>(command));
        // The help text doubles as the menu text. For a pending task in today both read 标记为完成.
        QCOMPARE(items.first().text, help);
    }

    // The rows vary three things: the section, the status, and whether tools are there, with or
    // without a preferred name. The expected lists show which of them adds or removes an item.
    void menus_data() {
        QTest::addColumn<AmbrelSection>("section");
        QTest::addColumn<TaskStatus>("status");
        QTest::addColumn<bool>("tools");
        QTest::addColumn<std::optional<QString>>("preferred");
        QTest::addColumn<QStringList>("items");
        // Shared by the four rows outside the trash, where the copy item appears whether or not
        // there are tools.
        const QString copy = QStringLiteral("复制待办 ID（给 Agent 报告用）");
        // The longest menu. Only the pending rows hold the cancel item, and the preferred name is
        // put into the hand-off text.
        QTest::newRow("pending with preferred tool")
            << AmbrelSection(AmbrelSection::today) << TaskStatus::pending << true
            << std::optional<QString>(QStringLiteral("claude"))
            << QStringList{"标记为完成", "取消这条待办", "编辑…", "—", "交给 claude 处理…", copy, "—", "删除…"};
        // With tools but no preferred name the hand-off item stays and falls back to the word
        // Agent.
        QTest::newRow("tools without preferred name")
            << AmbrelSection(AmbrelSection::allTasks) << TaskStatus::pending << true << std::optional<QString>()
            << QStringList{"标记为完成", "取消这条待办", "编辑…", "—", "交给 Agent 处理…", copy, "—", "删除…"};
        // The tools flag decides on the hand-off item, not the name: codex is given here, yet
        // without tools the item is gone. A completed task has no cancel item either.
        QTest::newRow("no tools") << AmbrelSection(AmbrelSection::completed) << TaskStatus::completed << false
                                  << std::optional<QString>(QStringLiteral("codex"))
                                  << QStringList{"撤销完成", "编辑…", "—", copy, "—", "删除…"};
        // A cancelled task can still be handed off. The status changes the first items but not
        // this one.
        QTest::newRow("cancelled") << AmbrelSection(AmbrelSection::cancelled) << TaskStatus::cancelled << true
                                   << std::optional<QString>(QStringLiteral("codex"))
                                   << QStringList{"撤销取消", "编辑…", "—", "交给 codex 处理…", copy, "—", "删除…"};
        // Tools and a preferred name are given on purpose, to show that neither adds anything in
        // the trash. No divider may be left over beside the single item.
        QTest::newRow("trash holds restore only") << AmbrelSection(AmbrelSection::trash) << TaskStatus::pending << true
                                                  << std::optional<QString>(QStringLiteral("codex"))
                                                  << QStringList{"恢复待办"};
    }
    void menus() {
        QFETCH(AmbrelSection, section);
        QFETCH(TaskStatus, status);
        QFETCH(bool, tools);
        QFETCH(std::optional<QString>, preferred);
        QFETCH(QStringList, items);
        // Comparing the whole list also catches an extra item or a divider in the wrong place,
        // which a search for single texts would miss.
        QCOMPARE(texts(TaskListPresenter::menuItems(section, task(status), tools, preferred)), items);
    }

    // The language must be switched before the presenter is called, because the texts are made
    // during the call.
    void englishMenuKeepsAgentFallback() {
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        // The same case as the Chinese row without a preferred name: the fallback word stays Agent
        // and the order of items does not change with the language.
        QCOMPARE(texts(TaskListPresenter::menuItems(AmbrelSection::today, task(TaskStatus::pending), true, std::nullopt)),
                 (QStringList{"Mark complete", "Cancel this todo", "Edit…", "—", "Hand to Agent…",
                              "Copy todo ID (for agent reports)", "—", "Delete…"}));
        // The title is stored content, so it stays as written while the words around it are
        // translated. The quotes are the curly ones.
        QCOMPARE(TaskListPresenter::deleteButton(QStringLiteral("写周报")), QStringLiteral("Delete “写周报”"));
        QCOMPARE(TaskListPresenter::emptyState(AmbrelSection::today).title, QStringLiteral("No todos"));
        QCOMPARE(TaskListPresenter::emptyState(AmbrelSection::trash).title, QStringLiteral("The Trash is empty"));
    }

    // An empty Trash says it is empty; it does not ask for a todo to be written.
    void emptyTrashSaysItIsEmpty() {
        const ListEmptyState trash = TaskListPresenter::emptyState(AmbrelSection::trash);
        QCOMPARE(trash.title, QStringLiteral("回收站是空的"));
        // An empty string, not a missing one: QString treats null and empty as equal, so either
        // would pass.
        QCOMPARE(trash.description, QString());
        for (const AmbrelSection section : {AmbrelSection::today, AmbrelSection::allTasks, AmbrelSection::cancelled})
            QCOMPARE(TaskListPresenter::emptyState(section).title, QStringLiteral("暂无待办"));
    }

    // The row's time comes from the shared time text; the domain follows it.
    void metadata_data() {
        // The schedule is passed whole, since precision, relation, dates and label all take part
        // in the time text.
        QTest::addColumn<TaskSchedule>("schedule");
        QTest::addColumn<int>("domain");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("line");
        // Five hours after 02:00 UTC is 07:00 UTC, which is 15:00 at UTC+8, so date and label
        // agree on three in the afternoon. The day is the same as now, and the line names no day.
        QTest::newRow("time and domain")
            << TaskSchedule(TimePrecision::exact, TimeRelation::at, now.addSecs(5 * 3600), std::nullopt,
                            QStringLiteral("下午3点"))
            << int(TaskDomain::unclassified) << false << "下午3点 · 未分类";
        // A default schedule gives no time text, and then the separator must go as well: the line
        // is 生活 and not a dot followed by it.
        QTest::newRow("domain alone") << TaskSchedule() << int(TaskDomain::life) << false << "生活";
        // Only the second date is set, one day after now, which is Wednesday 11 March. The stored
        // label 下午 is Chinese, yet the English line says afternoon, so the label is not simply
        // copied out.
        QTest::newRow("english, another day")
            << TaskSchedule(TimePrecision::period, TimeRelation::within, std::nullopt, now.addDays(1),
                            QStringLiteral("下午"))
            << int(TaskDomain::work) << true << "Wed afternoon · Work";
    }
    void metadata() {
        QFETCH(TaskSchedule, schedule);
        QFETCH(int, domain);
        QFETCH(bool, english);
        QFETCH(QString, line);
        // Both languages are set explicitly, so a row does not depend on the one before it.
        AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
        // The int from the data row becomes a TaskDomain again. The label is left out because the
        // whole schedule is replaced in the next step.
        AmbrelTask item = task(TaskStatus::pending, std::nullopt, TaskDomain(domain));
        item.schedule = schedule;
        // The current time is an argument, so the choice between naming the day and leaving it out
        // is made against the fixed now.
        QCOMPARE(TaskListPresenter::metadata(item, now), line);
    }

    // Steps through three states of the note: never set, set but empty, and two spaces. Only the
    // last one shows, so the check looks for emptiness and does not trim.
    void noteAndBadges() {
        AmbrelTask item = task(TaskStatus::pending);
        QVERIFY(!TaskListPresenter::showsNote(item));
        item.note = QString();
        QVERIFY(!TaskListPresenter::showsNote(item));
        item.note = QStringLiteral("  ");
        QVERIFY(TaskListPresenter::showsNote(item));
        // The badge is for pending tasks. The status alone differs between this task and the
        // completed and cancelled ones below.
        QVERIFY(TaskListPresenter::showsAgentBadge(item));
        QVERIFY(!TaskListPresenter::showsAgentBadge(task(TaskStatus::completed)));
        QVERIFY(!TaskListPresenter::showsAgentBadge(task(TaskStatus::cancelled)));
        QVERIFY(!TaskListPresenter::showsEditButton(AmbrelSection::trash));
        QVERIFY(TaskListPresenter::showsEditButton(AmbrelSection::cancelled));
        // Given in lower case on purpose, as the next two checks expect upper case. QUuid itself
        // writes lower case and, by default, braces, so copyText() has to change the form.
        const QUuid id = QUuid::fromString(QStringLiteral("0f3a2b1c-4d5e-4f60-8a7b-9c0d1e2f3a4b"));
        QCOMPARE(TaskListPresenter::copyText(id), QStringLiteral("0F3A2B1C-4D5E-4F60-8A7B-9C0D1E2F3A4B"));
        // The notice must show the ID exactly as it was copied, in the same upper case form and
        // without braces.
        QCOMPARE(TaskListPresenter::copiedText(id), QStringLiteral("已复制待办 ID：0F3A2B1C-4D5E-4F60-8A7B-9C0D1E2F3A4B"));
    }

    // An empty result means that this function has no text for the section, not that the heading
    // goes without one: frameCounts() finds a subtitle for the inbox in its frame.
    void taskSubtitles() {
        QCOMPARE(DetailPresenter::taskSubtitle(AmbrelSection::nextSevenDays),
                 QStringLiteral("时间明确的待办会自动排在对应日期。"));
        QCOMPARE(DetailPresenter::taskSubtitle(AmbrelSection::allTasks), QStringLiteral("当前阶段所有尚未完成的待办。"));
        for (const AmbrelSection section : {AmbrelSection::ambrel, AmbrelSection::inbox, AmbrelSection::records})
            QCOMPARE(DetailPresenter::taskSubtitle(section), QString());
        // Adds up the booleans over all sections. A new section that counts as a task section
        // changes the sum and fails here until the 7 is changed on purpose.
        int taskSections = 0;
        for (const AmbrelSection section : AmbrelSection::allCases())
            taskSections += DetailPresenter::isTaskSection(section);
        QCOMPARE(taskSections, 7);
    }

    // Counts are the lengths of the very lists the column hands on.
    void frameCounts() {
        StoreFixture fixture(now);
        // Its status stays pending; the deletedAt set ten seconds before now is what moves it to
        // the trash. It shows that a deleted task is counted there.
        AmbrelTask deleted = fixture.task(QStringLiteral("删掉的"));
        deleted.deletedAt = now.addSecs(-10);
        fixture.put(fixture.project(QStringLiteral("进行"), ProjectStatus::completed),
                    fixture.project(QStringLiteral("归档"), ProjectStatus::archived), fixture.task(QStringLiteral("一")),
                    fixture.task(QStringLiteral("二"), TaskStatus::completed), deleted);
        AmbrelStore& store = *fixture.store;
        // The overview draws its own header, so it gets no frame at all instead of one with a
        // count of 0. Callers must check for this before they read a count.
        QCOMPARE(DetailPresenter::frame(store, AmbrelSection::ambrel), std::nullopt);
        // The archived and the completed project both count, as the list shows them in its two
        // groups.
        QCOMPARE(DetailPresenter::frame(store, AmbrelSection::projects)->count, 2);
        QCOMPARE(DetailPresenter::frame(store, AmbrelSection::goals)->count, 0);
        // The expected count comes from store.tasks(), the same call the list is fed from, so
        // heading and list cannot disagree.
        for (const AmbrelSection section : {AmbrelSection::allTasks, AmbrelSection::completed, AmbrelSection::trash}) {
            const auto frame = DetailPresenter::frame(store, section);
            QCOMPARE(frame->count, store.tasks(section).size());
            QCOMPARE(frame->title, section.title());
        }
        // A literal number is needed as well: the loop above would also pass if the store returned
        // empty lists everywhere.
        QCOMPARE(DetailPresenter::frame(store, AmbrelSection::trash)->count, 1);
        QCOMPARE(DetailPresenter::frame(store, AmbrelSection::inbox)->subtitle,
                 QStringLiteral("你写下的内容已保存，在这里确认它应该放到哪里。"));
    }

    // Archived projects go to one group and the rest to the other, completed ones included. Within
    // a group the incoming order is kept.
    void projectGroups() {
        QList<ProjectPresentation> presentations;
        for (const ProjectStatus status : {ProjectStatus::archived, ProjectStatus::planned, ProjectStatus::completed,
                                           ProjectStatus::archived, ProjectStatus::blocked, ProjectStatus::waiting}) {
            AmbrelProject project;
            project.status = status;
            // The title is the size before the append, so it is the input position: archived gets
            // 0 and 3, while planned, completed, blocked and waiting get 1, 2, 4 and 5.
            project.title = QString::number(presentations.size());
            presentations.append({project, std::nullopt, std::nullopt});
        }
        const auto groups = ProjectListPresenter::groups(presentations);
        QStringList inProgress, archived;
        for (const auto& p : groups.inProgress)
            inProgress << p.project.title;
        for (const auto& p : groups.archived)
            archived << p.project.title;
        // Position 2 is the completed project. It stays here until it is archived.
        QCOMPARE(inProgress, (QStringList{"1", "2", "4", "5"}));
        QCOMPARE(archived, (QStringList{"0", "3"}));
    }

    void projectLines() {
        AmbrelProject project;
        // Set to an empty text, so the line consists of its prefix alone and does not disappear.
        project.outcome = QString();
        QCOMPARE(ProjectListPresenter::goalLine(project), QStringLiteral("目标："));
        // Holds its own copy of the project. The two empty optionals mean that there is no next
        // action, which gives the fallback text.
        ProjectPresentation presentation{project, std::nullopt, std::nullopt};
        QCOMPARE(ProjectListPresenter::nextStepLine(presentation), QStringLiteral("下一步：尚未明确"));
        presentation.nextAction = task(TaskStatus::pending);
        QCOMPARE(ProjectListPresenter::nextStepLine(presentation), QStringLiteral("下一步：写周报"));
        // An argument is put in once, never read as a format itself.
        presentation.nextAction->title = QStringLiteral("100%@ done");
        QCOMPARE(ProjectListPresenter::nextStepLine(presentation), QStringLiteral("下一步：100%@ done"));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        // Without the reset the title from above would still be shown and the English fallback
        // would never be reached.
        presentation.nextAction.reset();
        QCOMPARE(ProjectListPresenter::nextStepLine(presentation), QStringLiteral("Next step: not set yet"));
    }

    // Follows the binding through its whole life: reading, writes that are dropped, a write that
    // arrives later, and a write whose store is gone before it arrives.
    void deferredProjectSelection() {
        StoreFixture fixture(now);
        AmbrelStore& store = *fixture.store;
        const QUuid first = QUuid::createUuid();
        const QUuid second = QUuid::createUuid();
        // Selected before the spy exists, so this change is not in its count and the 0 below is
        // exact.
        store.selectProject(first);
        QSignalSpy changes(&store, &AmbrelStore::selectedProjectIDChanged);
        ProjectSelectionBinding binding(store);
        QCOMPARE(binding.read(), std::optional<QUuid>(first));

        // A deselection and the project already selected call nothing.
        binding.write(std::nullopt);
        binding.write(first);
        // Runs what is pending before the count is read. Without it a wrongly queued selection
        // would still be waiting and the check would pass for the wrong reason.
        StoreFixture::settle();
        QCOMPARE(changes.count(), 0);

        // Another project reaches the store only after the list's own turn.
        binding.write(second);
        // Still the old project right after the write. This check must come before any event
        // processing, or it could not tell a deferred call from a direct one.
        QCOMPARE(store.selectedProjectID(), std::optional<QUuid>(first));
        QTRY_COMPARE(store.selectedProjectID(), std::optional<QUuid>(second));
        // Selecting a project also makes it the selected entity, so the two selections of the
        // store move together.
        QCOMPARE(store.selectedEntity(), std::optional<AmbrelEntitySelection>(AmbrelEntitySelection::project(second)));

        // A store gone by then is left alone.
        binding.write(first);
        fixture.store.reset();
        StoreFixture::settle();
        QCOMPARE(binding.read(), std::nullopt);
    }

    // Fills the fields from the weakest to the strongest: waitingFor shows only while there is no
    // reason, and a reason only while there is no body.
    void recordDetails() {
        AmbrelContextRecord waiting = record(QStringLiteral("等回复"), now);
        waiting.type = ContextRecordType::waiting;
        waiting.waitingFor = QStringLiteral("王老师");
        QCOMPARE(ContextRecordPresenter::detail(waiting), std::optional<QString>(QStringLiteral("王老师")));
        QCOMPARE(ContextRecordPresenter::icon(waiting.type), QStringLiteral("hourglass"));
        QCOMPARE(ContextRecordPresenter::label(waiting.type), QStringLiteral("等待"));
        waiting.reason = QStringLiteral("因为");
        // waitingFor is still set here, so this proves the order of the two fields and not only
        // that a reason can be shown.
        QCOMPARE(ContextRecordPresenter::detail(waiting), std::optional<QString>(QStringLiteral("因为")));
        // Presence decides: an empty body wins and then shows nothing.
        waiting.body = QString();
        // Reason and waitingFor are both still filled, yet neither is used as a fallback for the
        // empty body.
        QCOMPARE(ContextRecordPresenter::detail(waiting), std::nullopt);
        AmbrelContextRecord plain = record(QStringLiteral("笔记"), now);
        QCOMPARE(ContextRecordPresenter::detail(plain), std::nullopt);
        QCOMPARE(ContextRecordPresenter::icon(ContextRecordType::projectUpdate),
                 QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90"));
        // The name the capture's candidate kind gives it.
        QCOMPARE(ContextRecordPresenter::label(ContextRecordType::projectUpdate), QStringLiteral("项目进展"));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(ContextRecordPresenter::label(ContextRecordType::projectUpdate), QStringLiteral("Project update"));
    }

    // Newest first, and a stable sort: the two records from one day ago keep the order in which
    // they were given.
    void recordOrder() {
        // Already mixed up, so returning the input unchanged fails. The new record stands between
        // the ties, which keeps them from being neighbours before the sort.
        const QList<AmbrelContextRecord> given{record("old", now.addDays(-2)), record("tie a", now.addDays(-1)),
                                               record("new", now), record("tie b", now.addDays(-1))};
        QStringList order;
        for (const auto& r : ContextRecordPresenter::sorted(given))
            order << r.title;
        QCOMPARE(order, (QStringList{"new", "tie a", "tie b", "old"}));
    }

    // Symbol, colour and label come from one call, so a status cannot show the mark of one state
    // beside the word of another.
    void reviewMarks() {
        const auto confirmed = ReviewPresenter::look(ReviewStatus::confirmed);
        QCOMPARE(confirmed.symbol, QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(confirmed.color, SystemColor::green);
        QCOMPARE(confirmed.label, QStringLiteral("已确认"));
        const auto draft = ReviewPresenter::look(ReviewStatus::draft);
        QCOMPARE(draft.symbol, QStringLiteral("pencil.circle"));
        QCOMPARE(draft.color, SystemColor::secondary);
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        // Asked again after the switch, because a look holds finished text: the draft look fetched
        // above keeps its Chinese label.
        QCOMPARE(ReviewPresenter::look(ReviewStatus::draft).label, QStringLiteral("Draft"));
        QCOMPARE(ReviewPresenter::emptyState().title, QStringLiteral("No review yet today"));
        QCOMPARE(GoalPresenter::emptyState().symbol, QStringLiteral("flag"));
    }
};

// Supplies main() with an application object, which the queued selection and QTRY_COMPARE need for
// their events. The moc file is included below because the Q_OBJECT class lives in a source file,
// so its meta object has to be compiled here.
QTEST_MAIN(DetailPresentersTest)
#include "tst_DetailPresenters.moc"
