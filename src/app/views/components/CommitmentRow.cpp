/*
 * Shows one task as a row of small widgets. The constructor makes the permanent ones and leaves
 * their content to setTask(), which can be called again to reuse the row; only the project mark is
 * created and deleted as the data changes. The completion callback is handed to the button, while
 * the select callback stays in m_onSelect.
 */
#include "views/components/CommitmentRow.h"

#include "support/AccessibleRole.h"
#include "support/PlainText.h"
#include "views/components/BadgeCapsule.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/ComponentStyle.h"
#include "views/components/LineClampedLabel.h"
#include "views/components/ProjectIdentityMark.h"
#include "views/components/RecurrenceBadge.h"
#include "views/components/TaskCompletionButton.h"

#include <QHBoxLayout>
#include <QLabel>

CommitmentRow::CommitmentRow(const AmbrelTask& task, const std::optional<AmbrelProject>& project,
                             std::function<void()> onComplete, std::function<void()> onSelect, QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)) {
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 5, 0, 5);
    m_layout->setSpacing(10);
    m_completion = new TaskCompletionButton(task, std::move(onComplete), this);
    m_layout->addWidget(m_completion);
    m_title = new LineClampedLabel(2, this);
    m_title->setWholeTextToolTip(true);
    m_title->setCursor(Qt::PointingHandCursor);
    // The title opens the task: a link to a screen reader, named with all the row shows.
    AccessibleRole::set(m_title, QAccessible::Link, [this] {
        // Reads m_onSelect when called, not a copy, so setActions() takes effect here and in the
        // click handler below without reconnecting. Calling an empty std::function would throw,
        // hence the test.
        if (m_onSelect)
            m_onSelect();
    });
    connect(m_title, &LineClampedLabel::clicked, this, [this] {
        if (m_onSelect)
            m_onSelect();
    });
    // The stretch of 1 gives the title the spare width and keeps the time and badges at the
    // trailing edge.
    m_layout->addWidget(m_title, 1);
    m_layout->addSpacing(8);
    m_time = PlainText::label(QString(), this);
    m_time->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    ComponentStyle::setTextColor(m_time, ComponentStyle::secondary());
    m_layout->addWidget(m_time);
    m_recurrence = new RecurrenceBadge(task, this);
    m_layout->addWidget(m_recurrence);
    m_domain = new BadgeCapsule(this);
    m_layout->addWidget(m_domain);
    // Comes last because it writes to the widgets made above.
    setTask(task, project);
}

// setTask() leaves the callbacks alone, so a caller that reuses the row for another task must also
// replace any that are bound to the old one.
void CommitmentRow::setActions(std::function<void()> onComplete, std::function<void()> onSelect) {
    m_completion->setAction(std::move(onComplete));
    m_onSelect = std::move(onSelect);
}

void CommitmentRow::setTask(const AmbrelTask& task, const std::optional<AmbrelProject>& project,
                            const QDateTime& now) {
    m_completion->setTask(task);
    // A project without a mark creates one, a project with a mark reuses it, and no project
    // removes it. With neither there is nothing to do.
    if (project && !m_projectMark) {
        m_projectMark = new ProjectIdentityMark(*project, false, this);
        // Index 1 lies between the completion button at 0 and the title, which moves along by one.
        m_layout->insertWidget(1, m_projectMark);
    } else if (project) {
        m_projectMark->setProject(*project);
    } else if (m_projectMark) {
        // Deleting the widget also takes it out of the layout. The pointer must be cleared, or the
        // next project would be set on a deleted mark.
        delete m_projectMark;
        m_projectMark = nullptr;
    }
    m_title->setText(task.title);
    AccessibleRole::setName(m_title, TaskSpokenText::name(task, now));
    // The same now goes to the spoken name, the time text and the overdue check, so the three
    // cannot disagree.
    const std::optional<QString> time = TaskTimeText::rowText(task, now);
    // A task without a time text hides and empties the label, so nothing of the previous task
    // remains.
    m_time->setVisible(time.has_value());
    PlainText::setText(m_time, time.value_or(QString()));
    ComponentStyle::markOverdue(m_time, TaskTimeText::isOverdue(task, now));
    m_recurrence->setTask(task);
    // The empty symbol gives a capsule with text alone; 7 and 2 are its horizontal and vertical
    // padding.
    m_domain->setContent(TaskDomainText::label(task.domain), QString(),
                         {ComponentStyle::caption2(), ComponentStyle::secondary(),
                          AmbrelTheme::color(AmbrelTheme::Color::quaternaryFill), 7, 2});
}

QString CommitmentRow::domainText() const { return m_domain->text(); }
