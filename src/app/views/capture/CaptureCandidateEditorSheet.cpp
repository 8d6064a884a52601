/*
 * Builds a form over a draft owned by the caller and keeps the two in step. A control's signal
 * writes its value into the draft and leads to edited(), which has refresh() recompute counters,
 * visible rows, the notice and the Save button from the draft, then tells listeners about the
 * change. The text fields and boxes are filled before their signals are connected, so filling them
 * writes nothing back. The draft must outlive the sheet, because the handlers keep writing through
 * the pointer. Save and Cancel are passed on as signals for the owner to act on.
 */
#include "views/capture/CaptureCandidateEditorSheet.h"
#include "support/OutsideText.h"

#include "language/Localization.h"
#include "support/AmbrelTheme.h"
#include "support/ButtonStyle.h"
#include "support/AccessibleRole.h"
#include "support/SingleStopDateTime.h"
#include "support/PlainText.h"
#include "support/Text.h"
#include "views/capture/CaptureReviewPresenter.h"
#include "views/editors/EditorBinding.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* counterLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    return label;
}

void showCount(QLabel* counter, const QString& text, int limit) {
    counter->setText(CaptureReviewPresenter::counterText(text, limit));
    setTextColour(counter, CaptureReviewPresenter::isOverLimit(text, limit)
                               ? QColor(Qt::red)
                               : AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
}

// Adding the widgets to the layout moves them under the new box, so hiding the box hides a field
// and its counter together.
QWidget* block(QWidget* parent, std::initializer_list<QWidget*> widgets, QBoxLayout::Direction direction) {
    auto* box = new QWidget(parent);
    auto* layout = new QBoxLayout(direction, box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return box;
}

// Gives the position in the order of allCases, not the enum's number. A value that is not listed
// yields the number of cases, one past the last position.
template <typename E> int indexOf(E value) {
    const auto cases = allCases<E>();
    return int(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

} // namespace

QString CaptureCandidateEditorSheet::projectChoiceText(const CaptureProjectOption& option) {
    return option.isNewCandidate ? L(QStringLiteral("%@（本次新建）"), {OutsideText::line(option.title)})
                                 : OutsideText::line(option.title);
}

// The draft is dereferenced at once and must not be null. m_opened is copied before any control
// exists, so it holds the state without edits, which unsavedEdit() compares against. refresh()
// runs last because it needs the controls built here.
CaptureCandidateEditorSheet::CaptureCandidateEditorSheet(CaptureCandidateDraft* draft,
                                                         QList<CaptureProjectOption> projectOptions, QWidget* parent)
    : AmbrelSheet(parent), m_draft(draft), m_opened(*draft) {
    setObjectName(QStringLiteral("captureCandidateEditorSheet"));
    setWindowTitle(L(QStringLiteral("编辑确认内容")));
    setFixedSize(560, 430);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* heading = PlainText::label(L(QStringLiteral("编辑确认内容")), this);
    QFont headingFont = AmbrelTheme::font(AmbrelTheme::TextStyle::title);
    headingFont.setPointSizeF(17);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    column->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* formBox = new QWidget(scroll);
    auto* form = new QFormLayout(formBox);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // The type box carries the row's label; the title below it takes the
    // whole width, so a long title shows from its start.
    m_type = new QComboBox(formBox);
    m_type->setMinimumWidth(180);
    m_type->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Items are added in allCases order, which indexOf() relies on; the change handler reads the
    // type from the item's data, so it does not depend on the position.
    for (const CaptureCandidateType type : allCases<CaptureCandidateType>())
        m_type->addItem(CaptureReviewPresenter::candidateTypeLabel(type), int(type));
    m_type->setCurrentIndex(indexOf(draft->type));
    form->addRow(L(QStringLiteral("保存为")), m_type);
    m_title = new QLineEdit(draft->title, formBox);
    m_title->setPlaceholderText(L(QStringLiteral("标题")));
    AccessibleRole::setName(m_title, L(QStringLiteral("标题")));
    form->addRow(L(QStringLiteral("标题")), m_title);
    m_titleCounter = counterLabel(formBox);
    AccessibleRole::setShownFor(m_titleCounter, m_title);
    form->addRow(QString(), m_titleCounter);

    m_project = new QComboBox(formBox);
    m_project->addItem(L(QStringLiteral("不关联项目")), QString());
    for (const CaptureProjectOption& option : projectOptions)
        m_project->addItem(projectChoiceText(option), option.id.toString(QUuid::WithoutBraces));
    const int projectIndex =
        draft->projectID ? m_project->findData(draft->projectID->toString(QUuid::WithoutBraces)) : 0;
    // An identifier that is no choice shows no selection and stays in the draft.
    m_project->setCurrentIndex(projectIndex);
    form->addRow(L(QStringLiteral("所属项目")), m_project);

    m_outcome = new QPlainTextEdit(draft->projectOutcome, formBox);
    m_outcome->setTabChangesFocus(true);
    // A project is saved only with its outcome: the empty field says so, and
    // is heard saying so ("Empty. Hint: …").
    m_outcome->setPlaceholderText(L(QStringLiteral("必填：写下这个项目想达成的结果")));
    const int line = m_outcome->fontMetrics().lineSpacing();
    // Between two and five lines high, plus 12 pixels: a line spacing of 16 gives 44 to 92. Longer
    // text scrolls inside the field.
    m_outcome->setMinimumHeight(line * 2 + 12);
    m_outcome->setMaximumHeight(line * 5 + 12);
    m_outcomeCounter = counterLabel(formBox);
    AccessibleRole::setShownFor(m_outcomeCounter, m_outcome);
    // The form row holds this block rather than the field, so showRow() can show and hide field,
    // counter and label as one.
    m_outcomeBlock = block(formBox, {m_outcome, m_outcomeCounter}, QBoxLayout::TopToBottom);
    form->addRow(L(QStringLiteral("想达成的结果")), m_outcomeBlock);
    // The row's label points at the block around the field and its counter:
    // the field itself carries the label's text.
    AccessibleRole::setName(m_outcome, L(QStringLiteral("想达成的结果")));

    m_waiting = new QLineEdit(draft->waitingFor, formBox);
    m_waiting->setPlaceholderText(L(QStringLiteral("必填：写下在等谁、等什么")));
    m_waitingCounter = counterLabel(formBox);
    AccessibleRole::setShownFor(m_waitingCounter, m_waiting);
    m_waitingBlock = block(formBox, {m_waiting, m_waitingCounter}, QBoxLayout::TopToBottom);
    form->addRow(L(QStringLiteral("正在等待什么")), m_waitingBlock);
    AccessibleRole::setName(m_waiting, L(QStringLiteral("正在等待什么")));

    // A task's fields.
    m_taskFields = new QWidget(formBox);
    // This nested form sits in one container, so refresh() can hide the whole task part as a
    // single row of the outer form.
    auto* task = new QFormLayout(m_taskFields);
    task->setContentsMargins(0, 0, 0, 0);
    m_domain = new QComboBox(m_taskFields);
    // These items must follow the order of allCases for TaskDomain, since indexOf() picks the
    // opened one by position; otherwise the box would show a different domain from the draft's.
    // The same holds for the priorities below.
    m_domain->addItem(L(QStringLiteral("工作")), int(TaskDomain::work));
    m_domain->addItem(L(QStringLiteral("生活")), int(TaskDomain::life));
    m_domain->addItem(L(QStringLiteral("未分类")), int(TaskDomain::unclassified));
    m_domain->setCurrentIndex(indexOf(draft->taskDomain));
    m_priority = new QComboBox(m_taskFields);
    m_priority->addItem(L(QStringLiteral("低")), int(TaskPriority::low));
    m_priority->addItem(L(QStringLiteral("普通")), int(TaskPriority::normal));
    m_priority->addItem(L(QStringLiteral("高")), int(TaskPriority::high));
    m_priority->setCurrentIndex(indexOf(draft->taskPriority));
    auto* pickers = new QWidget(m_taskFields);
    auto* pickerLayout = new QHBoxLayout(pickers);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* domainLabel = PlainText::label(L(QStringLiteral("领域")), pickers);
    domainLabel->setBuddy(m_domain);
    pickerLayout->addWidget(domainLabel);
    pickerLayout->addWidget(m_domain, 1);
    QLabel* priorityLabel = PlainText::label(L(QStringLiteral("优先级")), pickers);
    priorityLabel->setBuddy(m_priority);
    pickerLayout->addWidget(priorityLabel);
    pickerLayout->addWidget(m_priority, 1);
    task->addRow(pickers);
    auto* segments = new QWidget(m_taskFields);
    auto* segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    m_choice = new QButtonGroup(this);
    m_choice->setExclusive(true);
    for (const ScheduleChoice choice : allCases<ScheduleChoice>()) {
        auto* segment = new QPushButton(ScheduleChoices::title(choice), segments);
        segment->setCheckable(true);
        // Inside a Qt dialog an auto-default button takes Enter when it has the focus; turning
        // that off leaves Enter to the sheet's default button.
        segment->setAutoDefault(false);
        segment->setChecked(choice == draft->scheduleChoice);
        m_choice->addButton(segment, int(choice));
        segmentLayout->addWidget(segment);
    }
    AccessibleRole::setRadioGroup(segments, L(QStringLiteral("时间")), m_choice->buttons());
    task->addRow(L(QStringLiteral("时间")), segments);
    m_dateRow = new QWidget(m_taskFields);
    auto* dateLayout = new QHBoxLayout(m_dateRow);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    m_dateLabel = new QLabel(m_dateRow);
    m_date = new QDateEdit(m_dateRow);
    m_date->setCalendarPopup(true);
    m_dateTime = new QDateTimeEdit(m_dateRow);
    m_dateTime->setCalendarPopup(true);
    m_dateTime->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // One stop each, named by the label beside it (the parts move with the arrow keys).
    SingleStopDateTime::apply(m_date);
    SingleStopDateTime::apply(m_dateTime);
    dateLayout->addWidget(m_dateLabel);
    dateLayout->addWidget(m_date, 1);
    dateLayout->addWidget(m_dateTime, 1);
    task->addRow(m_dateRow);
    m_period = new QLineEdit(draft->timeLabel, m_taskFields);
    m_periodCounter = counterLabel(m_taskFields);
    AccessibleRole::setShownFor(m_periodCounter, m_period);
    auto* periodLabel = PlainText::label(L(QStringLiteral("时段，例如“下午”")), m_taskFields);
    m_periodBlock = block(m_taskFields, {periodLabel, m_period, m_periodCounter}, QBoxLayout::TopToBottom);
    periodLabel->setBuddy(m_period);
    AccessibleRole::setName(m_period, periodLabel->text());
    task->addRow(m_periodBlock);
    form->addRow(m_taskFields);

    m_notice = PlainText::label(QString(), formBox);
    m_notice->setWordWrap(true);
    m_notice->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    setTextColour(m_notice, AmbrelTheme::color(AmbrelTheme::Color::secondaryText));

    form->addRow(m_notice);
    scroll->setWidget(formBox);
    // The stretch gives the scroll area the height left in the fixed-size sheet, so the buttons
    // stay in view however long the form grows.
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(L(QStringLiteral("取消")), this);
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(L(QStringLiteral("保存编辑")), this);
    m_save->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    setDefaultButton(m_save);
    ButtonStyle::apply(m_save, ButtonStyle::Kind::prominent);
    // Heard as Save's description and when it turns off, not among the texts.
    AccessibleRole::setShownFor(m_notice, m_save);
    connect(m_cancel, &QPushButton::clicked, this, &AmbrelSheet::cancelRequested);
    // The click is passed on without another check: refresh() keeps Save disabled while the draft
    // is invalid.
    connect(m_save, &QPushButton::clicked, this, &CaptureCandidateEditorSheet::saveRequested);

    // Every control writes into the draft at once.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            m_draft->type = CaptureCandidateType(m_type->itemData(index).toInt());
            edited();
        }
    });
    // refresh() does not write the text fields back, so typing keeps its cursor and does not
    // trigger this handler again.
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft->title = text;
        edited();
    });
    connect(m_project, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means no selection, not the choice of no project, so it must not erase the
        // identifier in the draft.
        if (index < 0)
            return;
        const QString id = m_project->itemData(index).toString();
        m_draft->projectID = id.isEmpty() ? std::nullopt : std::optional<QUuid>(QUuid::fromString(id));
        edited();
    });
    connect(m_outcome, &QPlainTextEdit::textChanged, this, [this] {
        m_draft->projectOutcome = m_outcome->toPlainText();
        edited();
    });
    connect(m_waiting, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft->waitingFor = text;
        edited();
    });
    connect(m_domain, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_draft->taskDomain = TaskDomain(m_domain->itemData(index).toInt());
        edited();
    });
    connect(m_priority, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_draft->taskPriority = TaskPriority(m_priority->itemData(index).toInt());
        edited();
    });
    // idClicked reports user clicks and not setChecked(), and comes once per click, whereas a
    // toggle signal would also report the button that was switched off.
    connect(m_choice, &QButtonGroup::idClicked, this, [this](int id) {
        m_draft->scheduleChoice = ScheduleChoice(id);
        edited();
    });
    // Both pickers show the draft's one instant: the day-only one changes the
    // day and keeps the time of day.
    const EditorBinding binding(this, [this] { edited(); });
    binding.instant(m_date, m_draft->taskDate, [] { return true; });
    binding.instant(m_dateTime, m_draft->taskDate, [] { return false; });
    connect(m_period, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft->timeLabel = text;
        edited();
    });
    // Calls refresh() and not edited(): opening sets up the display, but must neither announce a
    // problem nor report an edit.
    refresh();
}

