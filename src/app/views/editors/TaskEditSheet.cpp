/*
 * Shows a task draft as a form and keeps the two in step. The constructor builds the rows from the
 * draft, then connects the controls so that a user's change is written to m_draft and followed by
 * refresh(). refresh() goes the other way, from the draft to the widgets: it decides which rows
 * show, whether Save is enabled, and then emits draftChanged. Its own writes to switches and
 * segments block signals, so they are not taken for user edits. m_opened keeps the draft as it was
 * given, and unsavedEdit() compares against it.
 */
#include "views/editors/TaskEditSheet.h"

#include "language/Localization.h"
#include "support/AccessibleRole.h"
#include "support/SingleStopDateTime.h"
#include "views/editors/EditorBinding.h"
#include "views/editors/EditorForm.h"
#include "views/editors/EditorPicker.h"
#include "views/editors/EditorStyle.h"
#include "views/editors/GrowingTextEdit.h"
#include "views/editors/LengthCounter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

QString domainTitle(TaskDomain domain) {
    switch (domain) {
    case TaskDomain::work: return L(QStringLiteral("工作"));
    case TaskDomain::life: return L(QStringLiteral("生活"));
    case TaskDomain::unclassified: return L(QStringLiteral("未分类"));
    }
    // Reached by a value outside the enumerators. With no default label above, a compiler can warn
    // when a new enumerator lacks a title.
    return QString();
}

QString priorityTitle(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::low: return L(QStringLiteral("低"));
    case TaskPriority::normal: return L(QStringLiteral("普通"));
    case TaskPriority::high: return L(QStringLiteral("高"));
    }
    return QString();
}

const QString dateFormat = QStringLiteral("yyyy-MM-dd");
const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// The picker is made without a parent; adding it to the form's rows gives it one, and with that an
// owner.
QDateTimeEdit* makeDateTimePicker() {
    auto* picker = new QDateTimeEdit;
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(dateTimeFormat);
    SingleStopDateTime::apply(picker);
    return picker;
}

void showInstant(QDateTimeEdit* picker, const QDateTime& instant, const QString& format) {
    // refresh() runs after edits of unrelated fields too, so the format is set again just when it
    // differs. The signals are blocked because a new format is a change of display, and must not
    // reach the binding as a new date from the user.
    if (picker->displayFormat() != format) {
        const QSignalBlocker quiet(picker);
        picker->setDisplayFormat(format);
    }
    EditorBinding::showInstant(picker, instant);
}

void setChecked(QAbstractButton* button, bool checked) {
    // Keeps toggled from firing for a state copied out of the draft. An exclusive button group
    // still unchecks the previous segment, as Qt does that without relying on the button's
    // signals.
    const QSignalBlocker quiet(button);
    button->setChecked(checked);
}

} // namespace

