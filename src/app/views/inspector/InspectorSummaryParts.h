#pragma once

// The inspector's summaries of a project, task, record or capture.
#include "views/components/ComponentPresenters.h"
#include "support/AccessibleEvents.h"
#include "support/AccessibleRole.h"
#include "views/detail/PressableRow.h"
#include "views/inspector/InspectorWidgets.h"

#include <QAccessible>
#include <QTimer>

namespace InspectorParts {

using namespace InspectorWidgets;

// A caption over a selectable value.
class SelectableDetail final : public QWidget {
public:
    explicit SelectableDetail(QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 3);
        m_caption = secondaryLabel(QString(), ComponentStyle::font(TextStyle::caption, QFont::Medium), this);
        m_value = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), this);
        makeSelectable(m_value);
        layout->addWidget(m_caption);
        layout->addWidget(m_value);
    }
    void setDetail(const Detail& detail) {
        PlainText::setText(m_caption, detail.caption);
        setSelectableText(m_value, detail.value);
    }

private:
    QLabel* m_caption;
    QLabel* m_value;
};

// Detail rows reused by position, so a refresh with the same rows keeps them.
class DetailColumn final : public QWidget {
public:
    DetailColumn(int spacing, QWidget* parent) : QWidget(parent), m_layout(column(this, spacing)) {}
    void setDetails(const QList<Detail>& details) {
        while (m_rows.size() > details.size())
            delete m_rows.takeLast();
        while (m_rows.size() < details.size()) {
            auto* row = new SelectableDetail(this);
            m_layout->addWidget(row);
            m_rows.append(row);
        }
        for (int i = 0; i < details.size(); ++i)
            m_rows.at(i)->setDetail(details.at(i));
    }

private:
    QVBoxLayout* m_layout;
    QList<SelectableDetail*> m_rows;
};