// The old notice is read before refresh() replaces it, so a problem is announced when it is new
// and not on each keystroke. Clearing the title of a valid draft, for example, goes from no notice
// to a missing title and is spoken; further edits with the same problem stay silent.
void CaptureCandidateEditorSheet::edited() {
    const QString before = m_notice->text();
    refresh();
    // Save leaves the Tab order when it turns off: a new reason is said
    // where the user is, after what the control itself says of the change
    // (a box's new value).
    const QString problem = m_notice->text();
    if (problem != before && !problem.isEmpty())
        QTimer::singleShot(150, this, [this, problem] {
            // By the time this runs the sheet may be hidden or the problem solved or replaced, and
            // outdated text must not be spoken. With the sheet as context object, Qt drops the
            // call if the sheet is destroyed first.
            if (isVisible() && m_notice->text() == problem)
                AccessibleRole::announce(this, problem);
        });
    // Comes after refresh(), so listeners find Save and the notice already matching the draft.
    emit draftEdited();
}

// isValid() alone decides whether there is a problem; the branches find the words for it, and the
// first match wins. A draft of unknown type with a blank title is told to choose a type first. A
// new rule in isValid() needs a branch here, or it would be reported as text over the limit.
QString CaptureCandidateEditorSheet::saveProblemText() const {
    const CaptureCandidateDraft& draft = *m_draft;
    if (draft.isValid())
        return {};
    if (draft.type == CaptureCandidateType::unknown)
        return L(QStringLiteral("请先选择这条记录的类型。"));
    const auto missing = [](const QString& field) {
        return L(QStringLiteral("还不能保存：请填写“%@”。"), {field});
    };
    if (Text::isBlank(draft.title))
        return missing(L(QStringLiteral("标题")));
    if (draft.type == CaptureCandidateType::project && Text::isBlank(draft.projectOutcome))
        return missing(L(QStringLiteral("想达成的结果")));
    if (draft.type == CaptureCandidateType::waiting && Text::isBlank(draft.waitingFor))
        return missing(L(QStringLiteral("正在等待什么")));
    if (draft.type == CaptureCandidateType::task && draft.scheduleChoice == ScheduleChoice::period &&
        Text::isBlank(draft.timeLabel))
        return missing(L(QStringLiteral("时段，例如“下午”")));
    // What is left is text over its limit, which its counter shows in red.
    return L(QStringLiteral("还不能保存：有内容超过了字数上限。"));
}

