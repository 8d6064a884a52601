/*
 * Lays out the project form and keeps its private draft in step with the controls. The constructor
 * fills the controls from the draft first and binds them afterwards; from then on a change reaches
 * the draft and runs refresh(), which updates the counters, the Save button and its description,
 * then emits draftChanged(). Save and cancel leave as signals for the owner, which can put a
 * message back into the form through showSaveProblem() and showChangedElsewhere().
 */
#include "views/editors/ProjectEditSheet.h"
#include "support/OutsideText.h"

#include "language/Localization.h"
#include "support/AccessibleRole.h"
#include "support/PlainText.h"
#include "support/Text.h"
#include "views/editors/EditorBinding.h"
#include "views/editors/EditorForm.h"
#include "views/editors/EditorPicker.h"
#include "views/editors/EditorStyle.h"
#include "views/editors/GrowingTextEdit.h"
#include "views/editors/LengthCounter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QString ProjectEditSheet::statusTitle(ProjectStatus status) {
    switch (status) {
    case ProjectStatus::planned: return L(QStringLiteral("计划中"));
    case ProjectStatus::active: return L(QStringLiteral("进行中"));
    case ProjectStatus::blocked: return L(QStringLiteral("已卡住"));
    case ProjectStatus::waiting: return L(QStringLiteral("等待回复"));
    case ProjectStatus::completed: return L(QStringLiteral("已完成"));
    case ProjectStatus::archived: return L(QStringLiteral("已归档"));
    }
    // Reached only by a value outside the enumerators. With no default case, the compiler can warn
    // when a new status has no title here.
    return QString();
}

QString ProjectEditSheet::healthTitle(ProjectHealth health) {
    switch (health) {
    case ProjectHealth::onTrack: return L(QStringLiteral("正常推进"));
    case ProjectHealth::attention: return L(QStringLiteral("需要关注"));
    case ProjectHealth::blocked: return L(QStringLiteral("已卡住"));
    case ProjectHealth::unknown: return L(QStringLiteral("待判断"));
    }
    return QString();
}

// The order matters: refresh() uses both counters and the Save button without null checks, so
// these must exist before the bindings can call it.
ProjectEditSheet::ProjectEditSheet(const QString& title, const ProjectEditDraft& draft,
                                   const QList<AmbrelTask>& availableTasks,
                                   const std::optional<AmbrelTask>& automaticNextAction, bool showsNextAction,
                                   QWidget* parent)
    : AmbrelSheet(parent), m_draft(draft), m_availableTasks(availableTasks) {
    setWindowTitle(title);
    EditorForm form(this, title, QSize(560, 430));
    QFormLayout* rows = form.rows();

    // addCounted() also sets the counter member passed last, which refresh() later writes to.
    m_titleField = form.addCounted(L(QStringLiteral("项目名称")), new QLineEdit(m_draft.title),
                                   ProjectEditDraft::titleLimit, m_titleCounter);
    m_outcomeField = form.addCounted(L(QStringLiteral("项目目标（最终要交付或达成什么）")), new GrowingTextEdit(2, 5),
                                     ProjectEditDraft::outcomeLimit, m_outcomeCounter);
    // The multi-line field is created empty, so its text is set here, still ahead of the binding.
    m_outcomeField->setPlainText(m_draft.outcome);

    m_statusPicker = EditorPicker::ofCases(&ProjectEditSheet::statusTitle, m_draft.status);
    rows->addRow(L(QStringLiteral("项目状态")), m_statusPicker);

    m_healthPicker = EditorPicker::ofCases(&ProjectEditSheet::healthTitle, m_draft.health);
    rows->addRow(L(QStringLiteral("推进情况（手动设置）")), m_healthPicker);

    rows->addRow(EditorStyle::hint(L(QStringLiteral(
        "项目状态决定它是否出现在“卡住或等待回复”；推进情况由你手动判断，不是 AI 自动计算。"))));

    // Without this row m_nextActionPicker stays null and the draft keeps the next action it came
    // with.
    if (showsNextAction) {
        m_nextActionPicker = EditorPicker::make();
        // The first entry carries an invalid QVariant, which stands for an absent
        // nextActionTaskID. Its label names the task the automatic choice gives now, or says that
        // there is none.
        m_nextActionPicker->addItem(automaticNextAction
                                        ? L(QStringLiteral("自动选择：%@"), {OutsideText::line(automaticNextAction->title)})
                                        : L(QStringLiteral("尚无可用待办")),
                                    QVariant());
        for (const AmbrelTask& task : m_availableTasks)
            m_nextActionPicker->addItem(task.title, QVariant::fromValue(task.id));
        // Selects by the stored value and not by position: an absent ID picks the automatic entry,
        // a present one the task whose ID matches.
        EditorPicker::select(m_nextActionPicker, m_draft.nextActionTaskID ? QVariant::fromValue(*m_draft.nextActionTaskID)
                                                                          : QVariant());
        rows->addRow(L(QStringLiteral("下一步")), m_nextActionPicker);
    }

    m_cancelButton = form.cancelButton();
    m_saveButton = form.saveButton();
    m_saveProblem = form.problemLabel();
    m_changedElsewhere = form.changeLabel();
    setDefaultButton(m_saveButton);

    // Each binding ties one control to one field of m_draft, and they share this callback, so an
    // edit to any of them re-evaluates the whole form.
    const EditorBinding binding(this, [this] { refresh(); });
    binding.text(m_titleField, m_draft.title);
    binding.plainText(m_outcomeField, m_draft.outcome);
    binding.choice(m_statusPicker, m_draft.status);
    binding.choice(m_healthPicker, m_draft.health);
    if (m_nextActionPicker)
        binding.optionalID(m_nextActionPicker, m_draft.nextActionTaskID);
    EditorBinding::buttons(this, m_cancelButton, m_saveButton);
    // Brings the counters and Save into line with the initial draft. The draftChanged() emitted
    // here comes before an owner can have connected to it.
    refresh();
    m_titleField->setFocus();
}

void ProjectEditSheet::showChangedElsewhere(const QString& text) {
    // Does nothing when the text is the same and the label's visibility already fits it, so
    // repeated store refreshes don't present the same notice again. An empty text with the label
    // already hidden is such a case.
    if (text != m_changedElsewhere->text() || m_changedElsewhere->isHidden() != text.isEmpty())
        EditorForm::showChange(m_changedElsewhere, text);
}

void ProjectEditSheet::showSaveProblem(const QString& text) {
    EditorForm::showProblem(m_saveProblem, text);
}

void ProjectEditSheet::refresh() {
    m_titleCounter->setCountedText(m_draft.title);
    m_outcomeCounter->setCountedText(m_draft.outcome);
    // Validity is judged on the trimmed texts, while the counters above show the length as typed.
    m_saveButton->setEnabled(m_draft.isValid());
    // Save that is off says which field it waits for (Return on it speaks this).
    const QString missing = Text::isBlank(m_draft.title)     ? L(QStringLiteral("项目名称"))
                            : Text::isBlank(m_draft.outcome) ? L(QStringLiteral("项目目标"))
                                                             : QString();
    // The title is tested first, so with both fields blank the description names the title; once
    // neither is blank the description is cleared.
    AccessibleRole::setDescription(m_saveButton, missing.isEmpty() ? QString()
                                                                   : L(QStringLiteral("还不能保存：请填写“%@”。"), {missing}));
    emit draftChanged();
}