// One task line of the project summary: a completion symbol, the title, the
// repeat badge. A tab stop read as its title and state; pressed (Return,
// Space, a click), it opens its task here.
class ProjectTaskRow final : public PressableRow {
public:
    ProjectTaskRow(AmbrelStore& store, QWidget* parent) : PressableRow(parent) {
        setObjectName(QStringLiteral("projectTaskRow"));
        QPointer<AmbrelStore> guarded(&store);
        setOnPress([this, guarded] {
            if (guarded && !m_taskID.isNull())
                guarded->selectTask(m_taskID);
        });
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(7);
        m_symbol = new QLabel(this);
        layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
        m_title = new LineClampedLabel(2, this);
        m_title->setFont(AmbrelTheme::font(TextStyle::callout));
        layout->addWidget(m_title, 1, Qt::AlignVCenter);
        m_badge = new RecurrenceBadge(AmbrelTask(), this);
        layout->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    void setTask(const AmbrelTask& task) {
        const bool done = task.status == TaskStatus::completed;
        const int size = QFontMetrics(m_title->font()).height();
        m_symbol->setPixmap(AmbrelIcons::pixmap(done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                                done ? SystemColors::color(SystemColor::green) : secondary(), size,
                                                devicePixelRatioF()));
        AccessibleRole::setName(m_symbol, done ? L(QStringLiteral("已完成")) : QString());
        QFont font = m_title->font();
        font.setStrikeOut(done);
        m_title->setFont(font);
        m_title->setText(task.title);
        m_badge->setTask(task);
        m_taskID = task.id;
        AccessibleRole::setName(this, spokenParts({task.title, done ? L(QStringLiteral("已完成")) : L(QStringLiteral("尚未完成"))}));
    }

private:
    QUuid m_taskID;
    QLabel* m_symbol;
    LineClampedLabel* m_title;
    RecurrenceBadge* m_badge;
};

class ProjectSummary final : public QWidget {
public:
    ProjectSummary(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
        auto* layout = column(this, 10);
        layout->addWidget(fieldLabel(QStringLiteral("folder.fill"), L(QStringLiteral("当前选中")), this));
        m_title = textLabel(QString(), AmbrelTheme::font(TextStyle::headline), this);
        layout->addWidget(m_title);
        layout->addWidget(fieldLabel(QStringLiteral("flag.fill"), L(QStringLiteral("项目目标")), this));
        m_outcome = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), this);
        layout->addWidget(m_outcome);
        layout->addWidget(fieldLabel(QStringLiteral("gauge.with.dots.needle.33percent"), L(QStringLiteral("项目状态")), this));
        m_health = new HealthBadge(ProjectHealth::unknown, ProjectStatus::planned, this);
        layout->addWidget(m_health, 0, Qt::AlignLeft);
        layout->addWidget(secondaryLabel(
            L(QStringLiteral("推进情况由你在“编辑项目”中手动设置；项目状态设为“已卡住”或“等待回复”后，会进入总览的跟进区。")),
            AmbrelTheme::font(TextStyle::caption), this));
        m_controls = makeSlot(this);
        layout->addWidget(m_controls);
        layout->addWidget(divider(this));
        m_tasksHeader = new AmbrelSectionHeader(L(QStringLiteral("项目待办")), 0, std::nullopt, {}, this);
        layout->addWidget(m_tasksHeader);
        m_noTasks = secondaryLabel(L(QStringLiteral("这个项目还没有待办。可以在编辑待办时选择所属项目。")),
                                   AmbrelTheme::font(TextStyle::caption), this);
        layout->addWidget(m_noTasks);
        m_tasks = newTaskList();
        layout->addWidget(m_tasks);
        m_fill = new QTimer(this);
        m_fill->setSingleShot(true);
        connect(m_fill, &QTimer::timeout, this, [this] { fillTasks(); });
        layout->addWidget(divider(this));
        layout->addWidget(fieldLabel(QStringLiteral("arrow.right.circle"), L(QStringLiteral("下一步")), this));
        m_nextStep = textLabel(QString(), ComponentStyle::font(TextStyle::callout, QFont::Medium), this);
        layout->addWidget(m_nextStep);
        m_nextStepEdit = makeSlot(this);
        layout->addWidget(m_nextStepEdit);
        layout->addWidget(fieldLabel(QStringLiteral("clock.arrow.circlepath"), L(QStringLiteral("最近进展")), this));
        m_latest = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), this);
        layout->addWidget(m_latest);
    }

    void showProject(const AmbrelProject& project) {
        const auto presentation = m_store.projectPresentation(project.id);
        QList<AmbrelTask> tasks = m_store.projectTasks(project.id);
        // The same project as shown, as it was: nothing to set, lay out or
        // paint again (a change elsewhere, a capture, refreshes the column).
        if (m_shown && m_shown->project == project && m_shown->presentation == presentation &&
            m_shown->tasks == tasks)
            return;
        m_shown = Shown{project, presentation, tasks};
        setSelectableText(m_title, project.title);
        setSelectableText(m_outcome, project.outcome);
        m_health->set(project.health, project.status);
        if (m_controlsProject != project.id) {
            // The controls read the project afresh for every action; they are
            // rebuilt only for another project, so an open form survives.
            m_controlsProject = project.id;
            fillSlot(m_controls, new ProjectManagementControls(m_store, project.id,
                                                               ProjectManagementControls::LabelStyle::text));
        }
        m_tasksHeader->setCount(tasks.size());
        m_noTasks->setVisible(tasks.isEmpty());
        m_taskByKey.clear();
        QStringList keys;
        for (const AmbrelTask& task : tasks) {
            const QString key = task.id.toString(QUuid::WithoutBraces);
            m_taskByKey.insert(key, task);
            keys.append(key);
        }
        m_taskKeys = keys;
        if (m_tasksProject != project.id) {
            // Another project's todos: a list of their own (fillTasks). With a
            // screen reader listening it is built once the moves through the
            // projects pause, so it never holds up the row the last key
            // reached while the reader asks after it.
            m_tasksProject = project.id;
            m_tasks->hide();
            if (QAccessible::isActive())
                m_fill->start(heardFirstMilliseconds);
            else
                fillTasks();
        } else if (!m_fill->isActive()) {
            m_tasks->setKeys(keys);
            m_tasks->setVisible(!keys.isEmpty());
        }
        PlainText::setText(m_nextStep, nextStepText(presentation));
        const std::optional<AmbrelTask> next = presentation ? presentation->nextAction : std::nullopt;
        const std::optional<QUuid> nextID = next ? std::optional<QUuid>(next->id) : std::nullopt;
        if (nextID != m_nextStepTask) {
            m_nextStepTask = nextID;
            fillSlot(m_nextStepEdit, nextID ? taskEditButton(m_store, *nextID) : nullptr);
        }
        PlainText::setText(m_latest, latestUpdateText(presentation));
    }
    // The next showProject() shows it all again (a new day words dates anew).
    void forgetShown() { m_shown.reset(); }

    // How long the todos of a project moved to wait for the screen reader's
    // questions about the move.
    static constexpr int heardFirstMilliseconds = 150;