// Works from the draft alone and needs the controls the constructor makes. Counters and pickers of
// hidden rows are updated too, so they are right as soon as a change of type or schedule shows
// them.
void CaptureCandidateEditorSheet::refresh() {
    const CaptureCandidateDraft& draft = *m_draft;
    const bool project = draft.type == CaptureCandidateType::project;
    const bool task = draft.type == CaptureCandidateType::task;
    showCount(m_titleCounter, draft.title, CaptureCandidateDraft::titleLimit(draft.type));
    // Hiding a field this way leaves its form label standing, so both are switched together. The
    // label is looked up in the layout of the field's own parent; a row without a label, such as
    // the task fields, has nothing more to hide.
    const auto showRow = [](QWidget* field, bool shown) {
        field->setVisible(shown);
        if (auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout()))
            if (QWidget* label = form->labelForField(field))
                label->setVisible(shown);
    };
    showRow(m_project, !project);
    showRow(m_outcomeBlock, project);
    showCount(m_outcomeCounter, draft.projectOutcome, CaptureCandidateDraft::outcomeLimit);
    showRow(m_waitingBlock, draft.type == CaptureCandidateType::waiting);
    showCount(m_waitingCounter, draft.waitingFor, CaptureCandidateDraft::waitingForLimit);
    showRow(m_taskFields, task);
    // The choice none shows no date row, exact shows a date with its time, and the others show a
    // day; period adds its label field to the day.
    const bool exact = draft.scheduleChoice == ScheduleChoice::exact;
    m_dateRow->setVisible(draft.scheduleChoice != ScheduleChoice::none);
    m_date->setVisible(!exact);
    m_dateTime->setVisible(exact);
    m_dateLabel->setText(exact ? L(QStringLiteral("日期和时间")) : L(QStringLiteral("日期")));
    m_dateLabel->setBuddy(exact ? static_cast<QWidget*>(m_dateTime) : m_date);
    AccessibleRole::setName(m_date, L(QStringLiteral("日期")));
    AccessibleRole::setName(m_dateTime, L(QStringLiteral("日期和时间")));
    // Both pickers get the same instant: after 2 March 14:30 is moved to 5 March in the day
    // picker, the other one reads 5 March 14:30.
    EditorBinding::showInstant(m_date, draft.taskDate);
    EditorBinding::showInstant(m_dateTime, draft.taskDate);
    m_periodBlock->setVisible(draft.scheduleChoice == ScheduleChoice::period);
    showCount(m_periodCounter, draft.timeLabel, CaptureCandidateDraft::timeLabelLimit);
    const QString problem = saveProblemText();
    if (m_notice->text() != problem)
        PlainText::setText(m_notice, problem);
    m_notice->setVisible(!problem.isEmpty());
    m_save->setEnabled(problem.isEmpty());
    AccessibleRole::setDescription(m_save, problem);
}

// Compares the converted candidates and not the drafts, so fields the chosen type leaves out do
// not count. Changing a note to a project, typing an outcome and changing back to a note gives no
// unsaved edit.
std::optional<AmbrelSheet::UnsavedEdit> CaptureCandidateEditorSheet::unsavedEdit() const {
    if (m_draft->candidate() == m_opened.candidate())
        return std::nullopt;
    return UnsavedEdit{QStringLiteral("candidate"), m_opened.title, m_draft->title};
}
