#pragma once

#include "domain/AmbrelProject.h"
#include "support/AmbrelSheet.h"
#include "views/editors/TaskEditDraft.h"

#include <QList>

class GrowingTextEdit;
class LengthCounter;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The task form. It edits the draft it was given and knows nothing of the
// store; its owner reads draft() on saveRequested and closes it. Rows that do
// not apply to the chosen time are hidden, never cleared.
class TaskEditSheet final : public AmbrelSheet {
    Q_OBJECT
public:
    TaskEditSheet(const TaskEditDraft& draft, const QList<AmbrelProject>& projects, QWidget* parent = nullptr);

    const TaskEditDraft& draft() const { return m_draft; }
    std::optional<UnsavedEdit> unsavedEdit() const override;

    // Whether the form row holding `field` is shown.
    bool isRowShown(QWidget* field) const;

    QLineEdit* titleField() const { return m_titleField; }
    LengthCounter* titleCounter() const { return m_titleCounter; }
    GrowingTextEdit* noteField() const { return m_noteField; }
    LengthCounter* noteCounter() const { return m_noteCounter; }
    QComboBox* domainPicker() const { return m_domainPicker; }
    QComboBox* priorityPicker() const { return m_priorityPicker; }
    QComboBox* projectPicker() const { return m_projectPicker; }
    QButtonGroup* schedulePicker() const { return m_schedulePicker; }
    QAbstractButton* scheduleButton(ScheduleChoice choice) const;
    QCheckBox* repeatSwitch() const { return m_repeatSwitch; }
    QLabel* repeatHint() const { return m_repeatHint; }
    QDateTimeEdit* datePicker() const { return m_datePicker; }
    QLabel* datePickerLabel() const { return m_datePickerLabel; }
    QLineEdit* timeLabelField() const { return m_timeLabelField; }
    LengthCounter* timeLabelCounter() const { return m_timeLabelCounter; }
    QCheckBox* reminderSwitch() const { return m_reminderSwitch; }
    QDateTimeEdit* reminderPicker() const { return m_reminderPicker; }
    QLabel* reminderHint() const { return m_reminderHint; }
    QLabel* reminderPastHint() const { return m_reminderPast; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // Why the last Save did not keep the edit; hidden when there is nothing to say.
    QLabel* saveProblem() const { return m_saveProblem; }
    void showSaveProblem(const QString& text);
    // That the task changed outside the form since it opened, and what a
    // save will do; hidden while there is nothing to say.
    QLabel* changedElsewhereLine() const { return m_changedElsewhere; }
    void showChangedElsewhere(const QString& text);

signals:
    void saveRequested();
    void draftChanged();

private:
    void refresh();

    TaskEditDraft m_draft;
    const TaskEditDraft m_opened;
    QFormLayout* m_rows = nullptr;
    QLineEdit* m_titleField = nullptr;
    LengthCounter* m_titleCounter = nullptr;
    GrowingTextEdit* m_noteField = nullptr;
    LengthCounter* m_noteCounter = nullptr;
    QComboBox* m_domainPicker = nullptr;
    QComboBox* m_priorityPicker = nullptr;
    QComboBox* m_projectPicker = nullptr;
    QButtonGroup* m_schedulePicker = nullptr;
    QCheckBox* m_repeatSwitch = nullptr;
    QLabel* m_repeatHint = nullptr;
    QDateTimeEdit* m_datePicker = nullptr;
    QLabel* m_datePickerLabel = nullptr;
    QWidget* m_timeLabelRow = nullptr;
    QLineEdit* m_timeLabelField = nullptr;
    LengthCounter* m_timeLabelCounter = nullptr;
    QCheckBox* m_reminderSwitch = nullptr;
    QDateTimeEdit* m_reminderPicker = nullptr;
    QLabel* m_reminderHint = nullptr;
    QLabel* m_reminderPast = nullptr;
    bool m_built = false;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_saveProblem = nullptr;
    QLabel* m_changedElsewhere = nullptr;
};
