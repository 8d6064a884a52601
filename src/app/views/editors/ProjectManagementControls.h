#pragma once

// The sheet accessor returns a QPointer, which needs the complete type.
#include "views/editors/ProjectEditSheet.h"
#include "domain/AmbrelTask.h"
#include "views/editors/ProjectEditDraft.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class AmbrelStore;
class QAction;
class QMenu;

class QToolButton;

// One project's edit button and "more" menu (archive, delete). Holds only the
// project's identifier: every action reads the project afresh from the store.
class ProjectManagementControls final : public QWidget {
    Q_OBJECT
public:
    enum class LabelStyle { icons, text };

    ProjectManagementControls(AmbrelStore& store, const QUuid& projectID, LabelStyle labelStyle = LabelStyle::icons,
                              QWidget* parent = nullptr);

    QUuid projectID() const { return m_projectID; }
    QToolButton* editButton() const { return m_editButton; }
    QToolButton* moreButton() const { return m_moreButton; }
    QAction* archiveAction() const { return m_archiveAction; }
    QAction* deleteAction() const { return m_deleteAction; }
    // The open edit form, or null.
    ProjectEditSheet* editSheet() const { return m_sheet; }
    // The open confirmation, or null.
    QMessageBox* confirmation() const { return m_confirmation; }
    std::optional<ProjectDestructiveAction> pendingAction() const { return m_pendingAction; }

    // The open tasks offered as next action: pending, live, of this project, in the store's order.
    static QList<AmbrelTask> availableTasks(const AmbrelStore& store, const QUuid& projectID);
    // The draft the edit form opens on. A stored next action that is no
    // longer one of `available` would make the store refuse every save, so
    // it starts as the automatic choice.
    static ProjectEditDraft seededDraft(const AmbrelProject& project, const QList<AmbrelTask>& available);

private:
    std::optional<AmbrelProject> freshProject() const;
    void refreshMenu();
    void openEditor();
    void saveEdit();
    void closeEditor();
    void noticeChangeElsewhere();
    void confirm(ProjectDestructiveAction action);
    void finishConfirmation(bool confirmed);

    AmbrelStore& m_store;
    QUuid m_projectID;
    QToolButton* m_editButton = nullptr;
    QToolButton* m_moreButton = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_archiveAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QPointer<ProjectEditSheet> m_sheet;
    // The project as the open form found it, to tell a change made outside it.
    std::optional<AmbrelProject> m_opened;
    // The form's own save is no change from elsewhere.
    bool m_saving = false;
    QPointer<QMessageBox> m_confirmation;
    std::optional<ProjectDestructiveAction> m_pendingAction;
};
