/*
 * Gives one project its edit form and its archive and delete confirmations, looking the project up
 * again by ID at each step. Editing runs from openEditor() through the sheet's signals to
 * saveEdit() or closeEditor(); archive and delete run from confirm() through the message box to
 * finishConfirmation(). Both paths share one rule: neither starts while a form or a confirmation
 * is open. Store changes arrive through a coalesced refresh that updates the menu and tells an
 * open form about outside edits. Because a store command can destroy this widget, the code after
 * one works on locals or first checks that the widget still exists.
 */
#include "views/editors/ProjectManagementControls.h"
#include "views/components/CoalescedRefresh.h"
#include "support/OutsideText.h"
#include "support/AccessibleRole.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "views/editors/EditorControlLabel.h"
#include "views/editors/EditedElsewhere.h"
#include "views/editors/EditorSaveOutcome.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/components/TaskOutcome.h"

#include <QPointer>
#include <QHBoxLayout>
#include <algorithm>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace {

QString menuText(QString text) {
    // Qt reads a single ampersand in a button text as a mnemonic marker: "R&D" becomes "R&&D" here
    // and is displayed as "R&D" again.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

ProjectManagementControls::ProjectManagementControls(AmbrelStore& store, const QUuid& projectID,
                                                     LabelStyle labelStyle, QWidget* parent)
    : QWidget(parent), m_store(store), m_projectID(projectID) {
    const bool showsTitles = labelStyle == LabelStyle::text;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_editButton = new QToolButton(this);
    m_editButton->setAutoRaise(true);
    EditorControlLabel::apply(m_editButton, QStringLiteral("pencil"), L(QStringLiteral("编辑…")), showsTitles);
    m_editButton->setToolTip(L(QStringLiteral("编辑项目")));
    connect(m_editButton, &QToolButton::clicked, this, &ProjectManagementControls::openEditor);
    row->addWidget(m_editButton);

    m_menu = new QMenu(this);
    m_archiveAction = m_menu->addAction(L(QStringLiteral("归档项目…")));
    m_deleteAction = m_menu->addAction(L(QStringLiteral("删除项目…")));
    connect(m_archiveAction, &QAction::triggered, this, [this] { confirm(ProjectDestructiveAction::archive); });
    connect(m_deleteAction, &QAction::triggered, this, [this] { confirm(ProjectDestructiveAction::remove); });
    // The menu is also refreshed just before it opens, so the archive entry is right even if a
    // coalesced refresh is still pending.
    connect(m_menu, &QMenu::aboutToShow, this, &ProjectManagementControls::refreshMenu);
    auto* refreshing = new CoalescedRefresh(m_store, this, [this] {
        refreshMenu();
        noticeChangeElsewhere();
    });
    connect(&m_store, &AmbrelStore::recordsChanged, refreshing, &CoalescedRefresh::request);

    m_moreButton = new QToolButton(this);
    m_moreButton->setAutoRaise(true);
    m_moreButton->setPopupMode(QToolButton::InstantPopup);
    m_moreButton->setMenu(m_menu);
    m_moreButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    EditorControlLabel::apply(m_moreButton, QStringLiteral("ellipsis.circle"),
                              showsTitles ? L(QStringLiteral("更多操作")) : L(QStringLiteral("更多项目操作")),
                              showsTitles);
    row->addWidget(m_moreButton);
    // Sets the archive entry and the accessible names before the first store change arrives.
    refreshMenu();
}

QList<AmbrelTask> ProjectManagementControls::availableTasks(const AmbrelStore& store, const QUuid& projectID) {
    QList<AmbrelTask> result;
    for (const AmbrelTask& task : store.tasks())
        if (task.projectID == projectID && task.status == TaskStatus::pending && !task.deletedAt)
            result.append(task);
    return result;
}

ProjectEditDraft ProjectManagementControls::seededDraft(const AmbrelProject& project,
                                                        const QList<AmbrelTask>& available) {
    ProjectEditDraft draft(project);
    // Only an ID missing from the offered tasks is reset. If the stored task has been completed,
    // for example, it is not in `available` and the draft starts with no next action.
    if (draft.nextActionTaskID &&
        std::none_of(available.cbegin(), available.cend(),
                     [&](const AmbrelTask& task) { return task.id == *draft.nextActionTaskID; }))
        draft.nextActionTaskID.reset();
    return draft;
}

// Returns a copy, so the result stays valid when the store reloads its list. A soft-deleted
// project counts as absent.
std::optional<AmbrelProject> ProjectManagementControls::freshProject() const {
    for (const AmbrelProject& project : m_store.projects())
        if (project.id == m_projectID && !project.deletedAt)
            return project;
    return std::nullopt;
}

void ProjectManagementControls::refreshMenu() {
    const std::optional<AmbrelProject> project = freshProject();
    // A project that can't be found leaves the entry visible; confirm() then finds no project and
    // does nothing.
    m_archiveAction->setVisible(!project || project->status != ProjectStatus::archived);
    // Several projects show these buttons at once: each names its project.
    if (project) {
        AccessibleRole::setName(m_editButton, L(QStringLiteral("编辑“%@”"), {project->title}));
        AccessibleRole::setName(m_moreButton, L(QStringLiteral("“%@”的更多项目操作"), {project->title}));
    }
}

void ProjectManagementControls::openEditor() {
    // Both pointers are QPointers, so they turn null by themselves once the dialog is destroyed.
    if (m_sheet || m_confirmation)
        return;
    std::optional<AmbrelProject> project = freshProject();
    if (!project)
        return;
    const QList<AmbrelTask> available = availableTasks(m_store, m_projectID);
    // Taken before the local copy's next action is overwritten below, since
    // noticeChangeElsewhere() compares the store against the project as it really was.
    m_opened = *project;
    const ProjectEditDraft draft = seededDraft(*project, available);
    // The automatic choice as it will be once saved with this draft.
    project->nextActionTaskID = draft.nextActionTaskID;
    m_sheet = new ProjectEditSheet(L(QStringLiteral("编辑项目")), draft, available, m_store.nextAction(*project), true,
                                   this);
    connect(m_sheet, &ProjectEditSheet::saveRequested, this, &ProjectManagementControls::saveEdit);
    connect(m_sheet, &AmbrelSheet::cancelRequested, this, &ProjectManagementControls::closeEditor);
    m_sheet->open();
}

void ProjectManagementControls::saveEdit() {
    if (!m_sheet)
        return;
    // The payload is copied out first, so the command doesn't depend on the sheet surviving the
    // store's reload.
    const ProjectMutationPayload payload = m_sheet->draft().payload();
    // The lambdas below use the local `store` and `id` instead of members, because this widget may
    // be gone by the time the second one runs.
    const QPointer<ProjectManagementControls> self(this);
    AmbrelStore& store = m_store;
    const QUuid id = m_projectID;
    const std::optional<AmbrelProject> before = freshProject();
    // A kept edit gives the project a new version: the form closes only
    // then, and an edit the data folder refuses stays in it, with the reason.
    bool saved = false;
    // Keeps noticeChangeElsewhere() quiet while the store reports this form's own edit.
    m_saving = true;
    TaskOutcome::runAndSpeak(this, [&] { store.editProject(id, payload); }, [&]() -> std::optional<QString> {
        const auto after = std::find_if(store.projects().cbegin(), store.projects().cend(),
                                        [&](const AmbrelProject& p) { return p.id == id; });
        // With no project before or after there is nothing to compare: `saved` stays false and no
        // success text is returned.
        if (!before || after == store.projects().cend())
            return std::nullopt;
        // Success is read from the stored record: if it equals the copy taken before the command,
        // the edit was not kept.
        saved = *after != *before;
        return saved ? std::optional<QString>(TaskOutcome::savedText(store, after->title)) : std::nullopt;
    });
    // The store's reload may have rebuilt the view that holds these controls.
    if (!self)
        return;
    // Must stay below the check above, as it writes to a member.
    m_saving = false;
    // A project gone meanwhile has nothing left to edit.
    EditorSaveOutcome::finish(m_sheet, saved || !before, store);
}

void ProjectManagementControls::closeEditor() {
    AmbrelSheet::dismissOwned(m_sheet);
}

// Another program's version may change the project while the form is open:
// the form says so before the user saves.
void ProjectManagementControls::noticeChangeElsewhere() {
    // Without an open form there is nowhere to show the notice, and without m_opened nothing to
    // compare with.
    if (!m_sheet || !m_opened || m_saving)
        return;
    const auto& projects = m_store.projects();
    const auto found = std::find_if(projects.cbegin(), projects.cend(),
                                    [&](const AmbrelProject& project) { return project.id == m_projectID; });
    // A project no longer in the list is passed as a null pointer, which lets the notice cover
    // removal as well as change.
    const std::optional<QString> line =
        EditedElsewhere::projectLine(*m_opened, found == projects.cend() ? nullptr : &*found);
    // No difference gives an empty text, which hides a notice shown earlier.
    m_sheet->showChangedElsewhere(line.value_or(QString()));
}

void ProjectManagementControls::confirm(ProjectDestructiveAction action) {
    if (m_sheet || m_confirmation)
        return;
    const std::optional<AmbrelProject> project = freshProject();
    if (!project)
        return;
    const bool archiving = action == ProjectDestructiveAction::archive;
    // Checked again here because the status may have changed since the menu entry was last
    // updated.
    if (archiving && project->status == ProjectStatus::archived)
        return;
    // Remembered until the box finishes, as open() below returns at once and the answer comes
    // later.
    m_pendingAction = action;

    auto* box = new QMessageBox(this);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    const QString title = archiving ? L(QStringLiteral("归档这个项目？")) : L(QStringLiteral("删除这个项目？"));
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(archiving ? L(QStringLiteral("归档后项目会从进行中列表移除，内容仍会保留。"))
                                      : L(QStringLiteral("项目会软删除；关联的待办和记录不会被物理删除。")));
    QPushButton* confirmButton = box->addButton(
        menuText(archiving ? L(QStringLiteral("归档“%@”"), {OutsideText::line(project->title)})
                           : L(QStringLiteral("删除“%@”"), {OutsideText::line(project->title)})),
        archiving ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole);
    QPushButton* cancelButton = box->addButton(L(QStringLiteral("取消")), QMessageBox::RejectRole);
    // Return and Escape both cancel, so archiving or deleting takes a deliberate choice of the
    // other button.
    box->setDefaultButton(cancelButton);
    box->setEscapeButton(cancelButton);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Every way out (a button, Escape, the window's close box) ends here once.
    connect(box, &QMessageBox::finished, this, [this, box, confirmButton] {
        // Anything but the confirm button counts as a refusal, including closing the window.
        finishConfirmation(box->clickedButton() == confirmButton);
    });
    m_confirmation = box;
    box->open();
}

void ProjectManagementControls::finishConfirmation(bool confirmed) {
    // The pending action is copied and cleared first, so the state is already reset when the store
    // command runs.
    const std::optional<ProjectDestructiveAction> action = m_pendingAction;
    m_pendingAction.reset();
    if (QMessageBox* box = m_confirmation) {
        m_confirmation = nullptr;
        // The box is still emitting finished() at this point, so it is deleted later from the
        // event loop and not destroyed inside its own signal.
        box->deleteLater();
    }
    if (!confirmed || !action)
        return;
    // Last: the store's reload may rebuild the view that holds these controls.
    if (*action == ProjectDestructiveAction::archive) {
        // No member is touched after this call.
        m_store.archiveProject(m_projectID);
        return;
    }
    AmbrelStore& store = m_store;
    const QUuid id = m_projectID;
    // Read before the deletion, because the announcement needs the title of a project that has
    // then left the list.
    const std::optional<AmbrelProject> before = freshProject();
    TaskOutcome::runAndSpeak(this, [&] { store.deleteProject(id); }, [&]() -> std::optional<QString> {
        const bool gone = std::none_of(store.projects().cbegin(), store.projects().cend(),
                                       [&](const AmbrelProject& p) { return p.id == id; });
        // The deletion is announced only if the project was there before and its ID is now missing
        // from the store's list.
        if (!before || !gone)
            return std::nullopt;
        return L(QStringLiteral("已删除“%@”"), {before->title});
    });
}
