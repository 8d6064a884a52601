#pragma once

#include "domain/AmbrelTask.h"
#include "support/AmbrelSheet.h"
#include "views/editors/ProjectEditDraft.h"

#include <QList>
#include <optional>

class QLabel;

class GrowingTextEdit;
class LengthCounter;
class QComboBox;
class QLineEdit;
class QPushButton;

// The project form. It edits the draft it was given and knows nothing of the
// store; its owner reads draft() on saveRequested and closes it.
class ProjectEditSheet final : public AmbrelSheet {
    Q_OBJECT
public:
    // `title` is shown verbatim (the owner translates it).
    ProjectEditSheet(const QString& title, const ProjectEditDraft& draft, const QList<AmbrelTask>& availableTasks,
                     const std::optional<AmbrelTask>& automaticNextAction, bool showsNextAction,
                     QWidget* parent = nullptr);

    const ProjectEditDraft& draft() const { return m_draft; }

    static QString statusTitle(ProjectStatus status);
    static QString healthTitle(ProjectHealth health);

    QLineEdit* titleField() const { return m_titleField; }
    GrowingTextEdit* outcomeField() const { return m_outcomeField; }
    LengthCounter* titleCounter() const { return m_titleCounter; }
    LengthCounter* outcomeCounter() const { return m_outcomeCounter; }
    QComboBox* statusPicker() const { return m_statusPicker; }
    QComboBox* healthPicker() const { return m_healthPicker; }
    // Null when the form has no next-action row.
    QComboBox* nextActionPicker() const { return m_nextActionPicker; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // Why the last Save did not keep the project; hidden when there is nothing to say.
    QLabel* saveProblem() const { return m_saveProblem; }
    void showSaveProblem(const QString& text);
    // That the project changed outside the form since it opened; hidden
    // while there is nothing to say.
    QLabel* changedElsewhereLine() const { return m_changedElsewhere; }
    void showChangedElsewhere(const QString& text);

signals:
    void saveRequested();
    void draftChanged();

private:
    void refresh();

    ProjectEditDraft m_draft;
    QList<AmbrelTask> m_availableTasks;
    QLineEdit* m_titleField = nullptr;
    GrowingTextEdit* m_outcomeField = nullptr;
    LengthCounter* m_titleCounter = nullptr;
    LengthCounter* m_outcomeCounter = nullptr;
    QComboBox* m_statusPicker = nullptr;
    QComboBox* m_healthPicker = nullptr;
    QComboBox* m_nextActionPicker = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_saveProblem = nullptr;
    QLabel* m_changedElsewhere = nullptr;
};