TaskEditSheet::TaskEditSheet(const TaskEditDraft& draft, const QList<AmbrelProject>& projects, QWidget* parent)
    : AmbrelSheet(parent), m_draft(draft), m_opened(draft) {
    const QString heading = L(QStringLiteral("编辑待办"));
    setWindowTitle(heading);
    EditorForm form(this, heading, QSize(560, 520));
    m_rows = form.rows();

    // addCounted() also sets the counter passed as its last argument, which refresh() uses without
    // a null check.
    m_titleField = form.addCounted(L(QStringLiteral("标题")), new QLineEdit(m_draft.title), TaskEditDraft::titleLimit,
                                   m_titleCounter);
    m_noteField = form.addCounted(L(QStringLiteral("备注")), new GrowingTextEdit(2, 5), TaskEditDraft::noteLimit,
                                  m_noteCounter);
    // Filled before the bindings exist, so loading the note does not count as an edit.
    m_noteField->setPlainText(m_draft.note);

    m_domainPicker = EditorPicker::ofCases(&domainTitle, m_draft.domain);
    m_priorityPicker = EditorPicker::ofCases(&priorityTitle, m_draft.priority);
    // One layout, no holder widget: a label names a box for a screen reader
    // only when both have the same parent.
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->addWidget(m_domainPicker, 1);
    auto* priorityLabel = new QLabel(L(QStringLiteral("优先级")));
    priorityLabel->setBuddy(m_priorityPicker);
    pickerRow->addSpacing(8);
    pickerRow->addWidget(priorityLabel);
    pickerRow->addWidget(m_priorityPicker, 1);
    auto* domainLabel = new QLabel(L(QStringLiteral("领域")));
    domainLabel->setBuddy(m_domainPicker);
    m_rows->addRow(domainLabel, pickerRow);

    m_projectPicker = EditorPicker::make();
    // An invalid QVariant stands for no project. The select() call below passes the same value
    // when the draft has no projectID, so this entry must keep it.
    m_projectPicker->addItem(L(QStringLiteral("暂不归属")), QVariant());
    for (const AmbrelProject& project : projects)
        m_projectPicker->addItem(project.title, QVariant::fromValue(project.id));
    EditorPicker::select(m_projectPicker, m_draft.projectID ? QVariant::fromValue(*m_draft.projectID) : QVariant());
    m_rows->addRow(L(QStringLiteral("所属项目")), m_projectPicker);

    auto* segments = new QWidget;
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_schedulePicker = new QButtonGroup(this);
    m_schedulePicker->setExclusive(true);
    for (const ScheduleChoice choice : allCases<ScheduleChoice>()) {
        auto* segment = new QToolButton;
        segment->setText(ScheduleChoices::title(choice));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The button's id is the enumerator's integer value, which the click handler casts back
        // and refresh() uses to find the button. The third segment has id 2, which is
        // ScheduleChoice::exact. Renumbering one side alone would select the wrong choice.
        m_schedulePicker->addButton(segment, int(choice));
        segmentRow->addWidget(segment);
    }
    AccessibleRole::setRadioGroup(segments, L(QStringLiteral("时间")), m_schedulePicker->buttons());
    m_rows->addRow(L(QStringLiteral("时间")), segments);

    m_repeatSwitch = new QCheckBox(L(QStringLiteral("每天重复")));
    m_rows->addRow(m_repeatSwitch);
    m_repeatHint = EditorStyle::hint(QString());
    // The hints belong to their controls: a screen reader would otherwise
    // read one as the whole dialog's description.
    AccessibleRole::setShownFor(m_repeatHint, m_repeatSwitch);
    m_rows->addRow(m_repeatHint);

    m_datePicker = makeDateTimePicker();
    m_datePickerLabel = new QLabel;
    m_datePickerLabel->setBuddy(m_datePicker);
    m_rows->addRow(m_datePickerLabel, m_datePicker);

    // The field and its counter share one container, so a single setRowVisible() call shows or
    // hides both.
    m_timeLabelRow = new QWidget;
    auto* timeLabelStack = new QVBoxLayout(m_timeLabelRow);
    timeLabelStack->setContentsMargins(0, 0, 0, 0);
    timeLabelStack->setSpacing(2);
    m_timeLabelField = new QLineEdit(m_draft.timeLabel);
    m_timeLabelField->setPlaceholderText(L(QStringLiteral("时段，例如“下午”")));
    // This row has no label to name the field, so the name is set here.
    AccessibleRole::setName(m_timeLabelField, L(QStringLiteral("时段，例如“下午”")));
    m_timeLabelCounter = new LengthCounter(TaskEditDraft::timeLabelLimit);
    m_timeLabelCounter->setField(m_timeLabelField);
    timeLabelStack->addWidget(m_timeLabelField);
    timeLabelStack->addWidget(m_timeLabelCounter);
    m_rows->addRow(m_timeLabelRow);

    m_reminderSwitch = new QCheckBox(L(QStringLiteral("提醒我")));
    m_rows->addRow(m_reminderSwitch);
    m_reminderPicker = makeDateTimePicker();
    m_rows->addRow(L(QStringLiteral("提醒时间")), m_reminderPicker);
    AccessibleRole::setName(m_reminderPicker, L(QStringLiteral("提醒时间")));
    m_reminderPast = EditorStyle::hint(L(QStringLiteral("提醒时间已过，不会再提醒。")));
    AccessibleRole::setShownFor(m_reminderPast, m_reminderPicker);
    m_rows->addRow(m_reminderPast);
    m_reminderHint = EditorStyle::hint(L(QStringLiteral("选择精确时间后可设置提醒。")));
    AccessibleRole::setShownFor(m_reminderHint, m_reminderSwitch);
    m_rows->addRow(m_reminderHint);

    m_cancelButton = form.cancelButton();
    m_saveButton = form.saveButton();
    m_saveProblem = form.problemLabel();
    m_changedElsewhere = form.changeLabel();
    setDefaultButton(m_saveButton);

    // Each control writes its own field, and only when the user changes it.
    const EditorBinding binding(this, [this] { refresh(); });
    binding.text(m_titleField, m_draft.title);
    binding.plainText(m_noteField, m_draft.note);
    binding.choice(m_domainPicker, m_draft.domain);
    binding.choice(m_priorityPicker, m_draft.priority);
    binding.optionalID(m_projectPicker, m_draft.projectID);
    // idClicked comes from a user's click and not from setChecked(), so refresh() can check a
    // segment without calling this handler again.
    connect(m_schedulePicker, &QButtonGroup::idClicked, this, [this](int id) {
        m_draft.scheduleChoice = ScheduleChoice(id);
        refresh();
    });
    connect(m_repeatSwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_draft.recurrenceEnabled = on;
        // A daily repeat needs a time of day.
        if (on)
            m_draft.scheduleChoice = ScheduleChoice::exact;
        refresh();
    });
    // The predicate is true while the picker shows a date without its time, matching the format
    // refresh() picks. The new date goes through moveTaskDate() so that a reminder the user has
    // not set moves with it; writing taskDate directly would leave the reminder behind.
    binding.instant(
        m_datePicker, m_draft.taskDate, [this] { return m_draft.scheduleChoice != ScheduleChoice::exact; },
        [this](const QDateTime& date) { m_draft.moveTaskDate(date); });
    binding.text(m_timeLabelField, m_draft.timeLabel);
    binding.flag(m_reminderSwitch, m_draft.reminderEnabled);
    // The reminder picker always shows its time, so the predicate is constantly false.
    // setReminderDate() also marks the reminder as the user's own, which ends its following of the
    // task's time.
    binding.instant(
        m_reminderPicker, m_draft.reminderDate, [] { return false; },
        [this](const QDateTime& date) { m_draft.setReminderDate(date); });
    EditorBinding::buttons(this, m_cancelButton, m_saveButton);
    // The first refresh() runs with m_built still false, so a reminder that is already past when
    // the form opens shows its hint without an announcement. Setting m_built earlier would make
    // the form speak while it is being built.
    refresh();
    m_built = true;
    m_titleField->setFocus();
}

