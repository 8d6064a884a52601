/*
 * Turns store state and domain records into the texts, symbols, counts and menu entries that the
 * content column and its lists show, without touching a widget. Texts are made anew on each call
 * instead of being kept, so a view that wants current wording has to ask again. Two paths lead
 * back to the store: `TaskListPresenter::run` carries out a command that `lifecycle` or
 * `menuItems` offered, and `ProjectSelectionBinding::write` passes on a project selection once the
 * event loop turns. The rest only reads what it is given.
 */
#include "views/detail/DetailPresenters.h"
#include "models/SaveState.h"
#include "support/OutsideText.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/Ids.h"
#include "views/components/AmbrelDayFormat.h"
#include "views/components/ComponentPresenters.h"

#include <QTimer>
#include <algorithm>

namespace DetailPresenter {

// `frame` asks this first, so a section listed here never reaches the switch in `frame`. A new
// section falls to the default and counts as no task list until it is added here.
bool isTaskSection(AmbrelSection section) {
    switch (section) {
    case AmbrelSection::today:
    case AmbrelSection::nextSevenDays:
    case AmbrelSection::allTasks:
    case AmbrelSection::unscheduled:
    case AmbrelSection::completed:
    case AmbrelSection::cancelled:
    case AmbrelSection::trash: return true;
    default: return false;
    }
}

// Lists the same seven sections as `isTaskSection`. One added there but not here would get a
// heading with an empty subtitle.
QString taskSubtitle(AmbrelSection section) {
    switch (section) {
    case AmbrelSection::today:
    case AmbrelSection::nextSevenDays:
    case AmbrelSection::unscheduled: return L(QStringLiteral("时间明确的待办会自动排在对应日期。"));
    case AmbrelSection::allTasks: return L(QStringLiteral("当前阶段所有尚未完成的待办。"));
    case AmbrelSection::completed: return L(QStringLiteral("已完成的待办可撤销完成。"));
    case AmbrelSection::cancelled: return L(QStringLiteral("这些待办已取消，仍可撤销取消或移入回收站。"));
    case AmbrelSection::trash: return L(QStringLiteral("已删除的待办会保留在这里，可恢复且不提供物理删除。"));
    default: return QString();
    }
}

// "Saved" only once the file holds every capture listed.
QString inboxSubtitle(const AmbrelStore& store) {
    // Argument order carries the meaning: memory only, still being saved, failed to write, saved.
    // All four have the same type, so swapping two would compile and tell the user the wrong thing
    // about their data.
    return L(bySaveState(
        store.runsInMemory(), store.capturesSaveState(),
        QStringLiteral("你写下的内容仅保留在本次运行的内存中，在这里确认它应该放到哪里。"),
        QStringLiteral("你写下的内容正在保存，在这里确认它应该放到哪里。"),
        QStringLiteral("你写下的内容没能写入数据文件，仍保留在本次运行中；在这里确认它应该放到哪里。"),
        QStringLiteral("你写下的内容已保存，在这里确认它应该放到哪里。")));
}

// The count and the list below it come from the same store, but the count is a snapshot: the
// caller must ask for a new frame when the store changes.
std::optional<Frame> frame(const AmbrelStore& store, AmbrelSection section) {
    // Has to come before the switch, which has no case for the task sections: they would fall to
    // its default and lose their heading.
    if (isTaskSection(section))
        return Frame{section.title(), store.taskCount(section), taskSubtitle(section)};
    switch (section) {
    case AmbrelSection::ambrel: return std::nullopt;
    case AmbrelSection::inbox:
        return Frame{section.title(), store.reviewCaptures().size(), inboxSubtitle(store)};
    case AmbrelSection::projects:
        return Frame{section.title(), store.projects().size(),
                     L(QStringLiteral("查看每个项目想达成的结果、当前状态和下一步。"))};
    case AmbrelSection::goals:
        return Frame{section.title(), store.goals().size(), L(QStringLiteral("放这些需要一段时间才能实现的事。"))};
    case AmbrelSection::records:
        return Frame{section.title(), store.contextRecords().size(),
                     L(QStringLiteral("想法、决定、项目进展和资料都保留在这里。"))};
    case AmbrelSection::review:
        return Frame{section.title(), store.reviews().size(),
                     L(QStringLiteral("用 3–5 分钟看看今天完成了什么，明天先做什么。"))};
    default: return std::nullopt;
    }
}

} // namespace DetailPresenter

