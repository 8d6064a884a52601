#pragma once

// The sheet accessor returns a QPointer, which needs the complete type.
#include "views/editors/TaskEditSheet.h"
#include "domain/AmbrelProject.h"

#include <QPointer>
#include <QToolButton>
#include <QUuid>
#include <optional>

class AmbrelStore;

// The pencil beside a task. It holds the task's identifier only: each press
// reads the task afresh from the store, opens the form on a new draft and
// saves through the store's editTask.
class TaskEditButton final : public QToolButton {
    Q_OBJECT
public:
    enum class LabelStyle { icon, text };

    TaskEditButton(AmbrelStore& store, const QUuid& taskID, LabelStyle labelStyle = LabelStyle::icon,
                   QWidget* parent = nullptr);
    ~TaskEditButton() override;

    QUuid taskID() const { return m_taskID; }
    // The open form, or null.
    TaskEditSheet* sheet() const { return m_sheet; }

    // The projects the form offers: live and not archived, in the given order.
    static QList<AmbrelProject> offeredProjects(const QList<AmbrelProject>& projects);

    // Names the button after the task (as it is now) and tells the open
    // form of a change made elsewhere; the store's one handler for all
    // buttons calls these.
    void nameFor(const AmbrelTask& task);
    void noticeChangeElsewhere();

private:
    void openSheet();
    void save();
    void closeSheet();

    AmbrelStore& m_store;
    QUuid m_taskID;
    QPointer<TaskEditSheet> m_sheet;
    // The task as the open form found it, to tell a change made outside it.
    std::optional<AmbrelTask> m_opened;
    // The form's own save is no change from elsewhere.
    bool m_saving = false;
    // The store's handler of every button.
    QPointer<QObject> m_buttons;
};
