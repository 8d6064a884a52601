#pragma once

#include "capture/CaptureProjectOption.h"
#include "support/AmbrelSheet.h"
#include "views/capture/CaptureCandidateDraft.h"

#include <QList>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The form that edits one candidate's draft. Every control writes straight
// into the presenter's draft; the sheet keeps nothing of its own, shows the
// fields of the draft's type and never closes itself.
class CaptureCandidateEditorSheet final : public AmbrelSheet {
    Q_OBJECT
public:
    CaptureCandidateEditorSheet(CaptureCandidateDraft* draft, QList<CaptureProjectOption> projectOptions,
                                QWidget* parent = nullptr);

    // The text of a project choice: the title, marked when this capture
    // would create the project.
    static QString projectChoiceText(const CaptureProjectOption& option);

    std::optional<UnsavedEdit> unsavedEdit() const override;

    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QComboBox* typePicker() const { return m_type; }
    QLineEdit* titleField() const { return m_title; }
    QLabel* titleCounter() const { return m_titleCounter; }
    QComboBox* projectPicker() const { return m_project; }
    QPlainTextEdit* outcomeField() const { return m_outcome; }
    QLabel* outcomeCounter() const { return m_outcomeCounter; }
    QLineEdit* waitingField() const { return m_waiting; }
    QLabel* waitingCounter() const { return m_waitingCounter; }
    QWidget* taskFields() const { return m_taskFields; }
    QComboBox* domainPicker() const { return m_domain; }
    QComboBox* priorityPicker() const { return m_priority; }
    QButtonGroup* timeChoice() const { return m_choice; }
    QDateEdit* datePicker() const { return m_date; }
    QDateTimeEdit* dateTimePicker() const { return m_dateTime; }
    QLabel* dateLabel() const { return m_dateLabel; }
    QLineEdit* periodField() const { return m_period; }
    QLabel* periodCounter() const { return m_periodCounter; }
    // Why Save is off (the type to choose, a field the type needs), shown
    // under the form; hidden while the draft can be saved.
    QLabel* unknownNotice() const { return m_notice; }
    QLabel* saveProblem() const { return m_notice; }

signals:
    void saveRequested();
    // Any write into the draft.
    void draftEdited();

private:
    void edited();
    void refresh();
    QString saveProblemText() const;

    CaptureCandidateDraft* m_draft;
    const CaptureCandidateDraft m_opened;
    QComboBox* m_type;
    QLineEdit* m_title;
    QLabel* m_titleCounter;
    QComboBox* m_project;
    QWidget* m_outcomeBlock;
    QPlainTextEdit* m_outcome;
    QLabel* m_outcomeCounter;
    QWidget* m_waitingBlock;
    QLineEdit* m_waiting;
    QLabel* m_waitingCounter;
    QWidget* m_taskFields;
    QComboBox* m_domain;
    QComboBox* m_priority;
    QButtonGroup* m_choice;
    QWidget* m_dateRow;
    QLabel* m_dateLabel;
    QDateEdit* m_date;
    QDateTimeEdit* m_dateTime;
    QWidget* m_periodBlock;
    QLineEdit* m_period;
    QLabel* m_periodCounter;
    QLabel* m_notice;
    QPushButton* m_cancel;
    QPushButton* m_save;
};