namespace TaskListPresenter {

namespace {

// Shared by the row's lifecycle help and the menu, so a command reads the same in both. Without a
// default case, a compiler that checks enum switches can point out a command added without a text.
QString commandText(Command command) {
    switch (command) {
    case Command::restore: return L(QStringLiteral("恢复待办"));
    case Command::undoCancel: return L(QStringLiteral("撤销取消"));
    case Command::undoComplete: return L(QStringLiteral("撤销完成"));
    case Command::complete: return L(QStringLiteral("标记为完成"));
    case Command::cancel: return L(QStringLiteral("取消这条待办"));
    }
    return {};
}

} // namespace

// The one place that decides which command a row's main button stands for; `menuItems` takes its
// first entry from here, so button and menu agree.
Lifecycle lifecycle(AmbrelSection section, const AmbrelTask& task) {
    // Tested before the status because a deleted task keeps its status: a completed task in the
    // trash must offer restore, not undoComplete.
    if (section == AmbrelSection::trash)
        return {QStringLiteral("arrow.uturn.backward.circle"), SystemColor::secondary, commandText(Command::restore),
                Command::restore};
    switch (task.status) {
    case TaskStatus::cancelled:
        return {QStringLiteral("xmark.circle.fill"), SystemColor::secondary, commandText(Command::undoCancel),
                Command::undoCancel};
    case TaskStatus::completed:
        return {QStringLiteral("checkmark.circle.fill"), SystemColor::green, commandText(Command::undoComplete),
                Command::undoComplete};
    case TaskStatus::pending: break;
    }
    // Pending tasks leave the switch by `break` and end here.
    return {QStringLiteral("circle"), SystemColor::secondary, commandText(Command::complete), Command::complete};
}

// Time comes first, then the separator, then the domain. Without a time the separator is dropped
// too, so the line never starts with one.
QString metadata(const AmbrelTask& task, const QDateTime& now) {
    const QString domain = TaskDomainText::label(task.domain);
    const std::optional<QString> time = TaskTimeText::rowText(task, now);
    if (!time)
        return domain;
    return *time + compositeSeparator.toString() + domain;
}

bool showsNote(const AmbrelTask& task) { return task.note && !task.note->isEmpty(); }

// Goes by the status alone; the section plays no part.
bool showsAgentBadge(const AmbrelTask& task) { return task.status == TaskStatus::pending; }

// Also consulted by `menuItems`, so the edit button and its menu entry appear and vanish together.
bool showsEditButton(AmbrelSection section) { return section != AmbrelSection::trash; }

// Only entries of kind `command` carry a command; the other kinds leave it absent and are told
// apart by `kind`. A pending task outside the trash, with agent tools, gets eight entries:
// complete, cancel, edit, divider, handToAgent, copyID, divider, remove. A completed one without
// agent tools gets six: undoComplete, edit, divider, copyID, divider, remove.
QList<MenuItem> menuItems(AmbrelSection section, const AmbrelTask& task, bool hasAgentTools,
                          const std::optional<QString>& preferredAgentName) {
    const Lifecycle first = lifecycle(section, task);
    QList<MenuItem> items{{MenuItemKind::command, commandText(first.command), first.command}};
    // In the trash, restore is the whole menu: no edit, no copy and no second delete.
    if (section == AmbrelSection::trash)
        return items;
    // Outside the trash, `complete` comes only from a pending task, so cancelling is not offered
    // for one already completed or cancelled.
    if (first.command == Command::complete)
        items.append({MenuItemKind::command, commandText(Command::cancel), Command::cancel});
    // The row's edit button, for the keyboard (Menu key, Shift+F10).
    if (showsEditButton(section))
        items.append({MenuItemKind::edit, L(QStringLiteral("编辑…")), std::nullopt});
    items.append({MenuItemKind::divider, {}, std::nullopt});
    // The word "Agent" replaces only an absent name; a name that is present but empty is used as
    // it is.
    if (hasAgentTools)
        items.append({MenuItemKind::handToAgent,
                      L(QStringLiteral("交给 %@ 处理…"), {OutsideText::line(preferredAgentName.value_or(QStringLiteral("Agent")), 80)}),
                      std::nullopt});
    items.append({MenuItemKind::copyID, L(QStringLiteral("复制待办 ID（给 Agent 报告用）")), std::nullopt});
    items.append({MenuItemKind::divider, {}, std::nullopt});
    items.append({MenuItemKind::remove, L(QStringLiteral("删除…")), std::nullopt});
    return items;
}

// Each command maps to one store call, and nothing is reported back here: a caller learns of the
// outcome from the store.
void run(AmbrelStore& store, Command command, const QUuid& taskID) {
    switch (command) {
    case Command::restore: store.restoreDeletedTask(taskID); break;
    case Command::undoCancel: store.undoCancelTask(taskID); break;
    case Command::undoComplete: store.undoCompleteTask(taskID); break;
    case Command::complete: store.completeTask(taskID); break;
    case Command::cancel: store.cancelTask(taskID); break;
    }
}

QString copyText(const QUuid& taskID) { return Ids::text(taskID); }

// Uses the same `Ids::text` as `copyText`, so the ID announced is exactly the one copied.
QString copiedText(const QUuid& taskID) { return L(QStringLiteral("已复制待办 ID：%@"), {Ids::text(taskID)}); }

ListEmptyState emptyState(AmbrelSection section) {
    // An empty Trash is nothing to fill; the heading above already says what it holds.
    if (section == AmbrelSection::trash)
        return {L(QStringLiteral("回收站是空的")), QStringLiteral("trash"), QString()};
    return {L(QStringLiteral("暂无待办")), QStringLiteral("checklist"), L(QStringLiteral("在下方直接写下一件事即可。"))};
}

QString deleteTitle() { return L(QStringLiteral("删除这条待办？")); }
QString deleteButton(const QString& taskTitle) { return L(QStringLiteral("删除“%@”"), {taskTitle}); }
QString keepButton() { return L(QStringLiteral("保留")); }
QString deleteMessage() { return L(QStringLiteral("这条待办会移到回收站，可以从回收站恢复。")); }
QString highPriorityLabel() { return L(QStringLiteral("高优先级")); }

} // namespace TaskListPresenter

