#include "views/editors/ProjectEditSheet.h"

#include "language/Localization.h"
#include "support/PlainText.h"
#include "views/editors/EditorForm.h"
#include "views/editors/EditorPicker.h"
#include "views/editors/EditorStyle.h"
#include "views/editors/GrowingTextEdit.h"
#include "views/editors/LengthCounter.h"

#include <QComboBox>
#include <QFormLayout>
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

ProjectEditSheet::ProjectEditSheet(const QString& title, const ProjectEditDraft& draft,
                                   const QList<AmbrelTask>& availableTasks,
                                   const std::optional<AmbrelTask>& automaticNextAction, bool showsNextAction,
                                   QWidget* parent)
    : AmbrelSheet(parent), m_draft(draft), m_availableTasks(availableTasks) {
    setWindowTitle(title);
    EditorForm form(this, title, QSize(560, 430));
    QFormLayout* rows = form.rows();

    m_titleField = new QLineEdit(m_draft.title);
    rows->addRow(L(QStringLiteral("项目名称")), m_titleField);
    m_titleCounter = new LengthCounter(ProjectEditDraft::titleLimit);
    rows->addRow(QString(), m_titleCounter);

    m_outcomeField = new GrowingTextEdit(2, 5);
    m_outcomeField->setPlainText(m_draft.outcome);
    rows->addRow(L(QStringLiteral("项目目标（最终要交付或达成什么）")), m_outcomeField);
    m_outcomeCounter = new LengthCounter(ProjectEditDraft::outcomeLimit);
    rows->addRow(QString(), m_outcomeCounter);

    m_statusPicker = EditorPicker::make();
    for (const ProjectStatus status : allCases<ProjectStatus>())
        m_statusPicker->addItem(statusTitle(status), textValue(status));
    EditorPicker::select(m_statusPicker, textValue(m_draft.status));
    rows->addRow(L(QStringLiteral("项目状态")), m_statusPicker);

    m_healthPicker = EditorPicker::make();
    for (const ProjectHealth health : allCases<ProjectHealth>())
        m_healthPicker->addItem(healthTitle(health), textValue(health));
    EditorPicker::select(m_healthPicker, textValue(m_draft.health));
    rows->addRow(L(QStringLiteral("推进情况（手动设置）")), m_healthPicker);

    rows->addRow(EditorStyle::hint(L(QStringLiteral(
        "项目状态决定它是否出现在“卡住或等待回复”；推进情况由你手动判断，不是 AI 自动计算。"))));

    if (showsNextAction) {
        m_nextActionPicker = EditorPicker::make();
        m_nextActionPicker->addItem(automaticNextAction
                                        ? L(QStringLiteral("自动选择：%@"), {automaticNextAction->title})
                                        : L(QStringLiteral("尚无可用待办")),
                                    QVariant());
        for (const AmbrelTask& task : m_availableTasks)
            m_nextActionPicker->addItem(task.title, QVariant::fromValue(task.id));
        EditorPicker::select(m_nextActionPicker, m_draft.nextActionTaskID ? QVariant::fromValue(*m_draft.nextActionTaskID)
                                                                          : QVariant());
        rows->addRow(L(QStringLiteral("下一步")), m_nextActionPicker);
        connect(m_nextActionPicker, &QComboBox::activated, this, [this](int index) {
            const QVariant value = m_nextActionPicker->itemData(index);
            m_draft.nextActionTaskID = value.isValid() ? std::optional(value.value<QUuid>()) : std::nullopt;
            refresh();
        });
    }

    m_cancelButton = form.cancelButton();
    m_saveButton = form.saveButton();
    setDefaultButton(m_saveButton);

    connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.title = text;
        refresh();
    });
    connect(m_outcomeField, &QPlainTextEdit::textChanged, this, [this] {
        m_draft.outcome = m_outcomeField->toPlainText();
        refresh();
    });
    connect(m_statusPicker, &QComboBox::activated, this, [this](int index) {
        m_draft.status = enumFromText<ProjectStatus>(m_statusPicker->itemData(index).toString()).value_or(m_draft.status);
        refresh();
    });
    connect(m_healthPicker, &QComboBox::activated, this, [this](int index) {
        m_draft.health = enumFromText<ProjectHealth>(m_healthPicker->itemData(index).toString()).value_or(m_draft.health);
        refresh();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &AmbrelSheet::cancelRequested);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        if (m_draft.isValid())
            emit saveRequested();
    });
    refresh();
    m_titleField->setFocus();
}

void ProjectEditSheet::refresh() {
    m_titleCounter->setCountedText(m_draft.title);
    m_outcomeCounter->setCountedText(m_draft.outcome);
    m_saveButton->setEnabled(m_draft.isValid());
    emit draftChanged();
}