private:
    // The shown project's todos, in a list built before it shows and told to
    // a screen reader as one new object. Filled in place, each of some fifty
    // rows would be told as a child added (and the last project's as
    // removed), and the screen reader would ask after each before it spoke
    // the next key's row.
    void fillTasks() {
        m_fill->stop();
        KeyedRowList* fresh = newTaskList();
        AccessibleEvents::showAsOne(fresh);
        fresh->setKeys(m_taskKeys);
        delete layout()->replaceWidget(m_tasks, fresh);
        m_tasks->hide();
        m_tasks->deleteLater();
        m_tasks = fresh;
        m_tasks->setVisible(!m_taskKeys.isEmpty());
    }

    KeyedRowList* newTaskList() {
        auto* list = new KeyedRowList([this](const QString&) { return new ProjectTaskRow(m_store, this); },
                                      [this](QWidget* row, const QString& key, int) {
                                          static_cast<ProjectTaskRow*>(row)->setTask(m_taskByKey.value(key));
                                      },
                                      this);
        list->setSpacing(10);
        return list;
    }

    struct Shown {
        AmbrelProject project;
        std::optional<ProjectPresentation> presentation;
        QList<AmbrelTask> tasks;
    };
    std::optional<Shown> m_shown;
    AmbrelStore& m_store;
    QLabel* m_title;
    QLabel* m_outcome;
    HealthBadge* m_health;
    QWidget* m_controls;
    std::optional<QUuid> m_controlsProject;
    AmbrelSectionHeader* m_tasksHeader;
    QLabel* m_noTasks;
    KeyedRowList* m_tasks;
    std::optional<QUuid> m_tasksProject;
    QStringList m_taskKeys;
    QTimer* m_fill;
    QHash<QString, AmbrelTask> m_taskByKey;
    QLabel* m_nextStep;
    QWidget* m_nextStepEdit;
    std::optional<QUuid> m_nextStepTask;
    QLabel* m_latest;
};

class NoProjectSummary final : public QWidget {
public:
    NoProjectSummary(AmbrelStore& store, QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 10);
        layout->addWidget(wrapped(new EmptyAmbrelSection(L(QStringLiteral("尚未选择项目")),
                                                         L(QStringLiteral("选择一个项目后，这里会显示结果、进展和下一步。")),
                                                         QStringLiteral("folder"), this)));
        layout->addWidget(new ProjectCreateButton(store, ProjectCreateButton::LabelStyle::text, this), 0, Qt::AlignLeft);
    }
};

class TaskSummary final : public QWidget {
public:
    TaskSummary(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
        auto* layout = column(this, 12);
        m_details = new DetailColumn(12, this);
        layout->addWidget(m_details);
        m_edit = makeSlot(this);
        layout->addWidget(m_edit);
    }
    void showTask(const AmbrelTask& task) {
        m_details->setDetails(taskDetails(task, m_store.now()) +
                              agentProgressDetails(m_store.latestAgentProgress(task.id)));
        // Rebuilt only for another task, so a form open on this one survives a refresh.
        const std::optional<QUuid> editable = showsTaskEditButton(task) ? std::optional<QUuid>(task.id) : std::nullopt;
        if (editable != m_editedTask) {
            m_editedTask = editable;
            fillSlot(m_edit, editable ? taskEditButton(m_store, *editable) : nullptr);
        }
    }

private:
    AmbrelStore& m_store;
    DetailColumn* m_details;
    QWidget* m_edit;
    std::optional<QUuid> m_editedTask;
};

class CaptureSummary final : public QWidget {
public:
    explicit CaptureSummary(QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 12);
        m_details = new DetailColumn(12, this);
        layout->addWidget(m_details);
        m_blocks = new QWidget(this);
        m_blocksLayout = column(m_blocks, 12);
        layout->addWidget(m_blocks);
    }
    void showCapture(const AmbrelCapture& capture) {
        m_details->setDetails(captureDetails(capture));
        const auto blocks = candidateBlocks(capture);
        while (m_candidateRows.size() > blocks.size()) {
            delete m_dividers.takeLast();
            delete m_candidateRows.takeLast();
        }
        while (m_candidateRows.size() < blocks.size()) {
            auto* rows = new DetailColumn(4, m_blocks);
            m_blocksLayout->addWidget(rows);
            m_candidateRows.append(rows);
            QFrame* line = divider(m_blocks);
            m_blocksLayout->addWidget(line);
            m_dividers.append(line);
        }
        for (int i = 0; i < blocks.size(); ++i)
            m_candidateRows.at(i)->setDetails(blocks.at(i));
        m_blocks->setVisible(!blocks.isEmpty());
    }

private:
    DetailColumn* m_details;
    QWidget* m_blocks;
    QVBoxLayout* m_blocksLayout;
    QList<DetailColumn*> m_candidateRows;
    QList<QFrame*> m_dividers;
};

} // namespace InspectorParts