namespace ProjectListPresenter {

// The conditional yields a reference to one of the two lists, so `append` fills `result` itself
// and not a copy. With A active, B archived and C active, inProgress is A, C and archived is B.
Groups groups(const QList<ProjectPresentation>& presentations) {
    Groups result;
    for (const ProjectPresentation& presentation : presentations)
        (presentation.project.status == ProjectStatus::archived ? result.archived : result.inProgress)
            .append(presentation);
    return result;
}

QString goalLine(const AmbrelProject& project) {
    return L(QStringLiteral("目标：%@"), {OutsideText::line(project.outcome)});
}

// The fallback is translated on its own before it is put into the sentence, so both texts need an
// entry of their own.
QString nextStepLine(const ProjectPresentation& presentation) {
    return L(QStringLiteral("下一步：%@"),
             {presentation.nextAction ? presentation.nextAction->title : L(QStringLiteral("尚未明确"))});
}

ListEmptyState emptyState() {
    return {L(QStringLiteral("还没有项目")), QStringLiteral("folder"),
            L(QStringLiteral("新建一个项目，写清想达成的结果。"))};
}

QString inProgressHeader() { return L(QStringLiteral("进行中")); }
QString archivedHeader() { return L(QStringLiteral("已归档")); }

} // namespace ProjectListPresenter

ProjectSelectionBinding::ProjectSelectionBinding(AmbrelStore& store) : m_store(&store) {}

// A destroyed store reads as no selection.
std::optional<QUuid> ProjectSelectionBinding::read() const {
    return m_store ? m_store->selectedProjectID() : std::nullopt;
}