QAbstractButton* TaskEditSheet::scheduleButton(ScheduleChoice choice) const {
    return m_schedulePicker->button(int(choice));
}

void TaskEditSheet::showSaveProblem(const QString& text) {
    EditorForm::showProblem(m_saveProblem, text);
}

void TaskEditSheet::showChangedElsewhere(const QString& text) {
    // Does nothing when both the text and the visibility are already right, since the owner may
    // report the same state after many store changes. An empty text on a hidden label is skipped;
    // the same text on a hidden label is not. isHidden() is used because it gives the label's own
    // state even while the dialog is not on screen.
    if (text != m_changedElsewhere->text() || m_changedElsewhere->isHidden() != text.isEmpty())
        EditorForm::showChange(m_changedElsewhere, text);
}

bool TaskEditSheet::isRowShown(QWidget* field) const {
    int row = -1;
    QFormLayout::ItemRole role;
    m_rows->getWidgetPosition(field, &row, &role);
    // The layout reports row -1 for a widget it does not hold, and `role` must not be read in that
    // case.
    if (row < 0)
        return false;
    const QLayoutItem* item = m_rows->itemAt(row, role);
    return item && item->widget() && !item->widget()->isHidden();
}

// Safe to call repeatedly: it derives the widgets' state from m_draft and changes no field of the
// draft.
void TaskEditSheet::refresh() {
    const ScheduleChoice choice = m_draft.scheduleChoice;
    const bool exact = choice == ScheduleChoice::exact;

    m_titleCounter->setCountedText(m_draft.title);
    m_noteCounter->setCountedText(m_draft.note);
    m_timeLabelCounter->setCountedText(m_draft.timeLabel);

    setChecked(m_schedulePicker->button(int(choice)), true);
    setChecked(m_repeatSwitch, m_draft.recurrenceEnabled);
    m_repeatHint->setText(m_draft.recurrenceEnabled
                              ? L(QStringLiteral("完成当天待办后，会自动生成第二天同一时间的待办。"))
                              : L(QStringLiteral("适合每天吃药、每日检查等固定事项。")));

    m_rows->setRowVisible(m_datePicker, choice != ScheduleChoice::none);
    m_datePickerLabel->setText(exact ? L(QStringLiteral("日期和时间")) : L(QStringLiteral("日期")));
    AccessibleRole::setName(m_datePicker, m_datePickerLabel->text());
    // One instant serves both formats: 4 March 15:00 reads 2025-03-04 as a date and 2025-03-04
    // 15:00 as an exact time. The hidden time of day stays in the draft and returns with the exact
    // choice.
    showInstant(m_datePicker, m_draft.taskDate, exact ? dateTimeFormat : dateFormat);

    m_rows->setRowVisible(m_timeLabelRow, choice == ScheduleChoice::period);

    setChecked(m_reminderSwitch, m_draft.reminderEnabled);
    // Outside the exact choice the switch is disabled but keeps its check mark, so going back to
    // exact brings the reminder picker back as it was.
    m_reminderSwitch->setEnabled(exact);
    m_rows->setRowVisible(m_reminderPicker, exact && m_draft.reminderEnabled);
    showInstant(m_reminderPicker, m_draft.reminderDate, dateTimeFormat);
    m_rows->setRowVisible(m_reminderHint, !exact);
    // Said on the picker, and spoken as it comes: the user is on the time's
    // picker when a move leaves their own reminder behind.
    const bool past = m_draft.reminderIsPast();
    // Must be read before the next line changes the row. Only a step from not past to past is
    // spoken: with the form opened at 09:00, moving a reminder from 09:10 to 08:50 announces it,
    // and going on to 08:40 does not.
    const bool pastWasShown = isRowShown(m_reminderPast);
    m_rows->setRowVisible(m_reminderPast, past);
    AccessibleRole::setDescription(m_reminderPicker, past ? m_reminderPast->text() : QString());
    if (past && !pastWasShown && m_built)
        AccessibleRole::announce(this, m_reminderPast->text());

    // patch() does not validate, so an invalid draft has to be held back here.
    m_saveButton->setEnabled(m_draft.isValid());
    // Sent on each refresh, even if no value differs, as when the selected segment is clicked
    // again. The constructor's own emission comes before an owner can connect.
    emit draftChanged();
}

std::optional<AmbrelSheet::UnsavedEdit> TaskEditSheet::unsavedEdit() const {
    const TaskEditDraft& a = m_opened;
    const TaskEditDraft& b = m_draft;
    // Values are compared, so typing a change and undoing it counts as unedited. Fields in hidden
    // rows count too: a new period label is still unsaved after the choice returns to date.
    // recurrenceSeriesID is left out because no control in the form changes it.
    const bool same = a.title == b.title && a.note == b.note && a.domain == b.domain && a.priority == b.priority &&
                      a.scheduleChoice == b.scheduleChoice && a.taskDate == b.taskDate &&
                      a.timeLabel == b.timeLabel && a.reminderEnabled == b.reminderEnabled &&
                      a.reminderDate == b.reminderDate && a.projectID == b.projectID &&
                      a.recurrenceEnabled == b.recurrenceEnabled;
    if (same)
        return std::nullopt;
    return UnsavedEdit{QStringLiteral("task"), a.title, b.title};
}