void ProjectSelectionBinding::write(const std::optional<QUuid>& id) {
    // With nothing selected in the store, the comparison is unequal and the identifier goes
    // through.
    if (!m_store || !id || m_store->selectedProjectID() == id)
        return;
    // Store and identifier are copied into locals so that the lambda does not capture `this`: the
    // binding may be gone before the queued call runs.
    QPointer<AmbrelStore> store = m_store;
    const QUuid chosen = *id;
    // A zero timer fires only after control is back in the event loop, when the list has finished
    // its update. With the store as context object, the call is dropped if the store is destroyed
    // first.
    QTimer::singleShot(0, store, [store, chosen] {
        if (store)
            store->selectProject(chosen);
    });
}

namespace ContextRecordPresenter {

// Leaves out a default case, as `label` does, so that a new record type needs an entry in both.
QString icon(ContextRecordType type) {
    switch (type) {
    case ContextRecordType::note: return QStringLiteral("note.text");
    case ContextRecordType::idea: return QStringLiteral("lightbulb");
    case ContextRecordType::reference: return QStringLiteral("link");
    case ContextRecordType::decision: return QStringLiteral("checkmark.seal");
    case ContextRecordType::projectUpdate: return QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90");
    case ContextRecordType::waiting: return QStringLiteral("hourglass");
    }
    return {};
}

// The record's type by name wherever it shows (list, inspector), as the
// capture's candidate kinds name it.
QString label(ContextRecordType type) {
    switch (type) {
    case ContextRecordType::note: return L(QStringLiteral("笔记"));
    case ContextRecordType::idea: return L(QStringLiteral("想法"));
    case ContextRecordType::reference: return L(QStringLiteral("资料"));
    case ContextRecordType::decision: return L(QStringLiteral("决定"));
    case ContextRecordType::projectUpdate: return L(QStringLiteral("项目进展"));
    case ContextRecordType::waiting: return L(QStringLiteral("等待"));
    }
    return {};
}

std::optional<QString> detail(const AmbrelContextRecord& record) {
    // Presence decides, not content: with an empty body and the reason "late", the body is chosen,
    // the result is absent and the reason is never tried.
    const std::optional<QString>& chosen = record.body     ? record.body
                                           : record.reason ? record.reason
                                                           : record.waitingFor;
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return chosen;
}

// Type and day are joined into a single part; an absent detail is passed on as an empty text.
QString accessibleName(const AmbrelContextRecord& record, const QDateTime& now) {
    return spokenParts({record.title, detail(record).value_or(QString()),
                        label(record.type) + QLatin1Char(' ') + ambrelShortDay(record.occurredAt, now)});
}

QList<AmbrelContextRecord> sorted(const QList<AmbrelContextRecord>& records) {
    QList<AmbrelContextRecord> result = records;
    // The comparison must stay strict: with `>=`, equal times would each sort before the other,
    // which `std::stable_sort` does not allow. Days 3, 5a, 5b come out as 5a, 5b, 3.
    std::stable_sort(result.begin(), result.end(), [](const AmbrelContextRecord& a, const AmbrelContextRecord& b) {
        return a.occurredAt > b.occurredAt;
    });
    return result;
}

ListEmptyState emptyState() {
    return {L(QStringLiteral("还没有记录")), QStringLiteral("doc.text"),
            L(QStringLiteral("想法、决定、项目进展或资料会保留在这里。"))};
}

} // namespace ContextRecordPresenter

namespace ReviewPresenter {

// Every status other than confirmed is shown as a draft.
Look look(ReviewStatus status) {
    if (status == ReviewStatus::confirmed)
        return {QStringLiteral("checkmark.circle.fill"), SystemColor::green, L(QStringLiteral("已确认"))};
    return {QStringLiteral("pencil.circle"), SystemColor::secondary, L(QStringLiteral("草稿"))};
}

ListEmptyState emptyState() {
    return {L(QStringLiteral("今天还没有总结")), QStringLiteral("chart.bar"),
            L(QStringLiteral("用大约 3 分钟看一遍今天的进展。"))};
}

} // namespace ReviewPresenter

namespace GoalPresenter {

// `GoalList` asks for this when built and again on each `setGoals`, which is how its wording stays
// current.
ListEmptyState emptyState() {
    return {L(QStringLiteral("还没有长期计划")), QStringLiteral("flag"),
            L(QStringLiteral("先写下这段时间最想实现的一件事。"))};
}

} // namespace GoalPresenter
